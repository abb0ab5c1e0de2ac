// The timetable file: the exact bytes saved, reading them back under either
// decimal separator, names and texts with outer blanks, defaults, files that
// cannot be read or written or hold too much (pipes, devices and files too
// large refused at once), the event limit, the engine-address check of a
// load, the file dialogs, the timer around both, and load and save times of
// large tables.
#include "common/controls.h"
#include "link/commport.h"
#include "timetable/eng_event.h"
#include "timetable/point_event.h"
#include "timetable/time_table.h"
#include "timetable/timeform.h"
#include "timetable_fixture.h"

#include "support/hostile_files.h"
#include "support/test_helpers.h"

#include <QDir>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Returns true only when the file opens for writing and every byte goes out in one write; a short
// write counts as a failure. With QFile, WriteOnly truncates, so older content is replaced.
bool WriteBytes(const QString& fileName, const QByteArray& bytes) {
    QFile file(fileName);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Builds the exact bytes that goldenFile expects from the save. Lines end in CRLF, a blank line
// separates sections, and nothing follows the last Comment line. Only the decimal separator
// varies: with de_DE's "," the first time becomes "Time=0,50". The leading "=" in each pattern
// keeps a replacement on its own Time value, so "=0.50" cannot touch "=60.00".
QByteArray Golden(const QByteArray& separator) {
    QByteArray text = "[Points]\r\nAddress_5=Main Jct\r\n\r\n"
                      "[Engines]\r\nMax_Engine_Address=127\r\nAddress_3=Shunter, blue\r\n\r\n"
                      "[TimeTable]\r\nEvents=3\r\n\r\n"
                      "[Event_1]\r\nTime=0.50\r\nDecoder=ENGINE\r\nAddress=Shunter, blue\r\n"
                      "Action=SPEED -12\r\nComment=away\r\n\r\n"
                      "[Event_2]\r\nTime=5.50\r\nDecoder=POINTS\r\nAddress=Main Jct\r\nAction=3\r\n"
                      "Comment=\r\n\r\n"
                      "[Event_3]\r\nTime=60.00\r\nDecoder=TIMETABLE\r\nAction=REPEAT\r\n"
                      "Comment=Repeat the time table\r\n";
    text.replace("=0.50", "=0" + separator + "50")
        .replace("=5.50", "=5" + separator + "50")
        .replace("=60.00", "=60" + separator + "00");
    return text;
}

// Reads grid rows 1 through sgTable->Tag, taking columns 0 to 4 of each, into a list the tests can
// compare with QCOMPARE. Row 0 is never read. With Tag 0 the result is empty.
QList<QStringList> Grid() {
    QList<QStringList> rows;
    for (int row = 1; row <= TimeTableForm->sgTable->Tag; ++row) {
        QStringList cells;
        for (int column = 0; column < 5; ++column)
            cells << TimeTableForm->sgTable->Cell(column, row);
        rows << cells;
    }
    return rows;
}

} // namespace

// Each slot runs between init and cleanup, so every test starts with a new fixture, a new
// temporary directory and an opened time table form.
class TestTimetableFile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void goldenFile_data();
    void goldenFile();
    void paddedNamesRoundTrip();
    void spacedFileRunsAsPlain();
    void handWrittenNameFindsItsEntry_data();
    void handWrittenNameFindsItsEntry();
    void handWrittenTwinRunsAsPlain_data();
    void handWrittenTwinRunsAsPlain();
    void defaultNamesOnly();
    void unreadableFilesChangeNothing_data();
    void unreadableFilesChangeNothing();
    void engineAboveMaximum();
    void engineAtMaximum_data();
    void engineAtMaximum();
    void eventLimit();
    void engineListGrowsToFile();
    void failedSaveKeepsModified();
    void timerAroundSaveAndLoad();
    void saveQuestionBeforeLoad();
    void loadAndSaveTimes();

private:
    // Owned by the test. Several tests delete it and build a new one mid-test, so that a load
    // starts from a program that holds nothing of the save in memory.
    TimetableFixture* f = nullptr;
    // Deleting it in cleanup removes every file the test wrote beneath it.
    QTemporaryDir* dir = nullptr;
    QString path(const char* name) const { return dir->filePath(QLatin1String(name)); }
};

// The fixture must report ok before anything else is built. open() shows the form that all of the
// button handlers below act on.
void TestTimetableFile::init() {
    f = new TimetableFixture;
    QVERIFY(f->ok());
    dir = new QTemporaryDir;
    QVERIFY(dir->isValid());
    f->open();
}

// Restores the C locale first, so that a goldenFile locale row cannot leak into later tests.
void TestTimetableFile::cleanup() {
    QLocale::setDefault(QLocale::c());
    // The script's unexpected calls are collected before the fixture is deleted, and checked only
    // at the end. This way a failure here still frees the fixture and the directory.
    const QStringList unexpected = f->script.unexpected();
    // The form asks a save question on close while Modified is set (see timerAroundSaveAndLoad).
    // Clearing it keeps teardown from raising an unscripted question.
    TimeTableForm->Modified = false;
    delete f;
    f = nullptr;
    delete dir;
    QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(u'\n')));
}

