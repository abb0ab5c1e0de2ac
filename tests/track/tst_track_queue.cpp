// The track window's command cycle: the two command slots, queueing for the
// shown engine, the engine-window callbacks, stop and reset requests and the
// order of writes in one tick.
#include "common/controls.h"
#include "link/commport.h"
#include "track/eng_form.h"
#include "track/track_form.h"
#include "track_fixture.h"

#include <QElapsedTimer>
#include <QMenu>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <ctime>

using Writes = QList<QByteArray>;

namespace {

// Returns the CPU time this process has used so far, in seconds, from CLOCK_PROCESS_CPUTIME_ID;
// for example tv_sec 2 and tv_nsec 500000000 give 2.5. waitDoesNotSpin compares two readings to
// tell a blocking wait from a busy loop.
double ProcessCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Puts the window on address `shown` as the up-down does.
void ShowAddress(int shown) {
    TrackForm->udEngAddress->setPosition(shown);
    TrackForm->udEngAddressClick();
}

} // namespace

// Each private slot is one Qt Test case; init runs before and cleanup after every case, so each
// case starts from a fresh TrackFixture. A slot ending in _data supplies the rows that its
// namesake reads with QFETCH and QTEST.
class TestTrackQueue : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void openingSendsOperatingModeTwice();
    void firstTickSelectsShownEngine_data();
    void firstTickSelectsShownEngine();
    void statusQueryEveryTenthTick();
    void firstStatusQueryAfterHalfASecond();
    void sliderMovesSendExactSequences();
    void sliderHintAfterTick();
    void shownEngineSelectedBeforeSpeed();
    void queueEntriesLeaveInOrder();
    void queueForDisplayedEngineWithPendingStepMode();
    void queueForDisplayedEngineAlreadySelected();
    void engineCommandRefusedWhenFull();
    void engineCommandSelectsAddress();
    void forcedEngineCommandWaitsForTick();
    void stopRequestsLastOneWins_data();
    void stopRequestsLastOneWins();
    void requestTickStopsSliderWithoutZeros();
    void requestsStopEngineWindows();
    void dccResetSwitchesFunctionPanelsOff();
    void accessoryCommandsKeepConceptsSetup();
    void spaceBarActionForEngineWindows_data();
    void spaceBarActionForEngineWindows();
    void removeEngineWindow();
    void markLayoutModified();
    void controllerErrorLineShown();
    void otherLinesIgnored_data();
    void otherLinesIgnored();
    void waitEndsWhenWindowCloses();
    void waitDoesNotSpin();
    void droppedSelectionIsMadeAgain();
    void commandAfterWaitReachesItsEngine_data();
    void commandAfterWaitReachesItsEngine();
    void statusOwedToShownEngine_data();
    void statusOwedToShownEngine();
    void entryQueuedBeforeShowingKeepsItsEngine_data();
    void entryQueuedBeforeShowingKeepsItsEngine();
    void entryLeftAtClosingGoesOutAfterReopening();

private:
    // Created in init and deleted in cleanup, so it is non-null only while a case runs.
    TrackFixture* f = nullptr;
};

void TestTrackQueue::init() {
    f = new TrackFixture;
    // A failed check here ends init and marks the current case as failed.
    QVERIFY(f->ok());
}

void TestTrackQueue::cleanup() {
    // The unexpected script calls are read before the fixture is deleted, because the script
    // belongs to the fixture. The check comes last so the fixture is freed even when the check
    // fails and returns.
    const QStringList unexpected = f->script.unexpected();
    delete f;
    f = nullptr;
    QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(u'\n')));
}

void TestTrackQueue::openingSendsOperatingModeTwice() {
    TrackForm->show();
    // The opening alone writes the same mode line twice; no tick has run yet.
    QCOMPARE(f->writes(), (Writes{"M1\n", "M1\n"}));
    QCOMPARE(TrackForm->windowTitle(), QStringLiteral("Track Control - Zorvel DCC 2.2-PI06-ADC3"));
    QVERIFY(TrackForm->Timer->isActive());
    // 50 ms per tick, so the tenth tick, which carries the first status query, falls about 500 ms
    // after opening.
    QCOMPARE(TrackForm->Timer->interval(), 50);
}

