// Runs a table of 100 events over 60 seconds against the controller stand-in
// and reports CPU use (idle window and run), how late each event fired on the
// monotonic clock and how late its first command reached the stand-in. Not
// part of the test suite: it takes over a minute. Usage: bench_timetable_run
// [idle-seconds].
#include "app/vantrel_start.h"
#include "app/windows.h"
#include "common/controls.h"
#include "link/commport.h"
#include "link/os_adapters.h"
#include "sim_server.h"
#include "support/dialog_script.h"
#include "timetable/eng_event.h"
#include "timetable/time_table.h"
#include "timetable/timetable_rules.h"

#include "support/test_helpers.h"

#include <QApplication>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <chrono>
#include <sys/resource.h>

namespace {

constexpr int kEvents = 100;
// Event i is due kSpacing × i seconds after the start: event 100 at 60 s.
constexpr double kSpacing = 0.6;

qint64 SteadyUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// i % 3 picks the kind: i = 7 sets points 5 to 1, i = 9 sets engine 3 to speed 10. The check of
// the trace below calls this again, so both see the same cells.
QStringList EventCells(int i) {
    const QString time = FormatEventTime(kSpacing * i);
    switch (i % 3) {
    case 0:
        return {time, "ENGINE", "3", QStringLiteral("SPEED %1").arg(i % 20 + 1), ""};
    case 1:
        return {time, "POINTS", "5", QString::number(i % 2), ""};
    default:
        return {time, "ENGINE", "3", i % 2 ? "F1 ON" : "F1 OFF", ""};
    }
}

void Report(const char* what, QList<double> values, const char* unit) {
    std::sort(values.begin(), values.end());
    // Nearest rank by rounding: for 100 values, q = 0.99 gives 0.99 × 99 + 0.5 = 98.51, index 98.
    const auto at = [&values](double q) {
        return values[qMin(values.size() - 1, qsizetype(q * double(values.size() - 1) + 0.5))];
    };
    qInfo("%s: median %.3f %s, 99th percentile %.3f %s, worst %.3f %s (n=%d)", what, at(0.5), unit,
          at(0.99), unit, values.last(), unit, int(values.size()));
}

} // namespace

int main(int argc, char** argv) {
    qputenv("VANTREL_LOOPBACK_ONLY", "1");
    QApplication app(argc, argv);
    // A non-numeric argument reads as 0.
    const int idleSeconds = argc > 1 ? QByteArray(argv[1]).toInt() : 20;

    SimServer sim;
    if (!sim.listenTcp("127.0.0.1", 0) || !sim.start())
        qFatal("stand-in: %s", qPrintable(sim.errorString()));
    DialogScript script;
    CreateAllWindows();
    const int socket = CreateTcpSocket();
    if (socket < 0 || !ConnectSocket(socket, QStringLiteral("127.0.0.1"), sim.port()))
        qFatal("cannot connect to the stand-in");
    ComPortForm->LinkSocket = socket;
    ComPortForm->UseTCP = true;
    ComPortForm->VersionLine = "Zorvel DCC 2.2-PI06-";
    ComPortForm->MaxEngineAddress = 127;
    ComPortForm->MaxSpeedStep = 126;
    ComPortForm->TrackOutputs = 2;
    ComPortForm->ControllerReady = true;

    qint64 startUs = 0;
    // Sized kEvents + 2 so index kEvents + 1, the extra row, fits.
    QList<qint64> firedUs(kEvents + 2, 0);
    QObject::connect(TimeTableForm->sgTable, &QTableWidget::currentCellChanged,
                     [&](int currentRow, int, int previousRow, int) {
                         const qint64 now = SteadyUs();
                         // Row 1 is selected as the run starts; each later
                         // change follows the firing of the row before.
                         if (currentRow == 0 && previousRow != 0)
                             startUs = now;
                         else if (currentRow == previousRow + 1 && previousRow >= 0)
                             firedUs[previousRow + 1] = now;
                     });

    double idleCpu = 0, runCpu = 0, runWall = 0;
    // Queued with delay 0, so it runs once an event loop turns after btnTimeTableClick below is
    // called.
    QTimer::singleShot(0, TimeTableForm, [&] {
        EngineEventForm->FillNamesWhenEmpty();
        // One row more than is measured: it is counted in the run but left out of the lateness
        // figures. The first row fills the row the grid already has; each later one grows it.
        for (int i = 1; i <= kEvents + 1; ++i) {
            TStringGrid* grid = TimeTableForm->sgTable;
            if (grid->Tag > 0)
                grid->SetRowCount(grid->RowCount() + 1);
            grid->Tag = i;
            const QStringList cells = EventCells(i);
            for (int c = 0; c < 5; ++c)
                grid->SetCell(c, i, cells[c]);
        }
        const double cpu0 = CpuSeconds();
        QTest::qWait(idleSeconds * 1000);
        idleCpu = CpuSeconds() - cpu0;
        // With no selection, the start's move to row 0 comes from -1, which the handler above
        // needs to take startUs.
        TimeTableForm->sgTable->setCurrentCell(-1, -1);
        // Emptied so the trace holds only the run's commands.
        sim.clearTrace();
        const double cpu1 = CpuSeconds();
        const qint64 wall0 = SteadyUs();
        TimeTableForm->btnStartClick();
        // CPU and wall time cover this call alone, not the waits around it.
        runCpu = CpuSeconds() - cpu1;
        runWall = double(SteadyUs() - wall0) / 1e6;
        QTest::qWait(300);
        TimeTableForm->close();
    });
    MainForm->btnTimeTableClick();
    QTest::qWait(300);

    qInfo("idle window open: %.3f s CPU over %d s = %.2f%% of one core", idleCpu, idleSeconds,
          100.0 * idleCpu / idleSeconds);
    qInfo("run of %d events: %.3f s CPU over %.1f s = %.2f%% of one core", kEvents + 1, runCpu,
          runWall, 100.0 * runCpu / runWall);

    QList<double> firing;
    for (int i = 1; i <= kEvents; ++i)
        firing << double(firedUs[i] - startUs - qint64(kSpacing * i * 1e6)) / 1000.0;
    Report("firing lateness (monotonic)", firing, "ms");

    // The first command of each event on the stand-in's clock.
    QList<SimTraceEntry> trace;
    for (const SimTraceEntry& e : sim.trace())
        if (e.command != "?TS\n")
            trace << e;
    RunState state;
    QList<double> wire;
    qsizetype at = 0;
    // Walks the trace in step with each event's predicted entries, so at is the index of event i's
    // first command; the loop ends early if the trace runs out, which the report's n shows. One
    // RunState serves every event, in order.
    for (int i = 1; i <= kEvents + 1 && at < trace.size(); ++i) {
        const QStringList cells = EventCells(i);
        const int address = cells[1] == "POINTS" ? 5 : 3;
        const QList<QByteArray> entries = EventEntries(cells[1], address, cells[3], state);
        if (i <= kEvents)
            wire << double(trace[at].us - startUs - qint64(kSpacing * i * 1e6)) / 1000.0;
        for (const QByteArray& entry : entries) {
            // Two-character entries arrive as two commands.
            at += entry.endsWith('\n') ? 1 : entry.size();
        }
    }
    Report("wire lateness (stand-in trace)", wire, "ms");
    DestroyAllWindows();
    return 0;
}