// Each row names a locale that is made the default before the table is built and saved. The
// expected separator is taken from that same locale.
void TestTimetableFile::goldenFile_data() {
    QTest::addColumn<QString>("locale");
    QTest::newRow("C") << "C";
    QTest::newRow("de_DE") << "de_DE";
    // Digits 0-9 with the locale's own separator.
    QTest::newRow("ar_EG") << "ar_EG";
}

// Builds three events through the real dialogs and saves them over an unrelated file. It compares
// the bytes with Golden, reloads them in a fresh program and saves them again unchanged.
void TestTimetableFile::goldenFile() {
    QFETCH(QString, locale);
    QLocale::setDefault(QLocale(locale));
    // This is the separator Golden should contain, for example "," for de_DE.
    const QByteArray separator = QLocale(locale).decimalPoint().toUtf8();
    // Built through the dialogs, as the operator builds it.
    TEngineEventForm* e = EngineEventForm;
    // Row 2 of the engine list is engine 3, which is why the file reads Address_3. Command row 4
    // with speed -12 becomes "Action=SPEED -12" at time 0.50. The name answer is queued before the
    // naming click consumes it.
    WhenShown(e, true, [&] {
        e->lbEngAddress->setCurrentRow(2);
        f->script.answerInput(true, QStringLiteral("Shunter, blue"));
        e->pumoNameEngineForAddressClick();
        e->lbEngCmd->setCurrentRow(4);
        e->seSpeed->setValue(-12);
        e->seTime->setValue(0.5);
        e->edComment->setText(QStringLiteral("away"));
    });
    TimeTableForm->pumoAddEngineEventClick();
    TPointEventForm* p = PointEventForm;
    // Row 4 is point 5, giving "Address_5=Main Jct". SetValue(3) becomes "Action=3", and the
    // cleared comment is saved as an empty "Comment=".
    WhenShown(p, true, [&] {
        p->lbPointAddress->setCurrentRow(4);
        f->script.answerInput(true, QStringLiteral("Main Jct"));
        p->pumoNamePointsForAddressClick();
        p->SetValue(3);
        p->seTime->setValue(5.5);
        p->edComment->clear();
    });
    TimeTableForm->pumoAddPointsEventClick();
    // The repeat event at 60 becomes Event_3, with Decoder=TIMETABLE and no Address line.
    WhenShown(TimeEditForm, true, [] { TimeEditForm->seTime->setValue(60); });
    TimeTableForm->pumoAddTableRepeatClick();
    const QList<QStringList> grid = Grid();

    // Saving over a file of other content leaves only the table.
    const QString file = path("golden.ttf");
    // The file first holds a [Window] section. The comparison with Golden shows that saving
    // replaces the file instead of merging into it.
    QVERIFY(WriteBytes(file, "[Window]\r\nWidth=5\r\n"));
    f->script.answerFile(file);
    TimeTableForm->btnSaveTimeTableClick();
    QVERIFY(!TimeTableForm->Modified);
    QCOMPARE(ReadAll(file), Golden(separator));
    const FileDialogOptions& saveDialog = f->script.lastFileDialog();
    QCOMPARE(saveDialog.caption, QStringLiteral("Save Time Table To File"));
    QCOMPARE(saveDialog.nameFilters, (QStringList{"Time Table File (*.ttf)", "All Files (*)"}));
    QCOMPARE(saveDialog.defaultSuffix, QStringLiteral("ttf"));

    // A fresh program reads it back to the same grid and names.
    delete f;
    f = new TimetableFixture;
    f->open();
    // Marking the table changed makes the load ask the save question first, and the scripted No
    // answers it.
    TimeTableForm->Modified = true;
    f->script.answerMessage(mbNo);
    f->script.answerFile(file);
    TimeTableForm->btnLoadTimeTableClick();
    QCOMPARE(Grid(), grid);
    QVERIFY(!TimeTableForm->Modified);
    // The list length follows Max_Engine_Address=127 from the file. Item 5 (point 6) was never
    // named, so it shows its number.
    QCOMPARE(EngineEventForm->lbEngAddress->count(), 127);
    QCOMPARE(EngineEventForm->lbEngAddress->item(2)->text(), QStringLiteral("Shunter, blue"));
    QCOMPARE(PointEventForm->lbPointAddress->item(4)->text(), QStringLiteral("Main Jct"));
    QCOMPARE(PointEventForm->lbPointAddress->item(5)->text(), QStringLiteral("6"));
    // Saved again unchanged, it is the same file.
    f->script.answerFile(path("again.ttf"));
    TimeTableForm->btnSaveTimeTableClick();
    QCOMPARE(ReadAll(path("again.ttf")), Golden(separator));
}

