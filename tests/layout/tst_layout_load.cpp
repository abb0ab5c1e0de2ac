// Loading the track window's layout: the hand-written golden file read back
// field by field and saved again byte for byte, also with blank-padded texts,
// the edge cases of bounds, labels, engine windows and the picture (pipes,
// devices and files too large refused at once, a name with blanks of its
// own), the addressing warnings, the
// save question, the open dialog and Cancel, files that cannot be read, values
// out of range and the limits on what a layout holds, and the track window
// closed while the load waits for a slot.
#include "common/controls.h"
#include "common/ini_file.h"
#include "common/picture_box.h"
#include "common/sounds.h"
#include "link/commport.h"
#include "track/eng_form.h"
#include "track/layout_format.h"
#include "track/packet_button.h"
#include "track/point_control.h"
#include "track/track_fixture.h"
#include "track/track_form.h"

#include "support/hostile_files.h"
#include "support/test_helpers.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLocale>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// What the track window looked like while its open dialog was shown.
class OpenDialogState {
public:
    // Installs a hook that the dialog script runs while the open dialog is up. The hook copies the
    // dialog's options, notes whether the track window's timer is active and counts the engine
    // windows visible at that moment. A window already deleted, whose QPointer is null, counts as
    // none.
    explicit OpenDialogState(DialogScript& script) : script_(script) {
        script_.whileOpenDialog = [this](const FileDialogOptions& options) {
            open = options;
            timerRanWhileOpen = TrackForm->Timer->isActive();
            windowsShownWhileOpen = 0;
            for (const QPointer<TEngineForm>& window : TrackForm->EngineWindows)
                windowsShownWhileOpen += window && window->isVisible() ? 1 : 0;
        };
    }
    // The hook captures this, so it is removed here; otherwise the next open dialog would call
    // into a destroyed recorder.
    ~OpenDialogState() { script_.whileOpenDialog = nullptr; }
    // Copies are refused because the installed hook points at this one object, not at any copy of
    // it.
    OpenDialogState(const OpenDialogState&) = delete;
    OpenDialogState& operator=(const OpenDialogState&) = delete;

    // The options of the last open dialog shown; left default-built when none was shown.
    FileDialogOptions open;
    bool timerRanWhileOpen = false;
    // Starts at -1 so a test can tell the hook never ran; the hook resets it to 0 before counting.
    int windowsShownWhileOpen = -1;

private:
    // Held by reference, so the script has to outlive the recorder, as the fixture's script does
    // in each test here.
    DialogScript& script_;
};

// Reads the whole hand-written layout named by the LAYOUT_GOLDEN macro; tests replace its @IMAGE@
// marker and its WindowScale text before loading it.
QByteArray Golden() {
    return ReadAll(QStringLiteral(LAYOUT_GOLDEN));
}

// The window scale as this user writes it: "1.5", "1,5" with a decimal comma,
// "1٫5" in Arabic.
QByteArray UserScale(const QByteArray& text) {
    // Every '.' in the text is replaced, so only a bare number should be passed: under a
    // decimal-comma locale "1.5" becomes "1,5". The replacement is the whole UTF-8 form of the
    // locale's decimal point, which may be more than one byte.
    QByteArray out = text;
    return out.replace('.', QLocale::system().decimalPoint().toUtf8());
}

// The dialogs shown, by kind; the input queries that set a test up are left out.
// The function buttons of an engine window, in the order they were added.
QList<TFuncButton*> FuncButtonsOf(const TEngineForm* window) {
    // Only direct children of the scroll area's inner widget are taken, so widgets nested inside a
    // button are not counted.
    return window->sbFuncButtons->widget()->findChildren<TFuncButton*>(Qt::FindDirectChildrenOnly);
}

// Each recorded call's kind is kept in order, so a test can compare a whole sequence such as
// message, save, open.
QStringList Kinds(const DialogScript& script) {
    QStringList kinds;
    for (const DialogScript::Call& call : script.calls())
        if (call.kind != QLatin1String("input"))
            kinds << call.kind;
    return kinds;
}

} // namespace

// init and cleanup run around each test function, so every test starts with a new fixture, a new
// temporary folder and no layout left by an earlier test.
class TestLayoutLoad : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void goldenRoundTrip();
    void paddedTextsRoundTrip();
    void spacedFileSendsAsPlain();
    // Each *_data slot fills the rows that Qt Test runs its namesake with, one run per row.
    void stepsRoundTrip_data();
    void stepsRoundTrip();
    void bounds_data();
    void bounds();
    void labelsAtDefaultsResetEveryLabel();
    void panelCaptionsOfShownEngine();
    void missingKeysGiveDefaults();
    void openWindowsClosedFirst();
    void noEngineWindows_data();
    void noEngineWindows();
    void engineWindowKeptOnScreen();
    void engineWindowButtons_data();
    void engineWindowButtons();
    void engineWindowScaledBeforeButtons();
    void iconsFoundByTag();
    void picture_data();
    void picture();
    void pictureNameWithBlanks_data();
    void pictureNameWithBlanks();
    void brokenFilesLoad_data();
    void brokenFilesLoad();
    void addressingWarnings_data();
    void addressingWarnings();
    void outOfRangeReplacedAndNamed();
    void saveQuestion_data();
    void saveQuestion();
    void openDialogAndCancel();
    void unreadableFileChangesNothing_data();
    void unreadableFileChangesNothing();
    void limitsReadAsTheLimits_data();
    void limitsReadAsTheLimits();
    void labelWithLineBreaks();
    void closingDuringWaitEndsLoad();

private:
    // Writes the bytes under that name in the temporary folder and returns the full path, or an
    // empty string when the file cannot be opened or not all bytes were written.
    QString write(const QString& name, const QByteArray& text);
    // Loads the text through the Load Settings button, answering OK to as
    // many messages; the layout is not modified, so no question comes first.
    void load(const QByteArray& text, int messages = 0);
    // Saves a 64 x 48 dark green PNG named yard.png in the temporary folder and returns its path,
    // or an empty string when saving fails.
    QString picturePath();
    // Clicks every point control, packet button and engine-window function
    // button of the loaded layout, in order, and returns what went out.
    QList<QByteArray> clickEverything();
    // Created in init and deleted in cleanup, once for each test function.
    TrackFixture* f = nullptr;
    // Deleting it removes the folder and every file the test wrote, unless auto-removal was turned
    // off first.
    QTemporaryDir* dir = nullptr;
};

// A failed QVERIFY returns from init at once, before the window is opened. Opening and then one
// tick leave the track window shown, with a tick already done before any test acts.
void TestLayoutLoad::init() {
    f = new TrackFixture;
    QVERIFY(f->ok());
    dir = new QTemporaryDir;
    QVERIFY(dir->isValid());
    f->open();
    f->tick();
}

void TestLayoutLoad::cleanup() {
    // Some tests install a sink whose lambda captures locals of the test function; resetting it
    // here keeps later sounds from reaching a capture that no longer exists.
    InstallSoundSink({});
    // Read before the fixture is deleted, since the script belongs to the fixture.
    const QStringList unexpected = f->script.unexpected();
    delete f;
    f = nullptr;
    delete dir;
    dir = nullptr;
    // Checked last so that the fixture and the folder are freed even when the script saw calls it
    // did not expect, because a failing QVERIFY returns at once.
    QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(u'\n')));
}

QString TestLayoutLoad::write(const QString& name, const QByteArray& text) {
    const QString path = dir->filePath(name);
    QFile file(path);
    // Comparing the count written with text.size() catches a short write as well as a file that
    // would not open.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return {};
    return path;
}

// Every call writes layout.dsf, so a later load in the same test overwrites the earlier file. The
// answers are queued before the click because the button shows its dialogs while the click runs.
void TestLayoutLoad::load(const QByteArray& text, int messages) {
    const QString path = write(QStringLiteral("layout.dsf"), text);
    QVERIFY(!path.isEmpty());
    f->script.answerFile(path);
    for (int i = 0; i < messages; ++i)
        f->script.answerMessage(mbOK);
    TrackForm->btnLoadSettings->click();
}

QString TestLayoutLoad::picturePath() {
    const QString path = dir->filePath(QStringLiteral("yard.png"));
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    return image.save(path) ? path : QString();
}

