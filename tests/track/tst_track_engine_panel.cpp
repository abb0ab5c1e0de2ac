// The track window's engine panel: engine buttons and their menu, the
// address up-down, speed and direction controls, stop items, potentiometers,
// the log window item, hiding the panel and the column's layout.
#include "common/controls.h"
#include "link/commdiag.h"
#include "link/commport.h"
#include "track/track_form.h"
#include "track_fixture.h"

#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QToolButton>
#include <QtTest>

using Writes = QList<QByteArray>;

// Tests the track window's engine panel with a TrackFixture that opens the window and runs its
// timer one tick at a time, with no controller on the other end. Each test adds engine buttons
// through scripted input boxes, then works the buttons, menus, slider and panels. It checks widget
// state, and the writes returned by `f->tick()`, which gathers what the window sent on that tick.
// Answers for a dialog must be queued on `f->script` before the action that raises it; any dialog
// the script did not expect fails the test in cleanup.
class TestTrackEnginePanel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void addedButtonsNumberedByCount();
    void addCancelledCreatesNothing();
    void buttonsStackedInScrollBox();
    void buttonsFollowScrollBar();
    void clickingButtonShowsEngineWithoutSpeed();
    void upDownMarksMatchingButtons();
    void menuOpensOnButtonAndShowsItsEngine();
    void changeAddressRejected_data();
    void changeAddressRejected();
    void changeAddressAccepted();
    void speedSteps128();
    void speedSteps28();
    void potentiometerAssignAndDeactivate();
    void stopEngineItemEvenWhenDisabled();
    void sliderColoursAndHints_data();
    void sliderColoursAndHints();
    void fasterAndSlower();
    void stopPanelOnlyWhenSliderEnabled();
    void emergencyStopOnAnyMouseButton_data();
    void emergencyStopOnAnyMouseButton();
    void stopAndResetItems();
    void overloadResetItem();
    void commsLogOpenedOnce();
    void hideEnginePanelTwice();
    void engineControlPanelWidths();
    void columnLaidOutFromBottom();
    void upDownFlushRight();

private:
    // Queues a confirmed answer carrying the label, clicks add, and returns the newest button, or
    // null if no button exists, so a cancelled add yields null.
    TTagButton* addButton(const QString& label);
    TrackFixture* f = nullptr;
};

void TestTrackEnginePanel::init() {
    f = new TrackFixture;
    QVERIFY(f->ok());
    f->open();
    // The writes of this first tick are discarded, so each test's own `tick()` results hold only
    // what that test caused.
    f->tick();
}

void TestTrackEnginePanel::cleanup() {
    // Read before the delete, since the script belongs to the fixture.
    const QStringList unexpected = f->script.unexpected();
    delete f;
    f = nullptr;
    QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(u'\n')));
}

TTagButton* TestTrackEnginePanel::addButton(const QString& label) {
    f->script.answerInput(true, label);
    TrackForm->btnAddEngineClick();
    return TrackForm->EngineButtons.isEmpty() ? nullptr : TrackForm->EngineButtons.last();
}

void TestTrackEnginePanel::addedButtonsNumberedByCount() {
    TTagButton* a = addButton(QStringLiteral("Shunter"));
    TTagButton* b = addButton(QStringLiteral("Express"));
    TTagButton* c = addButton(QString());
    // A recorded call's text joins the box's title and prompt with '|'.
    QCOMPARE(f->script.calls().first().text, QStringLiteral("Engine Label|Enter Engine Label :"));
    // Tags follow the button count: the first three adds give 1, 2 and 3.
    QCOMPARE(a->Tag, 1);
    QCOMPARE(b->Tag, 2);
    QCOMPARE(c->Tag, 3);
    QCOMPARE(c->text(), QString());
    QCOMPARE(b->toolTip(), QStringLiteral("Address 2"));
    QVERIFY(TrackForm->LayoutModified);
    QCOMPARE(TrackForm->ShownAddress(), 3); // the new engine is not shown
    TrackForm->pumuEnginePopupComponent = b;
    TrackForm->pumoRemoveEngineClick();
    QCOMPARE(TrackForm->EngineButtons.size(), 2);
    // Two buttons remain after removing b, so the next add again gets tag 3, the same as c still
    // has.
    QCOMPARE(addButton(QStringLiteral("Goods"))->Tag, 3);
}