// A name or text keeps its outer blanks through save, load and save. A point 9
// named "5 " bears point 5's name once the blanks are set aside, so an event
// naming it sets point 5, the lower address.
void TestTimetableFile::paddedNamesRoundTrip() {
    // Row 8 is point 9, named "5 " with a trailing blank.
    TPointEventForm* p = PointEventForm;
    p->lbPointAddress->setCurrentRow(8);
    f->script.answerInput(true, QStringLiteral("5 "));
    p->pumoNamePointsForAddressClick();
    TEngineEventForm* e = EngineEventForm;
    // The engine list is filled first so that row 2 (engine 3) exists to be selected and named.
    e->FillNamesWhenEmpty();
    e->lbEngAddress->setCurrentRow(2);
    f->script.answerInput(true, QStringLiteral(" Shunter "));
    e->pumoNameEngineForAddressClick();
    // Rows are added straight to the grid. The address and comment cells keep their outer blanks
    // exactly as given.
    TimetableFixture::addRow({"1.00", "POINTS", "5 ", "1", "  into the yard "});
    TimetableFixture::addRow({"2.00", "ENGINE", " Shunter ", "STOP", " "});
    const QList<QStringList> grid = Grid();

    const QString first = path("first.ttf");
    f->script.answerFile(first);
    TimeTableForm->btnSaveTimeTableClick();
    const QByteArray saved = ReadAll(first);
    // The saved file must keep every blank: the point name, the engine name " Shunter " and the
    // comment with two leading spaces.
    QVERIFY2(saved.contains("[Points]\r\nAddress_9=5 \r\n") &&
                 saved.contains("Address_3= Shunter \r\n") &&
                 saved.contains("Address=5 \r\nAction=1\r\nComment=  into the yard \r\n"),
             saved.constData());

    delete f;
    f = new TimetableFixture;
    f->open();
    f->script.answerFile(first);
    TimeTableForm->btnLoadTimeTableClick();
    QCOMPARE(Grid(), grid);
    // Point 9 shows "5 " again, while point 5, which was never named, still shows plain "5".
    QCOMPARE(PointEventForm->lbPointAddress->item(8)->text(), QStringLiteral("5 "));
    QCOMPARE(PointEventForm->lbPointAddress->item(4)->text(), QStringLiteral("5"));
    QCOMPARE(EngineEventForm->lbEngAddress->item(2)->text(), QStringLiteral(" Shunter "));
    f->script.answerFile(path("second.ttf"));
    TimeTableForm->btnSaveTimeTableClick();
    QCOMPARE(ReadAll(path("second.ttf")), saved);

    // The reloaded events address point 5 and engine 3.
    QList<QByteArray> sent;
    // Executes each row in turn and collects what one tick sends. Row 1 yields one message and row
    // 2 yields two, giving the three-entry list below. "5 " resolves to point 5, the lower
    // address.
    for (int row = 1; row <= 2; ++row) {
        TimeTableForm->sgTable->SetRow(row);
        TimeTableForm->ExecuteEvent();
        sent << WithoutPoll(f->tick());
    }
    QCOMPARE(sent, (QList<QByteArray>{"AC5=1\n", "E3\n", "00"}));
}

// A file written by hand as "Key = value" runs as its plain twin: times, kinds
// and actions are read without the blanks around them, names as they stand,
// and a name that no entry carries with its blanks is found without them.
void TestTimetableFile::spacedFileRunsAsPlain() {
    // Seven events reach engines and points by number and by name, plus a final ALL-STOP. Events 1
    // to 4 share time 0.00.
    const QByteArray plain = "[Points]\r\nAddress_9=Yard\r\n\r\n"
                             "[Engines]\r\nMax_Engine_Address=127\r\nAddress_5=Shunter\r\n\r\n"
                             "[TimeTable]\r\nEvents=7\r\n\r\n"
                             "[Event_1]\r\nTime=0.00\r\nDecoder=ENGINE\r\nAddress=3\r\n"
                             "Action=SPEED 12\r\nComment=off\r\n\r\n"
                             "[Event_2]\r\nTime=0.00\r\nDecoder=ENGINE\r\nAddress=3\r\n"
                             "Action=F2 ON\r\nComment=\r\n\r\n"
                             "[Event_3]\r\nTime=0.00\r\nDecoder=POINTS\r\nAddress=7\r\n"
                             "Action=1\r\nComment=\r\n\r\n"
                             "[Event_4]\r\nTime=0.00\r\nDecoder=POINTS\r\nAddress=Yard\r\n"
                             "Action=0\r\nComment=\r\n\r\n"
                             "[Event_5]\r\nTime=0.10\r\nDecoder=ENGINE\r\nAddress=Shunter\r\n"
                             "Action=SPEED -4\r\nComment=\r\n\r\n"
                             "[Event_6]\r\nTime=0.10\r\nDecoder=ENGINE\r\nAddress=Shunter\r\n"
                             "Action=STOP\r\nComment=\r\n\r\n"
                             "[Event_7]\r\nTime=0.20\r\nDecoder=ALL-STOP\r\nAddress=ALL\r\n"
                             "Action=ALL-STOP\r\nComment=Stop all engines\r\n";
    // Writes the text, loads it, discards the writes the load caused, then runs the table. Output
    // is gathered from the start and from three further ticks, with polling removed.
    const auto run = [this](const QByteArray& text) {
        const QString file = path("table.ttf");
        if (!WriteBytes(file, text))
            return QList<QByteArray>{"<not written>"};
        f->script.answerFile(file);
        TimeTableForm->btnLoadTimeTableClick();
        f->writes();
        // The Stop press is scheduled before Start and fires only if the event loop runs for five
        // seconds.
        QTimer::singleShot(5000, TimeTableForm, [] { TimeTableForm->btnStopMouseDown(); });
        TimeTableForm->btnStartClick();
        QList<QByteArray> sent = WithoutPoll(f->writes());
        for (int i = 0; i < 3; ++i)
            sent << WithoutPoll(f->tick());
        return sent;
    };
    // The expected sends follow the file's event order. Yard resolves to point 9 and Shunter to
    // engine 5.
    const QList<QByteArray> expected{"E3\n",    ">>",   "S12\n", "F2=1\n", "AC7=1\n",
                                     "AC9=0\n", "E5\n", "<<",    "S4\n",   "00",
                                     "!",       "!",    "!",     "!"};
    QCOMPARE(run(plain), expected);
    // SpacedIni produces the "Key = value" form of the same file. The check confirms the blanks
    // really went in around "=".
    const QByteArray spaced = SpacedIni(plain);
    QVERIFY(spaced.contains("\r\nDecoder = ENGINE\r\nAddress = 3\r\n"));
    QCOMPARE(run(spaced), expected);
    // Neither load may have shown any message box.
    QVERIFY2(f->script.messages().isEmpty(), qPrintable(f->script.messages().join(u'\n')));
    // After the spaced load, time, kind and action lose their blanks, but the address and comment
    // cells keep the leading blank (" 3", " off"). The point name " Yard" keeps it too.
    QCOMPARE(Grid().first(), (QStringList{"0.00", "ENGINE", " 3", "SPEED 12", " off"}));
    QCOMPARE(PointEventForm->lbPointAddress->item(8)->text(), QStringLiteral(" Yard"));
}

