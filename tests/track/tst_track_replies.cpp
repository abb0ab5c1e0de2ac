// The track window's reply handling: track status with the overload question,
// engine status for the shown engine and for others, potentiometer speeds and
// the function bits.
#include "common/controls.h"
#include "link/commport.h"
#include "track/eng_form.h"
#include "track/track_form.h"
#include "track_fixture.h"

#include <QMenu>
#include <QSlider>
#include <QToolButton>
#include <QtTest>

using Writes = QList<QByteArray>;

class TestTrackReplies : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void shortTrackStatusIgnored();
    void bothOutputsOn();
    void overloadAskedOncePerOverload();
    void overloadAnsweredYesSendsResetAtOnce();
    void textRestFollowsPreviousOverload();
    void currentNotANumber();
    void engineStatusIgnored_data();
    void engineStatusIgnored();
    void engineStatusForAnotherEngine();
    void engineStatusWidensSliderBeforeSpeed();
    void engineStatusDirections_data();
    void engineStatusDirections();
    void engineStatusAtShownSpeed_data();
    void engineStatusAtShownSpeed();
    void engineStatusBadFunctionFieldSkipped();
    void engineStatusBadPotentiometer();
    void engineStatusOnPotentiometer();
    void engineStatusSpeedNotANumber();
    void engineStatusReachesEveryWindowOfItsAddress();
    void analogStatusAsksForPotentiometer();
    void analogStatusKnownPotentiometer();
    void analogStatusOtherEngine();
    void analogSpeedNeverBecomesRequest_data();
    void analogSpeedNeverBecomesRequest();
    void functionBitsUseOnColours();

private:
    // Runs one tick that reads the line; returns the tick's writes.
    Writes deliver(const QByteArray& line);
    TrackFixture* f = nullptr;
};

// Builds a fresh fixture for every test, so no state carries over from the one before. The address
// click and the tick then leave engine 3 as both the shown and the selected engine, which every
// reply below is aimed at.
void TestTrackReplies::init() {
    f = new TrackFixture;
    QVERIFY(f->ok());
    f->open();
    TrackForm->udEngAddressClick(); // shows engine 3 as a newly shown engine
    f->tick();                      // selects it
}

// The unexpected-dialog list is copied out before the fixture is deleted. QVERIFY2 returns from
// the function when it fails, so checking last means the fixture is always freed and the pointer
// reset, whatever the outcome.
void TestTrackReplies::cleanup() {
    const QStringList unexpected = f->script.unexpected();
    delete f;
    f = nullptr;
    QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(u'\n')));
}

// The reply must be queued before the tick runs, because only a tick reads incoming lines.
Writes TestTrackReplies::deliver(const QByteArray& line) {
    f->reply(line);
    return f->tick();
}

// The outputs field "AB" is the same as in bothOutputsOn, yet both lamps stay red. So an empty
// current field drops the whole reply, not just the current.
void TestTrackReplies::shortTrackStatusIgnored() {
    deliver("TS:AB:");
    QCOMPARE(TrackForm->pnPowerA->Color(), clRed);
    QCOMPARE(TrackForm->pnPowerB->Color(), clRed);
    QCOMPARE(TrackForm->pnCurrent->caption(), QStringLiteral("0mA"));
}

void TestTrackReplies::bothOutputsOn() {
    // "0150" is read as a number, so the leading zero is lost and the caption shows "150mA".
    deliver("TS:AB:0150");
    QCOMPARE(TrackForm->pnPowerA->Color(), clLime);
    QCOMPARE(TrackForm->pnPowerB->Color(), clLime);
    QVERIFY(TrackForm->TrackAPowered);
    QVERIFY(TrackForm->TrackBPowered);
    QCOMPARE(TrackForm->pnCurrent->caption(), QStringLiteral("150mA"));
}

