// Engine windows driven through the track window: opening, speed commands,
// timed function buttons on a fake clock, status replies, the menus, address,
// title and size, keys, the track window's stop and reset requests, closing
// and the window's section of the layout file.
#include "common/controls.h"
#include "common/ini_file.h"
#include "link/commport.h"
#include "support/fake_clock.h"
#include "track/eng_form.h"
#include "track/track_form.h"
#include "track_fixture.h"

#include <QApplication>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QSlider>
#include <QtTest>

using Writes = QList<QByteArray>;

namespace {

// Records the text an input query was opened with, then answers it.
class DefaultRecorder final : public DialogBackend {
public:
    // prompt holds the caption and prompt text joined by '|', shownValue the text the query was
    // opened with, answer the text written back into the query, and ok whether the query reports
    // acceptance; set ok to false to act out a cancelled query.
    QString prompt;
    QString shownValue;
    bool ok = true;
    QString answer;
    // Every message box is answered with mbOK, so an error shown while this backend is installed
    // never blocks the call.
    int MessageDlg(const QString&, MsgType, MsgButtons) override { return mbOK; }
    // Both recordings are taken before value is overwritten, so shownValue keeps the prefilled
    // text the form supplied rather than the scripted answer.
    bool InputQuery(const QString& caption, const QString& p, QString& value) override {
        prompt = caption + u'|' + p;
        shownValue = value;
        value = answer;
        return ok;
    }
    // The file dialogs answer with empty names and the colour picker with false.
    QString OpenFileName(const FileDialogOptions&) override { return {}; }
    QString SaveFileName(const FileDialogOptions&) override { return {}; }
    bool PickColor(const QString&, quint32&) override { return false; }
};

// Only Space carries text (" "); every other key goes out with empty text. sendEvent dispatches at
// once, so whatever the target does with the key has happened when this returns.
void SendKey(QWidget* target, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers) {
    QKeyEvent event(type, key, modifiers, key == Qt::Key_Space ? QStringLiteral(" ") : QString());
    QApplication::sendEvent(target, &event);
}

// The same point (2, 2) is given as local, window and screen position. The event is delivered
// synchronously, so the form's enter handling, such as making a function button current, has run
// before the caller's next line.
void Enter(QWidget* target) {
    QEnterEvent event(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(target, &event);
}

// Callers pass the index of an existing FuncBtnInfos entry; the entry's Button is returned even
// when that button has been hidden.
TFuncButton* Button(TEngineForm* w, int index) {
    return w->FuncBtnInfos[size_t(index)]->Button;
}

} // namespace

// Each slot runs between init and cleanup, so every case starts with a fresh fixture, a fresh fake
// clock and no engine windows left over from another case.
class TestEngForm : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void newWindowFromPicture();
    void newWindowPrompt_data();
    void newWindowPrompt();
    void newWindowOnEngineButton();
    void speedCommandsFollowSlider();
    void stopActsOnPress();
    void timedButtonGoesOffOnTime();
    void timedButtonWaitsForFreeSlot();
    void timedButtonClickedAgainBeforeTime();
    void onTimeChangesOnLitButtons();
    void hiddenLitButtonStaysOn();
    void timedFunctionsFollowMonotonicClock();
    void refusedSpeedSentAgain();
    void droppedStopSentAgain();
    void statusReplies_data();
    void statusReplies();
    void statusPushedMovesEveryWindowOfAddress();
    void submenusFollowEnteredButton();
    void menuChangesMarkModifiedOnlyWhenChanged();
    void changeEngineAddress_data();
    void changeEngineAddress();
    void captionFollowsTypedAddress();
    void changeWindowTitle();
    void sizeScalesEverything();
    void addedAndRemovedButtonsLayout();
    void spaceBar_data();
    void spaceBar();
    void otherKeysDoNothing();
    void sliderTopIsForward();
    void stopRequestsStopWindows();
    void dccResetSwitchesButtonsOff();
    void closingSendsNothing();
    void manyWindowsOpenedAndClosed();
    void savedSection();

private:
    // Opens the track window, engine 3 selected, and a window for engine 7
    // whose status query went out.
    TEngineForm* openWindow();
    // The window's timer handler runs first so it can queue its command, then the track tick sends
    // it; the returned list is what reached the port on that tick, and is empty when the window
    // had nothing new to say.
    Writes engineTick(TEngineForm* w);
    // Both pointers are owned here, created in init and deleted in cleanup.
    TrackFixture* f = nullptr;
    FakeClock* clock = nullptr;
};

void TestEngForm::init() {
    clock = new FakeClock;
    f = new TrackFixture;
    QVERIFY(f->ok());
}

// The unexpected script calls are read before f is deleted, since the script lives inside the
// fixture; the check comes last so a failing QVERIFY2 cannot skip freeing the fixture and the
// clock.
void TestEngForm::cleanup() {
    const QStringList unexpected = f->script.unexpected();
    delete f;
    f = nullptr;
    delete clock;
    clock = nullptr;
    QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(u'\n')));
}

// Returns nullptr when the first tick after creation is anything but the single "E7\nQ" write, and
// each caller's QVERIFY(w) turns that into a failure.
TEngineForm* TestEngForm::openWindow() {
    f->open();
    f->tick();
    // No status poll among the writes the tests expect.
    TrackForm->PollTick = -1000000;
    TEngineForm* w = TrackForm->CreateEngineWindow(7, QStringLiteral("7"));
    if (f->tick() != Writes{"E7\nQ"})
        return nullptr;
    return w;
}

Writes TestEngForm::engineTick(TEngineForm* w) {
    w->Timer1Timer();
    return f->tick();
}