// Each row names one entry, rewrites that entry's line in the saved file as a hand-written
// variant, and lists what executing the single event must send.
void TestTimetableFile::handWrittenNameFindsItsEntry_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("address"); // the entry given the name
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QByteArray>("written"); // the entry's line as written by hand
    QTest::addColumn<QList<QByteArray>>("sends");
    QTest::newRow("point, key = value")
        << "POINTS" << 9 << "Yard"
        << "1" << QByteArray("Address_9 = Yard") << QList<QByteArray>{"AC9=1\n"};
    QTest::newRow("point, blank after the name")
        << "POINTS" << 9 << "Yard"
        << "1" << QByteArray("Address_9=Yard ") << QList<QByteArray>{"AC9=1\n"};
    // The name "4472" looks like an engine number above the default maximum of 127, yet the event
    // must resolve to engine 5 rather than be refused.
    QTest::newRow("engine numbered, key = value")
        << "ENGINE" << 5 << "4472"
        << "STOP" << QByteArray("Address_5 = 4472") << QList<QByteArray>{"E5\n", "00"};
}

// A table saved by the program whose name entry was then written by hand with
// blanks the event does not have: the event still finds the entry, and an
// engine named by a number is not taken for an address above the maximum.
void TestTimetableFile::handWrittenNameFindsItsEntry() {
    QFETCH(QString, kind);
    QFETCH(int, address);
    QFETCH(QString, name);
    QFETCH(QString, action);
    QFETCH(QByteArray, written);
    QFETCH(QList<QByteArray>, sends);
    // The name answer is queued before either naming click, which consumes it. The list row is the
    // address minus one.
    f->script.answerInput(true, name);
    if (kind == QLatin1String("POINTS")) {
        PointEventForm->lbPointAddress->setCurrentRow(address - 1);
        PointEventForm->pumoNamePointsForAddressClick();
    } else {
        EngineEventForm->FillNamesWhenEmpty();
        EngineEventForm->lbEngAddress->setCurrentRow(address - 1);
        EngineEventForm->pumoNameEngineForAddressClick();
    }
    // A single event at time 1 addresses the entry by its plain name.
    TimetableFixture::addRow({FormatEventTime(1), kind, name, action, QString()});
    const QString file = path("hand.ttf");
    f->script.answerFile(file);
    TimeTableForm->btnSaveTimeTableClick();
    QByteArray text = ReadAll(file);
    // The line exactly as the program wrote it, including its CRLF on both sides, so the
    // replacement below hits only the name entry. The event's own "Address=" line has no number
    // and stays untouched.
    const QByteArray plain =
        "\r\nAddress_" + QByteArray::number(address) + '=' + name.toUtf8() + "\r\n";
    QVERIFY2(text.contains(plain) && text.contains("\r\nAddress=" + name.toUtf8() + "\r\n"),
             text.constData());
    text.replace(plain, "\r\n" + written + "\r\n");
    QVERIFY(WriteBytes(file, text));

    delete f;
    f = new TimetableFixture;
    f->open();
    f->script.answerFile(file);
    TimeTableForm->btnLoadTimeTableClick();
    // An empty message list means the load neither refused the engine named "4472" nor complained
    // about the blanks.
    QCOMPARE(f->script.messages(), QStringList());
    QCOMPARE(TimeTableForm->sgTable->Tag, 1);
    TimeTableForm->sgTable->SetRow(1);
    TimeTableForm->ExecuteEvent();
    QCOMPARE(WithoutPoll(f->tick()), sends);
}