void TestTrackReplies::overloadAskedOncePerOverload() {
    // The answer has to be scripted before the delivery that raises the question. With Cancel, the
    // tick writes nothing.
    f->script.answerMessage(mbCancel);
    QCOMPARE(deliver("TS:*B:0900"), Writes{});
    QCOMPARE(f->script.messages(), QStringList{"Overload detected, reset ?."});
    QCOMPARE(f->script.calls().last().type, MsgType::Confirmation);
    QCOMPARE(f->script.calls().last().buttons, MsgButtons(mbYes | mbCancel));
    QCOMPARE(TrackForm->pnPowerA->Color(), clRed);
    QCOMPARE(TrackForm->pnPowerB->Color(), clLime);
    QVERIFY(TrackForm->Overloaded);
    // The outputs are still overloaded, whether on A or on B, so neither reply asks again. The
    // message count stays at one.
    deliver("TS:*B:0900");
    deliver("TS:A*:0900");
    QCOMPARE(f->script.messages().size(), 1);
    // A reply with no '*' clears Overloaded, and that re-arms the question for the next overload.
    deliver("TS:AB:0100");
    QVERIFY(!TrackForm->Overloaded);
    f->script.answerMessage(mbCancel);
    deliver("TS:A*:0900");
    QCOMPARE(f->script.messages().size(), 2);
}

void TestTrackReplies::overloadAnsweredYesSendsResetAtOnce() {
    // This command is queued before the reply arrives. The expected writes then show the reset
    // placed after it within the same tick.
    TrackForm->QueueCommand("AC5=0\n");
    f->reply("TS:*B:0900");
    f->script.answerMessage(mbYes);
    // The reset goes out inside the tick, after its queued entries.
    QCOMPARE(f->tick(), (Writes{"AC5=0\n", "OLRST\n"}));
}

void TestTrackReplies::textRestFollowsPreviousOverload() {
    // The item starts disabled so that the change made by the "OVERLOAD" text can be seen.
    TrackForm->pumoOverloadReset->setEnabled(false);
    // The '*' in the first reply raises the overload question, so an answer is needed here.
    f->script.answerMessage(mbCancel);
    deliver("TS:*-:0900");
    QVERIFY(!TrackForm->pumoOverloadReset->isEnabled()); // a number leaves the item alone
    deliver("TS:--:OVERLOAD");
    QVERIFY(TrackForm->pumoOverloadReset->isEnabled());
    QCOMPARE(TrackForm->pnCurrent->caption(), QStringLiteral("OVERLOAD"));
    deliver("TS:--:NO-INA219");
    QVERIFY(!TrackForm->pumoOverloadReset->isEnabled());
    QCOMPARE(TrackForm->pnCurrent->caption(), QStringLiteral("NO-INA219"));
}

void TestTrackReplies::currentNotANumber() {
    // "12mA" is not a number, so the caption shows "TS ERROR". The outputs field is still applied,
    // and output A turns lime.
    deliver("TS:AB:12mA");
    QCOMPARE(TrackForm->pnCurrent->caption(), QStringLiteral("TS ERROR"));
    QCOMPARE(TrackForm->pnPowerA->Color(), clLime);
}

void TestTrackReplies::engineStatusIgnored_data() {
    QTest::addColumn<QByteArray>("line");
    // This row has eight fields after "ES", one short of the nine in every accepted line.
    // Addresses 0 and 10240 are rejected as out of range, and "x3" is rejected because it is not a
    // number.
    QTest::newRow("eight fields") << QByteArray("ES:3:5:16:0:0:0:9:Y");
    QTest::newRow("address 0") << QByteArray("ES:0:5:16:0:0:0:9:Y:0");
    QTest::newRow("address 10240") << QByteArray("ES:10240:5:16:0:0:0:9:Y:0");
    QTest::newRow("address not a number") << QByteArray("ES:x3:5:16:0:0:0:9:Y:0");
}

void TestTrackReplies::engineStatusIgnored() {
    QFETCH(QByteArray, line);
    deliver(line);
    // Had any row been accepted, the panel would be enabled, the speed would be 5 and volume 9
    // would be stored for engine 3.
    QVERIFY(!TrackForm->pnEngControl->isEnabled());
    QVERIFY(!TrackForm->FunctionPanels[0]->isEnabled());
    QCOMPARE(TrackForm->tbarSpeed->value(), 0);
    QCOMPARE(int(TrackForm->EngineVolumes[3]), 0);
}

