// The track window's function panels: the toggle and its commands, on
// colours, labels for one engine and for all, and the strip's widths.
#include "common/controls.h"
#include "track/track_form.h"
#include "track_fixture.h"

#include <QFontMetrics>
#include <QMenu>
#include <QtTest>

using Writes = QList<QByteArray>;

class TestTrackFunctions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void panelsAsDesigned();
    void toggleSendsForSelectedEngine();
    void toggleSelectsShownEngineFirst();
    void lightIsFunctionZero();
    void disabledPanelTakesNoClick();
    void onColourNotForLight();
    void onColourOfOffPanelStored();
    void onColourOfLitPanelShownAtOnce();
    void onColourCancelled();
    void labelThatFitsAsksNothing();
    void labelTooWideAnsweredNo();
    void labelTooWideAnsweredYes();
    void labelForAllThenForOne();
    void emptyLabel();
    void labelCancelled();
    void menuRemembersItsPanel();

private:
    // Indexes FunctionPanels by function number: panel 0 is the light and panels 1 to 28 are F1 to
    // F28. The index goes through size_t with no range check, so n must lie in that range.
    TPanel* panel(int n) { return TrackForm->FunctionPanels[size_t(n)]; }
    TrackFixture* f = nullptr;
};

// Every test starts with engine 3 selected and its function panels enabled. The first tick selects
// engine 3. The status reply, which has all functions off, must come after that tick. The second
// tick then takes the reply and enables the panels.
void TestTrackFunctions::init() {
    f = new TrackFixture;
    QVERIFY(f->ok());
    f->open();
    f->tick(); // engine 3 selected
    f->reply("ES:3:0:0:0:0:0:0:Y:0");
    f->tick(); // panels enabled
}

// The unexpected dialog calls are read before the fixture that owns the script is deleted. The
// check runs last, because a failing QVERIFY2 returns at once and would otherwise leak the
// fixture.
void TestTrackFunctions::cleanup() {
    const QStringList unexpected = f->script.unexpected();
    delete f;
    f = nullptr;
    QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(u'\n')));
}

// The layout starts at x = 2, puts a 2-pixel gap between panels and gives each panel 22 by 19
// pixels.
void TestTrackFunctions::panelsAsDesigned() {
    QCOMPARE(TrackForm->findChild<TPanel*>("pnFL"), panel(0));
    QCOMPARE(TrackForm->findChild<TPanel*>("pnF28"), panel(28));
    QCOMPARE(panel(0)->toolTip(), QStringLiteral("Function Light"));
    QCOMPARE(panel(7)->toolTip(),
             QStringLiteral("Function 7\nor use keys F1 to F12 for NMRA functions F1 to F12"));
    QCOMPARE(panel(12)->caption(), QStringLiteral("F12"));
    QCOMPARE(panel(1)->x(), panel(0)->x() + panel(0)->width() + 2);
    QCOMPARE(panel(0)->x(), 2);
    QCOMPARE(panel(4)->height(), 19);
    QCOMPARE(panel(4)->width(), 22);
}

// Tag holds the function number, plus 32 while the function is on. For F5, on gives 32 + 5 = 37
// and off gives 5 again. Each click puts exactly one command on the next tick, and toggling does
// not mark the layout as modified.
void TestTrackFunctions::toggleSendsForSelectedEngine() {
    QTest::mouseClick(panel(5), Qt::LeftButton);
    QCOMPARE(panel(5)->Tag, 37);
    QCOMPARE(panel(5)->Color(), clLime);
    QCOMPARE(f->tick(), (Writes{"F5=1\n"}));
    QTest::mouseClick(panel(5), Qt::LeftButton);
    QCOMPARE(panel(5)->Tag, 5);
    QCOMPARE(panel(5)->Color(), clSilver);
    QCOMPARE(f->tick(), (Writes{"F5=0\n"}));
    QVERIFY(!TrackForm->LayoutModified);
}

// A command for engine 9 leaves the controller on that engine. The next function click must
// therefore reselect the shown engine 3 with "E3" before it sends "F5=1".
void TestTrackFunctions::toggleSelectsShownEngineFirst() {
    TrackForm->SendEngineCommand(9, "Q", false);
    f->tick();
    TrackForm->DecoderFunctionClick(panel(5));
    QCOMPARE(f->tick(), (Writes{"E3\n", "F5=1\n"}));
}

