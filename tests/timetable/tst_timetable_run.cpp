// The timetable run against the window's tick, driven by hand or by a fake
// clock: the order of one tick's writes, the four deferred slots, every kind
// of event, replies, the power button, the space bar, the ways a run ends and
// what a close leaves behind. Over a pseudo-terminal: a serial port that is
// lost before or during a run, or stops taking data for a while.
#include "common/clock.h"
#include "common/controls.h"
#include "link/commport.h"
#include "support/fake_clock.h"
#include "timetable/eng_event.h"
#include "timetable/point_event.h"
#include "timetable/time_table.h"
#include "timetable/timeform.h"
#include "timetable_fixture.h"

#include "support/test_helpers.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

using Writes = QList<QByteArray>;

namespace {

double ProcessCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Whether the descriptor takes bytes now.
bool HasRoom(int fd) {
    pollfd p{fd, POLLOUT, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLOUT);
}

} // namespace

class TestTimetableRun : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void tickOrder();
    void fifthEntryWaitsForTick();
    void executeEventRows();
    void unknownEngineSendsNothing();
    void statusReplies_data();
    void statusReplies();
    void overloadAskedOnce();
    void controllerErrorOnlyDuringRun();
    void powerButton_data();
    void powerButton();
    void spaceBar_data();
    void spaceBar();
    void startOnEmptyTable();
    void runFollowsMonotonicClock();
    void overdueEventsFireInRowOrder();
    void selectedRowFiresNext();
    void noEventWhileDialogOpen();
    void stopQueuesTwoStopsOnce();
    void badTimeEndsRun();
    void repeatAtZeroDoesNotSpin();
    void closeDuringWaitSendsParkedCommand();
    void closeStopsRunBeforeQuestion_data();
    void closeStopsRunBeforeQuestion();
    void closeSendsWaitingTextBeforeQuestion();
    void controllerErrorEndsRunAtOnce();
    void actionWaitingForSlotGoesWhole_data();
    void actionWaitingForSlotGoesWhole();
    void startWhilePowerOffWaitsRunsAfterIt();
    void actionsRefusedWhilePortLost_data();
    void actionsRefusedWhilePortLost();
    void savedWhilePortLost_data();
    void savedWhilePortLost();
    void portLostDuringRunIsTold();
    void failedSendDuringRunIsTold();
    void runCutByHeldPortStopsOnRelease();
    void pollsSilentAfterClickNeedingNoController_data();
    void pollsSilentAfterClickNeedingNoController();

private:
    // Puts the link on the pseudo-terminal's port, as a serial Connect does,
    // and records every text sent, lost port or not, into sent.
    void useSerialPort(Pty& pty, Writes& sent);
    // The link's warning when the port of that path has hung up.
    static QString hangUpWarning(const QByteArray& path);
    // Hangs the port up; the next tick finds it gone, and the link warns once.
    void pullAdapter(Pty& pty);
    // Holds all four slots busy: four texts in them and no tick for a minute.
    void holdSlotsBusy();
    // Starts the table with two OK answers queued, the second running
    // whileSecond before it answers; true when a 30 s guard had to stop the run.
    bool startAnsweringTwice(std::function<void()> whileSecond = {});
    TimetableFixture* f = nullptr;
};

// The times these tests write have a decimal point; the user's number format
// has tests of its own.
void TestTimetableRun::initTestCase() {
    QLocale::setDefault(QLocale::c());
}

void TestTimetableRun::init() {
    f = new TimetableFixture;
    QVERIFY(f->ok());
    f->open();
    // The hand-run ticks alone send; the real timer stays quiet unless the
    // test processes events.
}

void TestTimetableRun::cleanup() {
    const QStringList unexpected = f->script.unexpected();
    TimeTableForm->Modified = false;
    delete f;
    f = nullptr;
    QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(u'\n')));
}

void TestTimetableRun::tickOrder() {
    for (int i = 1; i < 10; ++i)
        QCOMPARE(f->tick(), Writes{});
    TimeTableForm->PendingPowerCommand = "PA1\n";
    TimeTableForm->PowerCommandPending = true;
    for (const char* c : {"a\n", "b\n", "c\n"})
        TimeTableForm->QueueToController(c);
    QCOMPARE(f->tick(), (Writes{"?TS\n", "PA1\n", "a\n", "b\n", "c\n"}));
    QVERIFY(!TimeTableForm->PowerCommandPending);
    QCOMPARE(f->tick(), Writes{});
    QVERIFY(TimeTableForm->Timer->isActive());
}

void TestTimetableRun::fifthEntryWaitsForTick() {
    for (const char* c : {"1", "2", "3", "4"})
        TimeTableForm->QueueToController(c);
    QCOMPARE(f->writes(), Writes{});
    QElapsedTimer wall;
    wall.start();
    const double cpu = ProcessCpuSeconds();
    TimeTableForm->QueueToController("5"); // waits for the real timer's tick
    const qint64 waited = wall.elapsed();
    const double used = ProcessCpuSeconds() - cpu;
    QCOMPARE(WithoutPoll(f->writes()), (Writes{"1", "2", "3", "4"}));
    QVERIFY2(waited < 1000, qPrintable(QString::number(waited)));
    QVERIFY2(used < 0.02 + waited / 1000.0 * 0.2, qPrintable(QString::number(used)));
    QCOMPARE(WithoutPoll(f->tick()), Writes{"5"});
}