void TestTrackReplies::engineStatusForAnotherEngine() {
    TEngineForm* window = TrackForm->CreateEngineWindow(12, QStringLiteral("12"));
    f->tick(); // the window's status query
    deliver("ES:12:-9:16:1:0:0:77:J:4");
    // The engine window's slider takes the negated speed, so -9 shows as 9.
    QCOMPARE(window->tbSpeed->value(), 9);
    QVERIFY(window->sbStop->isEnabled());
    // Volume and potentiometer are stored under address 12 even though engine 3 is the one shown.
    QCOMPARE(int(TrackForm->EngineVolumes[12]), 77);
    QCOMPARE(int(TrackForm->AnalogPots[12]), 4);
    QVERIFY(!TrackForm->pnEngControl->isEnabled());
    QCOMPARE(TrackForm->tbarSpeed->value(), 0);
    QCOMPARE(TrackForm->tbarSpeed->maximum(), 28);
    // Field 16 would switch FL on for the shown engine. For another address, the main window's
    // function panels are left alone.
    QCOMPARE(TrackForm->FunctionPanels[0]->Color(), clSilver);
    QVERIFY(!TrackForm->FunctionPanels[0]->isEnabled());
    QVERIFY(TrackForm->pumoSpeedSteps28->isChecked());
}

void TestTrackReplies::engineStatusWidensSliderBeforeSpeed() {
    QCOMPARE(TrackForm->tbarSpeed->maximum(), 28);
    // "J" selects 128 steps. The range is widened to ±126 before the speed is set, so 60 is not
    // first clamped to 28.
    deliver("ES:3:60:0:0:0:0:0:J:0");
    QCOMPARE(TrackForm->tbarSpeed->minimum(), -126);
    QCOMPARE(TrackForm->tbarSpeed->maximum(), 126);
    QCOMPARE(TrackForm->tbarSpeed->value(), 60);
    // The timer's Tag follows the slider position.
    QCOMPARE(TrackForm->Timer->Tag, 60);
    QVERIFY(TrackForm->pumoSpeedSteps128->isChecked());
    QVERIFY(!TrackForm->pumoSpeedSteps28->isChecked());
    QCOMPARE(TrackForm->tbarSpeed->toolTip(), QStringLiteral("SPEED 60, 128 STEPS"));
    QCOMPARE(TrackForm->tbarSpeed->tickInterval(), 10);
    QVERIFY(TrackForm->pnEngControl->isEnabled());
    QVERIFY(TrackForm->tbarSpeed->isEnabled());
    // The speed the reply sets is never echoed back as a request.
    QCOMPARE(f->tick(), Writes{}); // nothing is sent back
    // Back to 28 steps: the range narrows and the position is clamped.
    deliver("ES:3:60:0:0:0:0:0:Y:0");
    QCOMPARE(TrackForm->tbarSpeed->maximum(), 28);
    // "Y" narrows the range to ±28. The stored 60 is clamped to 28, and the timer's Tag follows
    // it.
    QCOMPARE(TrackForm->tbarSpeed->value(), 28);
    QCOMPARE(TrackForm->Timer->Tag, 28);
    QCOMPARE(f->tick(), Writes{});
}

void TestTrackReplies::engineStatusDirections_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<quint32>("reverse");
    QTest::addColumn<quint32>("stop");
    QTest::addColumn<quint32>("forward");
    QTest::addColumn<char>("direction");
    // The sign of the speed picks the lamp. LastDirection is '>' for both 0 and positive speeds,
    // and '<' only for negative ones.
    QTest::newRow("stopped") << QByteArray("ES:3:0:0:0:0:0:0:Y:0") << clSilver << clRed << clSilver
                             << '>';
    QTest::newRow("forward") << QByteArray("ES:3:7:0:0:0:0:0:Y:0") << clSilver << clSilver << clLime
                             << '>';
    QTest::newRow("reverse") << QByteArray("ES:3:-7:0:0:0:0:0:Y:0") << clLime << clSilver
                             << clSilver << '<';
}