void TestTrackEnginePanel::addCancelledCreatesNothing() {
    f->script.answerInput(false, QString());
    TrackForm->btnAddEngineClick();
    QVERIFY(TrackForm->EngineButtons.isEmpty());
    // A cancelled input leaves the layout unmodified, so closing would raise no save question.
    QVERIFY(!TrackForm->LayoutModified);
}

void TestTrackEnginePanel::buttonsStackedInScrollBox() {
    TTagButton* a = addButton(QStringLiteral("A"));
    TTagButton* b = addButton(QStringLiteral("B"));
    TTagButton* c = addButton(QStringLiteral("C"));
    // Buttons stack 2 pixels from the top with 2-pixel gaps, and sit 8 pixels in from each side of
    // the viewport, hence the width of viewport minus 16.
    QCOMPARE(a->y(), 2);
    QCOMPARE(b->y(), 2 + a->height() + 2);
    QCOMPARE(c->y(), b->y() + b->height() + 2);
    const int width = TrackForm->sbEngBtns->viewport()->width() - 16;
    for (TTagButton* btn : {a, b, c}) {
        QCOMPARE(btn->x(), 8);
        QCOMPARE(btn->width(), width);
    }
    TrackForm->pumuEnginePopupComponent = a;
    TrackForm->pumoRemoveEngineClick();
    // Removing a restacks the rest from the top, so b moves up to 2.
    QCOMPARE(b->y(), 2);
    QCOMPARE(c->y(), 2 + b->height() + 2);
}

// The scroll bar appears once the buttons pass the box's height and goes
// when they fit again: the buttons always end 8 pixels short of the viewport.
void TestTrackEnginePanel::buttonsFollowScrollBar() {
    QScrollArea* box = TrackForm->sbEngBtns;
    const auto checkWidths = [box] {
        for (TTagButton* b : TrackForm->EngineButtons)
            if (b->x() + b->width() != box->viewport()->width() - 8)
                return false;
        return true;
    };
    const int fullWidth = box->viewport()->width();
    // The cap of 40 buttons ends the loop should the bar never appear.
    while (!box->verticalScrollBar()->isVisible() && TrackForm->EngineButtons.size() < 40) {
        addButton(QStringLiteral("Loco"));
        // The box shows or hides its bar once events are processed.
        QCoreApplication::processEvents();
    }
    QVERIFY(box->verticalScrollBar()->isVisible());
    // The bar takes its width from the viewport, so the buttons must have narrowed with it.
    QVERIFY(box->viewport()->width() < fullWidth);
    QVERIFY(checkWidths());
    // Removes from the end until the bar goes; at least one button must remain, or the width check
    // would pass on an empty list.
    while (box->verticalScrollBar()->isVisible() && !TrackForm->EngineButtons.isEmpty()) {
        TrackForm->pumuEnginePopupComponent = TrackForm->EngineButtons.last();
        TrackForm->pumoRemoveEngineClick();
        QCoreApplication::processEvents();
    }
    QVERIFY(!TrackForm->EngineButtons.isEmpty());
    QCOMPARE(box->viewport()->width(), fullWidth);
    QVERIFY(checkWidths());
}