// Each row gives the name sections, one event, the list row an edit of that event should
// preselect, and what running it sends.
void TestTimetableFile::handWrittenTwinRunsAsPlain_data() {
    QTest::addColumn<QByteArray>("names"); // the name sections
    QTest::addColumn<QByteArray>("event"); // the event's kind, name and action
    QTest::addColumn<int>("entry");        // the list entry an edit presets
    QTest::addColumn<QList<QByteArray>>("sends");
    // The event's "7" matches both point 7 by number and point 9 by name. The lower address 7
    // wins, so the edit presets row 6 and AC7=1 is sent.
    QTest::newRow("point 9 named 7")
        << QByteArray("[Points]\r\nAddress_9=7\r\n\r\n[Engines]\r\nMax_Engine_Address=127\r\n")
        << QByteArray("Decoder=POINTS\r\nAddress=7\r\nAction=1\r\n") << 6
        << QList<QByteArray>{"AC7=1\n"};
    // The controller's maximum is 127: engine 128 would refuse the load.
    QTest::newRow("engine 128 named 3")
        << QByteArray("[Engines]\r\nMax_Engine_Address=10239\r\nAddress_128=3\r\n")
        << QByteArray("Decoder=ENGINE\r\nAddress=3\r\nAction=STOP\r\n") << 2
        << QList<QByteArray>{"E3\n", "00"};
}

// Written by hand as "Key = value", both the name entry and the event's name
// carry a blank. The file loads, edits and runs as its plain twin does: the
// lowest address whose name equals the event's once the blanks are set aside.
void TestTimetableFile::handWrittenTwinRunsAsPlain() {
    // The same one-event file is loaded twice, plain and spaced, each time into a fresh fixture.
    // Both loads must preset the same row and send the same bytes.
    QFETCH(QByteArray, names);
    QFETCH(QByteArray, event);
    QFETCH(int, entry);
    QFETCH(QList<QByteArray>, sends);
    const QByteArray plain = names +
                             "\r\n[TimeTable]\r\nEvents=1\r\n\r\n[Event_1]\r\n"
                             "Time=1.00\r\n" +
                             event + "Comment=\r\n";
    const QByteArray spaced = SpacedIni(plain);
    QVERIFY2(spaced.contains("\r\nAddress = "), spaced.constData());
    for (const QByteArray& text : {plain, spaced}) {
        delete f;
        f = new TimetableFixture;
        f->open();
        const QString file = path("twin.ttf");
        QVERIFY(WriteBytes(file, text));
        f->script.answerFile(file);
        TimeTableForm->btnLoadTimeTableClick();
        QCOMPARE(f->script.messages(), QStringList());
        QCOMPARE(TimeTableForm->sgTable->Tag, 1);
        TimeTableForm->sgTable->SetRow(1);
        const bool point = event.startsWith("Decoder=POINTS");
        QListWidget* list = point ? PointEventForm->lbPointAddress : EngineEventForm->lbEngAddress;
        // -2 cannot come from currentRow, which gives -1 with no selection. If it is still -2 at
        // the comparison, the dialog was never shown.
        int preset = -2;
        // The lambda records the list's current row while the edit dialog is on screen, before the
        // edit click returns.
        WhenShown(point ? static_cast<QDialog*>(PointEventForm) : EngineEventForm, false,
                  [&] { preset = list->currentRow(); });
        TimeTableForm->pumoEditSelectedEventClick();
        QCOMPARE(preset, entry);
        TimeTableForm->ExecuteEvent();
        QCOMPARE(WithoutPoll(f->tick()), sends);
    }
}

// With nothing named, the save has no [Points] section, only the engine maximum and Events=0.
// Loading that file over a one-row table then leaves an empty grid of two rows and clears
// Modified.
void TestTimetableFile::defaultNamesOnly() {
    f->script.answerFile(path("empty.ttf"));
    TimeTableForm->btnSaveTimeTableClick();
    QCOMPARE(ReadAll(path("empty.ttf")),
             QByteArray("[Engines]\r\nMax_Engine_Address=127\r\n\r\n[TimeTable]\r\nEvents=0\r\n"));
    TimetableFixture::addRow({"1.00", "ALL-STOP", "ALL", "ALL-STOP", "Stop all engines"});
    TimeTableForm->Modified = true;
    f->script.answerMessage(mbNo);
    f->script.answerFile(path("empty.ttf"));
    TimeTableForm->btnLoadTimeTableClick();
    QCOMPARE(TimeTableForm->sgTable->Tag, 0);
    QCOMPARE(TimeTableForm->sgTable->RowCount(), 2);
    QVERIFY(!TimeTableForm->Modified);
}

// The expected message is either complete, with "@" to be replaced by the file name, or only a
// prefix that must be followed somewhere by the file name.
void TestTimetableFile::unreadableFilesChangeNothing_data() {
    // Empty: no file at all; "pipe", "device" or "zeros:" and a size: such a file.
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");
    const QString cannot = QStringLiteral("Cannot read time table file ");
    QTest::newRow("missing") << QByteArray() << cannot;
    // 100001 is one more than the 100000 events eventLimit shows loading. The file also names
    // point 1 "Other", which must not be applied.
    QTest::newRow("too many events")
        << QByteArray("[Points]\r\nAddress_1=Other\r\n[TimeTable]\r\nEvents=100001\r\n")
        << "Time table file ";
    QTest::newRow("pipe") << QByteArray("pipe") << cannot + "@\nnot a regular file";
    QTest::newRow("device") << QByteArray("device") << cannot + "@\nnot a regular file";
    // 16777216 is 2^24 bytes, so a file one byte larger is refused by size alone.
    QTest::newRow("one byte too large")
        << QByteArray("zeros:16777217")
        << cannot + "@\nfile too large (16777217 bytes, at most 16777216)";
    QTest::newRow("1 GB") << QByteArray("zeros:1073741824")
                          << cannot + "@\nfile too large (1073741824 bytes, at most 16777216)";
}