void TestLayoutLoad::goldenRoundTrip() {
    // When the variable is set, the run first proves that the system locale gives that decimal
    // point. A run meant for a decimal-comma locale therefore cannot pass unnoticed under a point
    // locale.
    if (qEnvironmentVariableIsSet("VANTREL_EXPECT_DECIMAL_POINT"))
        QCOMPARE(QLocale::system().decimalPoint(),
                 qEnvironmentVariable("VANTREL_EXPECT_DECIMAL_POINT"));
    const QString picture = picturePath();
    QVERIFY(!picture.isEmpty());
    QByteArray golden = Golden();
    // The file has to begin with its [Window] section and use CRLF line ends, which the
    // byte-for-byte comparison of the save relies on.
    QVERIFY(golden.startsWith("[Window]\r\n"));
    // The marker becomes the real picture's path, so the saved file is expected to hold that same
    // path in its place.
    golden.replace("@IMAGE@", picture.toUtf8());
    // The scale is written the way this locale writes numbers. The expected save is built from
    // this same text, so the save must write the scale back in the user's form too.
    golden.replace("WindowScale=1.5", "WindowScale=" + UserScale("1.5"));
    load(golden);
    // The messages are joined into the failure text, so an unexpected warning shows what it said.
    QVERIFY2(f->script.messages().isEmpty(), qPrintable(f->script.messages().join(u'\n')));

    // The golden file gives a 700 x 560 window at 30, 40 and a 640 x 480 picture area.
    QCOMPARE(TrackForm->geometry().size(), QSize(700, 560));
    QCOMPARE(TrackForm->pos(), QPoint(30, 40));
    QCOMPARE(TrackForm->TrackImageFile, picture);
    QCOMPARE(TrackForm->imTrack->size(), QSize(640, 480));
    QVERIFY(!TrackForm->imTrack->picture().isNull());

    // Buttons keep file order. Each button's Tag is its engine address, and its tooltip reads
    // "Address " followed by that number.
    QCOMPARE(TrackForm->EngineButtons.size(), 3);
    const QStringList labels{"Express", "Shunter", "Railcar"};
    const QList<int> addresses{1234, 7, 42};
    for (int i = 0; i < 3; ++i) {
        const TTagButton* button = TrackForm->EngineButtons[i];
        QCOMPARE(button->text(), labels[i]);
        QCOMPARE(button->Tag, addresses[i]);
        QCOMPARE(button->toolTip(), QStringLiteral("Address ") + QString::number(addresses[i]));
        QVERIFY(button->isVisible());
    }
    // The Steps key sets each engine's mode: 128 gives 'j' and 28 gives 'y'. Engine 42, whose
    // section has no Steps key, gets 'X', as stepsRoundTrip also shows.
    QCOMPARE(TrackForm->StepModes[1234], 'j');
    QCOMPARE(TrackForm->StepModes[7], 'y');
    QCOMPARE(TrackForm->StepModes[42], 'X');
    // Shunter's button sits below Express's, so buttons are laid out downward in file order.
    QVERIFY(TrackForm->EngineButtons[1]->y() > TrackForm->EngineButtons[0]->y());

    // The label is read as the hint. The two controls differ in caption: "0" for the entry and "1"
    // for the exit.
    QCOMPARE(TrackForm->PointControls.size(), 2);
    const TPointControl* entry = TrackForm->PointControls[0];
    const TPointControl* exit = TrackForm->PointControls[1];
    QCOMPARE(entry->Hint(), QStringLiteral("Yard entry"));
    QCOMPARE(entry->Tag, 12);
    QCOMPARE(entry->Caption(), QStringLiteral("0"));
    QCOMPARE(entry->pos(), QPoint(120, 80));
    QCOMPARE(exit->Hint(), QStringLiteral("Yard exit"));
    QCOMPARE(exit->Caption(), QStringLiteral("1"));
    QCOMPARE(exit->pos(), QPoint(180, 80));

    QCOMPARE(TrackForm->PacketButtons.size(), 2);
    // PacketButtons holds plain widgets, so each one is cast to reach the packet button's caption,
    // command hint and colour.
    const auto* bell = static_cast<const TPacketButton*>(TrackForm->PacketButtons[0]);
    const auto* halt = static_cast<const TPacketButton*>(TrackForm->PacketButtons[1]);
    QCOMPARE(bell->Caption(), QStringLiteral("Bell"));
    QCOMPARE(bell->Hint, QStringLiteral("C3E880AB*3"));
    QCOMPARE(bell->pos(), QPoint(300, 200));
    QCOMPARE(bell->Color(), quint32(-16777201));
    // The hint holds the command the button sends; clickEverything shows "H" going out.
    QCOMPARE(halt->Hint, QStringLiteral("H"));
    QCOMPARE(halt->Color(), clRed);

    // Functions 0, 1, 3 and 28 are checked against the colours the golden file gives, and F27 is
    // expected lime.
    QCOMPARE(TrackForm->FunctionOnColours[0], clLime);
    QCOMPARE(TrackForm->FunctionOnColours[1], clRed);
    QCOMPARE(TrackForm->FunctionOnColours[3], quint32(16776960));
    QCOMPARE(TrackForm->FunctionOnColours[28], quint32(8421504));
    QCOMPARE(TrackForm->FunctionOnColours[27], clLime);
    // Every function panel takes the one width read, 30 here, rather than a width of its own.
    for (const TPanel* panel : TrackForm->FunctionPanels)
        QCOMPARE(panel->width(), 30);
    // A label the file does not give reads as the default. F1 of engine 7 is "F1", and F0 of
    // engine 3, which has no labels at all, is "FL".
    QCOMPARE(TrackForm->FunctionLabels.Label(7, 0), QStringLiteral("Lamp"));
    QCOMPARE(TrackForm->FunctionLabels.Label(7, 2), QStringLiteral("Horn"));
    QCOMPARE(TrackForm->FunctionLabels.Label(7, 1), QStringLiteral("F1"));
    QCOMPARE(TrackForm->FunctionLabels.Label(1234, 5), QStringLiteral("Bell"));
    QCOMPARE(TrackForm->FunctionLabels.Label(3, 0), QStringLiteral("FL"));

    // A window whose section has no title is titled with its address, as "7" shows. A window with
    // no scale reads 1.0.
    QCOMPARE(TrackForm->EngineWindows.size(), 2);
    TEngineForm* express = TrackForm->EngineWindows[0];
    TEngineForm* seven = TrackForm->EngineWindows[1];
    QCOMPARE(express->Address, quint16(1234));
    QCOMPARE(express->windowTitle(), QStringLiteral("Express cab"));
    QCOMPARE(express->pos(), QPoint(200, 100));
    QCOMPARE(express->WindowScale, 1.5);
    QVERIFY(express->isVisible());
    QCOMPARE(seven->Address, quint16(7));
    QCOMPARE(seven->windowTitle(), QStringLiteral("7"));
    QCOMPARE(seven->pos(), QPoint(500, 300));
    QCOMPARE(seven->WindowScale, 1.0);
    // The buttons come back in file order, so F2 is first. Each button's Tag indexes the window's
    // FuncBtnInfos, where its on-duration and image index are kept.
    const QList<TFuncButton*> expressButtons = FuncButtonsOf(express);
    QCOMPARE(expressButtons.size(), 2);
    QCOMPARE(expressButtons[0]->text(), QStringLiteral("F2"));
    QCOMPARE(expressButtons[0]->toolTip(), QStringLiteral("Horn"));
    QVERIFY(!expressButtons[0]->icon().isNull());
    QCOMPARE(express->FuncBtnInfos[size_t(expressButtons[0]->Tag)]->OnDuration, 500);
    QCOMPARE(express->FuncBtnInfos[size_t(expressButtons[0]->Tag)]->ImageIndex, 0);
    QCOMPARE(expressButtons[1]->text(), QStringLiteral("F0"));
    QCOMPARE(expressButtons[1]->toolTip(), QString());
    QVERIFY(expressButtons[1]->icon().isNull());
    // An image index of -1 means the button shows no icon and has no tooltip.
    QCOMPARE(express->FuncBtnInfos[size_t(expressButtons[1]->Tag)]->ImageIndex, -1);
    const QList<TFuncButton*> sevenButtons = FuncButtonsOf(seven);
    QCOMPARE(sevenButtons.size(), 1);
    QCOMPARE(sevenButtons[0]->toolTip(), QStringLiteral("Lamp"));
    // A window just loaded has no direction yet.
    QCOMPARE(express->LastDirection, '\0');

    // A completed load leaves the layout unmodified and the track window's timer running.
    QVERIFY(!TrackForm->LayoutModified);
    QVERIFY(TrackForm->Timer->isActive());

    // Saved at once: the same bytes, with the key the file left out written.
    const QString saved = dir->filePath(QStringLiteral("saved.dsf"));
    // The save dialog is answered with a path of its own, so the save does not overwrite
    // layout.dsf.
    f->script.answerFile(saved);
    TrackForm->btnSaveSettingsClick();
    QByteArray expected = golden;
    // Eng_3 had no Steps key, and its mode 'X' is saved as Steps=28. That line is the one place
    // where the two files differ.
    expected.replace("[Eng_3]\r\n", "[Eng_3]\r\nSteps=28\r\n");
    const QByteArray written = ReadAll(saved);
    if (written != expected) {
        // The comparison shows the start only: the whole file stays in the
        // test's own folder, which no other run shares.
        dir->setAutoRemove(false);
        qWarning("Saved file kept as %s", qPrintable(saved));
    }
    QCOMPARE(written, expected);
}