void TestEngForm::newWindowFromPicture() {
    // A maximum of 127 shows up twice below: in the prompt's "1..127" range and in the new
    // window's MaxAddress.
    ComPortForm->MaxEngineAddress = 127;
    f->open();
    f->tick();
    // The scripted answer is queued before the click, because the click opens the input query and
    // takes the next queued answer.
    f->script.answerInput(true, QStringLiteral("7"));
    TrackForm->pumoNewEngineWindowClick();
    QCOMPARE(f->script.calls().last().text,
             QStringLiteral("Engine Address|Enter Engine Address 1..127 :"));
    QCOMPARE(TrackForm->EngineWindows.size(), 1);
    TEngineForm* w = TrackForm->EngineWindows.first();
    QVERIFY(TrackForm->LayoutModified);
    QCOMPARE(w->Address, quint16(7));
    QCOMPARE(w->MaxAddress, quint16(127));
    QCOMPARE(w->windowTitle(), QStringLiteral("7"));
    // The new window's position and size are fixed values; 131 by 143 is also the base that
    // sizeScalesEverything multiplies by 1.05.
    QCOMPARE(w->pos(), QPoint(732, 300));
    QCOMPARE(w->size(), QSize(131, 143));
    QVERIFY(w->windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(w->isVisible());
    QCOMPARE(w->FuncBtnInfos.size(), size_t(1));
    TFuncButton* b = Button(w, 0);
    QCOMPARE(b->text(), QStringLiteral("F0"));
    QCOMPARE(b->Color(), clSilver);
    QCOMPARE(b->toolTip(), QString());
    // The first button sits 2 pixels from the top and is 64 by 32; later cases place row n at 2 +
    // 34 * n, the 32-pixel height plus a 2-pixel gap.
    QCOMPARE(b->geometry(), QRect(0, 2, 64, 32));
    QCOMPARE(w->FuncBtnInfos[0]->OnDuration, 0);
    QCOMPARE(w->FuncBtnInfos[0]->ImageIndex, -1);
    QVERIFY(!w->sbStop->isEnabled());
    QVERIFY(w->Timer1->isActive());
    QCOMPARE(w->Timer1->interval(), 100);
    // Showing it asked for the engine's status in one entry.
    QCOMPARE(f->tick(), (Writes{"E7\nQ"}));
    // With the slider at 0 and the status query already sent, the window's own timer has nothing
    // to write.
    QCOMPARE(engineTick(w), Writes{});
}

void TestEngForm::newWindowPrompt_data() {
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("typed");
    // Typed values above MaxEngineAddress (127) are still taken, as the 500 row shows; 10239 is
    // the highest accepted, while 0, 10240 and non-numbers raise an error and open no window. A
    // cancelled query opens nothing and shows no error.
    QTest::addColumn<int>("address"); // 0: no window
    QTest::addColumn<bool>("error");
    QTest::newRow("500 beyond the maximum") << true << "500" << 500 << false;
    QTest::newRow("highest") << true << "10239" << 10239 << false;
    QTest::newRow("0") << true << "0" << 0 << true;
    QTest::newRow("10240") << true << "10240" << 0 << true;
    QTest::newRow("x") << true << "x" << 0 << true;
    QTest::newRow("cancelled") << false << "9" << 0 << false;
}

void TestEngForm::newWindowPrompt() {
    QFETCH(bool, ok);
    QFETCH(QString, typed);
    QFETCH(int, address);
    QFETCH(bool, error);
    ComPortForm->MaxEngineAddress = 127;
    f->open();
    TrackForm->CreateEngineWindow(3, QStringLiteral("a"));
    TrackForm->CreateEngineWindow(4, QStringLiteral("b"));
    TrackForm->LayoutModified = false;
    // Three paths: a cancel answered by the script, an accepted address that needs the recorder to
    // see the prefilled text, and a rejected address that needs both an input answer and the
    // answer to the error box.
    if (!ok) {
        f->script.answerInput(false, typed);
    } else if (!error) {
        DefaultRecorder recorder;
        recorder.answer = typed;
        // The recorder stands in only for this one click; the script is installed again right
        // after, so later dialogs and cleanup's check of unexpected calls go through the script
        // again.
        InstallDialogBackend(&recorder);
        TrackForm->pumoNewEngineWindowClick();
        InstallDialogBackend(&f->script);
        // With windows for addresses 3 and 4 open, the query opens prefilled with "3".
        QCOMPARE(recorder.shownValue, QStringLiteral("3"));
    } else {
        f->script.answerInput(true, typed);
        f->script.answerMessage(mbOK);
    }
    // The accepted row already clicked inside the recorder block; only the cancel and error rows
    // click here.
    if (!ok || error)
        TrackForm->pumoNewEngineWindowClick();
    QCOMPARE(TrackForm->EngineWindows.size(), address ? 3 : 2);
    // LayoutModified is set only when a window was actually added, and never by a cancel or a
    // rejected address.
    QCOMPARE(TrackForm->LayoutModified, address != 0);
    if (address) {
        QCOMPARE(int(TrackForm->EngineWindows.last()->Address), address);
        QCOMPARE(TrackForm->EngineWindows.last()->windowTitle(), typed);
    }
    if (error) {
        QCOMPARE(f->script.messages(), QStringList{"Invalid engine address."});
        QCOMPARE(f->script.calls().last().type, MsgType::Error);
    }
}

void TestEngForm::newWindowOnEngineButton() {
    f->open();
    f->script.answerInput(true, QStringLiteral("Shunter"));
    TrackForm->btnAddEngineClick();
    TTagButton* button = TrackForm->EngineButtons.last();
    // Tag 12 gives the address the new window takes, and pumuEnginePopupComponent says which
    // engine button the popup acts on; the title comes from that button's caption, "Shunter".
    button->Tag = 12;
    TrackForm->LayoutModified = false;
    TrackForm->pumuEnginePopupComponent = button;
    TrackForm->pumoNewEngFormClick();
    QCOMPARE(TrackForm->EngineWindows.size(), 1);
    QCOMPARE(TrackForm->EngineWindows.first()->Address, quint16(12));
    QCOMPARE(TrackForm->EngineWindows.first()->windowTitle(), QStringLiteral("Shunter"));
    QVERIFY(TrackForm->LayoutModified);
}

void TestEngForm::speedCommandsFollowSlider() {
    TEngineForm* w = openWindow();
    QVERIFY(w);
    // Speed up lowers the slider value, so three clicks go from 0 to -3; negative values are
    // forward and are sent with ">>" when the direction changes, while Timer1's Tag keeps the last
    // value that went out.
    for (int i = 0; i < 3; ++i)
        w->sbSpeedUpClick();
    QCOMPARE(w->tbSpeed->value(), -3);
    QCOMPARE(engineTick(w), (Writes{">>S3\n"}));
    QVERIFY(w->sbStop->isEnabled());
    QCOMPARE(w->LastDirection, '>');
    QCOMPARE(w->Timer1->Tag, -3);
    QCOMPARE(engineTick(w), Writes{});
    w->sbSpeedUpClick();
    // Same direction: only the new speed goes out, with no direction prefix.
    QCOMPARE(engineTick(w), (Writes{"S4\n"}));
    w->tbSpeed->setValue(2);
    QCOMPARE(engineTick(w), (Writes{"<<S2\n"}));
    w->sbSlowDownClick();
    QCOMPARE(engineTick(w), (Writes{"S3\n"}));
    w->tbSpeed->setValue(0);
    // Zero sends "00", clears LastDirection and disables the stop button, so the next movement,
    // whichever way, sends its direction prefix again.
    QCOMPARE(engineTick(w), (Writes{"00"}));
    QVERIFY(!w->sbStop->isEnabled());
    QCOMPARE(w->LastDirection, char(0));
    w->sbSpeedUpClick();
    QCOMPARE(engineTick(w), (Writes{">>S1\n"}));
    // The slider keeps to -28..28.
    for (int i = 0; i < 40; ++i)
        w->sbSpeedUpClick();
    // Starting from -1, forty more clicks end at -28, so the only command on the next tick is the
    // clamped speed 28.
    QCOMPARE(engineTick(w), (Writes{"S28\n"}));
    QVERIFY(w->Timer1->isActive());
}

void TestEngForm::stopActsOnPress() {
    TEngineForm* w = openWindow();
    QVERIFY(w);
    w->tbSpeed->setValue(-5);
    engineTick(w);
    QVERIFY(w->sbStop->isEnabled());
    // The slider is back at 0 while the button is still held down, before any release.
    QTest::mousePress(w->sbStop, Qt::LeftButton);
    QCOMPARE(w->tbSpeed->value(), 0);
    QTest::mouseRelease(w->sbStop, Qt::LeftButton);
    QCOMPARE(engineTick(w), (Writes{"00"}));
    // None of these buttons take keyboard focus.
    QCOMPARE(w->sbSpeedUp->focusPolicy(), Qt::NoFocus);
    QCOMPARE(w->sbStop->focusPolicy(), Qt::NoFocus);
    QCOMPARE(Button(w, 0)->focusPolicy(), Qt::NoFocus);
}

void TestEngForm::timedButtonGoesOffOnTime() {
    TEngineForm* w = openWindow();
    QVERIFY(w);
    TFuncButton* b = Button(w, 0);
    b->setText(QStringLiteral("F2"));
    // An on time of 500 ms makes the button timed; the click turns it lime and sends the caption,
    // here "F2", as the function name.
    w->FuncBtnInfos[0]->OnDuration = 500;
    QTest::mouseClick(b, Qt::LeftButton);
    QCOMPARE(b->Color(), clLime);
    QCOMPARE(f->tick(), (Writes{"F2=1\n"}));
    // At 499 ms the button is still on; one more millisecond reaches the off time exactly, and the
    // next window tick sends "F2=0" and turns it grey.
    clock->advanceMs(499);
    QCOMPARE(engineTick(w), Writes{});
    QCOMPARE(b->Color(), clLime);
    clock->advanceMs(1);
    QCOMPARE(engineTick(w), (Writes{"F2=0\n"}));
    QCOMPARE(b->Color(), clSilver);
    // Once off, the button writes nothing further on later ticks.
    QCOMPARE(engineTick(w), Writes{});
    // The caption goes out unchanged.
    b->setText(QStringLiteral("F5"));
    w->FuncBtnClick(b);
    QCOMPARE(f->tick(), (Writes{"F5=1\n"}));
}

void TestEngForm::timedButtonWaitsForFreeSlot() {
    TEngineForm* w = openWindow();
    QVERIFY(w);
    TFuncButton* b = Button(w, 0);
    b->setText(QStringLiteral("F2"));
    w->FuncBtnInfos[0]->OnDuration = 500;
    // The click's command is forced: it waits for the next tick to free a slot.
    TrackForm->QueueCommand("AC5=0\n");
    // The two queued commands are already in the port's writes, while the click's "F2=1" is not;
    // it only comes out on the following tick.
    TrackForm->QueueCommand("AC6=0\n");
    w->FuncBtnClick(b);
    QCOMPARE(f->writes(), (Writes{"AC5=0\n", "AC6=0\n"}));
    QCOMPARE(f->tick(), (Writes{"F2=1\n"}));
    // At 600 ms the off time has passed, but the queue is filled again, so three window ticks in a
    // row cannot send the off command and the button stays lime; once the track tick drains the
    // queue, the next window tick sends "F2=0".
    clock->advanceMs(600);
    TrackForm->QueueCommand("AC1=0\n");
    TrackForm->QueueCommand("AC2=0\n");
    for (int i = 0; i < 3; ++i) {
        w->Timer1Timer();
        QCOMPARE(b->Color(), clLime);
    }
    QCOMPARE(f->tick(), (Writes{"AC1=0\n", "AC2=0\n"}));
    QCOMPARE(engineTick(w), (Writes{"F2=0\n"}));
    QCOMPARE(b->Color(), clSilver);
}

void TestEngForm::timedButtonClickedAgainBeforeTime() {
    TEngineForm* w = openWindow();
    QVERIFY(w);
    TFuncButton* b = Button(w, 0);
    w->FuncBtnInfos[0]->OnDuration = 500;
    // A second click 200 ms in switches the function off at once, and the off time that was set is
    // dropped, so no further "F0=0" goes out at 600 ms.
    w->FuncBtnClick(b);
    QCOMPARE(f->tick(), (Writes{"F0=1\n"}));
    clock->advanceMs(200);
    w->FuncBtnClick(b);
    QCOMPARE(b->Color(), clSilver);
    QCOMPARE(f->tick(), (Writes{"F0=0\n"}));
    clock->advanceMs(400);
    QCOMPARE(engineTick(w), Writes{});
}

void TestEngForm::onTimeChangesOnLitButtons() {
    TEngineForm* w = openWindow();
    QVERIFY(w);
    // The added button has an on time of 500 ms and no image; its caption is also F0, which is why
    // both clicks send "F0=1".
    w->AddFuncButton(500, -1);
    TFuncButton* latched = Button(w, 0);
    TFuncButton* timed = Button(w, 1);
    w->FuncBtnClick(latched);
    w->FuncBtnClick(timed);
    QCOMPARE(f->tick(), (Writes{"F0=1\n", "F0=1\n"}));
    // A lit latched button given an on time: its off time lies in the past.
    w->FuncBtnEnter(latched);
    // Entering a button makes it the one the duration items act on.
    w->pumoDurationClick(w->DurationItems[1]);
    // A lit timed button made latched stays on.
    w->FuncBtnEnter(timed);
    w->pumoDurationClick(w->pumoAlwaysOnOrOff);
    // Only the latched button, now timed with an off time already passed, goes off on the next
    // tick.
    QCOMPARE(engineTick(w), (Writes{"F0=0\n"}));
    QCOMPARE(latched->Color(), clSilver);
    // Five seconds later the formerly timed button has no off time left and stays lit.
    clock->advanceMs(5000);
    QCOMPARE(engineTick(w), Writes{});
    QCOMPARE(timed->Color(), clLime);
}

void TestEngForm::hiddenLitButtonStaysOn() {
    TEngineForm* w = openWindow();
    QVERIFY(w);
    TFuncButton* b = Button(w, 0);
    w->FuncBtnInfos[0]->OnDuration = 500;
    w->FuncBtnClick(b);
    f->tick();
    // Removing the entered button hides it, clears CurrentFuncButton and disables the submenus;
    // its pending off time never fires, and the saved section counts no hidden buttons.
    w->FuncBtnEnter(b);
    w->pumoRemoveFunctionButtonClick();
    QVERIFY(b->isHidden());
    QVERIFY(!w->CurrentFuncButton);
    QVERIFY(!w->pumoFuncBtnValues->menuAction()->isEnabled());
    clock->advanceMs(10000);
    QCOMPARE(engineTick(w), Writes{});
    QCOMPARE(b->Color(), clLime);
    IniFile ini;
    w->SaveToIni(ini, 0);
    QCOMPARE(ini.ReadInteger("Engine_Window_0", "Buttons", -1), 0);
    QVERIFY(!ini.ValueExists("Engine_Window_0", "Button_1_Caption"));
}

// A clock set back an hour must not hold the horn on for that hour, nor one
// set forward end it at once: only the monotonic clock counts.
void TestEngForm::timedFunctionsFollowMonotonicClock() {
    // Now() counts in days, so 1.0 / 24 is one hour; the wall clock goes forward an hour and then
    // back two, while only the 500 ms of advanceMs reach the off time.
    TEngineForm* w = openWindow();
    QVERIFY(w);
    TFuncButton* b = Button(w, 0);
    w->FuncBtnInfos[0]->OnDuration = 500;
    w->FuncBtnClick(b);
    f->tick();
    clock->setNow(clock->Now() + 1.0 / 24);
    QCOMPARE(engineTick(w), Writes{});
    QCOMPARE(b->Color(), clLime);
    clock->setNow(clock->Now() - 2.0 / 24);
    clock->advanceMs(500);
    QCOMPARE(engineTick(w), (Writes{"F0=0\n"}));
}

// An engine reversing, set forward while the queue is full and then on to 4,
// must get its direction with the speed.
void TestEngForm::refusedSpeedSentAgain() {
    // After "<<S3" the queue is filled, so the forward -3 cannot go out: Tag stays 3 and
    // LastDirection stays '<'. The move on to -4 is then sent whole with ">>", because the
    // direction still differs from the last one sent.
    TEngineForm* w = openWindow();
    QVERIFY(w);
    w->tbSpeed->setValue(3);
    QCOMPARE(engineTick(w), (Writes{"<<S3\n"}));
    TrackForm->QueueCommand("AC1=0\n");
    TrackForm->QueueCommand("AC2=0\n");
    w->tbSpeed->setValue(-3);
    w->Timer1Timer();
    QCOMPARE(w->Timer1->Tag, 3);
    QCOMPARE(w->LastDirection, '<');
    w->tbSpeed->setValue(-4);
    QCOMPARE(f->tick(), (Writes{"AC1=0\n", "AC2=0\n"}));
    QCOMPARE(engineTick(w), (Writes{">>S4\n"}));
    QCOMPARE(w->LastDirection, '>');
}

// A forced stop dropped while the track window's timer is held (a tick's
// message box) is reported as not taken and sent on a later tick.
void TestEngForm::droppedStopSentAgain() {
    // With the queue full and the track timer stopped, the stop is not taken: Tag keeps -6 and
    // LastDirection '>'. After the track tick drains the queue, the window's next tick sends "00"
    // and Tag becomes 0.
    TEngineForm* w = openWindow();
    QVERIFY(w);
    w->tbSpeed->setValue(-6);
    engineTick(w);
    TrackForm->QueueCommand("AC1=0\n");
    TrackForm->QueueCommand("AC2=0\n");
    TrackForm->Timer->stop();
    w->tbSpeed->setValue(0);
    w->Timer1Timer();
    QCOMPARE(w->Timer1->Tag, -6);
    QCOMPARE(w->LastDirection, '>');
    QCOMPARE(f->tick(), (Writes{"AC1=0\n", "AC2=0\n"}));
    QCOMPARE(engineTick(w), (Writes{"00"}));
    QCOMPARE(w->Timer1->Tag, 0);
}

void TestEngForm::statusReplies_data() {
    // The reply's second field is the speed: positive values move the slider to the negative
    // (forward) side and negative values to the positive side, clamped at 28, so 100 gives -28 and
    // the lowest int gives 28. A zero reply sends "00" only when the engine was running, and a
    // non-number or a reply with too few fields leaves everything as it was.
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("before"); // slider position before, its command sent
    QTest::addColumn<int>("position");
    QTest::addColumn<bool>("stopEnabled");
    QTest::addColumn<Writes>("writes");
    QTest::newRow("forward 10") << QByteArray("7:10:0:0:0:0:0:Y:0") << 0 << -10 << true
                                << Writes{">>S10\n"};
    QTest::newRow("forward 10, forward sent")
        << QByteArray("7:10:0:0:0:0:0:Y:0") << -2 << -10 << true << Writes{"S10\n"};
    QTest::newRow("reverse 10") << QByteArray("7:-10:0:0:0:0:0:Y:0") << 0 << 10 << true
                                << Writes{"<<S10\n"};
    QTest::newRow("100") << QByteArray("7:100:0:0:0:0:0:J:0") << 0 << -28 << true
                         << Writes{">>S28\n"};
    QTest::newRow("lowest integer")
        << QByteArray("7:-2147483648:0:0:0:0:0:J:0") << 0 << 28 << true << Writes{"<<S28\n"};
    QTest::newRow("0 at 0") << QByteArray("7:0:0:0:0:0:0:Y:0") << 0 << 0 << false << Writes{};
    QTest::newRow("0 while running")
        << QByteArray("7:0:0:0:0:0:0:Y:0") << -5 << 0 << false << Writes{"00"};
    QTest::newRow("not a number") << QByteArray("7:x:0:0:0:0:0:Y:0") << -5 << -5 << true
                                  << Writes{};
    QTest::newRow("two fields") << QByteArray("7:9") << -5 << -5 << true << Writes{};
}

void TestEngForm::statusReplies() {
    QFETCH(QByteArray, reply);
    QFETCH(int, before);
    TEngineForm* w = openWindow();
    QVERIFY(w);
    if (before != 0) {
        w->tbSpeed->setValue(before);
        engineTick(w);
    }
    // Replies are split on ':' first; ApplyEngineStatus gets the fields, with the address as field
    // 0.
    w->ApplyEngineStatus(reply.split(':'));
    QTEST(w->tbSpeed->value(), "position");
    QTEST(w->sbStop->isEnabled(), "stopEnabled");
    QTEST(engineTick(w), "writes");
}

void TestEngForm::statusPushedMovesEveryWindowOfAddress() {
    TEngineForm* a = openWindow();
    QVERIFY(a);
    TEngineForm* b = TrackForm->CreateEngineWindow(7, QStringLiteral("Seven"));
    TEngineForm* other = TrackForm->CreateEngineWindow(8, QStringLiteral("8"));
    // This tick flushes the status queries of the two new windows, so the reply below is the only
    // thing left to handle.
    f->tick();
    // The pushed status names address 7, so both windows on 7 move to -10 and the window on 8
    // keeps 0.
    f->reply("ES:7:10:0:0:0:0:0:Y:0");
    f->tick();
    QCOMPARE(a->tbSpeed->value(), -10);
    QCOMPARE(b->tbSpeed->value(), -10);
    QCOMPARE(other->tbSpeed->value(), 0);
}

void TestEngForm::submenusFollowEnteredButton() {
    TEngineForm* w = openWindow();
    QVERIFY(w);
    // All three submenus stay disabled until a function button is entered; the function list runs
    // F0 to F28, 29 items, and the icon list has seven names.
    const QList<QMenu*> subs{w->pumoFuncBtnValues, w->pumoFuncBtnIcons, w->pumuFunctionButtonTime};
    for (QMenu* sub : subs)
        QVERIFY(!sub->menuAction()->isEnabled());
    QCOMPARE(w->pumoFuncBtnValues->menuAction()->text(), QStringLiteral("Change Button Function"));
    QCOMPARE(w->pumoFuncBtnValues->actions().size(), 29);
    QCOMPARE(w->pumoFuncBtnValues->actions().last()->text(), QStringLiteral("F28"));
    QStringList icons;
    for (QAction* a : w->pumoFuncBtnIcons->actions())
        icons << a->text();
    QCOMPARE(icons, (QStringList{"Horn", "Siren", "Light", "Whistle", "Steam", "Diesel", "Lamp"}));
    QVERIFY(w->pumoAlwaysOnOrOff->isChecked());

    // An on time of 2000 ms checks DurationItems[3]; together with the cases below, index 2 is
    // 1000 ms and index 4 is 5000 ms.
    TFuncButton* timed = w->AddFuncButton(2000, -1);
    Enter(timed);
    QCOMPARE(w->CurrentFuncButton, timed);
    for (QMenu* sub : subs)
        QVERIFY(sub->menuAction()->isEnabled());
    QList<bool> marks;
    for (TMenuItem* it : w->DurationItems)
        marks << it->isChecked();
    QCOMPARE(marks, (QList<bool>{false, false, false, true, false}));
    // Entering the scroll area's content widget counts as leaving every button, so
    // CurrentFuncButton is cleared and the submenus go dark.
    Enter(w->sbFuncButtons->widget());
    QVERIFY(!w->CurrentFuncButton);
    for (QMenu* sub : subs)
        QVERIFY(!sub->menuAction()->isEnabled());
    // Button 0 has no on time, so the always-on item gets the check and item 3 loses it.
    Enter(Button(w, 0));
    QVERIFY(w->pumoAlwaysOnOrOff->isChecked());
    QVERIFY(!w->DurationItems[3]->isChecked());
    // A click on an item leaves the marks for the next enter to set.
    w->DurationItems[2]->trigger();
    // Triggering an item sets the on time, here 1000 ms, but does not check the item; the marks
    // are only set again on the next enter.
    QVERIFY(!w->DurationItems[2]->isChecked());
    QCOMPARE(w->FuncBtnInfos[0]->OnDuration, 1000);
}

void TestEngForm::menuChangesMarkModifiedOnlyWhenChanged() {
    TEngineForm* w = openWindow();
    QVERIFY(w);
    TFuncButton* b = Button(w, 0);
    TrackForm->LayoutModified = false;
    // Nothing entered: the items act on no button.
    w->ChangeFuncBtnValue(w->FunctionItems[4]);
    // Nothing entered, so item 4 leaves the caption unchanged.
    QCOMPARE(b->text(), QStringLiteral("F0"));
    w->FuncBtnEnter(b);
    // F0 is already the caption, so choosing it changes nothing.
    w->ChangeFuncBtnValue(w->FunctionItems[0]);
    w->ChangeFuncBtnIcon(w->IconItems[0]);
    w->IconItems[0]->trigger();
    QVERIFY(TrackForm->LayoutModified); // the icon changed
    TrackForm->LayoutModified = false;
    // Picking the same icon again and choosing always-on for a button that already has no on time
    // leave LayoutModified false; the tooltip takes the icon's name, "Horn", and ImageIndex
    // becomes 0.
    w->IconItems[0]->trigger();
    w->pumoDurationClick(w->pumoAlwaysOnOrOff);
    QVERIFY(!TrackForm->LayoutModified);
    QVERIFY(!b->icon().isNull());
    QCOMPARE(b->toolTip(), QStringLiteral("Horn"));
    QCOMPARE(w->FuncBtnInfos[0]->ImageIndex, 0);

    // A different function, F12, renames the button and marks the layout modified; switching to
    // the 5000 ms item marks it again.
    w->FunctionItems[12]->trigger();
    QCOMPARE(b->text(), QStringLiteral("F12"));
    QVERIFY(TrackForm->LayoutModified);
    TrackForm->LayoutModified = false;
    w->DurationItems[4]->trigger();
    QCOMPARE(w->FuncBtnInfos[0]->OnDuration, 5000);
    QVERIFY(TrackForm->LayoutModified);

    TrackForm->LayoutModified = false;
    // Title, address, size and adding or removing buttons leave LayoutModified false and send
    // nothing, and none of them switches the function on.
    f->script.answerInput(true, QStringLiteral("Yard"));
    w->pumoChangeWindowTitle->trigger();
    f->script.answerInput(true, QStringLiteral("9"));
    w->pumoChangeEngineAddress->trigger();
    w->pumoLargerForm->trigger();
    w->pumoAddFunctionButton->trigger();
    w->FuncBtnEnter(b);
    w->pumoRemoveFunctionButton->trigger();
    QVERIFY(!TrackForm->LayoutModified);
    QCOMPARE(f->tick(), Writes{});
    QCOMPARE(b->Color(), clSilver); // the function itself was never switched
}

void TestEngForm::changeEngineAddress_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("address");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("error");
    // An address above the 127 maximum is accepted and, since the caption matched the old address,
    // the title follows; 0, 10240 and text are rejected with "Invalid engine address: " plus the
    // typed text, and the window keeps 7.
    QTest::newRow("beyond maximum") << "200" << 200 << "200" << QString();
    QTest::newRow("0") << "0" << 7 << "7"
                       << "Invalid engine address: 0";
    QTest::newRow("10240") << "10240" << 7 << "7"
                           << "Invalid engine address: 10240";
    QTest::newRow("abc") << "abc" << 7 << "7"
                         << "Invalid engine address: abc";
}