void TestTrackQueue::firstTickSelectsShownEngine_data() {
    QTest::addColumn<char>("mode");
    QTest::addColumn<Writes>("writes");
    // 'X' leaves no step-mode letter to send. The pending lower-case 'j' adds "J" between the
    // selection and "Q", as the traced writes show.
    QTest::newRow("no step mode") << 'X' << Writes{"E3\n", "Q"};
    QTest::newRow("pending 128 steps") << 'j' << Writes{"E3\n", "J", "Q"};
}

void TestTrackQueue::firstTickSelectsShownEngine() {
    QFETCH(char, mode);
    // Engine 3 is the one shown at opening, and its mode is set before open so that the first tick
    // sees it.
    TrackForm->StepModes[3] = mode;
    f->open();
    QTEST(f->tick(), "writes");
    // The selection and "Q" go out once; a second tick with nothing new writes nothing.
    QCOMPARE(f->tick(), Writes{});
}

void TestTrackQueue::statusQueryEveryTenthTick() {
    f->open();
    QList<int> pollTicks;
    for (int tick = 1; tick <= 25; ++tick)
        if (f->tick().contains("?TS\n"))
            pollTicks << tick;
    // Over ticks 1 to 25, only ticks 10 and 20 carry "?TS\n", so the query falls on every tenth
    // tick counted from opening.
    QCOMPARE(pollTicks, (QList<int>{10, 20}));
}

void TestTrackQueue::firstStatusQueryAfterHalfASecond() {
    QElapsedTimer clock;
    f->open();
    clock.start();
    bool polled = false;
    // Uses the form's real timer instead of f->tick(). qWait runs the event loop so the timer can
    // fire, and the 3000 ms bound keeps a missing query from hanging the case.
    while (!polled && clock.elapsed() < 3000) {
        QTest::qWait(5);
        polled = f->writes().contains("?TS\n");
    }
    QVERIFY(polled);
    // Ten ticks of 50 ms give 500 ms; the 470 ms lower bound allows for timer jitter.
    QVERIFY2(clock.elapsed() >= 470, qPrintable(QString::number(clock.elapsed())));
    QVERIFY2(clock.elapsed() < 1500, qPrintable(QString::number(clock.elapsed())));
}

void TestTrackQueue::sliderMovesSendExactSequences() {
    f->open();
    f->tick();
    TrackForm->tbarSpeed->setValue(5);
    // Going from 0 to 5 changes direction, so ">" is written twice before the speed.
    QCOMPARE(f->tick(), (Writes{">", ">", "S5\n"}));
    TrackForm->tbarSpeed->setValue(6);
    // Same direction as before, so only the new speed is sent.
    QCOMPARE(f->tick(), (Writes{"S6\n"}));
    TrackForm->tbarSpeed->setValue(0);
    QCOMPARE(f->tick(), (Writes{"0", "0"}));
    // A zero speed writes "0" twice and resets LastDirection to 'x', so the next non-zero value
    // sends its direction again.
    QCOMPARE(TrackForm->LastDirection, 'x');
    TrackForm->tbarSpeed->setValue(-3);
    QCOMPARE(f->tick(), (Writes{"<", "<", "S3\n"}));
    // The magnitude 3 is sent after "<", while Timer->Tag keeps the signed slider value -3.
    QCOMPARE(TrackForm->Timer->Tag, -3);
    // A value is sent once; an unchanged slider writes nothing on later ticks.
    QCOMPARE(f->tick(), Writes{});
}

void TestTrackQueue::sliderHintAfterTick() {
    ComPortForm->MaxSpeedStep = 126;
    f->open();
    f->tick();
    TrackForm->tbarSpeed->setValue(-7);
    f->tick();
    // The hint is set by the tick. It shows the magnitude 7 of -7, and with MaxSpeedStep 126 it
    // reads STEPS 128.
    QCOMPARE(TrackForm->tbarSpeed->toolTip(), QStringLiteral("SPEED 7, STEPS 128"));
}