void TestTrackReplies::engineStatusDirections() {
    QFETCH(QByteArray, line);
    TrackForm->tbarSpeed->setValue(4); // the tick would send 4 if the reply did not replace it
    deliver(line);
    QTEST(TrackForm->pnEngReverse->Color(), "reverse");
    QTEST(TrackForm->pnEngStop->Color(), "stop");
    QTEST(TrackForm->pnEngForward->Color(), "forward");
    QTEST(TrackForm->LastDirection, "direction");
    // The tick sending nothing shows that the reply's speed replaced the 4 set earlier.
    QCOMPARE(f->tick(), Writes{});
}

void TestTrackReplies::engineStatusAtShownSpeed_data() {
    QTest::addColumn<int>("speed");
    QTest::addColumn<quint32>("reverse");
    QTest::addColumn<quint32>("stop");
    QTest::addColumn<quint32>("forward");
    QTest::newRow("forward") << 6 << clSilver << clSilver << clLime;
    QTest::newRow("reverse") << -6 << clLime << clSilver << clSilver;
    QTest::newRow("stopped") << 0 << clSilver << clRed << clSilver;
}

// The slider does not move, so nothing follows from its change: the lamps and
// every function panel must follow the reply itself.
void TestTrackReplies::engineStatusAtShownSpeed() {
    QFETCH(int, speed);
    // Setting the slider and ticking sends this speed first. The reply then finds the slider
    // already at its value.
    TrackForm->tbarSpeed->setValue(speed);
    f->tick();
    // The lamps are turned white so that only the reply can give them their colours.
    for (TPanel* lamp : {TrackForm->pnEngReverse, TrackForm->pnEngStop, TrackForm->pnEngForward})
        lamp->setColor(clWhite);
    const QByteArray number = QByteArray::number(speed);
    // The fields 31, 255, 255 and 255 set every function bit. Panel n gets Tag n + 32 and turns
    // lime.
    deliver("ES:3:" + number + ":31:255:255:255:0:Y:0");
    QTEST(TrackForm->pnEngReverse->Color(), "reverse");
    QTEST(TrackForm->pnEngStop->Color(), "stop");
    QTEST(TrackForm->pnEngForward->Color(), "forward");
    for (int n = 0; n < kFunctionCount; ++n) {
        const TPanel* panel = TrackForm->FunctionPanels[size_t(n)];
        QCOMPARE(panel->Tag, n + 32);
        QCOMPARE(panel->Color(), clLime);
        QVERIFY(panel->isEnabled());
    }
    // All-zero fields give each panel Tag n and silver.
    deliver("ES:3:" + number + ":0:0:0:0:0:Y:0");
    for (int n = 0; n < kFunctionCount; ++n) {
        QCOMPARE(TrackForm->FunctionPanels[size_t(n)]->Tag, n);
        QCOMPARE(TrackForm->FunctionPanels[size_t(n)]->Color(), clSilver);
    }
    QCOMPARE(TrackForm->tbarSpeed->value(), speed);
    QCOMPARE(f->tick(), Writes{});
}

void TestTrackReplies::engineStatusBadFunctionFieldSkipped() {
    // Panel 5 is preset to on, so it can be seen that the invalid field leaves its state
    // untouched.
    TrackForm->FunctionPanels[5]->Tag = 37;
    TrackForm->FunctionPanels[5]->setColor(clLime);
    // Field 1 = 17 (bits 4 and 0) switches on FL (panel 0) and F1, while F2 stays off. Field 3 = 1
    // (bit 0) switches on panel 13, giving Tag 45. Field 4 = 128 (bit 7) switches on panel 28,
    // giving Tag 60.
    deliver("ES:3:0:17:300:1:128:0:Y:0");
    QCOMPARE(TrackForm->FunctionPanels[0]->Tag, 32); // FL on
    QCOMPARE(TrackForm->FunctionPanels[0]->Color(), clLime);
    QCOMPARE(TrackForm->FunctionPanels[1]->Tag, 33);
    QCOMPARE(TrackForm->FunctionPanels[2]->Tag, 2);
    QCOMPARE(TrackForm->FunctionPanels[2]->Color(), clSilver);
    // Field 3 holds 300: 5..12 keep their state and stay disabled.
    QCOMPARE(TrackForm->FunctionPanels[5]->Tag, 37);
    QVERIFY(!TrackForm->FunctionPanels[5]->isEnabled());
    QCOMPARE(TrackForm->FunctionPanels[6]->Tag, 6);
    QCOMPARE(TrackForm->FunctionPanels[13]->Tag, 45);
    QVERIFY(TrackForm->FunctionPanels[13]->isEnabled());
    QCOMPARE(TrackForm->FunctionPanels[28]->Tag, 60);
    QCOMPARE(TrackForm->FunctionPanels[27]->Tag, 27);
    QVERIFY(TrackForm->FunctionPanels[27]->isEnabled());
}

