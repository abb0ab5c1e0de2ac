// The volume window and the accessory test against the controller stand-in
// over TCP, opened from a running track window: what reaches the controller,
// when, and what it costs while the windows are open.
#include "app/vantrel_start.h"
#include "app/windows.h"
#include "common/controls.h"
#include "link/commport.h"
#include "link/os_adapters.h"
#include "sim_server.h"
#include "sim_track_fixture.h"
#include "support/dialog_script.h"
#include "support/fake_clock.h"
#include "support/test_helpers.h"
#include "track/acc_test.h"
#include "track/track_form.h"
#include "track/vol_unit.h"

#include <QDir>
#include <QEventLoop>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QtTest>
#include <algorithm>
#include <functional>
#include <sys/resource.h>

using Writes = QList<QByteArray>;

namespace {

// CPU time of the GUI thread, in microseconds.
qint64 ThreadCpuUs() {
    rusage usage{};
    if (getrusage(RUSAGE_THREAD, &usage) != 0)
        return -1;
    return qint64(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000 +
           usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
}

// Runs the event loop as a modal window's own loop does, for `ms`.
void RunEvents(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop as RunEvents does until `ticks` has counted `count`
// ticks of `timer`, or for `limitMs`; whether the ticks came.
bool RunTicks(QTimer& timer, const TickCount& ticks, qint64 count, int limitMs) {
    QEventLoop loop;
    const QMetaObject::Connection counted = QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        if (ticks.count() >= count)
            loop.quit();
    });
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    if (ticks.count() < count)
        loop.exec();
    QObject::disconnect(counted);
    return ticks.count() >= count;
}

struct Spacing {
    qint64 minimumUs = 0;
    qint64 medianUs = 0;
    qint64 worstUs = 0;
};

QList<qint64> GapsOf(const QList<qint64>& times) {
    QList<qint64> gaps;
    for (qsizetype i = 1; i < times.size(); ++i)
        gaps << times[i] - times[i - 1];
    return gaps;
}

Spacing SpacingOf(const QList<qint64>& times) {
    QList<qint64> gaps = GapsOf(times);
    std::sort(gaps.begin(), gaps.end());
    if (gaps.isEmpty())
        return {};
    return {gaps.first(), gaps[gaps.size() / 2], gaps.last()};
}

void SaveShot(QWidget* window, const char* name) {
    const QString dir = qEnvironmentVariable("VANTREL_SHOTS_DIR");
    if (!dir.isEmpty())
        window->grab().save(QDir(dir).filePath(QLatin1String(name)));
}

} // namespace

class TestVolumeAccE2E : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void volumeWhileListening();
    void accessoryRuns();

private:
    // Opens the track window from the start window and runs `inside` in it
    // once the shown engine is selected; closes it afterwards.
    void inTrackWindow(const std::function<void()>& inside);
    QList<SimTraceEntry> traceFrom(qsizetype mark) const { return sim->trace().mid(mark); }
    SimTrackFixture* fixture = nullptr;
    SimServer* sim = nullptr;
    DialogScript* script = nullptr;
};

void TestVolumeAccE2E::init() {
    fixture = new SimTrackFixture;
    sim = &fixture->sim;
    script = &fixture->script;
    QVERIFY(fixture->ok());
}

void TestVolumeAccE2E::cleanup() {
    fixture->destroyWindows();
    const QStringList unexpected = fixture->unexpectedDialogs();
    delete fixture;
    QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(u'\n')));
}