void TestTrackQueue::shownEngineSelectedBeforeSpeed() {
    f->open();
    ShowAddress(4);
    f->tick();
    // An engine window for engine 9 had a command sent.
    QVERIFY(TrackForm->SendEngineCommand(9, "F1=1\n", false));
    // The engine-window command carries its own selection in the same write and leaves engine 9
    // selected.
    QCOMPARE(f->tick(), (Writes{"E9\nF1=1\n"}));
    TrackForm->tbarSpeed->setEnabled(true);
    TrackForm->tbarSpeed->setValue(2);
    // Because engine 9 is selected now, the panel's speed first selects the shown engine 4 again.
    QCOMPARE(f->tick(), (Writes{"E4\n", ">", ">", "S2\n"}));
    QCOMPARE(TrackForm->SelectedEngine, quint16(4));
}

void TestTrackQueue::queueEntriesLeaveInOrder() {
    f->open();
    f->tick();
    TrackForm->QueueCommand("AC5=1\n");
    TrackForm->QueueCommand("PA1\nPB1\n");
    // Two entries fill both command slots, and one tick sends both in slot order, one write per
    // slot.
    QVERIFY(TrackForm->SlotsFull());
    QCOMPARE(f->tick(), (Writes{"AC5=1\n", "PA1\nPB1\n"}));
    QVERIFY(!TrackForm->CommandSlotFull[0]);
    QVERIFY(!TrackForm->CommandSlotFull[1]);
}

void TestTrackQueue::queueForDisplayedEngineWithPendingStepMode() {
    f->open();
    ShowAddress(5);
    f->tick();
    // Engine 3 is made the selected one so that it differs from the shown engine 5, which forces a
    // selection entry.
    TrackForm->SelectedEngine = 3;
    TrackForm->StepModes[5] = 'j';
    TrackForm->QueueForDisplayedEngine("F5=1\n");
    // The third entry waited for a tick, which sent the first two.
    QCOMPARE(f->writes(), (Writes{"E5\n", "JQ"}));
    QVERIFY(TrackForm->CommandSlotFull[0]);
    QCOMPARE(TrackForm->CommandSlots[0], QByteArray("F5=1\n"));
    QVERIFY(!TrackForm->CommandSlotFull[1]);
    // After the pending letter has gone out as "J" it is stored in upper case, which marks it as
    // sent.
    QCOMPARE(TrackForm->StepModes[5], 'J');
    QCOMPARE(TrackForm->SelectedEngine, quint16(5));
}

void TestTrackQueue::queueForDisplayedEngineAlreadySelected() {
    f->open();
    ShowAddress(5);
    f->tick();
    QCOMPARE(TrackForm->SelectedEngine, quint16(5));
    TrackForm->StepModes[5] = 'j';
    // Engine 5 is already selected, so only the function command is queued: no selection entry,
    // and the pending 'j' stays unsent.
    TrackForm->QueueForDisplayedEngine("F5=1\n");
    QVERIFY(TrackForm->CommandSlotFull[0]);
    QCOMPARE(TrackForm->CommandSlots[0], QByteArray("F5=1\n"));
    QVERIFY(!TrackForm->CommandSlotFull[1]);
    QCOMPARE(TrackForm->StepModes[5], 'j');
}

void TestTrackQueue::engineCommandRefusedWhenFull() {
    f->open();
    f->tick();
    TrackForm->QueueCommand("AC1=0\n");
    TrackForm->QueueCommand("AC2=0\n");
    TrackForm->SelectedEngine = 3;
    // A non-forced engine command with both slots full is refused at once and changes nothing: the
    // selection and both slots stay as they were.
    QVERIFY(!TrackForm->SendEngineCommand(7, "F0=1\n", false));
    QCOMPARE(TrackForm->SelectedEngine, quint16(3));
    QCOMPARE(TrackForm->CommandSlots[0], QByteArray("AC1=0\n"));
    QCOMPARE(TrackForm->CommandSlots[1], QByteArray("AC2=0\n"));
}