void TestEngForm::changeEngineAddress() {
    QFETCH(QString, typed);
    QFETCH(QString, error);
    ComPortForm->MaxEngineAddress = 127;
    TEngineForm* w = openWindow();
    QVERIFY(w);
    w->tbSpeed->setValue(-4);
    engineTick(w);
    f->script.answerInput(true, typed);
    if (!error.isEmpty())
        f->script.answerMessage(mbOK);
    w->pumoChangeEngineAddressClick();
    QCOMPARE(f->script.calls().first().text,
             QStringLiteral("New Engine Address|Enter address 1..127 :"));
    QTEST(int(w->Address), "address");
    QTEST(w->windowTitle(), "caption");
    if (!error.isEmpty()) {
        QCOMPARE(f->script.messages(), QStringList{error});
        QCOMPARE(f->script.calls().last().type, MsgType::Error);
    }
    // Speed and direction survive the change, and no command goes out on the next tick, not even
    // when the address did change.
    QCOMPARE(w->tbSpeed->value(), -4);
    QCOMPARE(w->LastDirection, '>');
    QCOMPARE(engineTick(w), Writes{});
}

// Windows numbered "12" and labelled "Shunter" on the same address show the two caption rules: the
// numbered one takes the typed text "034" as it stands while its address parses to 34, the
// labelled one keeps its title, and a cancel keeps the address.
void TestEngForm::captionFollowsTypedAddress() {
    f->open();
    TEngineForm* numbered = TrackForm->CreateEngineWindow(12, QStringLiteral("12"));
    TEngineForm* labelled = TrackForm->CreateEngineWindow(12, QStringLiteral("Shunter"));
    f->script.answerInput(true, QStringLiteral("034"));
    numbered->pumoChangeEngineAddressClick();
    QCOMPARE(numbered->windowTitle(), QStringLiteral("034"));
    QCOMPARE(numbered->Address, quint16(34));
    f->script.answerInput(true, QStringLiteral("034"));
    labelled->pumoChangeEngineAddressClick();
    QCOMPARE(labelled->windowTitle(), QStringLiteral("Shunter"));
    QCOMPARE(labelled->Address, quint16(34));
    f->script.answerInput(false, QStringLiteral("99"));
    labelled->pumoChangeEngineAddressClick();
    QCOMPARE(labelled->Address, quint16(34));
}

