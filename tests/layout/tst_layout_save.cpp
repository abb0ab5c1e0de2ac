// Saving the track window's layout: the file's exact content, the labels left
// out at their defaults, Cancel, a failed write, and the save offered when the
// window closes.
#include "common/controls.h"
#include "common/ini_file.h"
#include "common/picture_box.h"
#include "track/eng_form.h"
#include "track/layout_format.h"
#include "track/track_fixture.h"
#include "track/track_form.h"

#include "support/test_helpers.h"

#include <QFile>
#include <QLocale>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Decimal text of an int, used to splice live widget sizes and fixed numbers into the expected
// file text.
QByteArray Num(int value) {
    return QByteArray::number(value);
}

} // namespace

// QtTest runs init() before and cleanup() after every slot, so each test gets a fresh fixture, an
// opened track window and an empty temporary directory for the files it saves.
class TestLayoutSave : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void smallLayoutExactly();
    void labelsAtDefaultsWriteNoLabelKeys();
    void everyLabelChanged();
    void stepsWritten_data();
    void stepsWritten();
    void windowScaleText_data();
    void windowScaleText();
    void cancelWritesNothing();
    void failedWriteReported();
    void closingYesWritesOnScreenPositions();
    void closingNoWritesNothing();

private:
    void addEngineButton(const QString& label);
    TrackFixture* f = nullptr;
    // QTemporaryDir removes itself and any layout file written into it when deleted in cleanup().
    QTemporaryDir* dir = nullptr;
};

// Opens the track window and lets it run one tick, so the window's timer is running before a test
// checks whether a save leaves it running.
void TestLayoutSave::init() {
    f = new TrackFixture;
    QVERIFY(f->ok());
    dir = new QTemporaryDir;
    QVERIFY(dir->isValid());
    f->open();
    f->tick();
}

// The script's unexpected dialogs are read before the fixture is deleted, and the check comes
// last: a failing QVERIFY2 returns at once, so verifying first would leak the fixture and
// directory into the next test.
void TestLayoutSave::cleanup() {
    const QStringList unexpected = f->script.unexpected();
    delete f;
    f = nullptr;
    delete dir;
    dir = nullptr;
    QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(u'\n')));
}

// The input answer (accepted, with the label) must be queued before the click, because the add
// button asks for the label through the dialog script; the n-th call gives engine address n, as
// the expected file shows.
void TestLayoutSave::addEngineButton(const QString& label) {
    f->script.answerInput(true, label);
    TrackForm->btnAddEngineClick();
}