// Texts keep their outer blanks through a load and the next save.
void TestLayoutLoad::paddedTextsRoundTrip() {
    // The same setup as goldenRoundTrip: a real picture, and the scale in the user's decimal form.
    const QString picture = picturePath();
    QVERIFY(!picture.isEmpty());
    QByteArray golden = Golden();
    golden.replace("@IMAGE@", picture.toUtf8());
    golden.replace("WindowScale=1.5", "WindowScale=" + UserScale("1.5"));
    // Each pair is a plain line and its padded form. The packet button's label also changes from
    // Bell to " Horn ", so a caption read from the wrong key would show up.
    const QList<std::pair<QByteArray, QByteArray>> padded{
        {"Label=Yard entry\r\n", "Label=  Yard entry  \r\n"},
        {"Label=Bell\r\n", "Label= Horn \r\n"},
        {"F5_Label_Eng_1234=Bell\r\n", "F5_Label_Eng_1234= Bell \r\n"},
        {"Label=Shunter\r\n", "Label=Shunter \r\n"},
        {"Title=Express cab\r\n", "Title= Express cab\r\n"},
    };
    for (const auto& [plain, blanks] : padded) {
        // Each plain line has to occur exactly once in the golden file, so that the replace
        // changes only the key meant for it.
        QCOMPARE(golden.count(plain), 1);
        golden.replace(plain, blanks);
    }
    load(golden);
    QVERIFY2(f->script.messages().isEmpty(), qPrintable(f->script.messages().join(u'\n')));
    // The point control's hint keeps its leading and trailing blanks both.
    QCOMPARE(TrackForm->PointControls[0]->Hint(), QStringLiteral("  Yard entry  "));
    QCOMPARE(static_cast<const TPacketButton*>(TrackForm->PacketButtons[0])->Caption(),
             QStringLiteral(" Horn "));
    QCOMPARE(TrackForm->FunctionLabels.Label(1234, 5), QStringLiteral(" Bell "));
    QCOMPARE(TrackForm->EngineButtons[1]->text(), QStringLiteral("Shunter "));
    QCOMPARE(TrackForm->EngineWindows[0]->windowTitle(), QStringLiteral(" Express cab"));

    // The first save must equal the padded input plus the Steps=28 line for Eng_3, just as in
    // goldenRoundTrip.
    const QString first = dir->filePath(QStringLiteral("first.dsf"));
    f->script.answerFile(first);
    TrackForm->btnSaveSettingsClick();
    QByteArray expected = golden;
    expected.replace("[Eng_3]\r\n", "[Eng_3]\r\nSteps=28\r\n");
    QCOMPARE(ReadAll(first), expected);
    // Loaded from its own save and saved again: the same bytes.
    load(ReadAll(first));
    // load wrote layout.dsf again, so the layout just loaded is a copy of the first save, and the
    // save made from it must match the same bytes.
    const QString second = dir->filePath(QStringLiteral("second.dsf"));
    f->script.answerFile(second);
    TrackForm->btnSaveSettingsClick();
    QCOMPARE(ReadAll(second), expected);
}

QList<QByteArray> TestLayoutLoad::clickEverything() {
    QList<QByteArray> sent;
    // After each click three ticks run, and each tick's output, with polling removed, is appended
    // even when empty. The list thus records at which tick each command went out, and two runs can
    // be compared position by position.
    const auto drain = [&] {
        for (int i = 0; i < 3; ++i)
            sent << WithoutPoll(f->tick());
    };
    // Point controls go first, then packet buttons, then each engine window's function buttons,
    // window by window; every click is followed by the same three ticks.
    for (TPointControl* control : std::as_const(TrackForm->PointControls)) {
        QTest::mouseClick(control, Qt::LeftButton);
        drain();
    }
    for (QWidget* button : std::as_const(TrackForm->PacketButtons)) {
        QTest::mouseClick(button, Qt::LeftButton);
        drain();
    }
    for (TEngineForm* window : std::as_const(TrackForm->EngineWindows)) {
        for (TFuncButton* button : FuncButtonsOf(window)) {
            // The function button's click handler is called directly with the button, not through
            // a mouse click.
            window->FuncBtnClick(button);
            drain();
        }
    }
    return sent;
}

// A file written by hand as "Key = value" sends what its plain twin sends:
// commands, values and the picture's name are read without the blanks around
// them.
void TestLayoutLoad::spacedFileSendsAsPlain() {
    // The clicks play sounds; here they go to a sink that drops them, and cleanup resets the sink
    // afterwards.
    InstallSoundSink([](quint8) {});
    const QString picture = picturePath();
    QVERIFY(!picture.isEmpty());
    QByteArray golden = Golden();
    golden.replace("@IMAGE@", picture.toUtf8());
    golden.replace("WindowScale=1.5", "WindowScale=" + UserScale("1.5"));
    load(golden);
    const QList<QByteArray> plain = clickEverything();
    // The plain run fixes what the spaced run must repeat: both states of point 12, the bell
    // button's hint sent after PQ, the halt command H at two ticks, and one function command from
    // each engine window.
    QVERIFY(plain.contains("AC12=0\n") && plain.contains("AC12=1\n"));
    QVERIFY(plain.contains("PQC3E880AB*3\n"));
    QCOMPARE(plain.count("H"), 2);
    QVERIFY(plain.contains("E1234\nF2=1\n") && plain.contains("E7\nF0=1\n"));

    // SpacedIni rewrites each line as "Key = value". The check on the halt button's line proves
    // that the rewrite took place before the spaced file is loaded.
    const QByteArray spaced = SpacedIni(golden);
    QVERIFY(spaced.contains("\r\nPQ = H\r\n"));
    load(spaced);
    QVERIFY2(f->script.messages().isEmpty(), qPrintable(f->script.messages().join(u'\n')));
    // The picture is still found although its name now has a blank before it in the file, and the
    // scale still reads as 1.5.
    QCOMPARE(TrackForm->TrackImageFile, picture);
    QCOMPARE(TrackForm->EngineWindows[0]->WindowScale, 1.5);
    // Shown texts keep what the file holds.
    QCOMPARE(TrackForm->PointControls[0]->Hint(), QStringLiteral(" Yard entry"));
    // The whole tick-by-tick output must equal the plain run's, so commands, addresses and values
    // were read without their blanks.
    QCOMPARE(clickEverything(), plain);
}

// Each row gives the Steps line of one engine, the mode it is expected to load as, and the Steps
// value that a save writes back.
void TestLayoutLoad::stepsRoundTrip_data() {
    QTest::addColumn<QByteArray>("steps");
    QTest::addColumn<char>("mode");
    QTest::addColumn<int>("written");
    QTest::newRow("128") << QByteArray("Steps=128\r\n") << 'j' << 128;
    QTest::newRow("28") << QByteArray("Steps=28\r\n") << 'y' << 28;
    // With no Steps key, or with a value other than 128 or 28, the mode is 'X', and 'X' is saved
    // as 28.
    QTest::newRow("missing") << QByteArray() << 'X' << 28;
    QTest::newRow("other") << QByteArray("Steps=14\r\n") << 'X' << 28;
    // A number followed by other text is not read as 128.
    QTest::newRow("no number") << QByteArray("Steps=128x\r\n") << 'X' << 28;
}

void TestLayoutLoad::stepsRoundTrip() {
    QFETCH(QByteArray, steps);
    QFETCH(char, mode);
    QFETCH(int, written);
    // Engine 40 starts in a mode no row expects, so each row shows that the load replaced it.
    TrackForm->StepModes[40] = 'J';
    load("[Engine]\r\nCount=1\r\n[Eng_1]\r\n" + steps + "Label=Goods\r\nAddress=40\r\n");
    QCOMPARE(TrackForm->StepModes[40], mode);
    const QString saved = dir->filePath(QStringLiteral("steps.dsf"));
    f->script.answerFile(saved);
    TrackForm->btnSaveSettingsClick();
    IniFile ini;
    // The saved file is read back with the same size limit the loader uses. The default of -1
    // makes a missing Steps key fail the comparison.
    QVERIFY(ini.LoadFromFile(saved, kMaxLayoutFileBytes));
    QCOMPARE(ini.ReadInteger("Eng_1", "Steps", -1), written);
}

// The rows assume an 800 x 800 screen, which bounds checks first. Each row gives the [Window] keys
// and the left, top, width and height the window should end with.
void TestLayoutLoad::bounds_data() {
    QTest::addColumn<QByteArray>("window");
    QTest::addColumn<QRect>("expected"); // left, top, width, height
    QTest::newRow("fits") << QByteArray("Width=600\r\nHeight=600\r\nTop=30\r\nLeft=20\r\n")
                          << QRect(20, 30, 600, 600);
    QTest::newRow("screen size") << QByteArray("Width=800\r\nHeight=800\r\nTop=0\r\nLeft=0\r\n")
                                 << QRect(0, 0, 800, 800);
    // As wide or as high as the screen still fits: the stored bounds are kept.
    QTest::newRow("screen width") << QByteArray("Width=800\r\nHeight=600\r\nTop=30\r\nLeft=0\r\n")
                                  << QRect(0, 30, 800, 600);
    QTest::newRow("screen height")
        << QByteArray("Width=600\r\nHeight=800\r\nTop=0\r\nLeft=20\r\n") << QRect(20, 0, 600, 800);
    // A window wider or higher than the screen is not shrunk to fit; it is set to fill the whole
    // screen, 0, 0, 800, 800.
    QTest::newRow("too wide") << QByteArray("Width=2000\r\nHeight=600\r\nTop=30\r\nLeft=20\r\n")
                              << QRect(0, 0, 800, 800);
    QTest::newRow("too high") << QByteArray("Width=600\r\nHeight=801\r\nTop=30\r\nLeft=20\r\n")
                              << QRect(0, 0, 800, 800);
    // A window off the top and left edges keeps its size and is moved to 0, 0.
    QTest::newRow("above the top")
        << QByteArray("Width=600\r\nHeight=600\r\nTop=-50\r\nLeft=-3000\r\n")
        << QRect(0, 0, 600, 600);
    // A window past the right and bottom edges keeps its size and is moved in until its far edges
    // meet the screen's: 800 - 600 = 200 on both axes. Left at the largest int still gives 200, so
    // adding the width does not wrap.
    QTest::newRow("past the edges")
        << QByteArray("Width=600\r\nHeight=600\r\nTop=700\r\nLeft=2147483647\r\n")
        << QRect(200, 200, 600, 600);
}