void TestTimetableRun::executeEventRows() {
    EngineEventForm->FillNamesWhenEmpty();
    TimetableFixture::addRow({"0.00", "ENGINE", "3", "SPEED 12"});
    TimetableFixture::addRow({"0.00", "ENGINE", "3", "F5 ON"});
    TimetableFixture::addRow({"0.00", "POINTS", "5", "3"});
    TimetableFixture::addRow({"0.00", "ENGINE", "3", "SPEED -4"});
    TimetableFixture::addRow({"0.00", "ENGINE", "7", "FL ON"});
    TimetableFixture::addRow({"0.00", "ENGINE", "3", "STOP"});
    TimetableFixture::addRow({"0.00", "ALL-STOP", "ALL", "ALL-STOP"});
    TimetableFixture::addRow({"0.00", "POINTS", "Nowhere", "3"});
    TimetableFixture::addRow({"0.00", "ENGINE", "ALL", "STOP ALL"});
    Writes sent;
    for (int row = 1; row <= 9; ++row) {
        TimeTableForm->sgTable->SetRow(row);
        TimeTableForm->ExecuteEvent();
        sent << WithoutPoll(f->tick());
    }
    QCOMPARE(sent, (Writes{"E3\n", ">>", "S12\n", "F5=1\n", "AC5=3\n", "<<", "S4\n", "E7\n",
                           "F0=1\n", "E3\n", "00", "!", "!", "AC0=3\n", "H", "H"}));
    QCOMPARE(TimeTableForm->LastEngine, QStringLiteral("3"));
}

void TestTimetableRun::unknownEngineSendsNothing() {
    EngineEventForm->FillNamesWhenEmpty();
    TimetableFixture::addRow({"0.00", "ENGINE", "3", "FORWARD"});
    TimetableFixture::addRow({"0.00", "ENGINE", "Ghost", "SPEED 20"});
    for (int row = 1; row <= 2; ++row) {
        TimeTableForm->sgTable->SetRow(row);
        TimeTableForm->ExecuteEvent();
    }
    QCOMPARE(WithoutPoll(f->tick()), (Writes{"E3\n", ">>"}));
    QCOMPARE(TimeTableForm->LastEngine, QStringLiteral("3"));
    QCOMPARE(TimeTableForm->LastDirection, '>');
}

void TestTimetableRun::statusReplies_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("a");
    QTest::addColumn<bool>("b");
    QTest::newRow("both on") << QByteArray("TS:AB:250") << "250mA"
                             << "Track Power Off" << true << true;
    QTest::newRow("A off") << QByteArray("TS:-B:0") << "0mA"
                           << "Track Power On" << false << true;
    QTest::newRow("no sensor") << QByteArray("TS:--:NO-INA219") << "NO-INA219"
                               << "Track Power On" << false << false;
    QTest::newRow("letters after digits") << QByteArray("TS:A-:12x") << "TS ERROR"
                                          << "Track Power Off" << true << false;
    QTest::newRow("CR kept spoils number") << QByteArray("TS:A-:12\r") << "TS ERROR"
                                           << "Track Power Off" << true << false;
}

void TestTimetableRun::statusReplies() {
    QFETCH(QByteArray, line);
    QFETCH(QString, current);
    QFETCH(QString, caption);
    QFETCH(bool, a);
    QFETCH(bool, b);
    QVERIFY(!TimeTableForm->btnPowerOnOff->isVisibleTo(TimeTableForm));
    TimeTableForm->ProcessReply("TS:A"); // too short: ignored
    QVERIFY(!TimeTableForm->btnPowerOnOff->isVisibleTo(TimeTableForm));
    f->reply(line);
    f->tick();
    QVERIFY(TimeTableForm->btnPowerOnOff->isVisibleTo(TimeTableForm));
    QCOMPARE(TimeTableForm->btnPowerOnOff->text(), caption);
    QCOMPARE(TimeTableForm->StatusPanelText(2), current);
    QCOMPARE(TimeTableForm->TrackAPowered, a);
    QCOMPARE(TimeTableForm->TrackBPowered, b);
    QCOMPARE(*TimeTableForm->pnStatusA->Color(), a ? clLime : clRed);
    QCOMPARE(*TimeTableForm->pnStatusB->Color(), b ? clLime : clRed);
    QCOMPARE(TimeTableForm->StatusPanelText(0), QStringLiteral("A"));
    // Each opening hides the button until the first status reply.
    TimeTableForm->close();
    f->open();
    QVERIFY(!TimeTableForm->btnPowerOnOff->isVisibleTo(TimeTableForm));
}

void TestTimetableRun::overloadAskedOnce() {
    f->script.answerMessage(mbYes);
    f->reply("TS:*B:3000");
    QCOMPARE(f->tick(), Writes{"OLRST\n"}); // inside the tick, not queued
    QCOMPARE(f->script.messages(), QStringList{"Overload detected, reset ?."});
    f->reply("TS:*B:3000");
    f->tick();
    QCOMPARE(f->script.messages().size(), 1);
    // The status bar offers the reset while the overload is reported.
    f->script.answerMessage(mbCancel);
    TimeTableForm->Status_BarClick();
    QCOMPARE(f->script.messages().last(), QStringLiteral("Reset overload detection ?."));
    QCOMPARE(f->writes(), Writes{});
    f->reply("TS:AB:0");
    f->tick();
    TimeTableForm->Status_BarClick();
    QCOMPARE(f->script.messages().size(), 2);
    f->script.answerMessage(mbCancel);
    f->reply("TS:A*:3000");
    f->tick();
    QCOMPARE(f->script.messages().size(), 3);
}

void TestTimetableRun::controllerErrorOnlyDuringRun() {
    TimeTableForm->ProcessReply("!Out of range AC0=3");
    QVERIFY(f->script.calls().isEmpty());
    QVERIFY(TimeTableForm->btnStart->isEnabled());
}

void TestTimetableRun::powerButton_data() {
    QTest::addColumn<bool>("powered");
    QTest::addColumn<bool>("alt");
    QTest::addColumn<int>("outputs");
    QTest::addColumn<QByteArray>("command");
    QTest::newRow("on, two") << true << false << 2 << QByteArray("PA0\nPB0\n");
    QTest::newRow("on, one") << true << false << 1 << QByteArray("PA0\n");
    QTest::newRow("off") << false << false << 2 << QByteArray("PA1\n");
    QTest::newRow("off, Alt, two") << false << true << 2 << QByteArray("PA1\nPB1\n");
    QTest::newRow("off, Alt, one") << false << true << 1 << QByteArray("PA1\n");
}