void TestLayoutSave::smallLayoutExactly() {
    addEngineButton(QStringLiteral("Shunter"));
    addEngineButton(QStringLiteral("Express"));
    // 'Y' gives Steps=28 for engine 1 and the pending 'j' gives Steps=128 for engine 2; the
    // stepsWritten rows show the letter's case does not change the count.
    TrackForm->StepModes[1] = 'Y';
    TrackForm->StepModes[2] = 'j';
    TrackForm->TrackImageFile = QStringLiteral("/layouts/yard.png");
    TrackForm->FunctionOnColours[3] = clRed;
    TrackForm->FunctionLabels.SetLabel(2, 5, QStringLiteral("Horn"));
    TrackForm->FunctionLabels.SetLabel(1, 28, QStringLiteral("Whistle"));
    TrackForm->FunctionLabels.SetLabel(2, 0, QStringLiteral("Light"));
    // "F4" is function 4's default label, so it is left out of the file, while the three other
    // labels are written.
    TrackForm->FunctionLabels.SetLabel(2, 4, QStringLiteral("F4"));
    TEngineForm* window = TrackForm->CreateEngineWindow(5, QStringLiteral("Yard"));
    window->move(100, 120);
    window->WindowScale = 1.5;
    // The edits above must have marked the layout changed, so the cleared flag checked after the
    // save shows the save reset it.
    QVERIFY(TrackForm->LayoutModified);

    const QString name = dir->filePath("small.dsf");
    // The file answer is queued before the click that opens the save dialog.
    f->script.answerFile(name);
    TrackForm->btnSaveSettings->click();

    // FL and F1 to F28 each get a colour line; only F3 differs because FunctionOnColours[3] was
    // set to clRed, which is written as 255.
    QByteArray colours = "FL_Colour=65280\r\n";
    for (int n = 1; n <= 28; ++n)
        colours += "F" + Num(n) + "_Colour=" + (n == 3 ? "255" : "65280") + "\r\n";
    // WindowScale follows the system locale: 1.5 is written as "1,5" where the decimal point is a
    // comma.
    const QByteArray scale = "1" + QLocale::system().decimalPoint().toUtf8() + "5";
    // The whole file byte for byte, CRLF line ends and a blank line between sections; window and
    // image sizes are read from the live widgets. Labels come ordered by engine, then function:
    // F28 of engine 1 before FL and F5 of engine 2.
    const QByteArray expected = "[Window]\r\n"
                                "Width=" +
                                Num(TrackForm->width()) +
                                "\r\n"
                                "Height=" +
                                Num(TrackForm->height()) +
                                "\r\n"
                                "Top=" +
                                Num(TrackForm->y()) +
                                "\r\n"
                                "Left=" +
                                Num(TrackForm->x()) +
                                "\r\n"
                                "\r\n"
                                "[Track]\r\n"
                                "Image=/layouts/yard.png\r\n"
                                "Image_Width=" +
                                Num(TrackForm->imTrack->width()) +
                                "\r\n"
                                "Image_Height=" +
                                Num(TrackForm->imTrack->height()) +
                                "\r\n"
                                "\r\n"
                                "[Engine]\r\n"
                                "Count=2\r\n"
                                "\r\n"
                                "[Eng_1]\r\n"
                                "Steps=28\r\n"
                                "Label=Shunter\r\n"
                                "Address=1\r\n"
                                "\r\n"
                                "[Eng_2]\r\n"
                                "Steps=128\r\n"
                                "Label=Express\r\n"
                                "Address=2\r\n"
                                "\r\n"
                                "[Point_Control]\r\n"
                                "Count=0\r\n"
                                "\r\n"
                                "[Packet_Control]\r\n"
                                "Count=0\r\n"
                                "\r\n"
                                "[Functions]\r\n"
                                "PanelSize=" +
                                Num(TrackForm->FunctionPanels[1]->width()) + "\r\n" + colours +
                                "F28_Label_Eng_1=Whistle\r\n"
                                "FL_Label_Eng_2=Light\r\n"
                                "F5_Label_Eng_2=Horn\r\n"
                                "\r\n"
                                "[Engine_Window_0]\r\n"
                                "Address=5\r\n"
                                "Top=120\r\n"
                                "Left=100\r\n"
                                "Title=Yard\r\n"
                                "WindowScale=" +
                                scale +
                                "\r\n"
                                "Button_1_Image_Index=-1\r\n"
                                "Button_1_Caption=F0\r\n"
                                "Button_1_On_Duration=0\r\n"
                                "Buttons=1\r\n"
                                "\r\n"
                                "[Engine_Forms]\r\n"
                                "Count=1\r\n";
    QCOMPARE(ReadAll(name), expected);

    // The last dialog call must be the save dialog, with its caption, default suffix and filters.
    QCOMPARE(f->script.calls().last().kind, QStringLiteral("save"));
    QCOMPARE(f->script.lastFileDialog().caption, QStringLiteral("Save Settings To File"));
    QCOMPARE(f->script.lastFileDialog().defaultSuffix, QStringLiteral("dsf"));
    QCOMPARE(f->script.lastFileDialog().nameFilters,
             (QStringList{"Vantrel Settings Files (*.dsf)", "All Files (*)"}));
    // A successful save clears the modified flag and leaves the track timer, the engine window,
    // its position and its timer as they were.
    QVERIFY(!TrackForm->LayoutModified);
    QVERIFY(TrackForm->Timer->isActive());
    QVERIFY(window->isVisible());
    QCOMPARE(window->pos(), QPoint(100, 120));
    QVERIFY(window->Timer1->isActive());
    // A pending mode stays pending: the next selection still sends it.
    QCOMPARE(TrackForm->StepModes[2], 'j');
}

// Setting a label and then setting it back to its default "FL" leaves nothing to write.
void TestLayoutSave::labelsAtDefaultsWriteNoLabelKeys() {
    addEngineButton(QStringLiteral("Shunter"));
    TrackForm->FunctionLabels.SetLabel(7, 0, QStringLiteral("Lamp"));
    TrackForm->FunctionLabels.SetLabel(7, 0, QStringLiteral("FL"));
    const QString name = dir->filePath("defaults.dsf");
    f->script.answerFile(name);
    TrackForm->btnSaveSettingsClick();
    const QByteArray text = ReadAll(name);
    // The Functions section ends right after F28's colour, with no label keys, and no engine
    // windows are counted.
    QVERIFY(text.contains("F28_Colour=65280\r\n\r\n[Engine_Forms]\r\nCount=0\r\n"));
    QVERIFY(!text.contains("_Label_Eng_"));
    QVERIFY(!TrackForm->LayoutModified);
}