void TestVolumeAccE2E::inTrackWindow(const std::function<void()>& inside) {
    bool ran = false;
    QTimer::singleShot(0, TrackForm, [&] {
        const auto selected = [this] {
            for (const SimTraceEntry& e : sim->trace())
                if (e.command == "Q")
                    return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(selected(), 3000);
        QTRY_COMPARE_WITH_TIMEOUT(TrackForm->tbarSpeed->maximum(), 126, 3000); // its status came
        ran = true;
        inside();
        TrackForm->close();
    });
    MainForm->btnOperationalClick();
    QVERIFY(ran);
}

// The stored volume goes out on the first tick, a drag at most once per tick,
// nothing else while the window is open, and a move after the last tick is
// stored without being sent.
void TestVolumeAccE2E::volumeWhileListening() {
    constexpr int kDragTicks = 10;
    // What the program sent while the window was open, taken on its side.
    Writes during;
    bool closed = false;
    bool dragTicked = false;
    bool lastTicked = false;
    qint64 cpuUs = -1;
    // The drag's sends, taken on the program's side (the stand-in's thread may
    // take one in late on a busy machine), in time and in the window's ticks.
    QList<qint64> times;
    QList<qint64> tickOfSend;
    inTrackWindow([&] {
        SaveShot(TrackForm, "track_window.png");
        const SendTimes whileOpen(*ComPortForm);
        QTimer::singleShot(0, VolumeForm, [&] {
            RunEvents(300);
            SaveShot(VolumeForm, "volume_window.png");
            const qint64 cpuBefore = ThreadCpuUs();
            RunEvents(2000);
            cpuUs = ThreadCpuUs() - cpuBefore;
            QTimer drag;
            drag.setTimerType(Qt::PreciseTimer);
            connect(&drag, &QTimer::timeout, VolumeForm,
                    [] { VolumeForm->tbVolume->setValue(VolumeForm->tbVolume->value() + 1); });
            const TickCount ticks(*VolumeForm->Timer);
            const SendTimes sent(*ComPortForm);
            const SendTimes onTick(*ComPortForm, [&ticks] { return ticks.count(); });
            drag.start(10);
            // As many ticks as a drag of two seconds sees, however late a busy
            // machine runs them.
            dragTicked = RunTicks(*VolumeForm->Timer, ticks, kDragTicks, 10000);
            drag.stop();
            times = sent.of("FV=");
            tickOfSend = onTick.of("FV=");
            VolumeForm->tbVolume->setValue(150);
            // One more tick, however late it comes, then a move after it.
            lastTicked = RunTicks(*VolumeForm->Timer, ticks, ticks.count() + 1, 10000);
            VolumeForm->tbVolume->setValue(151);
            during = whileOpen.texts();
            closed = true;
            VolumeForm->btnClose->click();
        });
        TrackForm->pumoSetVolume->trigger();
        QVERIFY(TrackForm->Timer->isActive());
    });
    QVERIFY(closed);

    for (const QByteArray& command : std::as_const(during))
        QVERIFY2(command.startsWith("FV="), command.constData());
    QVERIFY(!during.isEmpty());
    QCOMPARE(during.constFirst(), QByteArray("FV=0\n"));
    QCOMPARE(during.constLast(), QByteArray("FV=150\n"));
    QVERIFY(dragTicked);
    QVERIFY(lastTicked);
    const Spacing spacing = SpacingOf(times);
    qInfo("FV= spacing during a drag: minimum %lld ms, median %lld ms, worst %lld ms (%lld sent "
          "in %d ticks)",
          spacing.minimumUs / 1000, spacing.medianUs / 1000, spacing.worstUs / 1000,
          qint64(times.size()), kDragTicks);
    qInfo("CPU of the GUI thread with the volume window open: %.2f%% of a core",
          double(cpuUs) / 2000000.0 * 100.0);
    // At most one send a tick, and one on nearly every tick of the drag.
    QVERIFY2(tickOfSend.size() >= 8 && tickOfSend.size() <= kDragTicks,
             qPrintable(QString::number(tickOfSend.size())));
    for (qsizetype i = 1; i < tickOfSend.size(); ++i)
        QVERIFY2(tickOfSend[i] > tickOfSend[i - 1], qPrintable(QString::number(tickOfSend[i])));
    // The timer keeps its phase: a tick delayed on a loaded machine is followed
    // by one on time, so a single gap may be shorter than the interval, but
    // not most of them.
    QVERIFY2(spacing.medianUs >= 150000 && spacing.medianUs < 300000,
             qPrintable(QString::number(spacing.medianUs)));
    QVERIFY2(cpuUs >= 0 && cpuUs < 40000, qPrintable(QString::number(cpuUs)));

    // The stand-in's thread takes the last send in when it comes to it.
    const auto volume = [this] {
        int value = -1;
        sim->withController([&value](SimController& c) {
            if (const SimEngine* e = c.engine(3))
                value = e->volume;
        });
        return value;
    };
    QTRY_COMPARE_WITH_TIMEOUT(volume(), 150, 3000);
    QCOMPARE(int(TrackForm->EngineVolumes[3]), 151);
}

void TestVolumeAccE2E::accessoryRuns() {
    QList<SimTraceEntry> small;
    QList<SimTraceEntry> hundred;
    qint64 runCpuUs = -1;
    qint64 runWallUs = -1;
    qint64 cancelToEndUs = -1;
    QList<SimTraceEntry> cancelled;
    qsizetype sentBeforeCancel = -1;
    constexpr int kCancelAtMs = 330;
    bool timerStopped = false;
    // The gaps are taken on the program's side: the stand-in's thread may take a
    // command in late on a busy machine, which would shorten the gap after it.
    // They are taken as time, and as the sleep the run asked for in between,
    // which a busy machine that wakes the sleeps late does not stretch.
    const SendTimes sent(*ComPortForm);
    QList<qint64> smallTimes;
    QList<qint64> hundredTimes;
    QList<qint64> smallSlept;
    QList<qint64> hundredSlept;
    inTrackWindow([&] {
        QTimer::singleShot(0, AccessoryTestForm, [&] {
            const SleepCountingClock clock;
            const SendTimes slept(*ComPortForm, [&clock] { return clock.sleptMs(); });
            timerStopped = !TrackForm->Timer->isActive();
            AccessoryTestForm->seStartAddr->setValue(10);
            AccessoryTestForm->seEndAddr->setValue(12);
            AccessoryTestForm->seDelayTime->setValue(100);
            AccessoryTestForm->SetTestTypeIndex(0);
            qsizetype mark = sim->trace().size();
            qsizetype sentMark = sent.size();
            qsizetype sleptMark = slept.size();
            QTimer::singleShot(250, AccessoryTestForm,
                               [] { SaveShot(AccessoryTestForm, "accessory_test_running.png"); });
            AccessoryTestForm->bbStart->click();
            RunEvents(100);
            small = traceFrom(mark);
            smallTimes = sent.of("AC", sentMark);
            smallSlept = slept.of("AC", sleptMark);

            AccessoryTestForm->seStartAddr->setValue(1);
            AccessoryTestForm->seEndAddr->setValue(50);
            mark = sim->trace().size();
            sentMark = sent.size();
            sleptMark = slept.size();
            QElapsedTimer wall;
            wall.start();
            const qint64 cpuBefore = ThreadCpuUs();
            AccessoryTestForm->bbStart->click();
            runCpuUs = ThreadCpuUs() - cpuBefore;
            runWallUs = wall.nsecsElapsed() / 1000;
            RunEvents(100);
            hundred = traceFrom(mark);
            hundredTimes = sent.of("AC", sentMark);
            hundredSlept = slept.of("AC", sleptMark);

            AccessoryTestForm->seEndAddr->setValue(512);
            mark = sim->trace().size();
            // A click due 330 ms into the run is delivered at the wait's next
            // event pass; the figure counts from the moment it was due.
            QElapsedTimer sinceStart;
            qsizetype atCancel = -1;
            QTimer::singleShot(kCancelAtMs, Qt::PreciseTimer, AccessoryTestForm, [&] {
                atCancel = sim->trace().size();
                AccessoryTestForm->bbCancel->click();
            });
            sinceStart.start();
            AccessoryTestForm->bbStart->click();
            cancelToEndUs = sinceStart.nsecsElapsed() / 1000 - kCancelAtMs * 1000;
            RunEvents(200);
            cancelled = traceFrom(mark);
            sentBeforeCancel = atCancel - mark;
            AccessoryTestForm->bbClose->click();
        });
        TrackForm->pumuAccessoryTests->trigger();
        QVERIFY(!AccessoryTestForm->isVisible());
        QVERIFY(TrackForm->Timer->isActive());
    });
    QVERIFY(timerStopped);

    // The stand-in records each "!" of "!!!" as a command of its own.
    Writes commands;
    for (const SimTraceEntry& e : small)
        commands << e.command;
    QCOMPARE(commands, (Writes{"!", "!", "!", "AC10=0\n", "AC10=1\n", "AC11=0\n", "AC11=1\n",
                               "AC12=0\n", "AC12=1\n"}));
    QCOMPARE(smallTimes.size(), 6);
    // The wait after a command sleeps at least its delay, and asks for no more.
    const Spacing few = SpacingOf(smallTimes);
    QVERIFY2(few.minimumUs >= 100000, qPrintable(QString::number(few.minimumUs)));
    QCOMPARE(GapsOf(smallSlept), QList<qint64>(5, 100));
    for (int address = 10; address <= 12; ++address) {
        int value = -1;
        sim->withController([&](SimController& c) { value = c.accessory(address); });
        QCOMPARE(value, 1);
    }

    qsizetype sentAccessories = 0;
    for (const SimTraceEntry& e : hundred)
        sentAccessories += e.command.startsWith("AC");
    QCOMPARE(sentAccessories, 100);
    QCOMPARE(hundredTimes.size(), 100);
    QCOMPARE(hundred.constLast().command, QByteArray("AC50=1\n"));
    const Spacing run = SpacingOf(hundredTimes);
    const double cpuShare = double(runCpuUs) / double(runWallUs) * 100.0;
    qInfo("AC spacing at 100 ms over 100 commands: minimum %.1f ms, median %.1f ms, worst %.1f ms",
          run.minimumUs / 1000.0, run.medianUs / 1000.0, run.worstUs / 1000.0);
    qInfo("CPU of the GUI thread during the run: %.2f%% of a core (%lld us in %lld ms)", cpuShare,
          runCpuUs, runWallUs / 1000);
    qInfo("Cancel to run end: %.1f ms", cancelToEndUs / 1000.0);
    QVERIFY2(run.minimumUs >= 100000, qPrintable(QString::number(run.minimumUs)));
    QCOMPARE(GapsOf(hundredSlept), QList<qint64>(99, 100));
    // Under 1 % of a core under the sanitizers with every core busy; a wait that
    // spun instead of sleeping takes all of one.
    QVERIFY2(cpuShare < 10.0, qPrintable(QString::number(cpuShare)));
    // A cancel left for the rest of the run would end it after 100 s; the bound
    // is room for a late wake-up on a busy machine.
    QVERIFY2(cancelToEndUs >= 0 && cancelToEndUs < 250000,
             qPrintable(QString::number(cancelToEndUs)));

    // Nothing goes out after the cancel.
    commands.clear();
    for (const SimTraceEntry& e : cancelled)
        commands << e.command;
    const Writes order{"!", "!", "!", "AC1=0\n", "AC1=1\n", "AC2=0\n", "AC2=1\n", "AC3=0\n"};
    QVERIFY2(commands.size() >= 5 && commands == order.mid(0, commands.size()),
             qPrintable(QString::number(commands.size())));
    // The command sent just before the cancel may still have been on its way.
    QVERIFY2(
        commands.size() <= sentBeforeCancel + 1,
        qPrintable(QString::number(commands.size()) + " " + QString::number(sentBeforeCancel)));
}

QTEST_MAIN(TestVolumeAccE2E)
#include "tst_volume_acc_e2e.moc"