void TestTimetableRun::powerButton() {
    QFETCH(bool, powered);
    QFETCH(bool, alt);
    QFETCH(int, outputs);
    QFETCH(QByteArray, command);
    ComPortForm->TrackOutputs = outputs;
    f->reply(powered ? "TS:AB:0" : "TS:--:0");
    f->tick();
    QTRY_VERIFY(TimeTableForm->btnPowerOnOff->isVisible());
    if (alt) {
        // A modifier key's own event reports it held, as Alt then Ctrl gives.
        QKeyEvent ctrlAlt(QEvent::KeyPress, Qt::Key_Control, Qt::AltModifier);
        QApplication::sendEvent(TimeTableForm->btnPowerOnOff, &ctrlAlt);
        QVERIFY(!TimeTableForm->AltPowerBoth);
        QKeyEvent altAlone(QEvent::KeyPress, Qt::Key_Alt, Qt::NoModifier);
        QApplication::sendEvent(TimeTableForm->btnPowerOnOff, &altAlone);
        QVERIFY(TimeTableForm->AltPowerBoth);
    }
    QTest::mousePress(TimeTableForm->btnPowerOnOff, Qt::LeftButton);
    QTest::mouseRelease(TimeTableForm->btnPowerOnOff, Qt::LeftButton);
    QVERIFY(!TimeTableForm->AltPowerBoth);
    QCOMPARE(f->writes(), Writes{}); // the next tick sends it, as one write
    QCOMPARE(WithoutPoll(f->tick()), Writes{command});
    if (outputs == 1)
        QVERIFY(!TimeTableForm->pnStatusB->Color());
}

void TestTimetableRun::spaceBar_data() {
    QTest::addColumn<QString>("option");
    QTest::addColumn<Writes>("writes");
    QTest::newRow("nothing") << "pumoDoNothing" << Writes{};
    QTest::newRow("e-stop") << "pumoEStop" << Writes{"!", "!"};
    QTest::newRow("power off") << "pumoTrackPowerOff" << Writes{"PA0\n", "PB0\n"};
    QTest::newRow("stop timetable") << "pumoStopTimeTable" << Writes{};
}

void TestTimetableRun::spaceBar() {
    QFETCH(QString, option);
    QFETCH(Writes, writes);
    ComPortForm->TrackOutputs = 1; // power off still sends both
    TimeTableForm->findChild<QAction*>(option)->setChecked(true);
    TimeTableForm->btnSaveTimeTable->setFocus();
    QTest::keyClick(TimeTableForm->btnSaveTimeTable, Qt::Key_Space);
    QVERIFY(f->script.calls().isEmpty()); // the focused Save button did not run
    QCOMPARE(WithoutPoll(f->tick()), writes);
}

void TestTimetableRun::startOnEmptyTable() {
    f->script.answerMessage(mbOK);
    TimeTableForm->btnStartClick();
    QCOMPARE(f->script.messages(), QStringList{"No time table events."});
    QVERIFY(TimeTableForm->btnStart->isEnabled());
    QVERIFY(!TimeTableForm->btnStop->isEnabled());
    QVERIFY(TimeTableForm->btnLoadTimeTable->isEnabled());
    QCOMPARE(WithoutPoll(f->tick()), Writes{});
}

// Wall-clock jumps of an hour either way neither fire an event early nor hold
// one back; the monotonic clock alone counts.
void TestTimetableRun::runFollowsMonotonicClock() {
    FakeClock clock;
    EngineEventForm->FillNamesWhenEmpty();
    TimetableFixture::addRow({"1.00", "ENGINE", "3", "SPEED 12"});
    TimetableFixture::addRow({"2.00", "POINTS", "5", "3"});
    Writes early, first, between, last;
    QString shown;
    // Each step returns to the run loop, which runs between the steps.
    QTimer::singleShot(0, TimeTableForm, [&] { clock.setNow(clock.Now() + 1.0 / 24); });
    QTimer::singleShot(200, TimeTableForm, [&] {
        early = WithoutPoll(f->writes());
        clock.setNow(clock.Now() - 2.0 / 24);
        clock.advanceMs(1000);
    });
    QTimer::singleShot(400, TimeTableForm, [&] {
        first = WithoutPoll(f->writes());
        shown = TimeTableForm->StatusPanelText(3);
        clock.advanceMs(999);
    });
    QTimer::singleShot(600, TimeTableForm, [&] {
        between = WithoutPoll(f->writes());
        clock.advanceMs(1);
    });
    // A failed step must not leave the run going.
    QTimer::singleShot(5000, TimeTableForm, [] { TimeTableForm->btnStopMouseDown(); });
    TimeTableForm->btnStartClick();
    QTest::qWait(200);
    last = WithoutPoll(f->writes());
    QCOMPARE(early, Writes{});
    QCOMPARE(first, (Writes{"E3\n", ">>", "S12\n"}));
    QCOMPARE(shown, QStringLiteral("1.0  "));
    QCOMPARE(between, Writes{});
    QCOMPARE(last, (Writes{"AC5=3\n", "!", "!"}));
    QCOMPARE(TimeTableForm->StatusPanelText(3), QStringLiteral("Time Table Stopped  "));
    QVERIFY(TimeTableForm->btnStart->isEnabled());
    QVERIFY(TimeTableForm->btnSaveTimeTable->isEnabled());
    QVERIFY(TimeTableForm->PopupAttached);
}

// Times below the row before fire on the next pass: rows go in row order.
void TestTimetableRun::overdueEventsFireInRowOrder() {
    FakeClock clock;
    TimetableFixture::addRow({"3.00", "POINTS", "1", "1"});
    TimetableFixture::addRow({"1.00", "POINTS", "2", "2"});
    TimetableFixture::addRow({"2.00", "POINTS", "3", "3"});
    QTimer::singleShot(100, TimeTableForm, [&] { clock.advanceMs(5000); });
    QTimer::singleShot(5000, TimeTableForm, [] { TimeTableForm->btnStopMouseDown(); });
    TimeTableForm->btnStartClick();
    QCOMPARE(WithoutPoll(f->writes() + f->tick()),
             (Writes{"AC1=1\n", "AC2=2\n", "AC3=3\n", "!", "!"}));
}