// SetLabelForAll gives the label to every engine address, so every address writes all 29 label
// keys.
void TestLayoutSave::everyLabelChanged() {
    addEngineButton(QStringLiteral("Shunter"));
    for (int n = 0; n < 29; ++n)
        TrackForm->FunctionLabels.SetLabelForAll(n, QStringLiteral("L") + QString::number(n));
    const QString name = dir->filePath("full.dsf");
    f->script.answerFile(name);
    TrackForm->btnSaveSettingsClick();
    const QByteArray text = ReadAll(name);
    // 10239 addresses times 29 functions is 296931 label keys; the first and last index checks
    // show the addresses run from 1 to 10239.
    QCOMPARE(text.count("_Label_Eng_"), qsizetype(10239 * 29));
    const qsizetype first = text.indexOf("FL_Label_Eng_1=L0\r\nF1_Label_Eng_1=L1\r\n");
    const qsizetype last = text.indexOf("F28_Label_Eng_10239=L28\r\n\r\n[Engine_Forms]");
    QVERIFY(first > 0);
    QVERIFY(last > first);
    IniFile ini;
    // The saved file must still load under kMaxLayoutFileBytes, and a key from the middle must
    // read back.
    QVERIFY(ini.LoadFromFile(name, kMaxLayoutFileBytes));
    QCOMPARE(ini.ReadString("Functions", "F17_Label_Eng_5000", ""), QStringLiteral("L17"));
}

// A mode never set ('X') is written as 28 steps.
void TestLayoutSave::stepsWritten_data() {
    QTest::addColumn<char>("mode");
    QTest::addColumn<int>("steps");
    QTest::newRow("not set") << 'X' << 28;
    QTest::newRow("28 sent") << 'Y' << 28;
    QTest::newRow("28 pending") << 'y' << 28;
    QTest::newRow("128 sent") << 'J' << 128;
    QTest::newRow("128 pending") << 'j' << 128;
}

void TestLayoutSave::stepsWritten() {
    QFETCH(char, mode);
    QFETCH(int, steps);
    addEngineButton(QStringLiteral("Loco"));
    TrackForm->StepModes[1] = mode;
    const QString name = dir->filePath("steps.dsf");
    f->script.answerFile(name);
    TrackForm->btnSaveSettingsClick();
    IniFile ini;
    QVERIFY(ini.LoadFromFile(name, kMaxLayoutFileBytes));
    QCOMPARE(ini.ReadInteger("Eng_1", "Steps", -1), steps);
}

void TestLayoutSave::windowScaleText_data() {
    QTest::addColumn<double>("scale");
    QTest::addColumn<QString>("text"); // with '.' for the user's decimal point
    QTest::newRow("whole") << 1.0 << "1";
    QTest::newRow("half") << 1.5 << "1.5";
    QTest::newRow("two steps") << 1.1025 << "1.1025";
    // 0.1 + 0.2 is 0.30000000000000004 as a double; the expected "0.3" shows the scale is written
    // with no more than 15 significant digits.
    QTest::newRow("15 digits") << 0.1 + 0.2 << "0.3";
    // 1234.5 must come out with no group separator, even in a locale that groups thousands.
    QTest::newRow("thousands") << 1234.5 << "1234.5";
}

void TestLayoutSave::windowScaleText() {
    QFETCH(double, scale);
    QFETCH(QString, text);
    // Further runs of this test have a decimal comma with '.' groups (de_DE)
    // and digits of the locale's own (ar_EG); each names its separator.
    if (qEnvironmentVariableIsSet("VANTREL_EXPECT_DECIMAL_POINT"))
        QCOMPARE(QLocale::system().decimalPoint(),
                 qEnvironmentVariable("VANTREL_EXPECT_DECIMAL_POINT"));
    // SaveToIni writes to an in-memory IniFile under the index given, here section
    // Engine_Window_4, without any file dialog.
    TEngineForm* window = TrackForm->CreateEngineWindow(9, QStringLiteral("9"));
    window->WindowScale = scale;
    IniFile ini;
    window->SaveToIni(ini, 4);
    QCOMPARE(ini.ReadString("Engine_Window_4", "WindowScale", ""),
             text.replace(u'.', QLocale::system().decimalPoint()));
}