void TestTrackReplies::engineStatusBadPotentiometer() {
    TrackForm->AnalogPots[3] = 2;
    // A potentiometer field that is not a number counts as no potentiometer. The stored 2 is reset
    // to 0 and manual control comes back.
    deliver("ES:3:0:0:0:0:0:0:Y:x");
    QCOMPARE(int(TrackForm->AnalogPots[3]), 0);
    QVERIFY(TrackForm->tbarSpeed->isEnabled());
    QVERIFY(TrackForm->pnEngFaster->isEnabled());
    QVERIFY(TrackForm->pnEngSlower->isEnabled());
    QVERIFY(!TrackForm->pumoDeactivateAnalogueControl->isEnabled());
}

void TestTrackReplies::engineStatusOnPotentiometer() {
    // With a potentiometer, the slider and the faster/slower buttons are locked. The control panel
    // stays enabled, and analogue control can be switched off.
    deliver("ES:3:5:0:0:0:0:0:Y:6");
    QCOMPARE(int(TrackForm->AnalogPots[3]), 6);
    QVERIFY(!TrackForm->tbarSpeed->isEnabled());
    QVERIFY(!TrackForm->pnEngFaster->isEnabled());
    QVERIFY(!TrackForm->pnEngSlower->isEnabled());
    QVERIFY(TrackForm->pnEngControl->isEnabled());
    QVERIFY(TrackForm->pumoDeactivateAnalogueControl->isEnabled());
}

void TestTrackReplies::engineStatusSpeedNotANumber() {
    TrackForm->tbarSpeed->setValue(9);
    f->tick();
    // Only the speed field is skipped. "J" still widens the range and updates the tooltip, and 16
    // still switches on FL (Tag 32).
    deliver("ES:3:fast:16:0:0:0:0:J:0");
    QCOMPARE(TrackForm->tbarSpeed->maximum(), 126);
    QCOMPARE(TrackForm->tbarSpeed->value(), 9);
    QCOMPARE(TrackForm->tbarSpeed->toolTip(), QStringLiteral("SPEED 9, 128 STEPS"));
    QCOMPARE(TrackForm->FunctionPanels[0]->Tag, 32);
}

void TestTrackReplies::engineStatusReachesEveryWindowOfItsAddress() {
    TEngineForm* a = TrackForm->CreateEngineWindow(12, QStringLiteral("a"));
    TEngineForm* b = TrackForm->CreateEngineWindow(12, QStringLiteral("b"));
    TEngineForm* c = TrackForm->CreateEngineWindow(13, QStringLiteral("c"));
    f->tick();
    f->tick();
    // Both windows on address 12 take the reply, and the window on 13 keeps 0. In 128 steps, 100
    // becomes -28 after negation and clamping to the engine window's range.
    deliver("ES:12:100:0:0:0:0:0:J:0");
    QCOMPARE(a->tbSpeed->value(), -28);
    QCOMPARE(b->tbSpeed->value(), -28);
    QCOMPARE(c->tbSpeed->value(), 0);
}