void TestTrackEnginePanel::clickingButtonShowsEngineWithoutSpeed() {
    TTagButton* b = addButton(QStringLiteral("Loco"));
    TTagButton* other = addButton(QStringLiteral("Other"));
    f->tick();
    TrackForm->FunctionLabels.SetLabel(1, 3, QStringLiteral("Horn"));
    // Address 1's step mode is stored before the click; it shows up in the writes of the selecting
    // tick.
    TrackForm->StepModes[1] = 'y';
    // A status reply for the engine shown at opening, address 3, enables the panel so the slider
    // can be moved.
    f->reply("ES:3:9:16:0:0:0:0:Y:0");
    f->tick();
    // The slider is left at 12 to show that selecting another engine does not reset it.
    TrackForm->tbarSpeed->setValue(12);
    f->tick();
    QTest::mouseClick(b, Qt::LeftButton);
    QCOMPARE(TrackForm->ShownAddress(), 1);
    QCOMPARE(TrackForm->pnEngAddress->caption(), QStringLiteral("1"));
    QCOMPARE(TrackForm->udEngAddress->position(), 1);
    QCOMPARE(TrackForm->FunctionPanels[3]->caption(), QStringLiteral("Horn"));
    QCOMPARE(TrackForm->FunctionPanels[0]->caption(), QStringLiteral("FL"));
    QCOMPARE(TrackForm->FunctionPanels[0]->Color(), clSilver);
    // Tag 32 on the function panel marks the state as not yet known for the new engine.
    QCOMPARE(TrackForm->FunctionPanels[0]->Tag, 32); // kept until the status reply
    QVERIFY(!TrackForm->FunctionPanels[0]->isEnabled());
    QVERIFY(!TrackForm->tbarSpeed->isEnabled());
    QVERIFY(!TrackForm->pnEngControl->isEnabled());
    QCOMPARE(TrackForm->tbarSpeed->value(), 12);
    QVERIFY(b->font().bold());
    QVERIFY(!other->font().bold());
    // The click only changes the display; the selection of address 1 goes out on the next tick,
    // followed by "Y" and "Q".
    QCOMPARE(f->tick(), (Writes{"E1\n", "Y", "Q"}));
    f->reply("ES:1:-4:0:0:0:0:0:Y:0");
    // Taking in a status reply causes no writes of its own.
    QCOMPARE(f->tick(), Writes{});
    // The slider takes the signed speed from the reply, -4 meaning reverse at step 4, and the
    // controls are enabled again.
    QCOMPARE(TrackForm->tbarSpeed->value(), -4);
    QVERIFY(TrackForm->tbarSpeed->isEnabled());
    QVERIFY(TrackForm->FunctionPanels[0]->isEnabled());
    QCOMPARE(TrackForm->FunctionPanels[0]->Tag, 0);
}

void TestTrackEnginePanel::upDownMarksMatchingButtons() {
    // Tags are set by hand so the match has to be by tag, not by list position.
    addButton(QStringLiteral("five"))->Tag = 5;
    addButton(QStringLiteral("twelve"))->Tag = 12;
    TTagButton* five = TrackForm->EngineButtons[0];
    TTagButton* twelve = TrackForm->EngineButtons[1];
    // Starting at 11, one click up gives 12, the tag of the second button.
    TrackForm->udEngAddress->setPosition(11);
    QTest::mouseClick(TrackForm->udEngAddress->upButton(), Qt::LeftButton);
    QCOMPARE(TrackForm->ShownAddress(), 12);
    QCOMPARE(TrackForm->pnEngAddress->caption(), QStringLiteral("12"));
    QVERIFY(twelve->font().bold());
    QVERIFY(!five->font().bold());
    QCOMPARE(TrackForm->focusWidget(), twelve);
    // Stepping the up-down marks a matching button but leaves `SelectedEngine` at 0.
    QCOMPARE(TrackForm->SelectedEngine, quint16(0));
    QTest::mouseClick(TrackForm->udEngAddress->upButton(), Qt::LeftButton);
    QCOMPARE(TrackForm->ShownAddress(), 13);
    QVERIFY(!twelve->font().bold());
    QVERIFY(!five->font().bold());
    // With no button for 13, focus stays on the up-down itself.
    QCOMPARE(TrackForm->focusWidget(), TrackForm->udEngAddress);
    // Both clicks fall in one tick, and only the last address, 13, goes out.
    QCOMPARE(f->tick(), (Writes{"E13\n", "Q"}));
}

void TestTrackEnginePanel::menuOpensOnButtonAndShowsItsEngine() {
    addButton(QStringLiteral("a"));
    TTagButton* b = addButton(QStringLiteral("b"));
    // The pot number is stored per engine address, here pot 7 for address 2.
    TrackForm->AnalogPots[2] = 7;
    // The signal is raised directly instead of by a right click, so the test does not depend on
    // the platform's context-menu event.
    Q_EMIT b->customContextMenuRequested(QPoint(2, 2));
    QVERIFY(TrackForm->pumuEngine->isVisible());
    QCOMPARE(TrackForm->ShownAddress(), 2);
    QVERIFY(b->font().bold());
    // Menu entries count from 0 and pots from 1, so pot 7 is `pumoPOT[6]`.
    QVERIFY(TrackForm->pumoPOT[6]->isChecked());
    QVERIFY(TrackForm->pumoDeactivateAnalogueControl->isEnabled());
    // Closed here so the open menu does not outlast the test.
    TrackForm->pumuEngine->close();
}