void TestTrackQueue::engineCommandSelectsAddress() {
    f->open();
    f->tick();
    TrackForm->SelectedEngine = 3;
    TrackForm->StepModes[7] = 'j';
    QVERIFY(TrackForm->SendEngineCommand(7, "F0=1\n", false));
    QCOMPARE(TrackForm->SelectedEngine, quint16(7));
    // Engine 7 differs from the selected 3, so "E7\n" is put in front of the command in the same
    // slot, and 7 becomes the selected engine.
    QCOMPARE(TrackForm->CommandSlots[0], QByteArray("E7\nF0=1\n"));
    QVERIFY(TrackForm->SendEngineCommand(7, "S3\n", false));
    // Engine 7 is selected now, so the second command goes into a slot without a prefix.
    QCOMPARE(TrackForm->CommandSlots[1], QByteArray("S3\n"));
    // The engine-window path does not send the pending step-mode letter.
    QCOMPARE(TrackForm->StepModes[7], 'j');
}

void TestTrackQueue::forcedEngineCommandWaitsForTick() {
    f->open();
    f->tick();
    TrackForm->QueueCommand("AC1=0\n");
    TrackForm->QueueCommand("AC2=0\n");
    TrackForm->SelectedEngine = 7;
    // A forced command with both slots full waits for a tick to free one. The writes show that the
    // tick sent both entries, and the command then took slot 0 with no prefix, since 7 was already
    // selected.
    QVERIFY(TrackForm->SendEngineCommand(7, "00", true));
    QCOMPARE(f->writes(), (Writes{"AC1=0\n", "AC2=0\n"}));
    QCOMPARE(TrackForm->CommandSlots[0], QByteArray("00"));
    QVERIFY(TrackForm->CommandSlotFull[0]);
}

void TestTrackQueue::stopRequestsLastOneWins_data() {
    // Of the last two rows, reset alone writes "X" and e-stop alone writes "!"; in each row only
    // the last request is written, twice.
    QTest::addColumn<QList<int>>("requests"); // 0 e-stop, 1 stop all, 2 reset
    QTest::addColumn<Writes>("writes");
    QTest::newRow("e-stop then stop all") << QList<int>{0, 1} << Writes{"H", "H"};
    QTest::newRow("stop all then e-stop") << QList<int>{1, 0} << Writes{"!", "!"};
    QTest::newRow("reset then e-stop") << QList<int>{2, 0} << Writes{"!", "!"};
    QTest::newRow("e-stop then reset") << QList<int>{0, 2} << Writes{"X", "X"};
}

void TestTrackQueue::stopRequestsLastOneWins() {
    QFETCH(QList<int>, requests);
    f->open();
    f->tick();
    // With PollTick at 9 the next tick would be the tenth and would poll. The stop tick leaves it
    // at 9, so the request tick does not count, and the tick after it polls.
    TrackForm->PollTick = 9;
    for (int r : requests) {
        if (r == 2)
            TrackForm->RequestDccReset();
        else
            TrackForm->RequestStopAll(r == 1);
    }
    QTEST(f->tick(), "writes");
    QCOMPARE(TrackForm->PollTick, 9);
    QCOMPARE(f->tick(), (Writes{"?TS\n"}));
}

void TestTrackQueue::requestTickStopsSliderWithoutZeros() {
    f->open();
    f->tick();
    TrackForm->tbarSpeed->setValue(5);
    f->tick();
    TrackForm->RequestStopAll(false);
    // The e-stop pair replaces the slider's own zero writes: no "0" goes out although the slider
    // drops to 0.
    QCOMPARE(f->tick(), (Writes{"!", "!"}));
    QCOMPARE(TrackForm->tbarSpeed->value(), 0);
    // Tag 0 matches the slider's zero, so the next tick has no speed to send.
    QCOMPARE(TrackForm->Timer->Tag, 0);
    QCOMPARE(TrackForm->pnEngStop->Color(), clRed);
    QCOMPARE(f->tick(), Writes{});
}

void TestTrackQueue::requestsStopEngineWindows() {
    f->open();
    TEngineForm* a = TrackForm->CreateEngineWindow(7, QStringLiteral("Seven"));
    TEngineForm* b = TrackForm->CreateEngineWindow(8, QStringLiteral("Eight"));
    for (TEngineForm* w : {a, b}) {
        w->tbSpeed->setValue(-10);
        w->sbStop->setEnabled(true);
    }
    // Requests reach engine windows at once, without a tick: every window's speed drops to 0 and
    // its stop button is disabled.
    TrackForm->RequestStopAll(true);
    for (TEngineForm* w : {a, b}) {
        QCOMPARE(w->tbSpeed->value(), 0);
        QVERIFY(!w->sbStop->isEnabled());
    }
    a->tbSpeed->setValue(4);
    a->sbStop->setEnabled(true);
    TrackForm->RequestDccReset();
    QCOMPARE(a->tbSpeed->value(), 0);
    QVERIFY(!a->sbStop->isEnabled());
    // The reset waits in Timer->Tag for the next tick, the same field that holds the slider value.
    QCOMPARE(TrackForm->Timer->Tag, kDccResetRequest);
}