// The light panel is function 0, so switching it on gives Tag 32 + 0 = 32 and sends "F0".
void TestTrackFunctions::lightIsFunctionZero() {
    TrackForm->DecoderFunctionClick(panel(0));
    QCOMPARE(panel(0)->Tag, 32);
    QCOMPARE(f->tick(), (Writes{"F0=1\n"}));
}

// A mouse click on a disabled panel never reaches the handler, so Tag stays at 6 and nothing is
// written.
void TestTrackFunctions::disabledPanelTakesNoClick() {
    panel(6)->setEnabled(false);
    QTest::mouseClick(panel(6), Qt::LeftButton);
    QCOMPARE(panel(6)->Tag, 6);
    QCOMPARE(f->tick(), Writes{});
    // The toggle itself does not look at the enabled state.
    TrackForm->ToggleFunction(panel(6));
    QCOMPARE(f->tick(), (Writes{"F6=1\n"}));
}

// Choosing the on colour for the light panel opens no colour dialog and keeps its colour at
// clLime.
void TestTrackFunctions::onColourNotForLight() {
    TrackForm->pumuEngFuncBtnsPopupComponent = panel(0);
    TrackForm->MenuItem2Click();
    QVERIFY(f->script.calls().isEmpty());
    QCOMPARE(TrackForm->FunctionOnColours[0], clLime);
}

// The new colour is only stored while the panel is off. The panel stays silver until the next
// toggle lights it with the stored colour.
void TestTrackFunctions::onColourOfOffPanelStored() {
    TrackForm->pumuEngFuncBtnsPopupComponent = panel(4);
    f->script.answerColor(true, 0x00FFFF);
    TrackForm->MenuItem2Click();
    QCOMPARE(f->script.calls().last().text, QStringLiteral("Select Function Button On Colour"));
    QCOMPARE(TrackForm->FunctionOnColours[4], quint32(0x00FFFF));
    QCOMPARE(panel(4)->Color(), clSilver);
    TrackForm->DecoderFunctionClick(panel(4));
    QCOMPARE(panel(4)->Color(), quint32(0x00FFFF));
    QVERIFY(!TrackForm->LayoutModified);
}

// Panel 9 is switched on before its colour is changed, so the new colour shows at once without
// another toggle.
void TestTrackFunctions::onColourOfLitPanelShownAtOnce() {
    TrackForm->DecoderFunctionClick(panel(9));
    TrackForm->pumuEngFuncBtnsPopupComponent = panel(9);
    f->script.answerColor(true, 0xFF0000);
    TrackForm->MenuItem2Click();
    QCOMPARE(panel(9)->Color(), quint32(0xFF0000));
}

// A cancelled colour dialog leaves the stored on colour at its default, clLime.
void TestTrackFunctions::onColourCancelled() {
    TrackForm->pumuEngFuncBtnsPopupComponent = panel(9);
    f->script.answerColor(false, 0xFF0000);
    TrackForm->MenuItem2Click();
    QCOMPARE(TrackForm->FunctionOnColours[9], clLime);
}

// A label no wider than the client width raises no resize question: the input box is the only
// dialog call and the panel keeps its 22 pixels.
void TestTrackFunctions::labelThatFitsAsksNothing() {
    const QFontMetrics metrics(panel(2)->font());
    QString label = QStringLiteral("i");
    QVERIFY(metrics.horizontalAdvance(label) <= panel(2)->ClientWidth());
    // The widest run of 'i' that still fits: exactly the client width or less.
    while (metrics.horizontalAdvance(label + u'i') <= panel(2)->ClientWidth())
        label += u'i';
    TrackForm->pumuEngFuncBtnsPopupComponent = panel(2);
    f->script.answerInput(true, label);
    TrackForm->MenuItem3Click();
    QCOMPARE(f->script.calls().size(), 1);
    QCOMPARE(f->script.calls().first().text,
             QStringLiteral("Function Label|Enter function button label :"));
    QCOMPARE(panel(2)->caption(), label);
    QCOMPARE(panel(2)->width(), 22);
}

// If the user answers No to resizing, the label is still shown and stored for engine 3, function
// 2, but no panel changes width.
void TestTrackFunctions::labelTooWideAnsweredNo() {
    TrackForm->pumuEngFuncBtnsPopupComponent = panel(2);
    f->script.answerInput(true, QStringLiteral("Whistle"));
    f->script.answerMessage(mbNo);
    TrackForm->MenuItem3Click();
    QCOMPARE(f->script.messages(), QStringList{"Resize function panel to fit label ?"});
    QCOMPARE(f->script.calls().last().buttons, MsgButtons(mbYes | mbNo));
    QCOMPARE(panel(2)->caption(), QStringLiteral("Whistle"));
    for (TPanel* p : TrackForm->FunctionPanels)
        QCOMPARE(p->width(), 22);
    QCOMPARE(TrackForm->FunctionLabels.Label(3, 2), QStringLiteral("Whistle"));
}