// Refused within moments and without taking memory; "@" in the message
// stands for the file's name.
void TestTimetableFile::unreadableFilesChangeNothing() {
    // Prepares the file for each row: a FIFO, /dev/zero in place of the path, a sparse file of the
    // given size, plain bytes, or, when the content is empty, no file at all.
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    QString file = path("bad.ttf");
    if (content == "pipe")
        QVERIFY(MakeFifo(file));
    else if (content == "device")
        file = QStringLiteral("/dev/zero");
    else if (content.startsWith("zeros:"))
        QVERIFY(MakeSparseFile(file, content.mid(6).toLongLong()));
    else if (!content.isEmpty())
        QVERIFY(WriteBytes(file, content));
    TimetableFixture::addRow({"1.00", "ALL-STOP", "ALL", "ALL-STOP", "Stop all engines"});
    TimeTableForm->Modified = true;
    const QList<QStringList> before = Grid();
    // The answers are queued in the order the load consumes them: the save question, the file
    // dialog, then the error box.
    f->script.answerMessage(mbNo); // save first?
    f->script.answerFile(file);
    f->script.answerMessage(mbOK);
    // HostileLoadExcess runs the load and returns text describing any excess, which must be empty.
    const QString excess = HostileLoadExcess(file, [] { TimeTableForm->btnLoadTimeTableClick(); });
    QVERIFY2(excess.isEmpty(), qPrintable(excess));
    const QString shown = f->script.messages().last();
    if (message.contains(u'@'))
        QCOMPARE(shown, message.replace(u'@', file));
    else
        QVERIFY2(shown.startsWith(message) && shown.contains(file), qPrintable(shown));
    // After a refusal, nothing of the table has changed. The grid and the Modified flag are as
    // before, point 1 still shows "1" instead of "Other", and the timer runs again.
    QCOMPARE(f->script.calls().last().type, MsgType::Error);
    QCOMPARE(Grid(), before);
    QVERIFY(TimeTableForm->Modified);
    QCOMPARE(PointEventForm->lbPointAddress->item(0)->text(), QStringLiteral("1"));
    QVERIFY(TimeTableForm->Timer->isActive());
}

// The file allows engines up to 10239, but Big Boy is engine 5000, above the controller's maximum.
// Event_3's engine 200 is also above it, yet only one box may appear.
void TestTimetableFile::engineAboveMaximum() {
    const QString file = path("big.ttf");
    QVERIFY(WriteBytes(file,
                       "[Points]\r\nAddress_2=Yard\r\n[Engines]\r\nMax_Engine_Address=10239\r\n"
                       "Address_5000=Big Boy\r\n[TimeTable]\r\nEvents=3\r\n"
                       "[Event_1]\r\nTime=1.00\r\nDecoder=POINTS\r\nAddress=Yard\r\nAction=1\r\n"
                       "[Event_2]\r\nTime=2.00\r\nDecoder=ENGINE\r\nAddress=Big Boy\r\n"
                       "Action=STOP\r\n"
                       "[Event_3]\r\nTime=3.00\r\nDecoder=ENGINE\r\nAddress=200\r\n"
                       "Action=STOP\r\n"));
    // A changed table, so that the load has Modified to clear.
    TimetableFixture::addRow({"1.00", "ALL-STOP", "ALL", "ALL-STOP", "Stop all engines"});
    TimeTableForm->Modified = true;
    f->script.answerMessage(mbNo);
    f->script.answerFile(file);
    f->script.answerMessage(mbOK);
    // The refusal drops every event, even Event_1, which was valid. Modified is still cleared and
    // the file's names are still applied: Yard at point 2 and Big Boy at item 4999.
    TimeTableForm->btnLoadTimeTableClick();
    // Reading stops at the first engine above the maximum: one box, not one per row.
    QCOMPARE(f->script.messages(),
             (QStringList{"Save current time table before loading ?",
                          "Engine address exceeds that for controller configuration."}));
    const FileDialogOptions& openDialog = f->script.lastFileDialog();
    QCOMPARE(openDialog.caption, QStringLiteral("Load Time Table From File"));
    QCOMPARE(openDialog.nameFilters, (QStringList{"Time Table File (*.ttf)", "All Files (*)"}));
    QCOMPARE(openDialog.defaultSuffix, QStringLiteral("ttf"));
    QCOMPARE(TimeTableForm->sgTable->Tag, 0);
    QCOMPARE(TimeTableForm->sgTable->RowCount(), 2);
    QCOMPARE(TimeTableForm->sgTable->Cell(1, 1), QString());
    QVERIFY(!TimeTableForm->Modified);
    QCOMPARE(PointEventForm->lbPointAddress->item(1)->text(), QStringLiteral("Yard"));
    QCOMPARE(EngineEventForm->lbEngAddress->item(4999)->text(), QStringLiteral("Big Boy"));
}