void TestTrackQueue::dccResetSwitchesFunctionPanelsOff() {
    f->open();
    TPanel* f5 = TrackForm->FunctionPanels[5];
    TPanel* fl = TrackForm->FunctionPanels[0];
    f5->Tag = 37;
    f5->setColor(clLime);
    f5->setEnabled(true);
    fl->Tag = 32;
    fl->setColor(clLime);
    TrackForm->RequestDccReset();
    // The reset sets each panel's Tag back to its index (37 to 5, 32 to 0) and turns it silver;
    // panel 5 stays enabled and panel 0 is disabled.
    QCOMPARE(f5->Tag, 5);
    QCOMPARE(f5->Color(), clSilver);
    QVERIFY(f5->isEnabled());
    QCOMPARE(fl->Tag, 0);
    QCOMPARE(fl->Color(), clSilver);
    QVERIFY(!fl->isEnabled());
    // After the reset pair the tick selects the shown engine 3 again and asks "Q".
    QCOMPARE(f->tick(), (Writes{"X", "X", "E3\n", "Q"}));
}

void TestTrackQueue::accessoryCommandsKeepConceptsSetup() {
    f->open();
    QVERIFY(TrackForm->pumoDCCConceptsSetup->isEnabled());
    TrackForm->QueueCommand("AC17=1\n");
    // Accessory commands leave the setup item enabled; "OLRST\n" disables it, and the item comes
    // back only when the window is closed and shown again.
    QVERIFY(TrackForm->pumoDCCConceptsSetup->isEnabled());
    f->tick();
    TrackForm->QueueCommand("OLRST\n");
    QVERIFY(!TrackForm->pumoDCCConceptsSetup->isEnabled());
    f->tick();
    TrackForm->QueueCommand("AC17=0\n");
    QVERIFY(!TrackForm->pumoDCCConceptsSetup->isEnabled());
    TrackForm->reject();
    TrackForm->show();
    QVERIFY(TrackForm->pumoDCCConceptsSetup->isEnabled());
}

void TestTrackQueue::spaceBarActionForEngineWindows_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<Writes>("writes");
    QTest::newRow("e-stop all") << "pumoSpaceBarEStopAll" << Writes{"!", "!"};
    QTest::newRow("stop all") << "pumoSpaceBarStopAll" << Writes{"H", "H"};
    QTest::newRow("power off") << "pumoSpaceBarPowerOff" << Writes{"PA0\nPB0\n"};
    // Engine 3 is already selected by the first tick, so the stop-engine action writes "00"
    // without a selection prefix.
    QTest::newRow("stop engine") << "pumoSpaceBarStopEngine" << Writes{"00"};
    QTest::newRow("nothing") << "pumoSpaceBarNothing" << Writes{};
}

void TestTrackQueue::spaceBarActionForEngineWindows() {
    QFETCH(QString, item);
    f->open();
    f->tick();
    // Items are found by object name; checking one picks the action that DoSpaceBarAction carries
    // out, here with no sender.
    auto* action = TrackForm->findChild<QAction*>(item);
    QVERIFY(action);
    action->setChecked(true);
    TrackForm->DoSpaceBarAction(nullptr);
    QTEST(f->tick(), "writes");
}