void TestTimetableRun::selectedRowFiresNext() {
    FakeClock clock;
    TimetableFixture::addRow({"1.00", "POINTS", "1", "1"});
    TimetableFixture::addRow({"2.00", "POINTS", "2", "2"});
    TimetableFixture::addRow({"3.00", "POINTS", "3", "3"});
    QTimer::singleShot(50, TimeTableForm, [] { TimeTableForm->sgTable->SetRow(3); });
    QTimer::singleShot(150, TimeTableForm, [&] { clock.advanceMs(1000); });
    QTimer::singleShot(5000, TimeTableForm, [] { TimeTableForm->btnStopMouseDown(); });
    TimeTableForm->btnStartClick();
    // Row 3 fired at the time awaited for row 1, and was the last.
    QCOMPARE(WithoutPoll(f->writes() + f->tick()), (Writes{"AC3=3\n", "!", "!"}));
}

void TestTimetableRun::noEventWhileDialogOpen() {
    FakeClock clock;
    TimetableFixture::addRow({"1.00", "ALL-STOP", "ALL", "ALL-STOP"});
    TimetableFixture::addRow({"2.00", "POINTS", "2", "2"});
    Writes whileOpen;
    QTimer::singleShot(50, TimeTableForm, [&] {
        WhenShown(TimeEditForm, false, [&] {
            clock.advanceMs(5000);
            QTest::qWait(200);
            whileOpen = WithoutPoll(f->writes());
        });
        TimeTableForm->sgTableDblClick(); // row 1, the all-stop row
    });
    QTimer::singleShot(5000, TimeTableForm, [] { TimeTableForm->btnStopMouseDown(); });
    TimeTableForm->btnStartClick();
    QCOMPARE(whileOpen, Writes{});
    QCOMPARE(WithoutPoll(f->writes() + f->tick()), (Writes{"!", "!", "AC2=2\n", "!", "!"}));
}

void TestTimetableRun::stopQueuesTwoStopsOnce() {
    TimetableFixture::addRow({"100.00", "ALL-STOP", "ALL", "ALL-STOP"});
    bool runningBefore = false;
    QTimer::singleShot(100, TimeTableForm, [&] {
        runningBefore = TimeTableForm->Running() && !TimeTableForm->btnStart->isEnabled() &&
                        !TimeTableForm->btnLoadTimeTable->isEnabled() &&
                        !TimeTableForm->PopupAttached;
        f->writes();
        QTest::mousePress(TimeTableForm->btnStop, Qt::LeftButton);
    });
    TimeTableForm->btnStartClick();
    QVERIFY(runningBefore);
    QCOMPARE(f->writes(), Writes{});
    QCOMPARE(WithoutPoll(f->tick()), (Writes{"!", "!"}));
    QCOMPARE(WithoutPoll(f->tick()), Writes{});
}

void TestTimetableRun::badTimeEndsRun() {
    TimetableFixture::addRow({"0.00", "ENGINE", "3", "STOP"});
    TimetableFixture::addRow({"", "", "", "", ""});
    EngineEventForm->FillNamesWhenEmpty();
    f->script.answerMessage(mbOK);
    TimeTableForm->btnStartClick();
    QCOMPARE(f->script.messages(), QStringList{"Time \"\" in row 2 is not a number."});
    QCOMPARE(WithoutPoll(f->tick()), (Writes{"E3\n", "00", "!", "!"}));
    QVERIFY(TimeTableForm->btnStart->isEnabled());
}

void TestTimetableRun::repeatAtZeroDoesNotSpin() {
    TimetableFixture::addRow({"0.00", "TIMETABLE", "", "REPEAT"});
    QTimer::singleShot(1000, TimeTableForm, [] { TimeTableForm->btnStopMouseDown(); });
    const double cpu = ProcessCpuSeconds();
    TimeTableForm->btnStartClick();
    const double used = ProcessCpuSeconds() - cpu;
    QVERIFY2(used < 0.2, qPrintable(QString::number(used)));
    QCOMPARE(WithoutPoll(f->writes()), Writes{});
    QCOMPARE(WithoutPoll(f->tick()), (Writes{"!", "!"}));
}

// A close while the run waits for a free slot: the waiting text is sent with
// the rest before the window's traffic stops, and a reopening sends nothing
// left over.
void TestTimetableRun::closeDuringWaitSendsParkedCommand() {
    TimetableFixture::addRow({"0.00", "ENGINE", "3", "SPEED 20"});
    EngineEventForm->FillNamesWhenEmpty();
    for (const char* c : {"1", "2", "3"})
        TimeTableForm->QueueToController(c);
    // The close comes while the run waits: E3 took the last slot, ">>" waits.
    QTimer::singleShot(0, TimeTableForm, [] { TimeTableForm->close(); });
    // A wait that outlives the close would hold the run for ever: free it, and fail.
    bool stuck = false;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, TimeTableForm, [&stuck] {
        stuck = true;
        TimeTableForm->btnStopMouseDown();
        ComPortForm->FlushDeferred();
    });
    watchdog.start(3000);
    TimeTableForm->btnStartClick();
    watchdog.stop();
    QVERIFY2(!stuck, "the run still waited for a slot after the close");
    QVERIFY(!TimeTableForm->isVisible());
    QCOMPARE(WithoutPoll(f->writes()), (Writes{"1", "2", "3", "E3\n", ">>", "S20\n", "!", "!"}));
    for (bool used : ComPortForm->DeferredInUse)
        QVERIFY(!used);
    f->open();
    QTest::qWait(150);
    QCOMPARE(WithoutPoll(f->writes()), Writes{});
}

void TestTimetableRun::closeStopsRunBeforeQuestion_data() {
    QTest::addColumn<int>("closeAtMs");
    QTest::addColumn<Writes>("queued"); // in the slots when the close comes
    QTest::newRow("event sent by a tick") << 200 << Writes{};
    QTest::newRow("event still in the slots") << 0 << Writes{"1", "2"};
}