void TestTrackReplies::analogStatusAsksForPotentiometer() {
    // With no potentiometer known for engine 3, this tick writes "Q". "J" widens the range so that
    // -40 fits, and the slider is locked while analogue control is active.
    QCOMPARE(deliver("AJ:3:-40"), (Writes{"Q"}));
    QCOMPARE(TrackForm->tbarSpeed->minimum(), -126);
    QCOMPARE(TrackForm->tbarSpeed->value(), -40);
    QCOMPARE(TrackForm->Timer->Tag, -40);
    QVERIFY(!TrackForm->tbarSpeed->isEnabled());
    QVERIFY(!TrackForm->pnEngControl->isEnabled());
    QVERIFY(TrackForm->pumoDeactivateAnalogueControl->isEnabled());
    // The analogue speed on the slider is not sent as a request on the next tick.
    QCOMPARE(f->tick(), Writes{});
}

void TestTrackReplies::analogStatusKnownPotentiometer() {
    // With a potentiometer already known, no "Q" is written. "Y" keeps 28 steps, as the tooltip
    // shows.
    TrackForm->AnalogPots[3] = 3;
    QCOMPARE(deliver("AY:3:12"), Writes{});
    QCOMPARE(TrackForm->tbarSpeed->value(), 12);
    QCOMPARE(TrackForm->tbarSpeed->toolTip(), QStringLiteral("SPEED 12, 28 STEPS"));
}

void TestTrackReplies::analogStatusOtherEngine() {
    // The slider is enabled first so the test can show that a reply for engine 4 does not lock the
    // shown engine's controls.
    TrackForm->tbarSpeed->setEnabled(true);
    QCOMPARE(deliver("AJ:4:40"), Writes{});
    QCOMPARE(TrackForm->tbarSpeed->maximum(), 28);
    QCOMPARE(TrackForm->tbarSpeed->value(), 0);
    QVERIFY(TrackForm->tbarSpeed->isEnabled());
}

void TestTrackReplies::analogSpeedNeverBecomesRequest_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("position");
    // -1000 and -1001 in 28 steps both clamp to -28. In "J" mode, -1002 clamps to -126.
    QTest::newRow("-1000") << QByteArray("AY:3:-1000") << -28;
    QTest::newRow("-1001") << QByteArray("AY:3:-1001") << -28;
    QTest::newRow("-1002 in 128 steps") << QByteArray("AJ:3:-1002") << -126;
}

void TestTrackReplies::analogSpeedNeverBecomesRequest() {
    QFETCH(QByteArray, line);
    QFETCH(int, position);
    // A known potentiometer keeps "Q" out of the writes, so any write here would come from the
    // speed itself.
    TrackForm->AnalogPots[3] = 1;
    QCOMPARE(deliver(line), Writes{});
    QCOMPARE(TrackForm->Timer->Tag, position);
    QCOMPARE(TrackForm->tbarSpeed->value(), position);
    // No "!", "H" or "X" and no speed goes out on the following ticks.
    QCOMPARE(f->tick(), Writes{});
    QCOMPARE(f->tick(), Writes{});
}

void TestTrackReplies::functionBitsUseOnColours() {
    // The colour of panel 9 is replaced so the test can show that an on panel takes its colour
    // from FunctionOnColours.
    TrackForm->FunctionOnColours[9] = 0x00FFFF;
    // The byte covers panels 5 to 12, so bit 4 (0x10) lands on panel 9, giving Tag 41 = 9 + 32.
    // Panel 8 stays off with Tag 8.
    TrackForm->ApplyFunctionBits(5, 12, 0x10);
    QCOMPARE(TrackForm->FunctionPanels[9]->Tag, 41);
    QCOMPARE(TrackForm->FunctionPanels[9]->Color(), quint32(0x00FFFF));
    QCOMPARE(TrackForm->FunctionPanels[8]->Tag, 8);
    for (int n = 5; n <= 12; ++n)
        QVERIFY(TrackForm->FunctionPanels[size_t(n)]->isEnabled());
    // Panel 4 lies outside the byte's range, so it stays as init left it.
    QVERIFY(!TrackForm->FunctionPanels[4]->isEnabled());
}

QTEST_MAIN(TestTrackReplies)
#include "tst_track_replies.moc"
