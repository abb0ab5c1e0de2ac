// Ten megabytes without a line end (a wrong baud rate, a wrong device, line
// noise) at full speed over TCP into the running track window: its memory
// stays where it was, its 50 ms tick keeps going, and once the bytes stop it
// is idle again. Prints the figures.
#include "app/vantrel_start.h"
#include "app/windows.h"
#include "common/clock.h"
#include "common/controls.h"
#include "link/commport.h"
#include "link/os_adapters.h"
#include "support/dialog_script.h"
#include "support/fd_pair.h"
#include "track/track_form.h"

#include "support/test_helpers.h"

#include <QFile>
#include <QtTest>

#include <atomic>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true; // freed memory is held back on purpose
#else
constexpr bool kSanitized = false;
#endif

} // namespace

class BenchTrackFlood : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void tenMegabytesWithoutLineEnd();
};

void BenchTrackFlood::tenMegabytesWithoutLineEnd() {
    DialogScript script;
    CreateAllWindows();
    FdPair pair;
    QVERIFY(MakeTcpPair(pair));
    ComPortForm->LinkSocket = pair.a;
    pair.a = -1; // the link owns it now
    ComPortForm->UseTCP = true;
    ComPortForm->VersionLine = "Zorvel DCC 2.2-PI06-";
    ComPortForm->MaxEngineAddress = 10239;
    ComPortForm->MaxSpeedStep = 126;
    ComPortForm->TrackOutputs = 2;
    ComPortForm->ControllerReady = true;

    QList<qint64> ticks;
    QObject::connect(TrackForm->Timer, &QTimer::timeout, TrackForm,
                     [&ticks] { ticks << MonotonicMs(); });
    qint64 rssStart = 0, rssMax = 0, floodMs = 0, drainedMs = 0, largestGap = 0, idleCpuUs = 0;
    qint64 idleMs = 0;
    bool ran = false;
    QTimer::singleShot(0, TrackForm, [&] {
        const QByteArray junk(10 << 20, 'x');
        QTest::qWait(1000); // the window settles
        rssStart = rssMax = ResidentBytes();
        ticks.clear();
        std::atomic<bool> written{false};
        const qint64 start = MonotonicMs();
        std::thread writer([&] {
            WriteAll(pair.b, junk);
            written = true;
        });
        while (!written && MonotonicMs() - start < 60000) {
            QTest::qWait(20);
            rssMax = std::max(rssMax, ResidentBytes());
        }
        floodMs = MonotonicMs() - start;
        const bool finished = written;
        if (!finished)
            ::shutdown(pair.b, SHUT_RDWR);
        writer.join();
        QVERIFY(finished);
        QTRY_COMPARE_WITH_TIMEOUT(SocketBytesAvailable(ComPortForm->LinkSocket), 0, 10000);
        QTest::qWait(100);
        rssMax = std::max(rssMax, ResidentBytes());
        drainedMs = MonotonicMs() - start;
        for (qsizetype i = 1; i < ticks.size(); ++i)
            largestGap = std::max(largestGap, ticks[i] - ticks[i - 1]);

        // A plain event loop: qWait would wake every 10 ms on its own.
        QEventLoop idle;
        const qint64 cpu = CpuMicroseconds();
        const qint64 idleStart = MonotonicMs();
        QTimer::singleShot(5000, Qt::PreciseTimer, &idle, &QEventLoop::quit);
        idle.exec();
        idleCpuUs = CpuMicroseconds() - cpu;
        idleMs = MonotonicMs() - idleStart;
        ran = true;
        TrackForm->close();
    });
    MainForm->btnOperationalClick();
    DestroyAllWindows();
    QVERIFY(ran);

    const double idlePercent = 100.0 * double(idleCpuUs) / (1000.0 * double(idleMs));
    qInfo("10 MB without LF: written in %lld ms, taken in by %lld ms", floodMs, drainedMs);
    qInfo("resident memory: %lld KiB at start, at most %lld KiB (+%lld KiB)", rssStart / 1024,
          rssMax / 1024, (rssMax - rssStart) / 1024);
    qInfo("largest gap between 50 ms ticks while flooded: %lld ms", largestGap);
    qInfo("CPU once the bytes stopped: %.3f %% of a core over %lld ms", idlePercent, idleMs);
    if (!kSanitized)
        QVERIFY2(rssMax - rssStart < (1 << 20), qPrintable(QString::number(rssMax - rssStart)));
    QVERIFY2(largestGap < 1000, qPrintable(QString::number(largestGap)));
    QVERIFY2(idlePercent < 2.0, qPrintable(QString::number(idlePercent)));
}

QTEST_MAIN(BenchTrackFlood)
#include "bench_track_flood.moc"