// An empty file name is how the script answers Cancel.
void TestLayoutSave::cancelWritesNothing() {
    addEngineButton(QStringLiteral("Shunter"));
    TEngineForm* window = TrackForm->CreateEngineWindow(5, QStringLiteral("5"));
    window->move(150, 160);
    f->script.answerFile(QString());
    TrackForm->btnSaveSettings->click();
    QCOMPARE(f->script.calls().last().kind, QStringLiteral("save"));
    // Not even a partial or temporary file is left in the directory.
    QCOMPARE(QDir(dir->path()).entryList(QDir::Files), QStringList{});
    // After Cancel the layout still counts as changed, and the window, its position and its timer
    // are untouched.
    QVERIFY(TrackForm->LayoutModified);
    QVERIFY(TrackForm->Timer->isActive());
    QCOMPARE(window->pos(), QPoint(150, 160));
    QVERIFY(window->isVisible());
    QVERIFY(window->Timer1->isActive());
}

void TestLayoutSave::failedWriteReported() {
    addEngineButton(QStringLiteral("Shunter"));
    // The directory "missing" does not exist, so opening the file for writing fails.
    const QString name = dir->filePath("missing/layout.dsf");
    f->script.answerFile(name);
    f->script.answerMessage(mbOK);
    TrackForm->btnSaveSettingsClick();
    QCOMPARE(f->script.messages().size(), 1);
    // The message starts with the prefix and the full path; any text after it is not checked.
    QVERIFY2(f->script.messages().first().startsWith(QStringLiteral("Cannot write settings file ") +
                                                     name),
             qPrintable(f->script.messages().first()));
    QCOMPARE(f->script.calls().last().type, MsgType::Error);
    QCOMPARE(f->script.calls().last().buttons, MsgButtons(mbOK));
    // The failed write leaves no file, and the layout stays marked changed.
    QVERIFY(!QFile::exists(name));
    QVERIFY(TrackForm->LayoutModified);
    QVERIFY(TrackForm->Timer->isActive());
}

// The close prompt answer and the save dialog answer are both queued before reject(), which asks
// whether to save and then opens the save dialog.
void TestLayoutSave::closingYesWritesOnScreenPositions() {
    addEngineButton(QStringLiteral("Shunter"));
    TEngineForm* a = TrackForm->CreateEngineWindow(5, QStringLiteral("Yard"));
    TEngineForm* b = TrackForm->CreateEngineWindow(6, QStringLiteral("6"));
    a->move(100, 120);
    b->move(300, 220);
    const QString name = dir->filePath("closing.dsf");
    f->script.answerMessage(mbYes);
    f->script.answerFile(name);
    TrackForm->reject();

    QCOMPARE(f->script.messages(), QStringList{"Save settings before closing ?"});
    IniFile ini;
    QVERIFY(ini.LoadFromFile(name, kMaxLayoutFileBytes));
    // Both engine windows are written, each with the position it was moved to on screen, next to
    // the one engine button.
    QCOMPARE(ini.ReadInteger("Engine_Forms", "Count", -1), 2);
    QCOMPARE(ini.ReadInteger("Engine_Window_0", "Left", -1), 100);
    QCOMPARE(ini.ReadInteger("Engine_Window_0", "Top", -1), 120);
    QCOMPARE(ini.ReadString("Engine_Window_0", "Title", ""), QStringLiteral("Yard"));
    QCOMPARE(ini.ReadInteger("Engine_Window_1", "Address", -1), 6);
    QCOMPARE(ini.ReadInteger("Engine_Window_1", "Left", -1), 300);
    QCOMPARE(ini.ReadInteger("Engine_Window_1", "Top", -1), 220);
    QCOMPARE(ini.ReadInteger("Engine", "Count", -1), 1);
    // After closing, the timer is stopped, the engine windows are gone and the saved layout is no
    // longer marked changed.
    QVERIFY(!TrackForm->Timer->isActive());
    QVERIFY(!TrackForm->LayoutModified);
    QVERIFY(TrackForm->EngineWindows.isEmpty());
}

// Answering No closes the window without a save dialog, writes no file and leaves the layout
// marked changed.
void TestLayoutSave::closingNoWritesNothing() {
    addEngineButton(QStringLiteral("Shunter"));
    f->script.answerMessage(mbNo);
    TrackForm->reject();
    QCOMPARE(f->script.messages(), QStringList{"Save settings before closing ?"});
    for (const DialogScript::Call& call : f->script.calls())
        QVERIFY(call.kind != QLatin1String("save"));
    QCOMPARE(QDir(dir->path()).entryList(QDir::Files), QStringList{});
    QVERIFY(TrackForm->LayoutModified);
    QVERIFY(!TrackForm->Timer->isActive());
}

QTEST_MAIN(TestLayoutSave)
#include "tst_layout_save.moc"