void TestLayoutLoad::bounds() {
    QFETCH(QByteArray, window);
    QFETCH(QRect, expected);
    // The expected rectangles are right only for an 800 x 800 primary screen, so each row fails
    // here first when the screen differs.
    QCOMPARE(QGuiApplication::primaryScreen()->geometry().size(), QSize(800, 800));
    // Only a [Window] section is loaded, so nothing else in the layout can move or resize the
    // window.
    load("[Window]\r\n" + window);
    QCOMPARE(TrackForm->pos(), expected.topLeft());
    QCOMPARE(TrackForm->size(), expected.size());
}

// Labels are set for engine 5, for F0 of every engine and for F28 of address 10239, together with
// a volume, a step mode and an analog pot for engine 5. The file then gives no labels at all.
void TestLayoutLoad::labelsAtDefaultsResetEveryLabel() {
    TrackForm->FunctionLabels.SetLabel(5, 3, QStringLiteral("Coupler"));
    TrackForm->FunctionLabels.SetLabelForAll(0, QStringLiteral("Head"));
    TrackForm->FunctionLabels.SetLabel(10239, 28, QStringLiteral("Last"));
    TrackForm->EngineVolumes[5] = 200;
    TrackForm->StepModes[5] = 'J';
    TrackForm->AnalogPots[5] = 4;
    load("[Engine]\r\nCount=0\r\n[Functions]\r\nPanelSize=25\r\n");
    // Addresses 1 and 3 were never labelled one by one, so they test that the label set for all
    // engines is reset as well.
    for (int a : {1, 3, 5, 10239})
        for (int n = 0; n < 29; ++n)
            QCOMPARE(TrackForm->FunctionLabels.Label(a, n), FunctionLabelTable::DefaultLabel(n));
    // The load sets volumes back to 0 and step modes back to 'X', while engine 5's analog pot
    // setting survives it.
    QCOMPARE(TrackForm->EngineVolumes[5], quint8(0));
    QCOMPARE(TrackForm->StepModes[5], 'X');
    QCOMPARE(TrackForm->AnalogPots[5], quint8(4));
    // The panel caption follows the reset, so F0 reads "FL" again.
    QCOMPARE(TrackForm->FunctionPanels[0]->caption(), QStringLiteral("FL"));
}

void TestLayoutLoad::panelCaptionsOfShownEngine() {
    // Engine 7 is shown with the labels it had before the load.
    for (int n = 0; n < 29; ++n)
        TrackForm->FunctionLabels.SetLabel(7, n, QStringLiteral("Old") + QString::number(n));
    // Moving the address control to 7 and handling its click makes engine 7 the one whose labels
    // the panels show.
    TrackForm->udEngAddress->setPosition(7);
    TrackForm->udEngAddressClick();
    QCOMPARE(TrackForm->FunctionPanels[3]->caption(), QStringLiteral("Old3"));

    // The file labels every function of engine 7 but F5, and engine 8 too.
    QByteArray functions = "[Functions]\r\n";
    // F0 is written under the name FL, and every other function as F followed by its number.
    for (int n = 0; n < 29; ++n) {
        const QByteArray name = n == 0 ? QByteArray("FL") : "F" + QByteArray::number(n);
        functions += name + "_Label_Eng_8=Eight " + QByteArray::number(n) + "\r\n";
        if (n != 5)
            functions += name + "_Label_Eng_7=Seven " + QByteArray::number(n) + "\r\n";
    }
    load(functions);
    // The shown engine stays 7 across the load, so the panels are refreshed for it.
    QCOMPARE(TrackForm->ShownAddress(), 7);
    // F5, which the file leaves out for engine 7, reads "F5" rather than "Old5": the labels held
    // before the load are dropped, not merged with the file's.
    for (int n = 0; n < 29; ++n)
        QCOMPARE(TrackForm->FunctionPanels[size_t(n)]->caption(),
                 n == 5 ? QStringLiteral("F5") : QStringLiteral("Seven ") + QString::number(n));
}

void TestLayoutLoad::missingKeysGiveDefaults() {
    const QString picture = picturePath();
    QVERIFY(!picture.isEmpty());
    // The picture area is sized 300 x 200 first, so the 100 x 100 read for the missing Image_Width
    // and Image_Height is a visible change.
    TrackForm->imTrack->resize(300, 200);
    TrackForm->setGeometry(30, 40, 500, 400);
    const QRect bounds = TrackForm->geometry();
    // The panel width comes from F1's panel; the others differ from it.
    for (TPanel* panel : TrackForm->FunctionPanels)
        panel->resize(25, panel->height());
    // F1's panel gets 40. After the load every panel is 40 wide, although the file gives no
    // PanelSize key.
    TrackForm->FunctionPanels[1]->resize(40, TrackForm->FunctionPanels[1]->height());
    TrackForm->FunctionOnColours[5] = clRed;

    // Empty Point_1 and Packet_1 sections give one control of each kind, built from defaults
    // alone.
    load("[Track]\r\nImage=" + picture.toUtf8() +
         "\r\n[Point_Control]\r\nCount=1\r\n[Point_1]\r\n"
         "[Packet_Control]\r\nCount=1\r\n[Packet_1]\r\n"
         "[Functions]\r\nF6_Colour=255\r\n");

    // With no [Window] section, the bounds set before the load are kept.
    QCOMPARE(TrackForm->geometry(), bounds);
    QCOMPARE(TrackForm->TrackImageFile, picture);
    QCOMPARE(TrackForm->imTrack->size(), QSize(100, 100));

    QCOMPARE(TrackForm->PointControls.size(), 1);
    const TPointControl* point = TrackForm->PointControls[0];
    QCOMPARE(point->Hint(), QString());
    // A point control with no keys has tag 17, an empty hint and caption "0", and sits at 100,
    // 100.
    QCOMPARE(point->Tag, 17);
    QCOMPARE(point->Caption(), QStringLiteral("0"));
    QCOMPARE(point->pos(), QPoint(100, 100));

    QCOMPARE(TrackForm->PacketButtons.size(), 1);
    const auto* packet = static_cast<const TPacketButton*>(TrackForm->PacketButtons[0]);
    // A packet button with no keys is captioned XXXXXX, has hint 000000, is silver and sits at 0,
    // 0.
    QCOMPARE(packet->Caption(), QStringLiteral("XXXXXX"));
    QCOMPARE(packet->Hint, QStringLiteral("000000"));
    QCOMPARE(packet->pos(), QPoint(0, 0));
    QCOMPARE(packet->Color(), clSilver);

    for (const TPanel* panel : TrackForm->FunctionPanels)
        QCOMPARE(panel->width(), 40);
    // Only F6's colour is given, so F5's red, set before the load, is kept.
    QCOMPARE(TrackForm->FunctionOnColours[5], clRed);
    QCOMPARE(TrackForm->FunctionOnColours[6], quint32(255));
}

void TestLayoutLoad::openWindowsClosedFirst() {
    QList<QPointer<TEngineForm>> old;
    // Three windows are opened directly, and two ticks run before the load.
    for (quint16 a : {5, 6, 7})
        old << QPointer<TEngineForm>(TrackForm->CreateEngineWindow(a, QString::number(a)));
    f->tick();
    f->tick();
    // Cleared so that no save question comes before the open dialog, since load does not answer
    // one.
    TrackForm->LayoutModified = false;
    // The window section comes before [Engine_Forms] in the file, and the count is still read from
    // it.
    load("[Engine_Window_0]\r\nAddress=9\r\n[Engine_Forms]\r\nCount=1\r\n");
    QCOMPARE(TrackForm->EngineWindows.size(), 1);
    QCOMPARE(TrackForm->EngineWindows[0]->Address, quint16(9));
    QVERIFY(TrackForm->EngineWindows[0]->isVisible());
    // Right after the load, each old window is hidden or already deleted.
    for (const QPointer<TEngineForm>& window : old)
        QVERIFY(!window || !window->isVisible());
    // Handling the deferred deletions removes all three, so the old windows end up deleted, not
    // just hidden.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const QPointer<TEngineForm>& window : old)
        QVERIFY(!window);
}

// An [Engine_Window_0] section alone opens nothing: with Count=0, or with no [Engine_Forms]
// section, no window is made.
void TestLayoutLoad::noEngineWindows_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("count 0") << QByteArray("[Engine_Window_0]\r\nAddress=9\r\n"
                                           "[Engine_Forms]\r\nCount=0\r\n");
    QTest::newRow("no section") << QByteArray("[Engine_Window_0]\r\nAddress=9\r\n");
}

void TestLayoutLoad::noEngineWindows() {
    QFETCH(QByteArray, text);
    // The window opened first must be closed by the load.
    TrackForm->CreateEngineWindow(5, QStringLiteral("5"));
    TrackForm->LayoutModified = false;
    load(text);
    QVERIFY(TrackForm->EngineWindows.isEmpty());
    QVERIFY(TrackForm->Timer->isActive());
}

