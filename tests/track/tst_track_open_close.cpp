// The track window's opening, closing, engine-window parking, track power
// panels and keyboard.
#include "app/vantrel_start.h"
#include "common/controls.h"
#include "link/commands.h"
#include "link/commdiag.h"
#include "link/commport.h"
#include "track/eng_form.h"
#include "track/track_form.h"
#include "track_fixture.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QtTest>

using Writes = QList<QByteArray>;

namespace {

// Records the keys that reach a control.
class KeyRecorder : public QObject {
public:
    QList<int> keys;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress)
            keys << static_cast<QKeyEvent*>(event)->key();
        return false;
    }
};

void SendKey(QWidget* target, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers,
             bool autoRepeat = false) {
    QKeyEvent event(type, key, modifiers, QString(), autoRepeat);
    QApplication::sendEvent(target, &event);
}

} // namespace

class TestTrackOpenClose : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void createdState();
    void openingFollowsController_data();
    void openingFollowsController();
    void openingKeepsSliderAndShownEngine();
    void startWindowOpensAndLeavesMode();
    void escapeDoesNotClose();
    void powerPanels_data();
    void powerPanels();
    void powerWithOverload_data();
    void powerWithOverload();
    void powerDecidedAtTheClick();
    void currentPanel();
    void spaceBar_data();
    void spaceBar();
    void spaceWithShiftReachesControl();
    void functionKeys();
    void heldFunctionKeyTogglesOnce();
    void functionKeyWhilePanelsDisabled();
    void altCombinations_data();
    void altCombinations();
    void noQuestionWithoutLayoutItems();
    void questionWithEngineButtons();
    void closingClosesEngineWindows();
    void parkAndRestore();
    void keysOfOtherWindowsNotPreviewed();

private:
    TrackFixture* f = nullptr;
};

void TestTrackOpenClose::init() {
    f = new TrackFixture;
    QVERIFY(f->ok());
}

void TestTrackOpenClose::cleanup() {
    const QStringList unexpected = f->script.unexpected();
    delete f;
    f = nullptr;
    QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(u'\n')));
}

void TestTrackOpenClose::createdState() {
    // Checks the form as construction alone leaves it, before any show. The timer must not run
    // until the window opens.
    QVERIFY(TrackForm->pumoNewEngineWindow->isVisible());
    QVERIFY(TrackForm->pumoNewEngineWindow->isEnabled());
    QVERIFY(TrackForm->pumoNewEngForm->isVisible());
    QCOMPARE(TrackForm->udEngAddress->position(), 3);
    QCOMPARE(TrackForm->ShownAddress(), 3);
    QVERIFY(!TrackForm->Timer->isActive());
    QCOMPARE(TrackForm->pnPowerA->Color(), clRed);
    QCOMPARE(TrackForm->pnPowerB->Color(), clRed);
    QCOMPARE(TrackForm->pnCurrent->Color(), clWhite);
    QCOMPARE(TrackForm->pnCurrent->caption(), QStringLiteral("0mA"));
    QVERIFY(TrackForm->pumoSpaceBarNothing->isChecked());
    // Every entry of FunctionOnColours must start lime, not just the first.
    for (quint32 c : TrackForm->FunctionOnColours)
        QCOMPARE(c, clLime);
    QCOMPARE(TrackForm->windowTitle(), QStringLiteral("Operational"));
}

void TestTrackOpenClose::openingFollowsController_data() {
    QTest::addColumn<int>("outputs");
    QTest::addColumn<bool>("adc");
    QTest::addColumn<char>("set");
    QTest::addColumn<int>("maxStep");
    QTest::addColumn<int>("maxAddress");
    QTest::addColumn<QString>("pots"); // '1' enabled, '0' disabled, POT1..POT8
    // Each row sets what the controller reported. The pot string lists which of POT1..POT8 opening
    // enables: set '3' enables all eight, set '2' only POT5..POT8, set '1' only POT1..POT4, and
    // without an ADC none, whatever the set.
    QTest::newRow("two outputs, all pots") << 2 << true << '3' << 28 << 10239 << "11111111";
    QTest::newRow("one output, second set") << 1 << true << '2' << 126 << 127 << "00001111";
    QTest::newRow("first set") << 2 << true << '1' << 28 << 127 << "11110000";
    QTest::newRow("no analogue inputs") << 2 << false << '3' << 28 << 127 << "00000000";
}