void TestTrackEnginePanel::changeAddressRejected_data() {
    QTest::addColumn<int>("maximum");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    // The range message quotes the current maximum, so the first two rows use 127.
    QTest::newRow("zero") << 127 << "0"
                          << "Engine address must be from 1 to 127.";
    QTest::newRow("above maximum") << 127 << "128"
                                   << "Engine address must be from 1 to 127.";
    // Non-numeric and empty text give the "invalid" message with the text appended, even when it
    // is empty.
    QTest::newRow("letters") << 10239 << "abc"
                             << "Engine address invalid: abc";
    QTest::newRow("empty") << 10239 << ""
                           << "Engine address invalid: ";
}

void TestTrackEnginePanel::changeAddressRejected() {
    QFETCH(int, maximum);
    QFETCH(QString, text);
    // The maximum sets both the prompt's range and the accepted range.
    ComPortForm->MaxEngineAddress = maximum;
    TTagButton* b = addButton(QStringLiteral("Loco"));
    // Adding the button set the flag; it is cleared so the final check sees only the rejected
    // change.
    TrackForm->LayoutModified = false;
    TrackForm->pumuEnginePopupComponent = b;
    f->script.answerInput(true, text);
    f->script.answerMessage(mbOK);
    TrackForm->pumoEngineAddressClick();
    // `calls()[0]` was the label input from `addButton`, so the address prompt is the second call.
    QCOMPARE(f->script.calls()[1].text, QStringLiteral("Loco|Enter Engine Address (1..") +
                                            QString::number(maximum) + QStringLiteral(") :"));
    // `value(0)` gives an empty string when no message came, so that case fails as a mismatch.
    QTEST(f->script.messages().value(0), "message");
    QCOMPARE(f->script.calls().last().type, MsgType::Error);
    // The rejected entry leaves the tag at its counted value of 1.
    QCOMPARE(b->Tag, 1);
    QVERIFY(!TrackForm->LayoutModified);
}

void TestTrackEnginePanel::changeAddressAccepted() {
    TTagButton* b = addButton(QStringLiteral("Loco"));
    TrackForm->LayoutModified = false;
    // Enabled by hand to show that an address change, unlike clicking a button, keeps the function
    // panels' state.
    TrackForm->FunctionPanels[0]->setEnabled(true);
    TrackForm->pumuEnginePopupComponent = b;
    f->script.answerInput(true, QStringLiteral("40"));
    TrackForm->pumoEngineAddressClick();
    QCOMPARE(b->Tag, 40);
    QCOMPARE(b->toolTip(), QStringLiteral("Address 40"));
    QCOMPARE(TrackForm->ShownAddress(), 40);
    QCOMPARE(TrackForm->pnEngAddress->caption(), QStringLiteral("40"));
    QCOMPARE(TrackForm->udEngAddress->position(), 40);
    QVERIFY(TrackForm->LayoutModified);
    QVERIFY(TrackForm->FunctionPanels[0]->isEnabled()); // panels keep their state
    // The new address is selected on the next tick, followed by "Q".
    QCOMPARE(f->tick(), (Writes{"E40\n", "Q"}));
}

void TestTrackEnginePanel::speedSteps128() {
    TTagButton* b = addButton(QStringLiteral("Loco"));
    TrackForm->StepModes[1] = 'Y';
    TrackForm->pumuEnginePopupComponent = b;
    // Opening the menu shows the button's engine, which puts "E1" and "Q" into the next tick ahead
    // of the step-mode write.
    TrackForm->pumuEnginePopup();
    TrackForm->pumoSpeedSteps128Click();
    // The 128-step item stores 'J' for address 1, replacing the 'Y' set above.
    QCOMPARE(TrackForm->StepModes[1], 'J');
    QVERIFY(TrackForm->pumoSpeedSteps128->isChecked());
    QVERIFY(!TrackForm->pumoSpeedSteps28->isChecked());
    QCOMPARE(TrackForm->tbarSpeed->maximum(), 28);
    QCOMPARE(f->tick(), (Writes{"E1\n", "Q", "JQ"}));
}