// Window 9 is placed above the screen and past its right edge, and window 10 below the screen and
// past its left edge.
void TestLayoutLoad::engineWindowKeptOnScreen() {
    load("[Engine_Window_0]\r\nAddress=9\r\nTop=-50\r\nLeft=790\r\n"
         "[Engine_Window_1]\r\nAddress=10\r\nTop=2000\r\nLeft=-20\r\n"
         "[Engine_Forms]\r\nCount=2\r\n");
    QCOMPARE(TrackForm->EngineWindows.size(), 2);
    const TEngineForm* a = TrackForm->EngineWindows[0];
    const TEngineForm* b = TrackForm->EngineWindows[1];
    // Each window is pulled inside the 800 x 800 screen at the edge it crossed: the top to 0, the
    // right edge to 800, the bottom edge to 800 and the left to 0.
    QCOMPARE(a->y(), 0);
    QCOMPARE(a->x() + a->width(), 800);
    QCOMPARE(b->y() + b->height(), 800);
    QCOMPARE(b->x(), 0);
    // With no Title key, the title is the address.
    QCOMPARE(a->windowTitle(), QStringLiteral("9"));
}

// Each row gives keys for the first button of window 9, then what that button should show:
// caption, tooltip, icon index and on-duration.
void TestLayoutLoad::engineWindowButtons_data() {
    QTest::addColumn<QByteArray>("keys");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<int>("icon");
    QTest::addColumn<int>("onTime");
    const QByteArray newer = "Button_1_Image_Index=3\r\nButton_1_Caption=F9\r\n"
                             "Button_1_On_Duration=500\r\n";
    // When Button_1_Tag is 37, it decides the caption, tooltip and icon, and the newer keys given
    // with it are ignored, on-duration included.
    QTest::newRow("older key 37") << "Button_1_Tag=37\r\n" + newer << "F5"
                                  << "Siren" << 1 << 0;
    // A tag of 0 is read too, giving F0 with the Horn tooltip and icon 0.
    QTest::newRow("older key 0") << QByteArray("Button_1_Tag=0\r\n") << "F0"
                                 << "Horn" << 0 << 0;
    // A tag of -1 sets nothing, so the newer keys are read.
    QTest::newRow("older key -1") << "Button_1_Tag=-1\r\n" + newer << "F9"
                                  << "Whistle" << 3 << 500;
    QTest::newRow("newer keys") << newer << "F9"
                                << "Whistle" << 3 << 500;
    // With no keys, the button shows F0, no tooltip and no icon, with index -1.
    QTest::newRow("defaults") << QByteArray() << "F0"
                              << "" << -1 << 0;
    // An image index with no icon behind it is kept as 7, but the button shows no icon and no
    // tooltip.
    QTest::newRow("no such icon") << QByteArray("Button_1_Image_Index=7\r\n") << "F0"
                                  << "" << 7 << 0;
}

void TestLayoutLoad::engineWindowButtons() {
    QFETCH(QByteArray, keys);
    QFETCH(QString, caption);
    QFETCH(QString, hint);
    QFETCH(int, icon);
    QFETCH(int, onTime);
    // The second button has only a caption, so the first button's keys cannot spill over to it.
    load("[Engine_Window_0]\r\nAddress=9\r\n" + keys +
         "Button_2_Caption=F3\r\nButtons=2\r\n[Engine_Forms]\r\nCount=1\r\n");
    QCOMPARE(TrackForm->EngineWindows.size(), 1);
    const TEngineForm* window = TrackForm->EngineWindows[0];
    const QList<TFuncButton*> buttons = FuncButtonsOf(window);
    QCOMPARE(buttons.size(), 2);
    QCOMPARE(buttons[0]->text(), caption);
    QCOMPARE(buttons[0]->toolTip(), hint);
    // An icon shows exactly when the tooltip is not empty.
    QCOMPARE(buttons[0]->icon().isNull(), hint.isEmpty());
    const TFuncBtnInfo& info = *window->FuncBtnInfos[size_t(buttons[0]->Tag)];
    QCOMPARE(info.ImageIndex, icon);
    QCOMPARE(info.OnDuration, onTime);
    QCOMPARE(buttons[1]->text(), QStringLiteral("F3"));

    // Saved again with the newer keys only.
    IniFile ini;
    // SaveToIni writes the window as section 0. The older Tag key is not written back; only the
    // newer keys are written, with the values that were read.
    window->SaveToIni(ini, 0);
    QCOMPARE(ini.ReadInteger("Engine_Window_0", "Button_1_Image_Index", -2), icon);
    QCOMPARE(ini.ReadString("Engine_Window_0", "Button_1_Caption", ""), caption);
    QCOMPARE(ini.ReadInteger("Engine_Window_0", "Button_1_On_Duration", -2), onTime);
    QVERIFY(!ini.ValueExists("Engine_Window_0", "Button_1_Tag"));
}

// The window is created with a default first button of 64 x 32 before anything is loaded.
void TestLayoutLoad::engineWindowScaledBeforeButtons() {
    auto* window = new TEngineForm(TrackForm);
    const QSize size = window->size();
    QCOMPARE(FuncButtonsOf(window)[0]->size(), QSize(64, 32));
    IniFile ini;
    // The scale is written in the user's decimal form, and the window must read it as 1.5.
    ini.LoadFromText("[Engine_Window_0]\r\nAddress=9\r\nWindowScale=" + UserScale("1.5") +
                     "\r\nButtons=3\r\n");
    window->LoadFromIni(ini, 0);
    QCOMPARE(window->WindowScale, 1.5);
    // The width becomes 1.5 times the default, with one pixel allowed for rounding.
    QVERIFY(qAbs(window->width() - size.width() * 3 / 2) <= 1);
    const QList<TFuncButton*> buttons = FuncButtonsOf(window);
    QCOMPARE(buttons.size(), 3);
    // The button that existed before the load is scaled to 96 x 48, which is 64 and 32 times 1.5.
    // The two buttons added after scaling keep 64 x 32 and are stacked at y = 2 + 34 and 2 + 68.
    QCOMPARE(buttons[0]->size(), QSize(96, 48));
    QCOMPARE(buttons[1]->geometry(), QRect(0, 2 + 34, 64, 32));
    QCOMPARE(buttons[2]->geometry(), QRect(0, 2 + 68, 64, 32));
    delete window;
}

// The tags of icon items 0 and 6 are swapped. An image index found by position would reach item 6,
// while one found by tag reaches item 0.
void TestLayoutLoad::iconsFoundByTag() {
    auto* window = new TEngineForm(TrackForm);
    std::swap(window->IconItems[0]->Tag, window->IconItems[6]->Tag);
    IniFile ini;
    ini.LoadFromText("[Engine_Window_3]\r\nButton_1_Image_Index=6\r\nButtons=1\r\n");
    QStringList replaced;
    window->LoadFromIni(ini, 3, &replaced);
    // Index 6 is matched by tag and reaches item 0, whose tooltip is Horn, the same as image index
    // 0 in the golden file.
    QCOMPARE(FuncButtonsOf(window)[0]->toolTip(), QStringLiteral("Horn"));
    // Section 3 with no Address key gives address 3 and the title "3".
    QCOMPARE(window->windowTitle(), QStringLiteral("3"));
    QCOMPARE(window->Address, quint16(3));
    // A load in which every value is in range reports nothing replaced.
    QVERIFY(replaced.isEmpty());
    // A negative count reads as 0 and is reported with its section, key, stored value and the
    // value used.
    ini.LoadFromText("[Engine_Window_3]\r\nButtons=-2\r\n");
    window->LoadFromIni(ini, 3, &replaced);
    QCOMPARE(replaced, QStringList{"[Engine_Window_3] Buttons=-2 read as 0"});
    ini.LoadFromText("[Engine_Window_3]\r\nButtons=2000000\r\n");
    // Cleared so that the next comparison sees only this load's report.
    replaced.clear();
    window->LoadFromIni(ini, 3, &replaced);
    QCOMPARE(replaced, QStringList{"[Engine_Window_3] Buttons=2000000 read as 64"});
    // 2000000 is capped at 64, and 64 buttons are built.
    QCOMPARE(FuncButtonsOf(window).size(), 64);
    delete window;
}

// Each row names a picture that cannot be used, the message expected and the start of the reason
// on that message's second line. An empty image name changes nothing at all.
void TestLayoutLoad::picture_data() {
    QTest::addColumn<QString>("image"); // a name in the test's folder, or a path
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("reason"); // on the message's second line
    QTest::newRow("empty keeps") << QString() << QString() << QString();
    // A missing file gets a one-line message that names the path.
    QTest::newRow("missing") << QStringLiteral("/nonexistent/yard.png")
                             << QStringLiteral(
                                    "Cannot find track image file: /nonexistent/yard.png")
                             << QString();
    const QString cannot = QStringLiteral("Cannot load track image file: ");
    QTest::newRow("no picture") << QStringLiteral("junk.png") << cannot << QString();
    QTest::newRow("pipe") << QStringLiteral("pipe.png") << cannot
                          << QStringLiteral("not a regular file");
    QTest::newRow("device") << QStringLiteral("/dev/zero") << cannot
                            << QStringLiteral("not a regular file");
    // 64 x 1024 x 1024 = 67108864 bytes is the most allowed, so a sparse file one byte larger is
    // refused, with both numbers in the reason.
    QTest::newRow("one byte too large")
        << QStringLiteral("large.png") << cannot
        << QStringLiteral("file too large (67108865 bytes, at most 67108864)");
    // For the 1 GB file only the start of the reason is checked.
    QTest::newRow("1 GB") << QStringLiteral("huge.png") << cannot
                          << QStringLiteral("file too large (1073741824 bytes");
    // The file declares 30000 x 30000 = 900000000 pixels, more than the 33554432 allowed.
    QTest::newRow("declares too many pixels")
        << QStringLiteral("wide.ppm") << cannot
        << QStringLiteral("picture too large (30000 x 30000 pixels, at most 33554432)");
}