void TestTrackOpenClose::openingFollowsController() {
    QFETCH(int, outputs);
    QFETCH(bool, adc);
    QFETCH(char, set);
    QFETCH(int, maxStep);
    QFETCH(int, maxAddress);
    QFETCH(QString, pots);
    // The capabilities are set on the port form before show, because opening is what reads them
    // into the track window.
    ComPortForm->TrackOutputs = outputs;
    ComPortForm->HasADC = adc;
    ComPortForm->ADCSet = set;
    ComPortForm->MaxSpeedStep = maxStep;
    ComPortForm->MaxEngineAddress = maxAddress;
    // These four get non-default values so the test can see opening reset them: LayoutModified
    // false, SelectedEngine 0, PollTick 0, and the setup item enabled again.
    TrackForm->LayoutModified = true;
    TrackForm->SelectedEngine = 9;
    TrackForm->PollTick = 4;
    TrackForm->pumoDCCConceptsSetup->setEnabled(false);
    TrackForm->show();
    // Opening itself writes only M1 twice. The shown engine's selection waits for the first tick.
    QCOMPARE(f->writes(), (Writes{"M1\n", "M1\n"}));
    QVERIFY(!TrackForm->LayoutModified);
    QCOMPARE(TrackForm->SelectedEngine, quint16(0));
    QCOMPARE(TrackForm->PollTick, 0);
    QCOMPARE(TrackForm->LastDirection, 'x');
    QCOMPARE(TrackForm->udEngAddress->Max, maxAddress);
    QVERIFY(TrackForm->pumoDCCConceptsSetup->isEnabled());
    // With one output, B is hidden and A takes B's place as well, so A is exactly twice B's width.
    // With two outputs the widths are equal.
    QCOMPARE(TrackForm->pnPowerB->isVisible(), outputs > 1);
    QCOMPARE(TrackForm->pnPowerA->width(),
             outputs > 1 ? TrackForm->pnPowerB->width() : 2 * TrackForm->pnPowerB->width());
    QCOMPARE(TrackForm->tbarSpeed->minimum(), -maxStep);
    QCOMPARE(TrackForm->tbarSpeed->maximum(), maxStep);
    // A maximum of 28 gives a tick every 2 and the 28 STEPS label. Any other maximum (126 in the
    // second row) gives ticks every 10 and the 128 STEPS label.
    QCOMPARE(TrackForm->tbarSpeed->tickInterval(), maxStep == 28 ? 2 : 10);
    QCOMPARE(TrackForm->tbarSpeed->toolTip(), maxStep == 28 ? QStringLiteral("SPEED 0, 28 STEPS")
                                                            : QStringLiteral("SPEED 0, 128 STEPS"));
    // The analogue control submenu follows the ADC flag exactly.
    QCOMPARE(TrackForm->pumoAnalogControl->menuAction()->isEnabled(), adc);
    for (int n = 0; n < 8; ++n)
        QCOMPARE(TrackForm->pumoPOT[size_t(n)]->isEnabled(), pots[n] == u'1');
    // A single output: the space bar still switches both off.
    TrackForm->pumoSpaceBarPowerOff->setChecked(true);
    // FormKeyDown returns true when it consumed the key. The tick first sends E3 and Q, owed for
    // the shown engine since opening, and only then the PA0/PB0 power-off.
    QVERIFY(TrackForm->FormKeyDown(Qt::Key_Space, Qt::NoModifier));
    QCOMPARE(f->tick(), (Writes{"E3\n", "Q", "PA0\nPB0\n"}));
}