void TestTrackEnginePanel::speedSteps28() {
    TTagButton* b = addButton(QStringLiteral("Loco"));
    TrackForm->pumuEnginePopupComponent = b;
    TrackForm->pumuEnginePopup();
    // This tick takes up the selection from opening the menu, so the later tick holds only the
    // step-mode write.
    f->tick();
    TrackForm->pumoSpeedSteps28Click();
    QCOMPARE(TrackForm->StepModes[1], 'Y');
    QVERIFY(TrackForm->pumoSpeedSteps28->isChecked());
    QCOMPARE(f->tick(), (Writes{"YQ"}));
}

void TestTrackEnginePanel::potentiometerAssignAndDeactivate() {
    TTagButton* b = addButton(QStringLiteral("Loco"));
    b->Tag = 40;
    TrackForm->pumuEnginePopupComponent = b;
    TrackForm->pumuEnginePopup();
    f->tick();
    TrackForm->pumoPOT_N_Click(TrackForm->pumoPOT[5]);
    // Entry 5 assigns pot 6 to the engine at address 40.
    QCOMPARE(int(TrackForm->AnalogPots[40]), 6);
    // The assignment and the following "Q" go out as a single write.
    QCOMPARE(f->tick(), (Writes{"P6EA=40\nQ"}));
    TrackForm->pumuEnginePopup();
    for (int n = 0; n < 8; ++n)
        QCOMPARE(TrackForm->pumoPOT[size_t(n)]->isChecked(), n == 5);
    QVERIFY(TrackForm->pumoDeactivateAnalogueControl->isEnabled());
    QCOMPARE(TrackForm->pumoPOT[5]->text(), QStringLiteral("Use ADC2 POT-6"));
    TrackForm->pumoDeactivateAnalogueControlClick();
    QCOMPARE(int(TrackForm->AnalogPots[40]), 0);
    // Opening the menu showed the engine again, so it is selected first.
    QCOMPARE(f->tick(), (Writes{"E40\n", "Q", "P6EA=0\nQ"}));
    // With no pot assigned, deactivating again sends nothing.
    TrackForm->pumoDeactivateAnalogueControlClick();
    QCOMPARE(f->tick(), Writes{});
    TrackForm->pumuEnginePopup();
    for (TMenuItem* item : TrackForm->pumoPOT)
        QVERIFY(!item->isChecked());
    QVERIFY(!TrackForm->pumoDeactivateAnalogueControl->isEnabled());
}

void TestTrackEnginePanel::stopEngineItemEvenWhenDisabled() {
    TrackForm->tbarSpeed->setValue(8);
    f->tick();
    TrackForm->tbarSpeed->setEnabled(false);
    // The menu item stops the engine even with the slider disabled.
    TrackForm->pumoStopEngineClick();
    QCOMPARE(TrackForm->tbarSpeed->value(), 0);
    // Stopping sends "0" twice, just as "!", "H" and "X" each appear twice below.
    QCOMPARE(f->tick(), (Writes{"0", "0"}));
}

void TestTrackEnginePanel::sliderColoursAndHints_data() {
    QTest::addColumn<int>("position");
    QTest::addColumn<quint32>("reverse");
    QTest::addColumn<quint32>("forward");
    QTest::addColumn<quint32>("stop");
    QTest::addColumn<QString>("faster");
    QTest::addColumn<QString>("slower");
    QTest::newRow("stopped") << 0 << clSilver << clSilver << clRed << "Increase Forward Speed"
                             << "Increase Reverse Speed";
    QTest::newRow("reverse") << -3 << clLime << clSilver << clSilver << "Decrease Reverse Speed"
                             << "Increase Reverse Speed";
    QTest::newRow("forward") << 3 << clSilver << clLime << clSilver << "Increase Foward Speed"
                             << "Decrease Forward Speed";
}

void TestTrackEnginePanel::sliderColoursAndHints() {
    QFETCH(int, position);
    // A slider signals only when its value changes, so it is first set to a different value.
    TrackForm->tbarSpeed->setValue(position == 0 ? 1 : 0);
    TrackForm->tbarSpeed->setValue(position);
    QTEST(TrackForm->pnEngReverse->Color(), "reverse");
    QTEST(TrackForm->pnEngForward->Color(), "forward");
    QTEST(TrackForm->pnEngStop->Color(), "stop");
    QTEST(TrackForm->pnEngFaster->toolTip(), "faster");
    QTEST(TrackForm->pnEngSlower->toolTip(), "slower");
}