void TestLayoutLoad::picture() {
    QFETCH(QString, image);
    QFETCH(QString, message);
    QFETCH(QString, reason);
    // A picture is loaded first and the area resized to 300 x 200, so the test can see that a
    // failed picture leaves both alone.
    const QString previous = picturePath();
    QVERIFY(TrackForm->LoadTrackImage(previous));
    TrackForm->imTrack->resize(300, 200);
    TrackForm->LayoutModified = false;
    // Names without a leading '/' are made in the test folder. Each is one of: junk text, a FIFO,
    // a sparse file of the size in the table, or a PPM header that declares 30000 x 30000 pixels
    // but holds only three bytes of data, so its refusal has to come from the header.
    if (!image.isEmpty() && !image.startsWith(u'/')) {
        image = dir->filePath(image);
        if (image.endsWith(QLatin1String("junk.png")))
            QVERIFY(!write(QStringLiteral("junk.png"), "not a picture at all").isEmpty());
        else if (image.endsWith(QLatin1String("pipe.png")))
            QVERIFY(MakeFifo(image));
        else if (image.endsWith(QLatin1String("large.png")))
            QVERIFY(MakeSparseFile(image, 64 * 1024 * 1024 + 1));
        else if (image.endsWith(QLatin1String("huge.png")))
            QVERIFY(MakeSparseFile(image, 1024 * 1024 * 1024));
        else
            QVERIFY(
                !write(QStringLiteral("wide.ppm"), "P6\n30000 30000\n255\n\x01\x02\x03").isEmpty());
    }
    // A "Cannot load" message ends with the full path, which can be added only now that the
    // relative name has become one.
    if (message.startsWith(QLatin1String("Cannot load")))
        message += image;
    // HostileLoadExcess runs the load against the file and its report must come back empty. One OK
    // is queued when a message is expected.
    const QString excess = HostileLoadExcess(image, [&] {
        load("[Track]\r\nImage=" + image.toUtf8() +
                 "\r\nImage_Width=50\r\nImage_Height=40\r\n"
                 "[Engine]\r\nCount=1\r\n[Eng_1]\r\nLabel=Goods\r\nAddress=40\r\n",
             message.isEmpty() ? 0 : 1);
    });
    QVERIFY2(excess.isEmpty(), qPrintable(excess));
    const QStringList messages = f->script.messages();
    if (message.isEmpty()) {
        QCOMPARE(messages, QStringList());
    } else if (!message.startsWith(QLatin1String("Cannot load"))) {
        QCOMPARE(messages, QStringList{message});
    } else {
        // The file, then why it could not be loaded.
        QCOMPARE(messages.size(), 1);
        const QStringList lines = messages.first().split(u'\n');
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0], message);
        QVERIFY(!lines[1].isEmpty());
        QVERIFY2(lines[1].startsWith(reason), qPrintable(lines[1]));
    }
    if (!message.isEmpty())
        QCOMPARE(f->script.calls().last().type, MsgType::Warning);
    // The rest of the file still loads. The picture, its file name and the 300 x 200 size stay as
    // before, although the file asks for 50 x 40; the engine Goods is added, and the layout stays
    // unmodified.
    QCOMPARE(TrackForm->TrackImageFile, previous);
    QCOMPARE(TrackForm->imTrack->size(), QSize(300, 200));
    QVERIFY(!TrackForm->imTrack->picture().isNull());
    QCOMPARE(TrackForm->EngineButtons.size(), 1);
    QCOMPARE(TrackForm->EngineButtons[0]->text(), QStringLiteral("Goods"));
    QVERIFY(!TrackForm->LayoutModified);
}

void TestLayoutLoad::pictureNameWithBlanks_data() {
    // The pictures in the test's folder, each of its own colour; the Image
    // value ("@" is the folder; without it the name is taken from the folder
    // as the current one); the picture loaded.
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("image");
    QTest::addColumn<QString>("loaded");
    QTest::newRow("blank ending the name") << QStringList{"yard.png "} << "@/yard.png "
                                           << "yard.png ";
    QTest::newRow("blank ending the name, its twin too")
        << QStringList{"yard.png", "yard.png "} << "@/yard.png "
        << "yard.png ";
    QTest::newRow("blank starting the name") << QStringList{" yard.png"} << " yard.png"
                                             << " yard.png";
    QTest::newRow("blank starting the name, its twin too")
        << QStringList{"yard.png", " yard.png"} << " yard.png"
        << " yard.png";
    QTest::newRow("blanks written by hand") << QStringList{"yard.png"} << " @/yard.png "
                                            << "yard.png";
}

// A picture whose own name begins or ends with a blank is found by that
// name, also where the name without the blank names another picture; blanks
// that are no part of the name are set aside.
void TestLayoutLoad::pictureNameWithBlanks() {
    QFETCH(QStringList, files);
    QFETCH(QString, image);
    QFETCH(QString, loaded);
    // The two colours let the first pixel tell which file was loaded when a twin exists.
    const QList<QColor> colours{Qt::darkGreen, Qt::darkRed};
    for (qsizetype i = 0; i < files.size(); ++i) {
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(colours[i]);
        QVERIFY(picture.save(dir->filePath(files[i]), "PNG"));
    }
    // The current folder becomes the test folder so relative names resolve there. The scope guard
    // restores it, also when a check returns early.
    const QString current = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir->path()));
    const auto restore = qScopeGuard([&current] { QDir::setCurrent(current); });
    image.replace(u'@', dir->path());
    load("[Track]\r\nImage=" + image.toUtf8() + "\r\nImage_Width=50\r\nImage_Height=40\r\n");
    QCOMPARE(f->script.messages(), QStringList());
    // An absolute Image value is expected as the folder path plus the loaded name, and a relative
    // one as the name alone. In "blank ending the name, its twin too", "@/yard.png " loads the red
    // "yard.png ", not the green "yard.png". In "blanks written by hand", " @/yard.png " loads
    // yard.png with both outer blanks dropped.
    const QString expected = image.trimmed().startsWith(u'/') ? dir->filePath(loaded) : loaded;
    QCOMPARE(TrackForm->TrackImageFile, expected);
    QCOMPARE(TrackForm->imTrack->picture().toImage().pixelColor(0, 0),
             colours[files.indexOf(loaded)]);
    // On success, the 50 x 40 size from the file is used.
    QCOMPARE(TrackForm->imTrack->size(), QSize(50, 40));
}

void TestLayoutLoad::brokenFilesLoad_data() {
    QTest::addColumn<QByteArray>("text");
    const QByteArray golden = Golden();
    // The golden file is cut just before "Address=7", so a section ends without its address.
    QTest::newRow("truncated") << golden.left(golden.indexOf("Address=7"));
    // The file is cut six characters into WindowScale, leaving a key "Window" with no '=' after
    // it.
    QTest::newRow("cut in a key") << golden.left(golden.indexOf("WindowScale") + 6);
    QByteArray binary;
    // 64 KiB of bytes from a linear congruential generator seeded with 12345, keeping the top byte
    // of each 32-bit state. The unsigned multiplication wraps modulo 2^32, so every run gets the
    // same bytes.
    quint32 x = 12345;
    for (int i = 0; i < 65536; ++i) {
        x = x * 1103515245 + 12345;
        binary += char(x >> 24);
    }
    QTest::newRow("binary") << binary;
    // Binary text is placed inside a label value and an address value of sections that are
    // otherwise well formed.
    QTest::newRow("binary in sections")
        << "[Engine]\r\nCount=2\r\n[Eng_1]\r\nLabel=" + binary.left(300) +
               "\r\n[Eng_2]\r\nAddress=" + binary.mid(300, 40);
    QTest::newRow("empty") << QByteArray();
}

void TestLayoutLoad::brokenFilesLoad() {
    QFETCH(QByteArray, text);
    // Four OK answers are queued for whatever messages such text raises.
    load(text, 4);

    QVERIFY(TrackForm->Timer->isActive());
    QVERIFY(!TrackForm->LayoutModified);
    // Whatever is read, there are no more than the three engine buttons and two windows of the
    // golden file.
    QVERIFY(TrackForm->EngineButtons.size() <= 3);
    QVERIFY(TrackForm->EngineWindows.size() <= 2);
}