void TestTrackQueue::removeEngineWindow() {
    f->open();
    TEngineForm* a = TrackForm->CreateEngineWindow(7, QStringLiteral("7"));
    TEngineForm* b = TrackForm->CreateEngineWindow(8, QStringLiteral("8"));
    TrackForm->RemoveEngineWindow(a);
    QCOMPARE(TrackForm->EngineWindows.size(), 1);
    QCOMPARE(TrackForm->EngineWindows.first().data(), b);
    f->script.answerMessage(mbOK);
    // Removing a window that is no longer listed shows the error box, answered with the scripted
    // OK, and leaves the list unchanged.
    TrackForm->RemoveEngineWindow(a);
    QCOMPARE(f->script.messages(), QStringList{"Error in software."});
    QCOMPARE(f->script.calls().last().type, MsgType::Error);
    QCOMPARE(TrackForm->EngineWindows.size(), 1);
    // Removal only takes the window out of EngineWindows, and the case deletes it.
    delete a;
}

void TestTrackQueue::markLayoutModified() {
    f->open();
    QVERIFY(!TrackForm->LayoutModified);
    TrackForm->MarkLayoutModified(nullptr);
    QVERIFY(TrackForm->LayoutModified);
}

void TestTrackQueue::controllerErrorLineShown() {
    f->open();
    f->tick();
    f->reply("!Unknown command");
    // The answer is scripted before the tick that reads the reply, since that tick opens the
    // message box.
    f->script.answerMessage(mbOK);
    f->tick();
    QCOMPARE(f->script.messages(), QStringList{"Controller error: !Unknown command"});
    // A line that starts with "!" is shown as an error box with only an OK button, behind the
    // "Controller error: " prefix.
    QCOMPARE(f->script.calls().first().type, MsgType::Error);
    QCOMPARE(f->script.calls().first().buttons, MsgButtons(mbOK));
}

void TestTrackQueue::otherLinesIgnored_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("unknown") << QByteArray("OK");
    // The "!" is only recognised at the first character, so this line, like an empty or unknown
    // one, gives no message and no writes.
    QTest::newRow("error not at start") << QByteArray(" !x");
}

void TestTrackQueue::otherLinesIgnored() {
    QFETCH(QByteArray, line);
    f->open();
    f->tick();
    f->reply(line);
    QCOMPARE(f->tick(), Writes{});
    QVERIFY(f->script.calls().isEmpty());
}

void TestTrackQueue::waitEndsWhenWindowCloses() {
    f->open();
    f->tick();
    TrackForm->QueueCommand("AC1=0\n");
    TrackForm->QueueCommand("AC2=0\n");
    // Closed before the next tick could free a slot.
    QTimer::singleShot(0, TrackForm, [] { TrackForm->reject(); });
    QElapsedTimer clock;
    clock.start();
    TrackForm->QueueCommand("AC3=0\n");
    // The wait ends soon after the window closes and does not go on until a slot frees.
    QVERIFY(clock.elapsed() < 1000);
    QVERIFY(!TrackForm->isVisible());
    QVERIFY(!TrackForm->Timer->isActive());
    // The waiting command was dropped; the two queued ones wait for the next opening.
    QCOMPARE(TrackForm->CommandSlots[0], QByteArray("AC1=0\n"));
    QCOMPARE(TrackForm->CommandSlots[1], QByteArray("AC2=0\n"));
    QCOMPARE(f->writes(), Writes{});
}

// A selection that could not be queued was never made: the next tick selects
// the engine again, its pending speed-step letter included, before anything
// meant for it goes out.
void TestTrackQueue::droppedSelectionIsMadeAgain() {
    f->open();
    f->tick();
    ShowAddress(5);
    // Discards the selection writes of ShowAddress so that the tick's writes can be compared on
    // their own.
    f->writes();
    TrackForm->StepModes[5] = 'j';
    TrackForm->QueueCommand("AC1=0\n");
    TrackForm->QueueCommand("AC2=0\n");
    // With the timer stopped no tick can free a slot, so QueueForDisplayedEngine gives up without
    // queueing.
    TrackForm->Timer->stop(); // as while a tick's message box is open
    TrackForm->QueueForDisplayedEngine("F1=1\n");
    // The selection that could not be queued is not recorded, and the letter stays pending as 'j'.
    QCOMPARE(TrackForm->SelectedEngine, quint16(0));
    QCOMPARE(TrackForm->StepModes[5], 'j');
    // The tick sends the selection, its letter and "Q" before the two queued entries; "F1=1\n" was
    // dropped.
    QCOMPARE(f->tick(), (Writes{"E5\n", "J", "Q", "AC1=0\n", "AC2=0\n"}));

    // An engine window's forced command that could not be queued is reported
    // as not taken and selects nothing.
    TrackForm->QueueCommand("AC3=0\n");
    TrackForm->QueueCommand("AC4=0\n");
    TrackForm->Timer->stop();
    // The forced command gives up with the timer stopped, is reported as not taken, and leaves
    // engine 5 selected.
    QVERIFY(!TrackForm->SendEngineCommand(7, "S4\n", true));
    QCOMPARE(TrackForm->SelectedEngine, quint16(5));
}