// Closing a changed table mid-run stops the trains before the save question:
// both stops are on the wire when the box shows, nothing for an engine after.
void TestTimetableRun::closeStopsRunBeforeQuestion() {
    QFETCH(int, closeAtMs);
    QFETCH(Writes, queued);
    EngineEventForm->FillNamesWhenEmpty();
    TimetableFixture::addRow({"0.00", "ENGINE", "3", "SPEED 20"});
    TimetableFixture::addRow({"1.00", "ENGINE", "3", "SPEED 10"});
    TimetableFixture::addRow({"60.00", "ALL-STOP", "ALL", "ALL-STOP"});
    TimeTableForm->Modified = true;
    for (const QByteArray& c : queued)
        TimeTableForm->QueueToController(c);
    Writes beforeBox, whileBox;
    f->script.answerMessage(mbNo, [&] {
        beforeBox = WithoutPoll(f->writes());
        QTest::qWait(1200); // the second event falls due while the box shows
        whileBox = WithoutPoll(f->writes());
    });
    QTimer::singleShot(closeAtMs, TimeTableForm, [] { TimeTableForm->close(); });
    QTimer::singleShot(5000, TimeTableForm, [] { TimeTableForm->btnStopMouseDown(); });
    QElapsedTimer ran;
    ran.start();
    TimeTableForm->btnStartClick();
    QVERIFY(ran.elapsed() < 4000);
    QCOMPARE(f->script.messages(), QStringList{"Save time table before closing ?"});
    QCOMPARE(beforeBox, (queued + Writes{"E3\n", ">>", "S20\n", "!", "!"}));
    QCOMPARE(whileBox, Writes{});
    QCOMPARE(WithoutPoll(f->writes()), Writes{});
    QVERIFY(!TimeTableForm->isVisible());
    QVERIFY(TimeTableForm->btnStart->isEnabled());
}

// Outside a run too, a text waiting for a slot goes before the question.
void TestTimetableRun::closeSendsWaitingTextBeforeQuestion() {
    TimeTableForm->Timer->start(); // the close comes well before the next tick
    for (const char* c : {"1", "2", "3", "4"})
        TimeTableForm->QueueToController(c);
    TimeTableForm->Modified = true;
    Writes beforeBox;
    f->script.answerMessage(mbNo, [&] { beforeBox = WithoutPoll(f->writes()); });
    QTimer::singleShot(0, TimeTableForm, [] { TimeTableForm->close(); });
    TimeTableForm->QueueToController("5");
    QCOMPARE(beforeBox, (Writes{"1", "2", "3", "4", "5"}));
    QCOMPARE(WithoutPoll(f->writes()), Writes{});
}

// A controller error line ends the run in the tick that reads it: the next
// event never goes out, and the run's two stops follow the message.
void TestTimetableRun::controllerErrorEndsRunAtOnce() {
    EngineEventForm->FillNamesWhenEmpty();
    TimetableFixture::addRow({"0.00", "POINTS", "Nowhere", "3"});
    TimetableFixture::addRow({"1.50", "ENGINE", "3", "SPEED 10"});
    TimetableFixture::addRow({"60.00", "ALL-STOP", "ALL", "ALL-STOP"});
    Writes beforeBox;
    f->script.answerMessage(mbOK, [&] { beforeBox = WithoutPoll(f->writes()); });
    QTimer::singleShot(150, TimeTableForm, [this] { f->reply("!Out of range AC0=3"); });
    QTimer::singleShot(5000, TimeTableForm, [] { TimeTableForm->btnStopMouseDown(); });
    QElapsedTimer ran;
    ran.start();
    TimeTableForm->btnStartClick();
    const qint64 took = ran.elapsed();
    QTest::qWait(1600); // past the second event's time
    const Writes after = WithoutPoll(f->writes());
    QVERIFY2(took < 1200, qPrintable(QString::number(took)));
    QCOMPARE(f->script.messages(),
             QStringList{"Time table stopped due to error from controller:\r\n\n"
                         "!Out of range AC0=3"});
    QCOMPARE(beforeBox, Writes{"AC0=3\n"});
    QCOMPARE(after, (Writes{"!", "!"}));
    QVERIFY(TimeTableForm->btnStart->isEnabled());
    QVERIFY(!TimeTableForm->Running());
}

void TestTimetableRun::holdSlotsBusy() {
    TimeTableForm->Timer->setInterval(60000);
    TimeTableForm->Timer->start();
    for (const char* c : {"1", "2", "3", "4"})
        TimeTableForm->QueueToController(c);
    QCOMPARE(WithoutPoll(f->writes()), Writes{});
}

void TestTimetableRun::actionWaitingForSlotGoesWhole_data() {
    QTest::addColumn<QString>("option"); // empty: the run's own closing stops
    QTest::addColumn<Writes>("action");
    QTest::newRow("run's closing stops") << QString() << Writes{"!", "!"};
    QTest::newRow("E-Stop All") << "pumoEStop" << Writes{"!", "!"};
    QTest::newRow("Power Tracks Off") << "pumoTrackPowerOff" << Writes{"PA0\n", "PB0\n"};
}

// An action of two commands that waits for a slot when a close comes: both
// commands reach the controller before the save question, none after it.
void TestTimetableRun::actionWaitingForSlotGoesWhole() {
    QFETCH(QString, option);
    QFETCH(Writes, action);
    TimetableFixture::addRow({"60.00", "ALL-STOP", "ALL", "ALL-STOP"});
    TimeTableForm->Modified = true;
    holdSlotsBusy();
    Writes beforeBox;
    f->script.answerMessage(mbNo, [&] { beforeBox = WithoutPoll(f->writes()); });
    // Long after the action has started to wait, long before the tick.
    QTimer::singleShot(300, TimeTableForm, [] { TimeTableForm->close(); });
    if (option.isEmpty()) {
        QTimer::singleShot(0, TimeTableForm, [] { TimeTableForm->btnStopMouseDown(); });
        TimeTableForm->btnStartClick();
    } else {
        TimeTableForm->findChild<QAction*>(option)->setChecked(true);
        QVERIFY(TimeTableForm->FormKeyDown(Qt::Key_Space, Qt::NoModifier));
    }
    QCOMPARE(f->script.messages(), QStringList{"Save time table before closing ?"});
    QCOMPARE(beforeBox, Writes({"1", "2", "3", "4"}) + action);
    QCOMPARE(WithoutPoll(f->writes()), Writes{});
    QVERIFY(!TimeTableForm->isVisible());
}