void TestTrackOpenClose::openingKeepsSliderAndShownEngine() {
    f->open();
    TrackForm->udEngAddress->setPosition(8);
    // Position 8 is applied through the click handler, as a user click on the up-down control
    // would apply it.
    TrackForm->udEngAddressClick();
    TrackForm->tbarSpeed->setValue(5);
    f->tick();
    TrackForm->reject();
    // After closing and reopening, the slider value and the shown engine survive. The first tick
    // selects engine 8 again and asks its status.
    f->open();
    QCOMPARE(TrackForm->tbarSpeed->value(), 5);
    QCOMPARE(TrackForm->ShownAddress(), 8);
    QCOMPARE(f->tick(), (Writes{"E8\n", "Q"}));
}

void TestTrackOpenClose::startWindowOpensAndLeavesMode() {
    MainForm->btnOperational->setEnabled(true);
    // btnOperationalClick returns only after the track window has closed, so the close must be
    // scheduled before the click. The 300 ms also leave time for a poll to go out.
    QTimer::singleShot(300, TrackForm, [] { TrackForm->close(); });
    MainForm->btnOperationalClick();
    QVERIFY(!TrackForm->isVisible());
    QVERIFY(!TrackForm->Timer->isActive());
    const Writes writes = f->writes();
    // At least four opening writes and two closing writes are expected.
    QVERIFY(writes.size() >= 6);
    QCOMPARE(writes.mid(0, 4), (Writes{"M1\n", "M1\n", "E3\n", "Q"}));
    // Leaving the mode ends with M0 twice, matching the two M1 sent at opening.
    QCOMPARE(writes.mid(writes.size() - 2), (Writes{"M0\n", "M0\n"}));
    // Between them only the poll can have gone out; closing sent nothing.
    for (const QByteArray& w : writes.mid(4, writes.size() - 6))
        QCOMPARE(w, QByteArray("?TS\n"));
}