void TestTrackQueue::commandAfterWaitReachesItsEngine_data() {
    QTest::addColumn<bool>("panel"); // a function panel, else a forced engine-window command
    QTest::addColumn<Writes>("queued");
    QTest::addColumn<quint16>("selected");
    QTest::newRow("function panel") << true << Writes{"E9\nS4\n", "E3\nF5=1\n"} << quint16(3);
    QTest::newRow("forced engine command") << false << Writes{"E9\nS4\n", "E7\n00"} << quint16(7);
}

// While a command waits for a free slot, an engine window's command takes the
// slot the tick freed and selects its own engine: the waiting command must
// select its engine again.
void TestTrackQueue::commandAfterWaitReachesItsEngine() {
    QFETCH(bool, panel);
    f->open();
    f->tick();
    f->reply("ES:3:0:0:0:0:0:0:Y:0");
    f->tick();
    if (!panel)
        TrackForm->SendEngineCommand(7, "Q", false);
    f->tick();
    TrackForm->QueueCommand("AC1=0\n");
    TrackForm->QueueCommand("AC2=0\n");
    bool sent = false;
    QMetaObject::Connection window =
        connect(TrackForm->Timer, &QTimer::timeout, TrackForm, [&sent] {
            if (!sent)
                sent = TrackForm->SendEngineCommand(9, "S4\n", false);
        });
    if (panel)
        TrackForm->DecoderFunctionClick(TrackForm->FunctionPanels[5]);
    else
        QVERIFY(TrackForm->SendEngineCommand(7, "00", true));
    disconnect(window);
    QVERIFY(sent);
    QCOMPARE(f->writes(), (Writes{"AC1=0\n", "AC2=0\n"}));
    // The engine-9 command took the freed slot first, so the waiting command carries its own
    // selection again: "E3\n" or "E7\n".
    QTEST(f->tick(), "queued");
    QTEST(TrackForm->SelectedEngine, "selected");
}

void TestTrackQueue::statusOwedToShownEngine_data() {
    QTest::addColumn<int>("before"); // 0 engine-window command after showing, 1 before, 2 F3
    QTest::addColumn<Writes>("writes");
    QTest::addColumn<quint16>("selected");
    QTest::newRow("engine window after showing")
        << 0 << Writes{"E4\n", "Q", "E9\nS4\n"} << quint16(9);
    QTest::newRow("engine window before showing")
        << 1 << Writes{"E4\n", "Q", "E9\nS4\n"} << quint16(9);
    // The F3 key queues its own selection as a separate write after the status query, and engine 4
    // stays selected.
    QTest::newRow("function key") << 2 << Writes{"E4\n", "Q", "E4\n", "F3=1\n"} << quint16(4);
}

// A newly shown engine is asked for its status on the next tick whatever was
// selected before that tick, and the selection recorded is the one the
// controller has once the tick's writes are out.
void TestTrackQueue::statusOwedToShownEngine() {
    QFETCH(int, before);
    f->open();
    f->tick();
    if (before == 1)
        TrackForm->SendEngineCommand(9, "S4\n", false);
    ShowAddress(4);
    if (before == 0)
        TrackForm->SendEngineCommand(9, "S4\n", false);
    if (before == 2)
        TrackForm->FormKeyUp(Qt::Key_F3, Qt::NoModifier);
    // Whenever the engine-window command was queued, the tick first selects the shown engine 4 and
    // asks "Q", and then sends "E9\nS4\n", leaving 9 selected.
    QTEST(f->tick(), "writes");
    QTEST(TrackForm->SelectedEngine, "selected");
    QCOMPARE(f->tick(), Writes{});
    // The next speed of the panel goes to the shown engine.
    TrackForm->tbarSpeed->setValue(2);
    const Writes speed = f->tick();
    QCOMPARE(speed.last(), QByteArray("S2\n"));
    // The speed write is preceded by "E4\n" only when another engine was left selected, which is
    // every row except the F3 one.
    QCOMPARE(speed.first() == "E4\n", before != 2);
}