// Start, clicked while "Power Tracks Off" waits for a slot, runs the table
// after both power commands: track B is off before any event goes out.
void TestTimetableRun::startWhilePowerOffWaitsRunsAfterIt() {
    EngineEventForm->FillNamesWhenEmpty();
    TimetableFixture::addRow({"0.00", "ENGINE", "3", "SPEED 20"});
    holdSlotsBusy();
    bool ran = false;
    QTimer::singleShot(100, TimeTableForm, [&ran] {
        TimeTableForm->Timer->setInterval(50);
        TimeTableForm->Timer->start();
        QTimer::singleShot(5000, TimeTableForm, [] { TimeTableForm->btnStopMouseDown(); });
        QTest::mouseClick(TimeTableForm->btnStart, Qt::LeftButton);
        ran = true;
    });
    TimeTableForm->pumoTrackPowerOff->setChecked(true);
    QVERIFY(TimeTableForm->FormKeyDown(Qt::Key_Space, Qt::NoModifier));
    QVERIFY(ran);
    Writes sent = WithoutPoll(f->writes());
    for (int i = 0; i < 2; ++i)
        sent << WithoutPoll(f->tick());
    QCOMPARE(sent, (Writes{"1", "2", "3", "4", "PA0\n", "PB0\n", "E3\n", ">>", "S20\n", "!", "!"}));
    QVERIFY(TimeTableForm->btnStart->isEnabled());
}

void TestTimetableRun::useSerialPort(Pty& pty, Writes& sent) {
    QVERIFY(MakePty(pty));
    ComPortForm->CloseLink();
    QVERIFY(UseSerialPort(*ComPortForm, QString::fromLocal8Bit(pty.slavePath)));
    ComPortForm->LogHook = [&sent](const QByteArray& text, bool split) {
        if (split && text != "?TS\n")
            sent << text;
    };
}

bool TestTimetableRun::startAnsweringTwice(std::function<void()> whileSecond) {
    bool stuck = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, TimeTableForm, [&stuck] {
        stuck = true;
        TimeTableForm->btnStopMouseDown();
    });
    guard.start(30000);
    f->script.answerMessage(mbOK);
    f->script.answerMessage(mbOK, std::move(whileSecond));
    TimeTableForm->btnStartClick();
    return stuck;
}

QString TestTimetableRun::hangUpWarning(const QByteArray& path) {
    return QStringLiteral("Zorvel serial connection error on ") + QString::fromLocal8Bit(path) +
           QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(EIO));
}

void TestTimetableRun::pullAdapter(Pty& pty) {
    QCOMPARE(::close(pty.master), 0);
    pty.master = -1;
    f->script.answerMessage(mbOK);
    f->tick();
    QCOMPARE(f->script.messages(), QStringList{hangUpWarning(pty.slavePath)});
    QVERIFY(ComPortForm->PortLost());
}

void TestTimetableRun::actionsRefusedWhilePortLost_data() {
    QTest::addColumn<QString>("action");
    QTest::newRow("Start Time Table") << "start";
    QTest::newRow("track power button") << "power";
    QTest::newRow("space bar, E-Stop All") << "pumoEStop";
    QTest::newRow("space bar, Power Tracks Off") << "pumoTrackPowerOff";
    QTest::newRow("status bar, overload reset") << "status bar";
    QTest::newRow("overload question, Yes") << "question";
}

// After the port is lost (and its one warning), each action the user takes
// that needs the controller says so, naming the port, and does nothing else:
// no run, nothing sent, the window as it was. The timer stays silent.
void TestTimetableRun::actionsRefusedWhilePortLost() {
    QFETCH(QString, action);
    EngineEventForm->FillNamesWhenEmpty();
    TimetableFixture::addRow({FormatEventTime(0), "ENGINE", "3", "SPEED 20"});
    TimetableFixture::addRow({FormatEventTime(0.5), "POINTS", "5", "1"});
    Pty pty;
    Writes sent;
    useSerialPort(pty, sent);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(WriteAll(pty.master, "TS:AB:0\n")); // shows the power button
    QTRY_VERIFY(TimeTableForm->btnPowerOnOff->isVisible());
    TimeTableForm->Overloaded = true;
    pullAdapter(pty);
    if (QTest::currentTestFailed())
        return;
    const QString warning = hangUpWarning(pty.slavePath);
    const QString stopped = TimeTableForm->StatusPanelText(3);
    // What reaches the port: a command handed to the link may still be refused there.
    Writes written;
    ComPortForm->LogHook = [&written](const QByteArray& text, bool split) {
        if (split && text != "?TS\n" && !ComPortForm->LastSendFailed)
            written << text;
    };

    // A run that began anyway must not outlive the test.
    QTimer::singleShot(5000, TimeTableForm, [] { TimeTableForm->btnStopMouseDown(); });
    bool runSeen = false;
    if (action == QLatin1String("start")) {
        f->script.answerMessage(mbOK);
        QTimer::singleShot(0, TimeTableForm, [&runSeen] { runSeen = TimeTableForm->Running(); });
        QTest::mouseClick(TimeTableForm->btnStart, Qt::LeftButton);
    } else if (action == QLatin1String("power")) {
        f->script.answerMessage(mbOK);
        QTest::mouseClick(TimeTableForm->btnPowerOnOff, Qt::LeftButton);
    } else if (action == QLatin1String("status bar")) {
        f->script.answerMessage(mbOK);
        QTest::mouseClick(TimeTableForm->Status_Bar, Qt::LeftButton);
    } else if (action == QLatin1String("question")) {
        // A reset that cannot go out is not asked for.
        TimeTableForm->Overloaded = false;
        TimeTableForm->ProcessReply("TS:*B:3000");
    } else {
        f->script.answerMessage(mbOK);
        TimeTableForm->findChild<QAction*>(action)->setChecked(true);
        TimeTableForm->btnSaveTimeTable->setFocus();
        QTest::keyClick(TimeTableForm->btnSaveTimeTable, Qt::Key_Space);
    }
    // What the action handed over goes out on the next tick, if at all.
    f->tick();
    QStringList told{
        warning, QStringLiteral("The Zorvel serial port ") + QString::fromLocal8Bit(pty.slavePath) +
                     QStringLiteral(" has been lost. Connect again in Configuration.")};
    if (action == QLatin1String("question"))
        told.removeLast();
    QCOMPARE(f->script.messages(), told);
    QCOMPARE(f->script.pendingAnswers(), 0);
    QVERIFY(!runSeen);

    // Ticks by hand, a poll among them, and the window's own timer.
    for (int i = 0; i < 12; ++i)
        f->tick();
    QTest::qWait(300);
    QCOMPARE(f->script.messages(), told);
    QCOMPARE(written, Writes{});
    QVERIFY(!TimeTableForm->PowerCommandPending);
    QVERIFY(TimeTableForm->btnStart->isEnabled());
    QVERIFY(!TimeTableForm->Running());
    QVERIFY(TimeTableForm->btnLoadTimeTable->isEnabled());
    QVERIFY(TimeTableForm->btnSaveTimeTable->isEnabled());
    QVERIFY(TimeTableForm->PopupAttached);
    QCOMPARE(TimeTableForm->StatusPanelText(3), stopped);
}