void TestEngForm::changeWindowTitle() {
    TEngineForm* w = openWindow();
    QVERIFY(w);
    f->script.answerInput(true, QStringLiteral("Yard pilot"));
    w->pumoChangeWindowTitleClick();
    QCOMPARE(f->script.calls().last().text, QStringLiteral("Window Title|Enter new title :"));
    QCOMPARE(w->windowTitle(), QStringLiteral("Yard pilot"));
    // An empty title is accepted, while a cancelled query leaves the title as it is.
    f->script.answerInput(true, QString());
    w->pumoChangeWindowTitleClick();
    QCOMPARE(w->windowTitle(), QString());
    f->script.answerInput(false, QStringLiteral("x"));
    w->pumoChangeWindowTitleClick();
    QCOMPARE(w->windowTitle(), QString());
}

void TestEngForm::sizeScalesEverything() {
    TEngineForm* w = openWindow();
    QVERIFY(w);
    TFuncButton* b = Button(w, 0);
    const double font = w->font().pointSizeF();
    // The 1.05 scale rounds each size: 131x143 becomes 138x150 (137.55, 150.15), the 26-pixel stop
    // button 27 and its top 58 becomes 61 (60.9), and the 64x32 button 67x34.
    QCOMPARE(w->sbStop->geometry(), QRect(3, 58, 26, 26));
    w->pumoLargerFormClick();
    QCOMPARE(w->WindowScale, 1.05);
    QCOMPARE(w->size(), QSize(138, 150));
    QCOMPARE(w->sbStop->geometry(), QRect(3, 61, 27, 27));
    QCOMPARE(w->sbSpeedUp->geometry(), QRect(3, 3, 27, 27));
    QCOMPARE(b->size(), QSize(67, 34));
    QCOMPARE(w->tbSpeed->width(), 34);
    QCOMPARE(w->tbSpeed->height(), 150);
    QCOMPARE(w->sbFuncButtons->geometry().right(), w->width() - 1);
    QVERIFY(qAbs(w->font().pointSizeF() - font * 1.05) < 1e-9);
    QVERIFY(qAbs(b->font().pointSizeF() - font * 1.05) < 1e-9);
    // Scaling down by 0.95 gives 0.9975 overall; 64 * 0.9975 = 63.84 and 32 * 0.9975 = 31.92 round
    // back to 64x32.
    w->MenuItem2Click();
    QCOMPARE(w->WindowScale, 1.05 * 0.95);
    QVERIFY(qAbs(w->font().pointSizeF() - font * 1.05 * 0.95) < 1e-9);
    QCOMPARE(b->size(), QSize(64, 32));
    // When the variable is set, the system locale's decimal point must equal it, which pins down
    // the separator the saved scale below is written with.
    if (qEnvironmentVariableIsSet("VANTREL_EXPECT_DECIMAL_POINT"))
        QCOMPARE(QLocale::system().decimalPoint(),
                 qEnvironmentVariable("VANTREL_EXPECT_DECIMAL_POINT"));
    // WindowScale is written with the system locale's decimal point, so 0.9975 shows up as "0",
    // that point and "9975".
    IniFile ini;
    w->SaveToIni(ini, 0);
    QCOMPARE(ini.ReadString("Engine_Window_0", "WindowScale", ""),
             QStringLiteral("0") + QLocale::system().decimalPoint() + QStringLiteral("9975"));
}