// If the user answers Yes, every panel, not only the edited one, gets a client width of the text
// width plus 4. The panels are then laid out again from x = 2 with 2-pixel gaps.
void TestTrackFunctions::labelTooWideAnsweredYes() {
    TrackForm->pumuEngFuncBtnsPopupComponent = panel(2);
    f->script.answerInput(true, QStringLiteral("Whistle"));
    f->script.answerMessage(mbYes);
    TrackForm->MenuItem3Click();
    const int textWidth =
        QFontMetrics(panel(2)->font()).horizontalAdvance(QStringLiteral("Whistle"));
    int left = 2;
    for (TPanel* p : TrackForm->FunctionPanels) {
        QCOMPARE(p->ClientWidth(), textWidth + 4);
        QCOMPARE(p->x(), left);
        left += p->width() + 2;
    }
    QVERIFY(!TrackForm->LayoutModified);
}

// The all-engines item stores the label for every address; addresses 1 and 10239 are checked as
// the ends of the range. The single-engine item then overrides it for engine 7 only, and engine 3
// keeps the shared label.
void TestTrackFunctions::labelForAllThenForOne() {
    TrackForm->pumuEngFuncBtnsPopupComponent = panel(1);
    f->script.answerInput(true, QStringLiteral("Li"));
    TrackForm->MenuItem4Click();
    QCOMPARE(TrackForm->FunctionLabels.Label(1, 1), QStringLiteral("Li"));
    QCOMPARE(TrackForm->FunctionLabels.Label(10239, 1), QStringLiteral("Li"));
    // Another engine gets its own label.
    TrackForm->udEngAddress->setPosition(7);
    TrackForm->udEngAddressClick();
    QCOMPARE(panel(1)->caption(), QStringLiteral("Li"));
    f->script.answerInput(true, QStringLiteral("Hi"));
    TrackForm->MenuItem3Click();
    QCOMPARE(TrackForm->FunctionLabels.Label(7, 1), QStringLiteral("Hi"));
    QCOMPARE(TrackForm->FunctionLabels.Label(3, 1), QStringLiteral("Li"));
    TrackForm->udEngAddress->setPosition(3);
    TrackForm->udEngAddressClick();
    QCOMPARE(panel(1)->caption(), QStringLiteral("Li"));
}

// An empty answer is stored and shown as empty; it does not fall back to the default "F8".
void TestTrackFunctions::emptyLabel() {
    TrackForm->pumuEngFuncBtnsPopupComponent = panel(8);
    f->script.answerInput(true, QString());
    TrackForm->MenuItem3Click();
    QCOMPARE(panel(8)->caption(), QString());
    QCOMPARE(TrackForm->FunctionLabels.Label(3, 8), QString());
}

// A cancelled input box changes neither the caption nor the stored label, even though it returned
// text.
void TestTrackFunctions::labelCancelled() {
    TrackForm->pumuEngFuncBtnsPopupComponent = panel(8);
    f->script.answerInput(false, QStringLiteral("x"));
    TrackForm->MenuItem4Click();
    QCOMPARE(panel(8)->caption(), QStringLiteral("F8"));
    QCOMPARE(TrackForm->FunctionLabels.Label(3, 8), QStringLiteral("F8"));
}

// A context-menu request on panel 11 shows the popup and records that panel for the menu's items.
// The popup is closed at the end so it does not stay open into cleanup.
void TestTrackFunctions::menuRemembersItsPanel() {
    Q_EMIT panel(11)->customContextMenuRequested(QPoint(3, 3));
    QVERIFY(TrackForm->pumuEngFuncBtns->isVisible());
    QCOMPARE(TrackForm->pumuEngFuncBtnsPopupComponent.data(), panel(11));
    const QList<QAction*> items = TrackForm->pumuEngFuncBtns->actions();
    QCOMPARE(items.size(), 3);
    QCOMPARE(items[0]->text(), QStringLiteral("Change Label For Current Engine"));
    QCOMPARE(items[2]->text(), QStringLiteral("Change On Colour"));
    TrackForm->pumuEngFuncBtns->close();
}

QTEST_MAIN(TestTrackFunctions)
#include "tst_track_functions.moc"