void TestTimetableRun::savedWhilePortLost_data() {
    QTest::addColumn<QString>("way");
    QTest::newRow("Save Time Table button") << "button";
    QTest::newRow("save on closing") << "close";
    QTest::newRow("save before loading") << "load";
}

// Saving the table needs no controller: with the port lost, each way of
// saving writes the file, and nothing more is said about the port.
void TestTimetableRun::savedWhilePortLost() {
    QFETCH(QString, way);
    EngineEventForm->FillNamesWhenEmpty();
    TimetableFixture::addRow({FormatEventTime(0), "ENGINE", "3", "SPEED 20"});
    TimeTableForm->Modified = true;
    Pty pty;
    Writes sent;
    useSerialPort(pty, sent);
    if (QTest::currentTestFailed())
        return;
    pullAdapter(pty);
    if (QTest::currentTestFailed())
        return;
    f->script.clear();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("table.ttf"));
    QStringList asked;
    if (way == QLatin1String("button")) {
        f->script.answerFile(file);
        QTest::mouseClick(TimeTableForm->btnSaveTimeTable, Qt::LeftButton);
    } else if (way == QLatin1String("close")) {
        f->script.answerMessage(mbYes);
        f->script.answerFile(file);
        TimeTableForm->close();
        asked << QStringLiteral("Save time table before closing ?");
    } else {
        f->script.answerMessage(mbYes);
        f->script.answerFile(file);
        f->script.answerFile(QString()); // no file to load
        QTest::mouseClick(TimeTableForm->btnLoadTimeTable, Qt::LeftButton);
        asked << QStringLiteral("Save current time table before loading ?");
    }
    QCOMPARE(f->script.messages(), asked);
    QCOMPARE(f->script.pendingAnswers(), 0);
    const QByteArray saved = ReadAll(file);
    QVERIFY2(saved.contains("Address=3\r\nAction=SPEED 20\r\n"), saved.constData());
    QVERIFY(!TimeTableForm->Modified);
}

// A port lost during a run ends it, and the user is told so once, after the
// link's warning: not silently, and not again on every tick after.
void TestTimetableRun::portLostDuringRunIsTold() {
    TimetableFixture::addRow({FormatEventTime(0), "POINTS", "1", "1"});
    TimetableFixture::addRow({FormatEventTime(60), "ALL-STOP", "ALL", "ALL-STOP"});
    Pty pty;
    Writes sent;
    useSerialPort(pty, sent);
    if (QTest::currentTestFailed())
        return;
    QByteArray arrived;
    bool pulled = false;
    // Pulled once the first event has reached the controller.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, TimeTableForm, [&] {
        arrived += ReadOnce(pty.master, 0);
        if (!arrived.contains("AC1=1\n"))
            return;
        watch.stop();
        pulled = ::close(pty.master) == 0;
        pty.master = -1;
    });
    watch.start(5);
    const bool stuck = startAnsweringTwice();
    QVERIFY(pulled);
    QVERIFY2(!stuck, "the run went on after the port was lost");
    const QString path = QString::fromLocal8Bit(pty.slavePath);
    const QStringList told{hangUpWarning(pty.slavePath),
                           QStringLiteral("Time table stopped. The Zorvel serial port ") + path +
                               QStringLiteral(" has been lost. Connect again in Configuration.")};
    QCOMPARE(f->script.messages(), told);
    QCOMPARE(f->script.calls().last().type, MsgType::Warning);
    QVERIFY(TimeTableForm->btnStart->isEnabled());
    QCOMPARE(TimeTableForm->StatusPanelText(3), QStringLiteral("Time Table Stopped  "));
    for (int i = 0; i < 12; ++i)
        f->tick();
    QTest::qWait(300);
    QCOMPARE(f->script.messages(), told);
    // The run's stops were handed to the link, which had nowhere to send them.
    QCOMPARE(sent, (Writes{"AC1=1\n", "!", "!"}));
}

// A Wi-Fi send that fails ends the run as well, and the user is told after
// the link's own warning.
void TestTimetableRun::failedSendDuringRunIsTold() {
    TimetableFixture::addRow({FormatEventTime(0), "POINTS", "1", "1"});
    TimetableFixture::addRow({FormatEventTime(60), "ALL-STOP", "ALL", "ALL-STOP"});
    Writes arrived;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, TimeTableForm, [&] {
        arrived << WithoutPoll(f->writes());
        if (!arrived.contains("AC1=1\n"))
            return;
        watch.stop();
        f->pair.closeB(); // the controller's end goes away
    });
    watch.start(5);
    const bool stuck = startAnsweringTwice();
    QVERIFY2(!stuck, "the run went on after a send failed");
    const QStringList messages = f->script.messages();
    QCOMPARE(messages.size(), 2);
    QVERIFY2(messages[0].startsWith(QStringLiteral("Zorvel Wifi connection error: ")),
             qPrintable(messages[0]));
    QCOMPARE(messages[1], QStringLiteral("Time table stopped: a command did not reach the "
                                         "controller. The emergency stop did not reach it "
                                         "either."));
    QVERIFY(TimeTableForm->btnStart->isEnabled());
    // Every later failed send warns again: the run's stops and the polls
    // stay unsent.
    TimeTableForm->Timer->stop();
    ComPortForm->DeferredInUse.fill(false);
}

