// Engine windows against the controller stand-in over TCP: a window opened
// from the track picture asks for its engine's status, drives the engine
// through every direction and stop, follows a status line pushed by the
// controller in every window of its address, and a timed function goes off
// on time.
#include "app/vantrel_start.h"
#include "app/windows.h"
#include "common/clock.h"
#include "common/controls.h"
#include "link/commport.h"
#include "link/os_adapters.h"
#include "sim_server.h"
#include "sim_track_fixture.h"
#include "support/dialog_script.h"
#include "support/test_helpers.h"
#include "track/eng_form.h"
#include "track/track_form.h"

#include <QPushButton>
#include <QSlider>
#include <QtTest>
#include <algorithm>

using Writes = QList<QByteArray>;

class TestEngE2E : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void driveFromEngineWindows();
    void timedFunctionOffOnTime();

private:
    // Runs `body` inside the track window's modal loop, then closes it.
    void inTrackWindow(const std::function<void()>& body);
    // Anything more would arrive within an engine and a track tick.
    Writes waitForCommands(int count, int timeoutMs = 2000) {
        return fixture->waitForCommands(count, timeoutMs, 250);
    }
    int engineSpeed(int address);
    SimTrackFixture* fixture = nullptr;
    SimServer* sim = nullptr;
    DialogScript* script = nullptr;
};

void TestEngE2E::init() {
    fixture = new SimTrackFixture;
    sim = &fixture->sim;
    script = &fixture->script;
    QVERIFY(fixture->ok());
    ComPortForm->MaxEngineAddress = 127;
    ComPortForm->MaxSpeedStep = 28;
}

void TestEngE2E::cleanup() {
    fixture->destroyWindows();
    const QStringList unexpected = fixture->unexpectedDialogs();
    delete fixture;
    QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(u'\n')));
}

void TestEngE2E::inTrackWindow(const std::function<void()>& body) {
    bool ran = false;
    QTimer::singleShot(0, TrackForm, [&] {
        body();
        ran = true;
        if (TrackForm->LayoutModified)
            script->answerMessage(mbNo); // the save question
        TrackForm->close();
    });
    MainForm->btnOperationalClick();
    QVERIFY(ran);
}

int TestEngE2E::engineSpeed(int address) {
    int speed = 1000;
    sim->withController([&](SimController& c) {
        if (const SimEngine* e = c.engine(address))
            speed = e->signedSpeed();
    });
    return speed;
}

void TestEngE2E::driveFromEngineWindows() {
    inTrackWindow([this] {
        QCOMPARE(waitForCommands(4), (Writes{"M1\n", "M1\n", "E3\n", "Q"}));
        script->answerInput(true, QStringLiteral("7"));
        TrackForm->pumoNewEngineWindowClick();
        QCOMPARE(TrackForm->EngineWindows.size(), 1);
        TEngineForm* w = TrackForm->EngineWindows.first();
        QCOMPARE(w->windowTitle(), QStringLiteral("7"));
        QCOMPARE(w->pos(), QPoint(732, 300));
        QCOMPARE(w->size(), QSize(131, 143));
        QCOMPARE(waitForCommands(2), (Writes{"E7\n", "Q"}));
        // The engine stands: its status changes nothing and no tick sends.
        QCOMPARE(w->tbSpeed->value(), 0);
        QCOMPARE(waitForCommands(1, 300), Writes{});

        for (int i = 0; i < 3; ++i)
            w->sbSpeedUpClick();
        QCOMPARE(waitForCommands(3), (Writes{">", ">", "S3\n"}));
        QCOMPARE(engineSpeed(7), 3);
        w->sbSpeedUpClick();
        QCOMPARE(waitForCommands(1), (Writes{"S4\n"}));
        QCOMPARE(engineSpeed(7), 4);
        w->tbSpeed->setValue(2);
        QCOMPARE(waitForCommands(3), (Writes{"<", "<", "S2\n"}));
        QCOMPARE(engineSpeed(7), -2);
        QTest::mousePress(w->sbStop, Qt::LeftButton);
        QCOMPARE(waitForCommands(2), (Writes{"0", "0"}));
        QTest::mouseRelease(w->sbStop, Qt::LeftButton);
        QCOMPARE(engineSpeed(7), 0);
        w->sbSpeedUpClick();
        QCOMPARE(waitForCommands(3), (Writes{">", ">", "S1\n"}));
        QCOMPARE(engineSpeed(7), 1);

        // A second window for the same engine; one line pushed by the
        // controller moves both.
        script->answerInput(true, QStringLiteral("7"));
        TrackForm->pumoNewEngineWindowClick();
        TEngineForm* twin = TrackForm->EngineWindows.last();
        // Its status shows the speed, which its next tick sends as its own.
        QCOMPARE(waitForCommands(4), (Writes{"Q", ">", ">", "S1\n"}));
        QCOMPARE(twin->tbSpeed->value(), -1);
        sim->pushLine("ES:7:10:0:0:0:0:0:Y:0");
        QTRY_COMPARE_WITH_TIMEOUT(w->tbSpeed->value(), -10, 2000);
        QCOMPARE(twin->tbSpeed->value(), -10);
        QTRY_COMPARE_WITH_TIMEOUT(engineSpeed(7), 10, 2000);

        // Closing a window whose engine runs sends nothing.
        waitForCommands(1, 300);
        w->close();
        QCOMPARE(waitForCommands(1, 300), Writes{});
        QCOMPARE(TrackForm->EngineWindows.size(), 1);
        QCOMPARE(engineSpeed(7), 10);
    });
    QVERIFY(TrackForm->EngineWindows.isEmpty());
}