// Boundary rows: an address equal to the maximum loads and one above is refused, whether it is
// given as a number or through a name. Without a Max_Engine_Address key, the maximum is 127.
void TestTimetableFile::engineAtMaximum_data() {
    QTest::addColumn<int>("maxEngine");
    QTest::addColumn<QByteArray>("engines"); // the [Engines] section's keys
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<bool>("refused");
    QTest::newRow("127 of 127") << 127 << QByteArray() << QByteArray("127") << false;
    QTest::newRow("128 of 127") << 127 << QByteArray() << QByteArray("128") << true;
    QTest::newRow("name of engine 127")
        << 127 << QByteArray("Address_127=Top\r\n") << QByteArray("Top") << false;
    QTest::newRow("10239 of 10239")
        << 10239 << QByteArray("Max_Engine_Address=10239\r\n") << QByteArray("10239") << false;
    QTest::newRow("name of engine 10239")
        << 10239 << QByteArray("Max_Engine_Address=10239\r\nAddress_10239=Last\r\n")
        << QByteArray("Last") << false;
}

// An engine at the controller's maximum address loads.
void TestTimetableFile::engineAtMaximum() {
    QFETCH(int, maxEngine);
    QFETCH(QByteArray, engines);
    QFETCH(QByteArray, address);
    QFETCH(bool, refused);
    // The form is closed and opened again after the maximum is set, so that it opens with the new
    // value.
    ComPortForm->MaxEngineAddress = maxEngine;
    TimeTableForm->close();
    f->open();
    const QString file = path("max.ttf");
    QVERIFY(WriteBytes(file, "[Engines]\r\n" + engines +
                                 "[TimeTable]\r\nEvents=2\r\n"
                                 "[Event_1]\r\nTime=1.00\r\nDecoder=ENGINE\r\nAddress=" +
                                 address +
                                 "\r\nAction=STOP\r\n"
                                 "[Event_2]\r\nTime=2.00\r\nDecoder=POINTS\r\nAddress=1\r\n"
                                 "Action=0\r\n"));
    f->script.answerFile(file);
    if (refused)
        f->script.answerMessage(mbOK);
    TimeTableForm->btnLoadTimeTableClick();
    // A refused load shows one box and leaves no rows. Otherwise both events load, and the address
    // cell keeps exactly what the file wrote, number or name.
    QCOMPARE(f->script.messages().size(), refused ? 1 : 0);
    QCOMPARE(TimeTableForm->sgTable->Tag, refused ? 0 : 2);
    QCOMPARE(TimeTableForm->sgTable->Cell(2, 1), refused ? QString() : QString(address));
}

// Exactly the most events a file may hold loads; the rows without a section
// are blank.
void TestTimetableFile::eventLimit() {
    // Only Event_100000 has a section. Every other row is created empty, which gives 100001 grid
    // rows including row 0.
    const QString file = path("limit.ttf");
    QVERIFY(WriteBytes(file, "[TimeTable]\r\nEvents=100000\r\n"
                             "[Event_100000]\r\nTime=9.00\r\nDecoder=POINTS\r\nAddress=4\r\n"
                             "Action=1\r\nComment=last\r\n"));
    f->script.answerFile(file);
    TimeTableForm->btnLoadTimeTableClick();
    QVERIFY(f->script.messages().isEmpty());
    QCOMPARE(TimeTableForm->sgTable->Tag, 100000);
    QCOMPARE(TimeTableForm->sgTable->RowCount(), 100001);
    QCOMPARE(TimeTableForm->sgTable->Cell(4, 100000), QStringLiteral("last"));
    QCOMPARE(TimeTableForm->sgTable->Cell(1, 99999), QString());
}

// The file claims a maximum of 99999, but the list grows to 10239 entries only. "4472" is just the
// name of engine 3, so the event loads.
void TestTimetableFile::engineListGrowsToFile() {
    EngineEventForm->FillNamesWhenEmpty();
    QCOMPARE(EngineEventForm->lbEngAddress->count(), 127);
    const QString file = path("long.ttf");
    QVERIFY(WriteBytes(file, "[Engines]\r\nMax_Engine_Address=99999\r\nAddress_3=4472\r\n"
                             "[TimeTable]\r\nEvents=1\r\n[Event_1]\r\nTime=1.00\r\n"
                             "Decoder=ENGINE\r\nAddress=4472\r\nAction=STOP\r\n"));
    f->script.answerFile(file);
    TimeTableForm->btnLoadTimeTableClick();
    QCOMPARE(TimeTableForm->sgTable->Tag, 1); // "4472" names engine 3
    QCOMPARE(EngineEventForm->lbEngAddress->count(), 10239);
    QCOMPARE(EngineEventForm->lbEngAddress->item(10238)->text(), QStringLiteral("10239"));
    // Saved with 127 engines, the names above stay out of the file.
    EngineEventForm->lbEngAddress->item(200)->setText(QStringLiteral("x"));
    f->script.answerFile(path("short.ttf"));
    TimeTableForm->btnSaveTimeTableClick();
    QVERIFY(
        ReadAll(path("short.ttf")).contains("Max_Engine_Address=127\r\nAddress_3=4472\r\n\r\n"));
}