void TestLayoutLoad::addressingWarnings_data() {
    QTest::addColumn<int>("max");
    QTest::addColumn<QByteArray>("engines");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<QList<int>>("tags");
    // Three engines: 200 labelled Shunter, 300 with no label, and 127 labelled Local.
    const QByteArray shunterAndEng = "[Engine]\r\nCount=3\r\n"
                                     "[Eng_1]\r\nLabel=Shunter\r\nAddress=200\r\n"
                                     "[Eng_2]\r\nAddress=300\r\n"
                                     "[Eng_3]\r\nLabel=Local\r\nAddress=127\r\n";
    // With 127 as the highest address, 200 and 300 are listed, the unlabelled one as ENG, while
    // 127 itself is in range. Under 7 bit addressing no address is changed.
    QTest::newRow("7 bit") << 127 << shunterAndEng
                           << QStringLiteral("The controller is set for 7 bit addressing.\r\n"
                                             "There are addresses loaded outside this range:\r\n"
                                             "Shunter ENG")
                           << QList<int>{200, 300, 127};
    // With 10239 as the highest address, all three fit and nothing is shown.
    QTest::newRow("14 bit, last address")
        << 10239 << shunterAndEng << QString() << QList<int>{200, 300, 127};
    // 20000 and 0 fall outside the range and both become 3. The list names Far and None, each
    // followed by a blank, while 10239 itself is accepted.
    QTest::newRow("14 bit, untrimmed")
        << 10239
        << QByteArray("[Engine]\r\nCount=3\r\n[Eng_1]\r\nLabel=Top\r\nAddress=10239\r\n"
                      "[Eng_2]\r\nLabel=Far\r\nAddress=20000\r\n"
                      "[Eng_3]\r\nLabel=None\r\nAddress=0\r\nSteps=128\r\n")
        << QStringLiteral("The controller is set for 14 bit addressing.\r\n"
                          "There are addresses loaded outside this range:\r\nFar None ")
        << QList<int>{10239, 3, 3};
}

void TestLayoutLoad::addressingWarnings() {
    QFETCH(int, max);
    QFETCH(QByteArray, engines);
    QFETCH(QString, warning);
    QFETCH(QList<int>, tags);
    // The highest address is set on the port form before the load reads the engines.
    ComPortForm->MaxEngineAddress = max;
    load(engines, warning.isEmpty() ? 0 : 1);
    QCOMPARE(f->script.messages(), warning.isEmpty() ? QStringList() : QStringList{warning});
    if (!warning.isEmpty()) {
        // The warning is shown with an OK button only.
        QCOMPARE(f->script.calls().last().type, MsgType::Warning);
        QCOMPARE(f->script.calls().last().buttons, MsgButtons(mbOK));
    }
    QCOMPARE(TrackForm->EngineButtons.size(), tags.size());
    for (qsizetype i = 0; i < tags.size(); ++i)
        QCOMPARE(TrackForm->EngineButtons[i]->Tag, tags[i]);
    // A replaced address takes nothing of the stored engine's steps.
    QCOMPARE(TrackForm->StepModes[3], 'X');
}

// One message gathers every replaced value: a negative count reads as 0, addresses 0 and 70000
// read as 3, and scales inf and -2 read as 1. Each line names the section, the key, the stored
// text and the value used.
void TestLayoutLoad::outOfRangeReplacedAndNamed() {
    load("[Point_Control]\r\nCount=-4\r\n"
         "[Engine_Window_0]\r\nAddress=0\r\nWindowScale=inf\r\n"
         "[Engine_Window_1]\r\nAddress=70000\r\nWindowScale=-2\r\n"
         "[Engine_Forms]\r\nCount=2\r\n",
         1);
    QCOMPARE(f->script.messages(), QStringList{"Values outside their range were replaced:\r\n"
                                               "[Point_Control] Count=-4 read as 0\r\n"
                                               "[Engine_Window_0] Address=0 read as 3\r\n"
                                               "[Engine_Window_0] WindowScale=inf read as 1\r\n"
                                               "[Engine_Window_1] Address=70000 read as 3\r\n"
                                               "[Engine_Window_1] WindowScale=-2 read as 1"});
    QCOMPARE(f->script.calls().last().type, MsgType::Warning);
    // Both windows are still opened, with the replaced address and scale.
    QCOMPARE(TrackForm->EngineWindows.size(), 2);
    for (const QPointer<TEngineForm>& window : TrackForm->EngineWindows) {
        QCOMPARE(window->Address, quint16(3));
        QCOMPARE(window->WindowScale, 1.0);
    }
    QVERIFY(TrackForm->PointControls.isEmpty());
}

// Each row gives the answer to the save question, where the save dialog points, and whether the
// load then goes ahead.
void TestLayoutLoad::saveQuestion_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("saveTo"); // "" Cancel, "-" a write that fails
    QTest::addColumn<bool>("loaded");
    QTest::newRow("no") << int(mbNo) << QString() << true;
    QTest::newRow("yes, written") << int(mbYes) << QStringLiteral("first.dsf") << true;
    // Cancelling the save dialog still lets the load go ahead.
    QTest::newRow("yes, cancelled") << int(mbYes) << QString() << true;
    // A save into a folder that does not exist fails. Its message is answered OK, and the load
    // stops there.
    QTest::newRow("yes, failed") << int(mbYes) << QStringLiteral("-") << false;
}

void TestLayoutLoad::saveQuestion() {
    QFETCH(int, answer);
    QFETCH(QString, saveTo);
    QFETCH(bool, loaded);
    // Adding an engine through the input query marks the layout modified, so the load asks its
    // save question first.
    f->script.answerInput(true, QStringLiteral("Unsaved"));
    TrackForm->btnAddEngineClick();
    QVERIFY(TrackForm->LayoutModified);
    const QString path = write(QStringLiteral("layout.dsf"),
                               "[Engine]\r\nCount=1\r\n[Eng_1]\r\nLabel=Loaded\r\nAddress=8\r\n");
    // "-" maps to a path inside missing folders, an empty name stays empty to stand for Cancel,
    // and any other name is made in the test folder.
    const QString target = saveTo == QLatin1String("-") ? dir->filePath("no/such/dir/x.dsf")
                           : saveTo.isEmpty()           ? QString()
                                                        : dir->filePath(saveTo);
    f->script.answerMessage(answer);
    // The recorder notes whether the timer was running while the open dialog was shown.
    OpenDialogState recorder(f->script);
    if (answer == mbYes) {
        f->script.answerFile(target);
        if (saveTo == QLatin1String("-"))
            f->script.answerMessage(mbOK);
    }
    // The open dialog is answered only in rows where it is expected to appear.
    if (loaded)
        f->script.answerFile(path);
    TrackForm->btnLoadSettingsClick();

    QStringList kinds{"message"};
    if (answer == mbYes)
        kinds << "save";
    if (saveTo == QLatin1String("-"))
        kinds << "message";
    if (loaded)
        kinds << "open";
    QCOMPARE(Kinds(f->script), kinds);
    // Index 1 is used because the raw call list still starts with the input query made by
    // btnAddEngineClick; the question follows it.
    const DialogScript::Call question = f->script.calls()[1];
    QCOMPARE(question.text, QStringLiteral("Save current settings before loading ?"));
    QCOMPARE(question.type, MsgType::Confirmation);
    QCOMPARE(question.buttons, MsgButtons(mbYes | mbNo));
    QCOMPARE(TrackForm->EngineButtons.size(), 1);
    QCOMPARE(TrackForm->EngineButtons[0]->text(),
             loaded ? QStringLiteral("Loaded") : QStringLiteral("Unsaved"));
    // A completed load clears the modified flag. A load that stopped leaves the flag set and the
    // Unsaved engine in place.
    QCOMPARE(TrackForm->LayoutModified, !loaded);
    QVERIFY(TrackForm->Timer->isActive());
    if (saveTo == QLatin1String("first.dsf"))
        QVERIFY(ReadAll(target).contains("Label=Unsaved"));
    // A save run first restarts the timer, and the load goes on with it running.
    if (loaded)
        QCOMPARE(recorder.timerRanWhileOpen, answer == mbYes);
}

void TestLayoutLoad::openDialogAndCancel() {
    OpenDialogState recorder(f->script);
    f->script.answerInput(true, QStringLiteral("Kept"));
    TrackForm->btnAddEngineClick();
    // A window moved to 150, 160 shows whether Cancel brings it back at the same place.
    TEngineForm* window = TrackForm->CreateEngineWindow(5, QStringLiteral("Yard"));
    window->move(150, 160);
    f->script.answerMessage(mbNo);
    // An empty file name answers the open dialog as Cancel.
    f->script.answerFile(QString());
    TrackForm->btnLoadSettings->click();
    QCOMPARE(Kinds(f->script), (QStringList{"message", "open"}));
    QCOMPARE(recorder.open.caption, QStringLiteral("Load Settings"));
    QCOMPARE(recorder.open.nameFilters,
             (QStringList{"Vantrel Settings File (*.dsf)", "All Files (*)"}));
    QCOMPARE(recorder.open.defaultSuffix, QStringLiteral("dsf"));
    // While the dialog is up, the track window's timer is stopped and no engine window is visible.
    QVERIFY(!recorder.timerRanWhileOpen);
    QCOMPARE(recorder.windowsShownWhileOpen, 0);
    // After Cancel, everything is as before: the engine, the window at its old place with its own
    // timer running, the modified flag and the track timer.
    QCOMPARE(TrackForm->EngineButtons.size(), 1);
    QCOMPARE(TrackForm->EngineWindows.size(), 1);
    QVERIFY(window->isVisible());
    QCOMPARE(window->pos(), QPoint(150, 160));
    QVERIFY(window->Timer1->isActive());
    QVERIFY(TrackForm->LayoutModified);
    QVERIFY(TrackForm->Timer->isActive());
}