// A timed function's "=0" goes out on time: taken by the first engine tick at
// or after its due time, and sent by the track tick that follows, counted in
// ticks on the program's side, so that a busy machine that runs the ticks late
// changes nothing. VANTREL_TIMED_PRESSES sets the number of presses.
void TestEngE2E::timedFunctionOffOnTime() {
    const int asked = qEnvironmentVariableIntValue("VANTREL_TIMED_PRESSES");
    const int presses = asked > 0 ? asked : 5;
    QList<qint64> lateMs;
    inTrackWindow([&] {
        waitForCommands(4);
        TEngineForm* w = TrackForm->CreateEngineWindow(7, QStringLiteral("Horn"));
        waitForCommands(2);
        TFuncButton* horn = w->FuncBtnInfos[0]->Button;
        horn->setText(QStringLiteral("F2"));
        w->FuncBtnInfos[0]->OnDuration = 500;
        const TickCount trackTicks(*TrackForm->Timer);
        // When each engine tick began, and how many track ticks had begun by then.
        const TickCount engineAtMs(*w->Timer1, [] { return MonotonicMs(); });
        const TickCount engineAtTrack(*w->Timer1, [&trackTicks] { return trackTicks.count(); });
        const SendTimes sentMs(*ComPortForm, [] { return MonotonicMs(); });
        const SendTimes sentEngine(*ComPortForm, [&engineAtMs] { return engineAtMs.count(); });
        const SendTimes sentTrack(*ComPortForm, [&trackTicks] { return trackTicks.count(); });
        for (int i = 0; i < presses; ++i) {
            const qsizetype mark = sentMs.size();
            const qint64 clickedMs = MonotonicMs();
            QTest::mouseClick(horn, Qt::LeftButton);
            // The window's own due time: on a busy machine the click may be
            // handled a while after it was made.
            const qint64 dueMs = w->FuncBtnInfos[0]->OffTime;
            QVERIFY(dueMs >= clickedMs + 500);
            const Writes sent = waitForCommands(2, 2000);
            QCOMPARE(sent, (Writes{"F2=1\n", "F2=0\n"}));
            QCOMPARE(horn->Color(), clSilver);
            const QList<qint64> offMs = sentMs.of("F2=0", mark);
            QCOMPARE(offMs.size(), 1);
            QVERIFY2(offMs.first() >= dueMs, qPrintable(QString::number(offMs.first() - dueMs)));
            lateMs << offMs.first() - dueMs;
            const QList<qint64>& starts = engineAtMs.starts();
            const auto due = std::find_if(starts.begin(), starts.end(),
                                          [dueMs](qint64 at) { return at >= dueMs; });
            QVERIFY(due != starts.end());
            const qsizetype dueTick = due - starts.begin() + 1;
            QCOMPARE(sentEngine.of("F2=0", mark), QList<qint64>{dueTick});
            QCOMPARE(sentTrack.of("F2=0", mark),
                     QList<qint64>{engineAtTrack.starts()[dueTick - 1] + 1});
        }
    });
    std::sort(lateMs.begin(), lateMs.end());
    if (lateMs.isEmpty())
        return;
    qInfo("timed function: %d presses, '=0' after its due time: median %lld ms, worst %lld ms",
          presses, lateMs[lateMs.size() / 2], lateMs.last());
}

QTEST_MAIN(TestEngE2E)
#include "tst_eng_e2e.moc"