// The file's directory does not exist, so the save fails with a single box. Modified stays set and
// no file appears.
void TestTimetableFile::failedSaveKeepsModified() {
    TimetableFixture::addRow({"1.00", "ALL-STOP", "ALL", "ALL-STOP", "Stop all engines"});
    TimeTableForm->Modified = true;
    const QString file = path("no/such/dir/t.ttf");
    f->script.answerFile(file);
    f->script.answerMessage(mbOK);
    TimeTableForm->btnSaveTimeTableClick();
    QCOMPARE(f->script.messages().size(), 1);
    QVERIFY2(f->script.messages().first().startsWith("Cannot write time table file " + file),
             qPrintable(f->script.messages().first()));
    QVERIFY(TimeTableForm->Modified);
    QVERIFY(!QFile::exists(file));
}

void TestTimetableFile::timerAroundSaveAndLoad() {
    QVERIFY(TimeTableForm->Timer->isActive());
    // An empty answer stands for a cancelled dialog. The timer must be running again after both
    // the save and the load return.
    f->script.answerFile(QString()); // cancelled
    TimeTableForm->btnSaveTimeTableClick();
    QVERIFY(TimeTableForm->Timer->isActive());
    f->script.answerFile(QString());
    TimeTableForm->btnLoadTimeTableClick();
    QVERIFY(TimeTableForm->Timer->isActive());
    // The close question's save leaves the timer stopped, also after a cancel.
    TimeTableForm->Modified = true;
    // Closing while changed asks to save. Yes opens the save dialog, which is cancelled. The form
    // still closes, the timer stays stopped and Modified stays set.
    f->script.answerMessage(mbYes);
    f->script.answerFile(QString());
    TimeTableForm->close();
    QVERIFY(!TimeTableForm->Timer->isActive());
    QVERIFY(TimeTableForm->Modified);
    QVERIFY(!TimeTableForm->isVisible());
}

void TestTimetableFile::saveQuestionBeforeLoad() {
    TimeTableForm->Modified = true;
    f->script.answerMessage(mbYes);
    // Answering Yes and then cancelling the save does not abort the load: the load's file dialog
    // is still shown. pendingAnswers 0 shows that both file answers were consumed.
    f->script.answerFile(QString()); // the save dialog cancelled
    f->script.answerFile(QString()); // the load's dialog is still shown
    TimeTableForm->btnLoadTimeTableClick();
    QCOMPARE(f->script.messages(), QStringList{"Save current time table before loading ?"});
    QCOMPARE(f->script.pendingAnswers(), 0);
    const QList<DialogScript::Call>& calls = f->script.calls();
    QCOMPARE(calls.size(), 3);
    QCOMPARE(calls[1].text, QStringLiteral("Save Time Table To File"));
    QCOMPARE(calls[2].text, QStringLiteral("Load Time Table From File"));
    QVERIFY(TimeTableForm->Modified);
}

// Load and save with every engine named, at three table sizes; the time per
// event stays flat.
void TestTimetableFile::loadAndSaveTimes() {
    // All 10239 engines are named, so each load must resolve the event names against the full
    // list.
    ComPortForm->MaxEngineAddress = 10239;
    TimeTableForm->close();
    f->open();
    EngineEventForm->FillNamesWhenEmpty();
    QByteArray names = "[Engines]\r\nMax_Engine_Address=10239\r\n";
    for (int a = 1; a <= 10239; ++a)
        names += "Address_" + QByteArray::number(a) + "=Engine " + QByteArray::number(a) + "\r\n";
    QList<double> loadPerEvent, savePerEvent;
    for (int count : {100, 1000, 10000}) {
        QByteArray text = names + "[TimeTable]\r\nEvents=" + QByteArray::number(count) + "\r\n";
        for (int i = 1; i <= count; ++i)
            text += "[Event_" + QByteArray::number(i) + "]\r\nTime=" + QByteArray::number(i) +
                    ".00\r\nDecoder=ENGINE\r\nAddress=Engine " +
                    QByteArray::number(1 + (i * 37) % 10239) + "\r\nAction=SPEED 5\r\nComment=\r\n";
        const QString file = path("big.ttf");
        QVERIFY(WriteBytes(file, text));
        QElapsedTimer t;
        // The file answer is queued before the timer starts, so only the load itself is timed.
        f->script.answerFile(file);
        t.start();
        TimeTableForm->btnLoadTimeTableClick();
        const double loadMs = double(t.nsecsElapsed()) / 1e6;
        QCOMPARE(TimeTableForm->sgTable->Tag, count);
        f->script.answerFile(path("out.ttf"));
        t.start();
        TimeTableForm->btnSaveTimeTableClick();
        const double saveMs = double(t.nsecsElapsed()) / 1e6;
        QVERIFY(
            ReadAll(path("out.ttf")).contains("\r\n[Event_" + QByteArray::number(count) + "]\r\n"));
        loadPerEvent << loadMs / count;
        savePerEvent << saveMs / count;
        qInfo("%5d events: load %.1f ms (%.4f ms/event), save %.1f ms (%.4f ms/event)", count,
              loadMs, loadMs / count, saveMs, saveMs / count);
    }
    // Names cost the same at every size, so the small table carries them; the
    // large ones must not grow per event.
    QVERIFY2(loadPerEvent[2] < loadPerEvent[1] * 3, "load time per event grows");
    QVERIFY2(savePerEvent[2] < savePerEvent[1] * 3, "save time per event grows");
}

// QTEST_MAIN builds the application and runs every slot. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestTimetableFile)
#include "tst_timetable_file.moc"