// The port stops taking data (a Bluetooth drop-out) as the run starts, and
// takes it again after 3 s. The stall ends the run; its stops, which the port
// could not take either, are kept and the run says so. Once the port takes
// data again they reach the controller before anything later, and the events
// that failed are not sent late.
void TestTimetableRun::runCutByHeldPortStopsOnRelease() {
    TimetableFixture::addRow({FormatEventTime(0), "POINTS", "1", "1"});
    TimetableFixture::addRow({FormatEventTime(0), "POINTS", "2", "0"});
    TimetableFixture::addRow({FormatEventTime(60), "ALL-STOP", "ALL", "ALL-STOP"});
    Pty pty;
    Writes sent;
    useSerialPort(pty, sent);
    if (QTest::currentTestFailed())
        return;
    HeldOutput output(pty.slavePath);
    QVERIFY(output.hold());
    QElapsedTimer held;
    held.start();
    QVERIFY(!HasRoom(ComPortForm->SerialHandle));

    // Let go 3 s after the hold, but never before the run has said where its
    // stops went: a busy machine may take longer to see the stall.
    QObject releaser;
    bool released = false;
    QByteArray arrived;
    QByteArray arrivedWhileHeld;
    const bool stuck = startAnsweringTwice([&] {
        arrivedWhileHeld = ReadOnce(pty.master, 0);
        QTimer::singleShot(qMax<qint64>(0, 3000 - held.elapsed()), Qt::PreciseTimer, &releaser,
                           [&] { released = output.release(); });
    });
    QVERIFY2(!stuck, "the run went on through the stall");
    QCOMPARE(arrivedWhileHeld, QByteArray());

    // A later poll shows that the port has taken what came before it.
    QTRY_VERIFY_WITH_TIMEOUT(released, 10000);
    QTRY_VERIFY_WITH_TIMEOUT((arrived += ReadOnce(pty.master, 0)).contains("?TS\n"), 10000);
    QVERIFY2(arrived.startsWith("!!"), arrived.constData());
    QCOMPARE(QByteArray(arrived).replace("?TS\n", ""), QByteArray("!!"));

    const QString path = QString::fromLocal8Bit(pty.slavePath);
    QCOMPARE(
        f->script.messages(),
        (QStringList{QStringLiteral("Zorvel serial connection error on ") + path +
                         QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(ETIMEDOUT)),
                     QStringLiteral("Time table stopped: a command did not reach the "
                                    "controller. The emergency stop will be sent as soon "
                                    "as the port takes data again.")}));
    // The run's first event was handed to the link and failed in the stall.
    QVERIFY(sent.size() >= 3);
    QCOMPARE(sent.first(), QByteArray("AC1=1\n"));
    QCOMPARE(sent.sliced(sent.size() - 2), (Writes{"!", "!"}));
    QVERIFY(TimeTableForm->btnStart->isEnabled());
}

void TestTimetableRun::pollsSilentAfterClickNeedingNoController_data() {
    QTest::addColumn<QString>("state");
    QTest::newRow("lost") << "lost";
    QTest::newRow("stalled") << "stalled";
    QTest::newRow("not connected") << "not connected";
}

// A click that needs no controller is an action of the user's as much as one
// that does: the window's own status polls after it fail without a box, while
// the port is lost, stalled or not connected.
void TestTimetableRun::pollsSilentAfterClickNeedingNoController() {
    QFETCH(QString, state);
    EngineEventForm->FillNamesWhenEmpty();
    TimetableFixture::addRow({FormatEventTime(0), "ENGINE", "3", "SPEED 20"});
    TimetableFixture::addRow({FormatEventTime(5), "POINTS", "5", "1"});
    TimeTableForm->sgTable->SetRow(1);
    Pty pty;
    Writes sent;
    useSerialPort(pty, sent);
    const auto unhook = qScopeGuard([] { ComPortForm->LogHook = nullptr; });
    if (QTest::currentTestFailed())
        return;
    const QString path = QString::fromLocal8Bit(pty.slavePath);
    std::optional<HeldOutput> output;
    if (state == QLatin1String("lost")) {
        pullAdapter(pty);
    } else if (state == QLatin1String("stalled")) {
        // The far end stops taking data; the window's next poll times out.
        output.emplace(pty.slavePath);
        StallSerialPort(*output, f->script, path);
    } else {
        ConnectToMissingPort(f->script);
    }
    if (QTest::currentTestFailed())
        return;
    f->script.clear();
    QVERIFY(TimeTableForm->Timer->isActive());

    int polls = 0;
    Writes written;
    ComPortForm->LogHook = [&polls, &written](const QByteArray& text, bool split) {
        if (!split)
            return;
        if (text == "?TS\n")
            ++polls;
        if (!ComPortForm->LastSendFailed)
            written << text;
    };

    // Selecting a row of the table.
    TStringGrid* grid = TimeTableForm->sgTable;
    const QPoint onRow = grid->visualRect(grid->model()->index(1, 1)).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, onRow);
    QCOMPARE(grid->Row(), 2);

    // Three seconds of the window's own ticks, several polls among them.
    QTest::qWait(3000);
    QTRY_VERIFY_WITH_TIMEOUT(polls >= 3, 20000);
    QVERIFY(TimeTableForm->Timer->isActive());
    QCOMPARE(f->script.messages(), QStringList{});
    QCOMPARE(written, Writes{});
}

QTEST_MAIN(TestTimetableRun)
#include "tst_timetable_run.moc"