void TestEngForm::addedAndRemovedButtonsLayout() {
    TEngineForm* w = openWindow();
    QVERIFY(w);
    // Even after the window is scaled, added buttons are placed at 2 + 34 * n and sized 64x32.
    w->pumoLargerFormClick();
    TFuncButton* second = w->AddFuncButton(0, -1);
    TFuncButton* third = w->AddFuncButton(1000, 2);
    QCOMPARE(second->geometry(), QRect(0, 2 + 34, 64, 32));
    QCOMPARE(third->geometry(), QRect(0, 2 + 34 * 2, 64, 32));
    QCOMPARE(w->FuncBtnInfos[2]->ImageIndex, 2);
    QCOMPARE(third->Tag, 2);
    w->FuncBtnEnter(second);
    // Removing the second button hides it without moving it (y stays 36) and lifts the third to
    // just below button 0; button 0 is now 34 high, so the third lands at 38.
    w->pumoRemoveFunctionButtonClick();
    QCOMPARE(second->y(), 36); // hidden: keeps its top
    QCOMPARE(third->y(), 2 + Button(w, 0)->height() + 2);
    // Hidden buttons still count when an added button is placed, so the fourth goes to 2 + 34 * 3
    // = 104; a resize lays out again and puts it directly under the third.
    TFuncButton* fourth = w->AddFuncButton(0, -1);
    QCOMPARE(fourth->y(), 2 + 34 * 3); // hidden ones count
    w->resize(w->width() + 20, w->height() + 30);
    QCOMPARE(fourth->y(), third->y() + third->height() + 2);
    QCOMPARE(second->y(), 36);
}