// An empty name stands for the test folder itself.
void TestLayoutLoad::unreadableFileChangesNothing_data() {
    QTest::addColumn<QString>("name"); // in the test's folder, or a path
    QTest::addColumn<QString>("reason");
    QTest::newRow("folder") << QString() << QStringLiteral("is a directory");
    QTest::newRow("pipe") << QStringLiteral("pipe.dsf") << QStringLiteral("not a regular file");
    QTest::newRow("device") << QStringLiteral("/dev/zero") << QStringLiteral("not a regular file");
    // 12 x 1024 x 1024 = 12582912 bytes is the largest settings file read; one byte more is
    // refused, with both sizes named.
    QTest::newRow("one byte too large")
        << QStringLiteral("large.dsf")
        << QStringLiteral("file too large (12582913 bytes, at most 12582912)");
    QTest::newRow("1 GB") << QStringLiteral("huge.dsf")
                          << QStringLiteral("file too large (1073741824 bytes");
}

void TestLayoutLoad::unreadableFileChangesNothing() {
    QFETCH(QString, name);
    QFETCH(QString, reason);
    QString path = dir->path();
    if (name.startsWith(u'/'))
        path = name;
    else if (name == QLatin1String("pipe.dsf"))
        QVERIFY(MakeFifo(path = dir->filePath(name)));
    else if (name == QLatin1String("large.dsf"))
        QVERIFY(MakeSparseFile(path = dir->filePath(name), 12 * 1024 * 1024 + 1));
    else if (!name.isEmpty())
        QVERIFY(MakeSparseFile(path = dir->filePath(name), 1024 * 1024 * 1024));
    f->script.answerInput(true, QStringLiteral("Kept"));
    TrackForm->btnAddEngineClick();
    TEngineForm* window = TrackForm->CreateEngineWindow(5, QStringLiteral("Yard"));
    // The answers come in this order: No to the save question, then the path, then OK to the
    // error.
    f->script.answerMessage(mbNo);
    f->script.answerFile(path);
    f->script.answerMessage(mbOK);
    const QString excess = HostileLoadExcess(path, [] { TrackForm->btnLoadSettingsClick(); });
    QVERIFY2(excess.isEmpty(), qPrintable(excess));
    const QStringList messages = f->script.messages();
    // Two messages are shown: the save question, then the read error.
    QCOMPARE(messages.size(), 2);
    // The error names the path, then gives on the next line why the file could not be read.
    QVERIFY2(messages[1].startsWith(QStringLiteral("Cannot read settings file ") + path +
                                    QLatin1Char('\n') + reason),
             qPrintable(messages[1]));
    QCOMPARE(f->script.calls().last().type, MsgType::Error);
    // Nothing of the current layout changes: the Kept engine, the open window, the modified flag
    // and the running timer all stay.
    QCOMPARE(TrackForm->EngineButtons.size(), 1);
    QCOMPARE(TrackForm->EngineButtons[0]->text(), QStringLiteral("Kept"));
    QCOMPARE(TrackForm->EngineWindows.size(), 1);
    QVERIFY(window->isVisible());
    QVERIFY(TrackForm->LayoutModified);
    QVERIFY(TrackForm->Timer->isActive());
}

void TestLayoutLoad::limitsReadAsTheLimits_data() {
    QTest::addColumn<int>("over"); // added to every count and to the scale
    QTest::newRow("at the limits") << 0;
    QTest::newRow("beyond them") << 1;
}

void TestLayoutLoad::limitsReadAsTheLimits() {
    QFETCH(int, over);
    // count(limit) gives the limit itself, or one more in the row beyond the limits, and the scale
    // limit 4 uses it too. over also serves as the number of messages answered: none at the
    // limits, one beyond them.
    const auto count = [over](int limit) { return QByteArray::number(limit + over); };
    // Sections that are missing read as their defaults; only the counts matter.
    load("[Engine]\r\nCount=" + count(1024) + "\r\n[Point_Control]\r\nCount=" + count(2048) +
             "\r\n[Packet_Control]\r\nCount=" + count(1024) +
             "\r\n[Engine_Window_0]\r\nWindowScale=" + count(4) + "\r\nButtons=" + count(64) +
             "\r\n[Engine_Forms]\r\nCount=" + count(64) + "\r\n",
         over);
    // Beyond the limits each value reads as its limit, so the sizes match in both rows.
    QCOMPARE(TrackForm->EngineButtons.size(), 1024);
    QCOMPARE(TrackForm->PointControls.size(), 2048);
    QCOMPARE(TrackForm->PacketButtons.size(), 1024);
    QCOMPARE(TrackForm->EngineWindows.size(), 64);
    const TEngineForm* first = TrackForm->EngineWindows[0];
    QCOMPARE(first->WindowScale, 4.0);
    QCOMPARE(FuncButtonsOf(first).size(), 64);
    // At the limits nothing is reported.
    if (!over) {
        QCOMPARE(f->script.messages(), QStringList());
        return;
    }
    // The lines follow the order in which the load reads the sections, not the file's order:
    // [Engine] comes first in the file but third here.
    QCOMPARE(f->script.messages(), QStringList{"Values outside their range were replaced:\r\n"
                                               "[Point_Control] Count=2049 read as 2048\r\n"
                                               "[Packet_Control] Count=1025 read as 1024\r\n"
                                               "[Engine] Count=1025 read as 1024\r\n"
                                               "[Engine_Forms] Count=65 read as 64\r\n"
                                               "[Engine_Window_0] WindowScale=5 read as 4\r\n"
                                               "[Engine_Window_0] Buttons=65 read as 64"});
    QCOMPARE(f->script.calls().last().type, MsgType::Warning);
}

// An engine label and a function label that hold line breaks and section-like text are saved and
// then loaded back.
void TestLayoutLoad::labelWithLineBreaks() {
    f->script.answerInput(true, QStringLiteral("Yard\n[Engine]\nCount=5"));
    TrackForm->btnAddEngineClick();
    TrackForm->FunctionLabels.SetLabel(4, 2, QStringLiteral("Horn\r\n[Functions]\r\nFL_Colour=1"));
    const QString saved = dir->filePath(QStringLiteral("breaks.dsf"));
    f->script.answerFile(saved);
    TrackForm->btnSaveSettingsClick();
    // Only the file is answered: after the save, the load asks no save question.
    f->script.answerFile(saved);
    TrackForm->btnLoadSettingsClick();
    // Each line break became a blank, two for "\r\n", so each text stays one value. There is still
    // one engine, and FL's colour stays lime although the label held a FL_Colour line.
    QCOMPARE(TrackForm->EngineButtons.size(), 1);
    QCOMPARE(TrackForm->EngineButtons[0]->text(), QStringLiteral("Yard [Engine] Count=5"));
    QCOMPARE(TrackForm->FunctionLabels.Label(4, 2),
             QStringLiteral("Horn  [Functions]  FL_Colour=1"));
    QCOMPARE(TrackForm->FunctionOnColours[0], clLime);
}

void TestLayoutLoad::closingDuringWaitEndsLoad() {
    QList<quint8> sounds;
    // Each sound kind played is recorded.
    InstallSoundSink([&sounds](quint8 kind) { sounds << kind; });
    f->script.answerInput(true, QStringLiteral("Old"));
    TrackForm->btnAddEngineClick();
    f->script.answerMessage(mbNo);
    QByteArray text;
    // Four engine windows, at addresses 20 to 23, for the load to open.
    for (int k = 0; k < 4; ++k)
        text += "[Engine_Window_" + QByteArray::number(k) +
                "]\r\nAddress=" + QByteArray::number(20 + k) + "\r\n";
    text += "[Engine_Forms]\r\nCount=4\r\n";
    f->script.answerFile(write(QStringLiteral("windows.dsf"), text));

    // The third window's status query waits for a slot: a second load and a
    // save are refused there, then the track window is closed.
    QList<QPointer<TEngineForm>> seen;
    bool closed = false;
    // A 1 ms timer that fires while btnLoadSettingsClick is still running. It records every window
    // seen and acts once a third window exists while every slot is taken.
    QTimer watch;
    watch.setInterval(1);
    connect(&watch, &QTimer::timeout, [&] {
        for (const QPointer<TEngineForm>& w : TrackForm->EngineWindows)
            if (!seen.contains(w))
                seen << w;
        if (closed || TrackForm->EngineWindows.size() < 3 || !TrackForm->SlotsFull())
            return;
        closed = true;
        // Both clicks come while the first load is still waiting.
        TrackForm->btnLoadSettingsClick();
        TrackForm->btnSaveSettingsClick();
        TrackForm->reject();
    });
    watch.start();
    TrackForm->btnLoadSettingsClick();
    watch.stop();

    // The watch acted, and the only dialogs are those of the first load: its question and its open
    // dialog.
    QVERIFY(closed);
    QCOMPARE(Kinds(f->script), (QStringList{"message", "open"}));
    // Two sounds of kind 1 are heard, one for each refused click.
    QCOMPARE(sounds, (QList<quint8>{1, 1}));
    // The load ended without opening the fourth window: three windows were seen, each deleted or
    // hidden with its timer stopped, and the track window is hidden with its timer stopped.
    QVERIFY(TrackForm->EngineWindows.isEmpty());
    QVERIFY(!TrackForm->Timer->isActive());
    QCOMPARE(seen.size(), 3);
    for (const QPointer<TEngineForm>& w : seen)
        QVERIFY(!w || (!w->isVisible() && !w->Timer1->isActive()));
    QVERIFY(!TrackForm->isVisible());
}

QTEST_MAIN(TestLayoutLoad)
#include "tst_layout_load.moc"