void TestTrackOpenClose::escapeDoesNotClose() {
    MainForm->btnOperational->setEnabled(true);
    bool openAfterEscape = false;
    // Escape is sent once to the slider and once to the form itself, and the window must stay open
    // with its timer running after both. The lambda then closes the window so the blocking click
    // can return.
    QTimer::singleShot(100, TrackForm, [&] {
        SendKey(TrackForm->tbarSpeed, QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        SendKey(TrackForm, QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        openAfterEscape = TrackForm->isVisible() && TrackForm->Timer->isActive();
        TrackForm->close();
    });
    MainForm->btnOperationalClick();
    // The flag is checked only after the click returns, because a QVERIFY inside the lambda would
    // return only from the lambda and could not end this test.
    QVERIFY(openAfterEscape);
}

void TestTrackOpenClose::powerPanels_data() {
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<bool>("outputB");
    QTest::addColumn<Writes>("writes");
    // After "TS:" there is one character per output: '-' for off and the output's letter for on. A
    // click asks for the opposite of the reported state, so a reported-off A gives PA1 and a
    // reported-on A gives PA0.
    QTest::newRow("A off") << QByteArray("TS:--:0") << false << Writes{"PA1\n"};
    QTest::newRow("A on") << QByteArray("TS:A-:0") << false << Writes{"PA0\n"};
    // The B rows keep A on, to show that only B's character decides B's command.
    QTest::newRow("B off") << QByteArray("TS:A-:0") << true << Writes{"PB1\n"};
    QTest::newRow("B on") << QByteArray("TS:-B:0") << true << Writes{"PB0\n"};
}

void TestTrackOpenClose::powerPanels() {
    QFETCH(QByteArray, status);
    QFETCH(bool, outputB);
    f->open();
    f->tick();
    // The status line is fed in and then ticked, so the form has taken it in before the click.
    f->reply(status);
    f->tick();
    TPanel* panel = outputB ? TrackForm->pnPowerB : TrackForm->pnPowerA;
    const quint32 before = panel->Color();
    QTest::mouseClick(panel, Qt::LeftButton);
    QCOMPARE(panel->Color(), before); // until the next status line
    // The command goes out on the next tick, not at the click.
    QTEST(f->tick(), "writes");
}

void TestTrackOpenClose::powerWithOverload_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<Writes>("writes");
    QTest::newRow("yes") << int(mbYes) << Writes{"OLRST\n", "PA1\n"};
    QTest::newRow("cancel") << int(mbCancel) << Writes{};
}

void TestTrackOpenClose::powerWithOverload() {
    QFETCH(int, answer);
    f->open();
    f->tick();
    // The overload status puts up a message of its own, so an answer is queued for it before the
    // reply.
    f->script.answerMessage(mbCancel);
    // A '*' in A's place marks an overload. A click then asks to reset it first: Yes sends OLRST
    // followed by PA1, and Cancel sends nothing at all.
    f->reply("TS:*-:0");
    f->tick();
    f->script.answerMessage(answer);
    TrackForm->pnPowerAClick();
    // The question's text, its Yes/Cancel buttons and its confirmation type are all checked, not
    // just the outcome.
    QCOMPARE(f->script.messages().last(), QStringLiteral("Reset overload detection ?."));
    QCOMPARE(f->script.calls().last().buttons, MsgButtons(mbYes | mbCancel));
    QCOMPARE(f->script.calls().last().type, MsgType::Confirmation);
    QTEST(f->tick(), "writes");
}

// A status line handled while the click waits for a free slot recolours the
// panel; the command still follows what the operator clicked.
void TestTrackOpenClose::powerDecidedAtTheClick() {
    f->open();
    f->tick();
    f->script.answerMessage(mbCancel);
    f->reply("TS:*-:0");
    f->tick();
    QCOMPARE(TrackForm->pnPowerA->Color(), clRed);
    // Two accessory commands are queued ahead of the click, so the click's own command cannot go
    // out at once.
    TrackForm->QueueCommand(Cmd::Accessory(1, 0));
    TrackForm->QueueCommand(Cmd::Accessory(2, 0));
    // This reply, with both outputs on, is still pending when the click runs. By the time the
    // click returns it has turned A lime. The command must still be the one decided from the red,
    // overloaded panel: PA1, never PA0.
    f->reply("TS:AB 100");
    f->script.answerMessage(mbYes);
    TrackForm->pnPowerAClick();
    QCOMPARE(TrackForm->pnPowerA->Color(), clLime);
    // qWait lets the running timer work through the queue for 150 ms. The writes so far, plus one
    // more tick, must hold the power command.
    QTest::qWait(150);
    const Writes writes = f->writes() + f->tick();
    QVERIFY2(writes.contains("PA1\n"), qPrintable(writes.join('|')));
    QVERIFY(!writes.contains("PA0\n"));
}

void TestTrackOpenClose::currentPanel() {
    f->open();
    f->tick();
    // Without an overload, a click on the current panel asks nothing and sends nothing.
    TrackForm->pnCurrentClick();
    QVERIFY(f->script.calls().isEmpty());
    QCOMPARE(f->tick(), Writes{});
    f->script.answerMessage(mbCancel);
    // A '*' in B's place is an overload on the second output. The current panel then offers the
    // same reset, and Yes sends OLRST alone, with no power command.
    f->reply("TS:A*:0");
    f->tick();
    f->script.answerMessage(mbYes);
    QTest::mouseClick(TrackForm->pnCurrent, Qt::LeftButton);
    QCOMPARE(f->script.messages().last(), QStringLiteral("Reset overload detection ?."));
    QCOMPARE(f->tick(), (Writes{"OLRST\n"}));
}

void TestTrackOpenClose::spaceBar_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<Writes>("writes");
    QTest::newRow("nothing") << "pumoSpaceBarNothing" << Writes{};
    QTest::newRow("power off") << "pumoSpaceBarPowerOff" << Writes{"PA0\nPB0\n"};
    // Stop engine sends a single "00". The e-stop and stop-all options each send their code twice,
    // on one tick.
    QTest::newRow("stop engine") << "pumoSpaceBarStopEngine" << Writes{"00"};
    QTest::newRow("e-stop all") << "pumoSpaceBarEStopAll" << Writes{"!", "!"};
    QTest::newRow("stop all") << "pumoSpaceBarStopAll" << Writes{"H", "H"};
}