void TestEngForm::spaceBar_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<Writes>("writes");
    // Each row names a track-window action by object name, and lists the writes one Space press
    // gives: two "!" for e-stop all, two "H" for stop all, one write for power off, "00" for stop
    // engine even with the slider at 0, and nothing for the last row.
    QTest::newRow("e-stop all") << "pumoSpaceBarEStopAll" << Writes{"!", "!"};
    QTest::newRow("stop all") << "pumoSpaceBarStopAll" << Writes{"H", "H"};
    QTest::newRow("power off") << "pumoSpaceBarPowerOff" << Writes{"PA0\nPB0\n"};
    QTest::newRow("stop engine") << "pumoSpaceBarStopEngine" << Writes{"00"};
    QTest::newRow("nothing") << "pumoSpaceBarNothing" << Writes{};
}

void TestEngForm::spaceBar() {
    QFETCH(QString, item);
    TEngineForm* w = openWindow();
    QVERIFY(w);
    // Space sent to the slider, the speed-up button and a function button must give the same
    // writes, without clicking the speed-up button or switching the function.
    TrackForm->findChild<QAction*>(item)->setChecked(true);
    bool clicked = false;
    connect(w->sbSpeedUp, &QToolButton::clicked, this, [&clicked] { clicked = true; });
    for (QWidget* target : {static_cast<QWidget*>(w->tbSpeed), static_cast<QWidget*>(w->sbSpeedUp),
                            static_cast<QWidget*>(Button(w, 0))}) {
        SendKey(target, QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
        SendKey(target, QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier);
        QTEST(f->tick(), "writes");
    }
    QVERIFY(!clicked);
    QCOMPARE(Button(w, 0)->Color(), clSilver);
    // With Shift, Ctrl or Alt held, Space writes nothing.
    for (Qt::KeyboardModifier m : {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier}) {
        SendKey(w->tbSpeed, QEvent::KeyPress, Qt::Key_Space, m);
        SendKey(w->tbSpeed, QEvent::KeyRelease, Qt::Key_Space, m);
        QCOMPARE(f->tick(), Writes{});
    }
}

void TestEngForm::otherKeysDoNothing() {
    TEngineForm* w = openWindow();
    QVERIFY(w);
    SendKey(w->tbSpeed, QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Escape does not close the window, and F1 to F12 and Alt+A, Alt+E and Alt+R neither send
    // anything, nor change the track timer's Tag or any panel Tag past 31, nor open or close a
    // window.
    SendKey(w, QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QVERIFY(w->isVisible());
    for (int key = Qt::Key_F1; key <= Qt::Key_F12; ++key) {
        SendKey(w->tbSpeed, QEvent::KeyPress, key, Qt::NoModifier);
        SendKey(w->tbSpeed, QEvent::KeyRelease, key, Qt::NoModifier);
    }
    for (int key : {Qt::Key_A, Qt::Key_E, Qt::Key_R}) {
        SendKey(w->tbSpeed, QEvent::KeyPress, key, Qt::AltModifier);
        SendKey(w->tbSpeed, QEvent::KeyRelease, key, Qt::AltModifier);
    }
    QCOMPARE(TrackForm->Timer->Tag, 0);
    for (TPanel* panel : TrackForm->FunctionPanels)
        QVERIFY(panel->Tag < 32);
    QCOMPARE(f->tick(), Writes{});
    QCOMPARE(TrackForm->EngineWindows.size(), 1);
}

void TestEngForm::sliderTopIsForward() {
    TEngineForm* w = openWindow();
    QVERIFY(w);
    // Inverted appearance puts -28 at the top, so Up moves to -1 and sends ">>S1"; two Down
    // presses then go to +1.
    QVERIFY(w->tbSpeed->invertedAppearance());
    QCOMPARE(w->tbSpeed->minimum(), -28);
    QCOMPARE(w->tbSpeed->maximum(), 28);
    QCOMPARE(w->tbSpeed->tickInterval(), 2);
    QCOMPARE(w->tbSpeed->pageStep(), 1);
    SendKey(w->tbSpeed, QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QCOMPARE(w->tbSpeed->value(), -1);
    QCOMPARE(engineTick(w), (Writes{">>S1\n"}));
    SendKey(w->tbSpeed, QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    SendKey(w->tbSpeed, QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QCOMPARE(w->tbSpeed->value(), 1);
}

void TestEngForm::stopRequestsStopWindows() {
    TEngineForm* w = openWindow();
    QVERIFY(w);
    w->tbSpeed->setValue(-9);
    engineTick(w);
    // The request zeroes the slider and disables stop at once; the next tick writes the track
    // window's two "!" and then this engine's "00".
    TrackForm->RequestStopAll(false);
    QCOMPARE(w->tbSpeed->value(), 0);
    QVERIFY(!w->sbStop->isEnabled());
    QCOMPARE(engineTick(w), (Writes{"!", "!", "00"}));
}

void TestEngForm::dccResetSwitchesButtonsOff() {
    TEngineForm* w = openWindow();
    QVERIFY(w);
    w->AddFuncButton(500, -1);
    w->FuncBtnClick(Button(w, 0));
    w->FuncBtnClick(Button(w, 1));
    f->tick();
    // The hidden lit button is reset too: both buttons go grey with OffTime 0, and the reset
    // writes two "X"; "00" follows only when the slider was away from 0.
    w->FuncBtnEnter(Button(w, 1));
    w->pumoRemoveFunctionButtonClick();
    TrackForm->RequestDccReset();
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(Button(w, i)->Color(), clSilver);
        QCOMPARE(w->FuncBtnInfos[size_t(i)]->OffTime, 0);
    }
    QCOMPARE(f->tick(), (Writes{"X", "X"}));
    QCOMPARE(engineTick(w), Writes{}); // the slider was at 0 already
    w->tbSpeed->setValue(3);
    engineTick(w);
    TrackForm->RequestDccReset();
    QCOMPARE(engineTick(w), (Writes{"X", "X", "00"}));
}

void TestEngForm::closingSendsNothing() {
    TEngineForm* w = openWindow();
    QVERIFY(w);
    w->tbSpeed->setValue(-12);
    engineTick(w);
    // The guard shows deletion: close takes the window off EngineWindows and stops Timer1 at once,
    // and the object is deleted once deferred deletes are processed. Even at speed 12, nothing is
    // sent and no dialog is opened.
    QPointer<TEngineForm> guard(w);
    w->close();
    QVERIFY(!TrackForm->EngineWindows.contains(w));
    QVERIFY(!w->Timer1->isActive());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(guard.isNull());
    QCOMPARE(f->tick(), Writes{});
    QVERIFY(f->script.calls().isEmpty());
}

void TestEngForm::manyWindowsOpenedAndClosed() {
    f->open();
    // QPointer lets each of the 200 windows be checked for deletion after the deferred deletes
    // run.
    QList<QPointer<TEngineForm>> windows;
    for (int i = 1; i <= 200; ++i)
        windows << TrackForm->CreateEngineWindow(quint16(i), QString::number(i));
    QCOMPARE(TrackForm->EngineWindows.size(), 200);
    // Every window draws from the same pictures, or the toolkit's pixmap cache
    // grows with each window opened.
    for (int i = 0; i < kEngineIcons; ++i)
        QCOMPARE(windows[1]->IconItems[size_t(i)]->icon().cacheKey(),
                 windows[0]->IconItems[size_t(i)]->icon().cacheKey());
    // The stop button's icon shares one cache key across windows too.
    QCOMPARE(windows[1]->sbStop->icon().cacheKey(), windows[0]->sbStop->icon().cacheKey());
    // Closing always the first entry works because each close takes its window off EngineWindows.
    while (!TrackForm->EngineWindows.isEmpty())
        TrackForm->EngineWindows.first()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const QPointer<TEngineForm>& w : windows)
        QVERIFY(w.isNull());
    // No engine window remains as a child of the track window either.
    QVERIFY(TrackForm->findChildren<TEngineForm*>().isEmpty());
}

void TestEngForm::savedSection() {
    f->open();
    TEngineForm* a = TrackForm->CreateEngineWindow(5, QStringLiteral("Yard"));
    TEngineForm* b = TrackForm->CreateEngineWindow(6, QStringLiteral("6"));
    // Window a gets F0, F1 and F2 and then loses F1; the saved numbering runs over visible buttons
    // only, so F2 becomes Button_2 and Buttons=2.
    a->AddFuncButton(0, -1)->setText(QStringLiteral("F1"));
    a->AddFuncButton(0, -1)->setText(QStringLiteral("F2"));
    a->FuncBtnEnter(Button(a, 1));
    a->pumoRemoveFunctionButtonClick();
    b->FuncBtnEnter(Button(b, 0));
    b->ChangeFuncBtnIcon(b->IconItems[4]);
    TFuncButton* timed = b->AddFuncButton(2000, -1);
    timed->setText(QStringLiteral("F3"));
    b->pumoLargerFormClick();
    // Top and Left are saved from ParkedTop and ParkedLeft.
    a->ParkedLeft = 100;
    a->ParkedTop = 120;
    b->ParkedLeft = 300;
    b->ParkedTop = 220;
    IniFile ini;
    a->SaveToIni(ini, 0);
    b->SaveToIni(ini, 1);
    const QString point = QLocale::system().decimalPoint();
    // Keys come out in this order with CRLF line ends and a blank line between sections; a scale
    // of 1 is written "1", while 1.05 uses the locale's decimal point, and b's icon 4 appears as
    // its first button's image index.
    const QByteArray expected = "[Engine_Window_0]\r\n"
                                "Address=5\r\n"
                                "Top=120\r\n"
                                "Left=100\r\n"
                                "Title=Yard\r\n"
                                "WindowScale=1\r\n"
                                "Button_1_Image_Index=-1\r\n"
                                "Button_1_Caption=F0\r\n"
                                "Button_1_On_Duration=0\r\n"
                                "Button_2_Image_Index=-1\r\n"
                                "Button_2_Caption=F2\r\n"
                                "Button_2_On_Duration=0\r\n"
                                "Buttons=2\r\n"
                                "\r\n"
                                "[Engine_Window_1]\r\n"
                                "Address=6\r\n"
                                "Top=220\r\n"
                                "Left=300\r\n"
                                "Title=6\r\n"
                                "WindowScale=1" +
                                point.toUtf8() +
                                "05\r\n"
                                "Button_1_Image_Index=4\r\n"
                                "Button_1_Caption=F0\r\n"
                                "Button_1_On_Duration=0\r\n"
                                "Button_2_Image_Index=-1\r\n"
                                "Button_2_Caption=F3\r\n"
                                "Button_2_On_Duration=2000\r\n"
                                "Buttons=2\r\n";
    QCOMPARE(ini.ToText(), expected);
}

QTEST_MAIN(TestEngForm)
#include "tst_eng_form.moc"
