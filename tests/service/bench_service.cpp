// Figures for the service-mode waits and batch runs, against a zorvel-sim the
// caller starts on 127.0.0.1 (its port as the second argument), so that the
// CPU reported is the program's alone:
//   bench_service wait PORT SECONDS   CV reads against a silent decoder, repeated
//   bench_service job2 PORT           CVs 1..1024 read to a file in one batch run
//   bench_service speed PORT          a speed-table read (28 CVs) in one batch run
//   bench_service waits PORT [N]      how long N unanswered batch waits for a write
//                                     (3.0 s) and a read (3.2 s) last, and their CPU
//   bench_service late PORT N TRACE   how late N reads and N writes end after their
//                                     time-outs, from the sends in zorvel-sim's --trace file
#include "app/windows.h"
#include "common/controls.h"
#include "link/commport.h"
#include "link/os_adapters.h"
#include "service/multi_cv.h"
#include "service/sm_controls.h"
#include "service/sm_unit.h"
#include "support/dialog_script.h"

#include "support/test_helpers.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <sys/resource.h>

namespace {

bool Connect(quint16 port) {
    const int socket = CreateTcpSocket();
    if (socket < 0 || !ConnectSocket(socket, QStringLiteral("127.0.0.1"), port))
        return false;
    ComPortForm->LinkSocket = socket;
    ComPortForm->UseTCP = true;
    ComPortForm->VersionLine = "Zorvel DCC Sim V1.0-PI06-";
    ComPortForm->TrackOutputs = 2;
    ComPortForm->ControllerReady = true;
    ServiceModeForm->show();
    QElapsedTimer clock;
    clock.start();
    while (!ServiceModeForm->TrackAPowered && clock.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return ServiceModeForm->TrackAPowered;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: bench_service wait|job2|speed|waits|late PORT [N]\n");
        return 2;
    }
    DialogScript script;
    CreateAllWindows();
    if (!Connect(quint16(args[2].toUInt()))) {
        std::fprintf(stderr, "no controller on port %s\n", qPrintable(args[2]));
        return 1;
    }
    const QString mode = args[1];
    const int n = args.size() > 3 ? args[3].toInt() : 10;
    QElapsedTimer clock;
    const double cpuBefore = CpuSeconds();
    clock.start();
    if (mode == QLatin1String("wait")) {
        int reads = 0;
        while (clock.elapsed() < qint64(n) * 1000) {
            ServiceModeForm->btnCVReadClick();
            ++reads;
        }
        std::printf("%d reads in %.1f s, CPU %.3f s (%.2f%% of one core)\n", reads,
                    clock.elapsed() / 1e3, CpuSeconds() - cpuBefore,
                    100 * (CpuSeconds() - cpuBefore) / (clock.elapsed() / 1e3));
    } else if (mode == QLatin1String("job2")) {
        QTemporaryDir dir;
        ServiceModeForm->RunMultiCV(2, dir.filePath(QStringLiteral("all.cvs")), 1, 1024);
        const double wall = clock.elapsed() / 1e3;
        std::printf("1024 CVs in %.2f s: %.2f ms per CV, CPU %.3f s (%.1f%% of one core)\n", wall,
                    wall * 1e3 / 1024, CpuSeconds() - cpuBefore,
                    100 * (CpuSeconds() - cpuBefore) / wall);
    } else if (mode == QLatin1String("speed")) {
        ServiceModeForm->btnReadSpeedTableClick();
        const double wall = clock.elapsed() / 1e3;
        int filled = 0;
        for (int row = 1; row <= 28; ++row)
            if (!ServiceModeForm->sgSpeedtable->Cells(1, row).isEmpty())
                ++filled;
        std::printf("28 CVs in %.2f s: %d rows filled, %.3f s per CV, CPU %.3f s (%.2f%% of one "
                    "core)\n",
                    wall, filled, wall / 28, CpuSeconds() - cpuBefore,
                    100 * (CpuSeconds() - cpuBefore) / wall);
    } else if (mode == QLatin1String("waits")) {
        ServiceModeForm->Timer->stop();
        for (const int ms : {3000, 3200}) {
            for (int i = 0; i < n; ++i) {
                QByteArray reply;
                const double cpu = CpuSeconds();
                clock.restart();
                MultiCVForm->WaitForReply(reply, ms, "CV");
                std::printf("%d ms wait: %lld ms, CPU %.2f ms\n", ms, clock.elapsed(),
                            (CpuSeconds() - cpu) * 1e3);
            }
        }
    } else if (mode == QLatin1String("late")) {
        const auto steadyUs = [] {
            return std::chrono::duration_cast<std::chrono::microseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                .count();
        };
        QList<qint64> readEnds;
        QList<qint64> writeEnds;
        for (int i = 0; i < n; ++i) {
            ServiceModeForm->btnCVReadClick();
            readEnds << steadyUs();
            ServiceModeForm->edCVValue->setText(QStringLiteral("1"));
            ServiceModeForm->btnCVWriteClick();
            writeEnds << steadyUs();
        }
        QFile trace(args.value(4));
        if (!trace.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read the trace file\n");
            return 1;
        }
        QList<qint64> readSends;
        QList<qint64> writeSends;
        for (const QByteArray& line : trace.readAll().split('\n')) {
            if (line.endsWith(" RV1\\n"))
                readSends << line.split(' ').first().toLongLong();
            else if (line.endsWith(" WV1=1\\n"))
                writeSends << line.split(' ').first().toLongLong();
        }
        for (int i = 0; i < n && i < readSends.size() && i < writeSends.size(); ++i)
            std::printf("read ended %lld us after its 3.2 s, write %lld us after its 0.3 s\n",
                        readEnds[i] - readSends[i] - 3200000,
                        writeEnds[i] - writeSends[i] - 300000);
    }
    ServiceModeForm->close();
    DestroyAllWindows();
    return 0;
}