void TestTrackEnginePanel::fasterAndSlower() {
    TrackForm->tbarSpeed->setValue(-3);
    QTest::mouseClick(TrackForm->pnEngFaster, Qt::LeftButton);
    // Faster adds one step on the slider: from -3 that is -2, so reverse gets slower.
    QCOMPARE(TrackForm->tbarSpeed->value(), -2);
    QCOMPARE(TrackForm->pnEngReverse->Color(), clLime);
    QTest::mouseClick(TrackForm->pnEngSlower, Qt::LeftButton);
    QTest::mouseClick(TrackForm->pnEngSlower, Qt::LeftButton);
    // Two clicks on slower from -2 give -4.
    QCOMPARE(TrackForm->tbarSpeed->value(), -4);
    TrackForm->tbarSpeed->setValue(28);
    TrackForm->pnEngFasterClick();
    // At 28, the highest position here, faster leaves the value at 28.
    QCOMPARE(TrackForm->tbarSpeed->value(), 28);
    // A right click is no click.
    QTest::mouseClick(TrackForm->pnEngSlower, Qt::RightButton);
    QCOMPARE(TrackForm->tbarSpeed->value(), 28);
}

void TestTrackEnginePanel::stopPanelOnlyWhenSliderEnabled() {
    TrackForm->tbarSpeed->setValue(6);
    TrackForm->tbarSpeed->setEnabled(false);
    // With the slider disabled, a press on the stop panel is ignored.
    QTest::mousePress(TrackForm->pnEngStop, Qt::LeftButton);
    QCOMPARE(TrackForm->tbarSpeed->value(), 6);
    TrackForm->tbarSpeed->setEnabled(true);
    // The press alone stops; no release is awaited.
    QTest::mousePress(TrackForm->pnEngStop, Qt::RightButton);
    QCOMPARE(TrackForm->tbarSpeed->value(), 0);
}

void TestTrackEnginePanel::emergencyStopOnAnyMouseButton_data() {
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::newRow("left") << Qt::LeftButton;
    QTest::newRow("right") << Qt::RightButton;
    QTest::newRow("middle") << Qt::MiddleButton;
}

void TestTrackEnginePanel::emergencyStopOnAnyMouseButton() {
    QFETCH(Qt::MouseButton, button);
    // The press alone queues the request on the timer's tag; the release follows only to end the
    // click.
    QTest::mousePress(TrackForm->btnEmergencyStop, button);
    QCOMPARE(TrackForm->Timer->Tag, kEmergencyStopRequest);
    QTest::mouseRelease(TrackForm->btnEmergencyStop, button);
    // The queued emergency stop goes out as two "!" writes on the next tick.
    QCOMPARE(f->tick(), (Writes{"!", "!"}));
}

void TestTrackEnginePanel::stopAndResetItems() {
    TrackForm->pumoStopAll->trigger();
    // Each item queues a one-character command that the next tick writes twice.
    QCOMPARE(f->tick(), (Writes{"H", "H"}));
    TrackForm->pumoEStop->trigger();
    QCOMPARE(f->tick(), (Writes{"!", "!"}));
    TrackForm->pumoDCCReset->trigger();
    QCOMPARE(f->tick(), (Writes{"X", "X"}));
    QCOMPARE(TrackForm->pumoStopAll->shortcut(), QKeySequence(Qt::ALT | Qt::Key_A));
    QCOMPARE(TrackForm->pumoEStop->shortcut(), QKeySequence(Qt::ALT | Qt::Key_E));
    QCOMPARE(TrackForm->pumoDCCReset->shortcut(), QKeySequence(Qt::ALT | Qt::Key_R));
}

void TestTrackEnginePanel::overloadResetItem() {
    TrackForm->pumoOverloadReset->setEnabled(true);
    TrackForm->pumoOverloadReset->trigger();
    // Triggering the reset disables the item again until a new overload enables it.
    QVERIFY(!TrackForm->pumoOverloadReset->isEnabled());
    // The reset goes out on the next tick.
    QCOMPARE(f->tick(), (Writes{"OLRST\n"}));
}