void TestTrackQueue::entryQueuedBeforeShowingKeepsItsEngine_data() {
    QTest::addColumn<bool>("panel"); // a function panel, else an engine window of engine 9
    QTest::addColumn<Writes>("writes");
    QTest::addColumn<quint16>("selected");
    QTest::newRow("engine window")
        << false << Writes{"E4\n", "Q", "E9\nF6=1\n", "00"} << quint16(9);
    QTest::newRow("function panel")
        << true << Writes{"E4\n", "Q", "E3\nF6=1\n", "00"} << quint16(3);
}

// A command queued for the engine the controller has selected, and then,
// before the tick, the panel shows another engine: the tick selects the shown
// engine to ask for its status, and the command must still reach its own.
// A plain entry after it stops the engine selected when it was queued.
void TestTrackQueue::entryQueuedBeforeShowingKeepsItsEngine() {
    QFETCH(bool, panel);
    f->open();
    f->tick();
    if (panel) {
        TrackForm->QueueForDisplayedEngine("F6=1\n");
    } else {
        QVERIFY(TrackForm->SendEngineCommand(9, "S4\n", false));
        QCOMPARE(f->tick(), Writes{"E9\nS4\n"});
        QVERIFY(TrackForm->SendEngineCommand(9, "F6=1\n", false));
    }
    TrackForm->QueueCommand("00");
    ShowAddress(4);
    QTEST(f->tick(), "writes");
    QTEST(TrackForm->SelectedEngine, "selected");
    TrackForm->tbarSpeed->setValue(2);
    // The tick left another engine selected, so the panel's speed selects 4 again first.
    QCOMPARE(f->tick(), (Writes{"E4\n", ">", ">", "S2\n"}));
}

void TestTrackQueue::waitDoesNotSpin() {
    f->open();
    f->tick();
    // Refill both slots after each of 20 ticks so that one command waits a second.
    int ticks = 0;
    // After each of the first 20 ticks both slots are filled again, so the third command waits
    // about 20 × 50 ms = 1000 ms until tick 21 leaves a slot free.
    QMetaObject::Connection refill =
        connect(TrackForm->Timer, &QTimer::timeout, TrackForm, [&ticks] {
            if (++ticks <= 20) {
                TrackForm->FillSlot("AC1=0\n");
                TrackForm->FillSlot("AC2=0\n");
            }
        });
    TrackForm->FillSlot("AC1=0\n");
    TrackForm->FillSlot("AC2=0\n");
    const double cpu = ProcessCpuSeconds();
    QElapsedTimer clock;
    clock.start();
    TrackForm->QueueCommand("AC3=0\n");
    const double used = ProcessCpuSeconds() - cpu;
    disconnect(refill);
    // At least 900 ms of wall time but under 0.25 s of CPU time shows that the wait blocks instead
    // of looping.
    QVERIFY2(clock.elapsed() >= 900, qPrintable(QString::number(clock.elapsed())));
    QVERIFY2(used < 0.25, qPrintable(QString::number(used)));
    // The waiting command takes slot 0 once the refills stop.
    QCOMPARE(TrackForm->CommandSlots[0], QByteArray("AC3=0\n"));
}

void TestTrackQueue::entryLeftAtClosingGoesOutAfterReopening() {
    f->open();
    f->tick();
    TrackForm->QueueCommand("AC9=1\n");
    TrackForm->reject();
    // Closing the window does not send the entry left in a slot.
    QCOMPARE(f->writes(), Writes{});
    f->open();
    // After reopening, the first tick selects engine 3 and asks "Q" before the entry left from the
    // last opening goes out.
    QCOMPARE(f->tick(), (Writes{"E3\n", "Q", "AC9=1\n"}));
}

QTEST_MAIN(TestTrackQueue)
#include "tst_track_queue.moc"