void TestTrackOpenClose::spaceBar() {
    QFETCH(QString, item);
    f->open();
    f->tick();
    // The row's string must match the action's objectName exactly.
    TrackForm->findChild<QAction*>(item)->setChecked(true);
    // Focus on a button a space would click: the key must not reach it.
    KeyRecorder recorder;
    TrackForm->btnAddEngine->installEventFilter(&recorder);
    // Both press and release are sent, because a button acts on the release. Neither may reach the
    // button, for every option, "nothing" included.
    SendKey(TrackForm->btnAddEngine, QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
    SendKey(TrackForm->btnAddEngine, QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier);
    QVERIFY(recorder.keys.isEmpty());
    QTEST(f->tick(), "writes");
}

void TestTrackOpenClose::spaceWithShiftReachesControl() {
    f->open();
    f->tick();
    TrackForm->pumoSpaceBarEStopAll->setChecked(true);
    KeyRecorder recorder;
    TrackForm->tbarSpeed->installEventFilter(&recorder);
    // Shift+Space is not the space bar action. The key passes through to the slider, no request is
    // set in Timer->Tag, and nothing is sent, even though e-stop all is selected.
    SendKey(TrackForm->tbarSpeed, QEvent::KeyPress, Qt::Key_Space, Qt::ShiftModifier);
    QCOMPARE(recorder.keys, QList<int>{Qt::Key_Space});
    QCOMPARE(TrackForm->Timer->Tag, 0);
    QCOMPARE(f->tick(), Writes{});
}

void TestTrackOpenClose::functionKeys() {
    f->open();
    f->tick();
    QWidget* target = TrackForm->tbarSpeed;
    // The press alone leaves Tag at 12. The release switches panel 12 on, shown as 12 + 32 = 44,
    // and the tick sends F12=1.
    SendKey(target, QEvent::KeyPress, Qt::Key_F12, Qt::NoModifier);
    QCOMPARE(TrackForm->FunctionPanels[12]->Tag, 12); // acts on the release
    SendKey(target, QEvent::KeyRelease, Qt::Key_F12, Qt::NoModifier);
    QCOMPARE(TrackForm->FunctionPanels[12]->Tag, 44);
    QCOMPARE(f->tick(), (Writes{"F12=1\n"}));
    // Ctrl and Shift releases of F1 are ignored, so Tag stays 1. A release with the keypad
    // modifier still counts, giving 1 + 32 = 33.
    SendKey(target, QEvent::KeyRelease, Qt::Key_F1, Qt::ControlModifier);
    SendKey(target, QEvent::KeyRelease, Qt::Key_F1, Qt::ShiftModifier);
    QCOMPARE(TrackForm->FunctionPanels[1]->Tag, 1);
    SendKey(target, QEvent::KeyRelease, Qt::Key_F1, Qt::KeypadModifier);
    QCOMPARE(TrackForm->FunctionPanels[1]->Tag, 33);
    QCOMPARE(f->tick(), (Writes{"F1=1\n"}));
}

void TestTrackOpenClose::heldFunctionKeyTogglesOnce() {
    f->open();
    f->tick();
    QWidget* target = TrackForm->tbarSpeed;
    // A held F5 produces pairs of auto-repeat release and press. Only the final non-repeat release
    // toggles, so the panel ends at 5 + 32 = 37, exactly one F5=1 goes out, and the following tick
    // is empty.
    SendKey(target, QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
    for (int i = 0; i < 5; ++i) {
        SendKey(target, QEvent::KeyRelease, Qt::Key_F5, Qt::NoModifier, true);
        SendKey(target, QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier, true);
    }
    SendKey(target, QEvent::KeyRelease, Qt::Key_F5, Qt::NoModifier);
    QCOMPARE(TrackForm->FunctionPanels[5]->Tag, 37);
    QCOMPARE(f->tick(), (Writes{"F5=1\n"}));
    QCOMPARE(f->tick(), Writes{});
}

void TestTrackOpenClose::functionKeyWhilePanelsDisabled() {
    f->open();
    f->tick();
    // Panel 3 starts on (3 + 32). Showing engine 4 then disables the panels.
    TrackForm->FunctionPanels[3]->Tag = 35;
    TrackForm->udEngAddress->setPosition(4);
    TrackForm->udEngAddressClick();
    QVERIFY(!TrackForm->FunctionPanels[3]->isEnabled());
    // F3 still acts on the disabled panel: Tag falls to 3, and F3=0 is queued behind the selection
    // of engine 4.
    SendKey(TrackForm->tbarSpeed, QEvent::KeyRelease, Qt::Key_F3, Qt::NoModifier);
    QCOMPARE(TrackForm->FunctionPanels[3]->Tag, 3);
    // The newly shown engine still owes its status: the tick selects it and
    // asks before the queued selection and function go out.
    QCOMPARE(f->tick(), (Writes{"E4\n", "Q", "E4\n", "F3=0\n"}));
}

void TestTrackOpenClose::altCombinations_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<Writes>("writes");
    // Only plain Alt with A, E or R counts: A sends H twice, E sends ! twice and R sends X twice.
    // Adding Shift, dropping Alt or using Ctrl sends nothing.
    QTest::newRow("Alt+A") << int(Qt::Key_A) << int(Qt::AltModifier) << Writes{"H", "H"};
    QTest::newRow("Alt+E") << int(Qt::Key_E) << int(Qt::AltModifier) << Writes{"!", "!"};
    QTest::newRow("Alt+R") << int(Qt::Key_R) << int(Qt::AltModifier) << Writes{"X", "X"};
    QTest::newRow("Alt+Shift+A") << int(Qt::Key_A) << int(Qt::AltModifier | Qt::ShiftModifier)
                                 << Writes{};
    QTest::newRow("A alone") << int(Qt::Key_A) << int(Qt::NoModifier) << Writes{};
    QTest::newRow("Ctrl+E") << int(Qt::Key_E) << int(Qt::ControlModifier) << Writes{};
}

void TestTrackOpenClose::altCombinations() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    f->open();
    f->tick();
    SendKey(TrackForm->tbarSpeed, QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(TrackForm->Timer->Tag, 0); // on the release only
    SendKey(TrackForm->tbarSpeed, QEvent::KeyRelease, key, Qt::KeyboardModifiers(modifiers));
    QTEST(f->tick(), "writes");
}

void TestTrackOpenClose::noQuestionWithoutLayoutItems() {
    f->open();
    TrackForm->LayoutModified = true; // a picture alone was loaded
    // With the flag set but no engine buttons or other layout items, closing asks no save
    // question.
    TrackForm->reject();
    QVERIFY(f->script.calls().isEmpty());
    QVERIFY(!TrackForm->isVisible());
}

void TestTrackOpenClose::questionWithEngineButtons() {
    f->open();
    f->tick();
    f->script.answerInput(true, QStringLiteral("Loco"));
    // The name prompt is answered, so an engine button is added and the layout now has an item.
    // Closing therefore asks to save. Answering No closes without saving, stops the timer and
    // sends nothing.
    TrackForm->btnAddEngineClick();
    f->script.answerMessage(mbNo);
    TrackForm->close();
    QCOMPARE(f->script.messages(), QStringList{"Save settings before closing ?"});
    QCOMPARE(f->script.calls().last().type, MsgType::Confirmation);
    QCOMPARE(f->script.calls().last().buttons, MsgButtons(mbYes | mbNo));
    QVERIFY(!TrackForm->Timer->isActive());
    QCOMPARE(f->writes(), Writes{});
}

void TestTrackOpenClose::closingClosesEngineWindows() {
    // The diagnostics window is shown first, so the test can see that closing the track window
    // closes it too.
    CommDiagForm->show();
    f->open();
    TEngineForm* a = TrackForm->CreateEngineWindow(5, QStringLiteral("5"));
    TEngineForm* b = TrackForm->CreateEngineWindow(6, QStringLiteral("6"));
    a->move(100, 120);
    b->move(300, 220);
    QPointer<TEngineForm> pa = a;
    QPointer<TEngineForm> pb = b;
    // The positions the windows had on screen, as a save during the closing sees them.
    QList<QPoint> parked;
    // Each window's OnClosed is wrapped to record the parked position at the moment the window
    // closes, then call the original handler. The handler is copied into the lambda, so it stays
    // valid there.
    for (TEngineForm* w : {a, b}) {
        const auto closed = w->OnClosed;
        w->OnClosed = [&parked, w, closed](QObject* sender) {
            parked << QPoint(w->ParkedLeft, w->ParkedTop);
            closed(sender);
        };
    }
    // Two ticks let the opening traffic go out. The writes are then read and dropped, so the last
    // check sees only what closing sends.
    f->tick();
    f->tick();
    f->writes();
    // Marking the layout modified through window a makes closing ask to save. Yes opens the file
    // dialog, which is answered with an empty name as a cancel.
    TrackForm->MarkLayoutModified(a);
    f->script.answerMessage(mbYes);
    f->script.answerFile(QString()); // the save's file dialog, cancelled
    TrackForm->reject();
    QCOMPARE(f->script.messages(), QStringList{"Save settings before closing ?"});
    QVERIFY(TrackForm->EngineWindows.isEmpty());
    QVERIFY(!TrackForm->Timer->isActive());
    QVERIFY(!CommDiagForm->isVisible());
    // The recorded positions equal the moved ones, a first then b. So each window was parked
    // before it closed, and a save during the closing would see its real position.
    QCOMPARE(parked, (QList<QPoint>{{100, 120}, {300, 220}}));
    QCOMPARE(f->writes(), Writes{}); // closing sends nothing
    // The windows go through deferred deletion. Flushing DeferredDelete events makes both
    // QPointers null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!pa);
    QVERIFY(!pb);
}

void TestTrackOpenClose::parkAndRestore() {
    f->open();
    TEngineForm* a = TrackForm->CreateEngineWindow(5, QStringLiteral("5"));
    a->move(150, 160);
    QVERIFY(a->Timer1->isActive());
    // Parking records the position, moves the window to minus its own width and height so it is
    // fully off screen, and stops Timer1.
    TrackForm->ParkEngineWindows();
    QCOMPARE(a->ParkedLeft, 150);
    QCOMPARE(a->ParkedTop, 160);
    QCOMPARE(a->pos(), QPoint(-a->width(), -a->height()));
    QVERIFY(!a->Timer1->isActive());
    // Restoring puts the window back at the parked position, shows it and restarts Timer1.
    TrackForm->RestoreEngineWindows();
    QCOMPARE(a->pos(), QPoint(150, 160));
    QVERIFY(a->isVisible());
    QVERIFY(a->Timer1->isActive());
    // Restoring does not ask for the engine's status again.
    f->tick();
    QCOMPARE(f->tick(), Writes{});
}

void TestTrackOpenClose::keysOfOtherWindowsNotPreviewed() {
    f->open();
    f->tick();
    TEngineForm* a = TrackForm->CreateEngineWindow(5, QStringLiteral("5"));
    f->tick();
    // An F2 released on an engine window is not taken by the track form: panel 2 stays off and
    // nothing is sent.
    SendKey(a, QEvent::KeyRelease, Qt::Key_F2, Qt::NoModifier);
    QCOMPARE(TrackForm->FunctionPanels[2]->Tag, 2);
    QCOMPARE(f->tick(), Writes{});
}

QTEST_MAIN(TestTrackOpenClose)
#include "tst_track_open_close.moc"