void TestTrackEnginePanel::commsLogOpenedOnce() {
    TrackForm->pumoShowCommsDiagClick();
    QVERIFY(CommDiagForm->isVisible());
    // The first opening raises no box.
    QVERIFY(f->script.calls().isEmpty());
    f->script.answerMessage(mbOK);
    TrackForm->pumoShowCommsDiagClick();
    // The second attempt raises an information box and opens no second log window.
    QCOMPARE(f->script.messages(), QStringList{"Controller communcation window already open."});
    QCOMPARE(f->script.calls().first().type, MsgType::Information);
    // Closing the track window closes the log too.
    TrackForm->reject();
    QVERIFY(!CommDiagForm->isVisible());
}

void TestTrackEnginePanel::hideEnginePanelTwice() {
    TrackForm->pumoHideEnginePanel->trigger();
    QVERIFY(!TrackForm->pnButtons->isVisible());
    QCOMPARE(TrackForm->pumoHideEnginePanel->text(), QStringLiteral("Show Engine Panel"));
    // The item's tag records the state: 1 while the panel is hidden, 0 while it is shown.
    QCOMPARE(TrackForm->pumoHideEnginePanel->Tag, 1);
    TrackForm->pumoHideEnginePanel->trigger();
    QVERIFY(TrackForm->pnButtons->isVisible());
    QCOMPARE(TrackForm->pumoHideEnginePanel->text(), QStringLiteral("Hide Engine Panel"));
    QCOMPARE(TrackForm->pumoHideEnginePanel->Tag, 0);
}

void TestTrackEnginePanel::engineControlPanelWidths() {
    // A width of 146 gives five panels 26 wide, 28 apart from x = 2: 2, 30, 58, 86 and 114, the
    // last ending at 140.
    TrackForm->pnEngControl->resize(146, TrackForm->pnEngControl->height());
    TrackForm->pnEngControlResize();
    const QList<int> lefts{2, 30, 58, 86, 114};
    const TPanel* panels[] = {TrackForm->pnEngReverse, TrackForm->pnEngSlower, TrackForm->pnEngStop,
                              TrackForm->pnEngFaster, TrackForm->pnEngForward};
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(panels[i]->x(), lefts[i]);
        QCOMPARE(panels[i]->width(), 26);
    }
}

void TestTrackEnginePanel::columnLaidOutFromBottom() {
    TrackForm->pnButtons->setFixedHeight(700);
    TrackForm->pnButtonsResize();
    const int status = TrackForm->pnTrackStatus->height();
    // The column is laid out upward from the status panel at the bottom.
    QCOMPARE(TrackForm->pnTrackStatus->y(), 700 - status);
    // Each button sits 8 pixels above the one below it; the load button sits 8 above the status
    // panel.
    int top = 700 - TrackForm->btnLoadSettings->height() - 8 - status;
    QCOMPARE(TrackForm->btnLoadSettings->y(), top);
    for (QPushButton* b : {TrackForm->btnSaveSettings, TrackForm->btnLoadTrackImage,
                           TrackForm->btnZoomIn, TrackForm->btnZoomOut, TrackForm->btnAddEngine,
                           static_cast<QPushButton*>(TrackForm->btnEmergencyStop)}) {
        top -= b->height() + 8;
        QCOMPARE(b->y(), top);
    }
    // The scroll box fills what is left, ending 8 pixels above the emergency stop button.
    QCOMPARE(TrackForm->sbEngBtns->y() + TrackForm->sbEngBtns->height() + 8,
             TrackForm->btnEmergencyStop->y());
}

void TestTrackEnginePanel::upDownFlushRight() {
    TrackForm->pnEngAddress->resize(150, 44);
    TrackForm->pnEngAddressResize();
    QCOMPARE(TrackForm->udEngAddress->y(), 0);
    // On a panel 44 high the up-down starts at the top and is 43 high.
    QCOMPARE(TrackForm->udEngAddress->height(), 43);
    // Its right edge meets the panel's right edge at 150.
    QCOMPARE(TrackForm->udEngAddress->x() + TrackForm->udEngAddress->width(), 150);
}

QTEST_MAIN(TestTrackEnginePanel)
#include "tst_track_engine_panel.moc"
