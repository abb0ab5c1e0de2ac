// The timetable window against the controller stand-in over TCP, opened from
// the start window: a table of every kind of event on the wire at its time,
// the repeat, Stop, closing during a run, an overload and a controller error.
// Over a pseudo-terminal: a serial link that goes away during a run.
#include "app/vantrel_start.h"
#include "app/windows.h"
#include "common/clock.h"
#include "common/controls.h"
#include "link/commport.h"
#include "link/os_adapters.h"
#include "sim_server.h"
#include "support/dialog_script.h"
#include "support/test_helpers.h"
#include "timetable/eng_event.h"
#include "timetable/time_table.h"

#include <QLocale>
#include <QPushButton>
#include <QtTest>
#include <cerrno>
#include <chrono>
#include <cstring>

using Writes = QList<QByteArray>;

namespace {

qint64 SteadyUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void AddRow(const QStringList& cells) {
    TStringGrid* grid = TimeTableForm->sgTable;
    const int row = grid->Tag + 1;
    if (grid->Tag > 0)
        grid->SetRowCount(grid->RowCount() + 1);
    grid->Tag = row;
    for (int column = 0; column < 5; ++column)
        grid->SetCell(column, row, cells.value(column));
}

QList<SimTraceEntry> WithoutPolls(const QList<SimTraceEntry>& trace) {
    QList<SimTraceEntry> out;
    for (const SimTraceEntry& e : trace)
        if (e.command != "?TS\n")
            out << e;
    return out;
}

Writes Commands(const QList<SimTraceEntry>& trace) {
    Writes out;
    for (const SimTraceEntry& e : trace)
        out << e.command;
    return out;
}

} // namespace

class TestTimetableE2E : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void everyKindOfEventOnTime();
    void closingDuringRun();
    void overloadEndsRun();
    void controllerErrorEndsRun();
    void serialLinkDroppedEndsRun();

private:
    // Opens the window from the start window, waits for the first status
    // reply, runs body inside the window's modal loop, then closes it.
    void session(const std::function<void()>& body);
    SimServer* sim = nullptr;
    DialogScript* script = nullptr;
};

// The times these tests write have a decimal point; the user's number format
// has tests of its own.
void TestTimetableE2E::initTestCase() {
    QLocale::setDefault(QLocale::c());
}

void TestTimetableE2E::init() {
    sim = new SimServer;
    QVERIFY2(sim->listenTcp("127.0.0.1", 0), qPrintable(sim->errorString()));
    QVERIFY2(sim->start(), qPrintable(sim->errorString()));
    script = new DialogScript;
    CreateAllWindows();
    const int socket = CreateTcpSocket();
    QVERIFY(socket >= 0);
    QVERIFY(ConnectSocket(socket, QStringLiteral("127.0.0.1"), sim->port()));
    ComPortForm->LinkSocket = socket;
    ComPortForm->UseTCP = true;
    ComPortForm->VersionLine = "Zorvel DCC 2.2-PI06-";
    ComPortForm->MaxEngineAddress = 127;
    ComPortForm->MaxSpeedStep = 126;
    ComPortForm->TrackOutputs = 2;
    ComPortForm->ControllerReady = true;
    MainForm->btnTimeTable->setEnabled(true);
}

void TestTimetableE2E::cleanup() {
    DestroyAllWindows();
    const QStringList unexpected = script->unexpected();
    delete script;
    delete sim;
    QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(u'\n')));
}

void TestTimetableE2E::session(const std::function<void()>& body) {
    bool ran = false;
    QTimer::singleShot(0, TimeTableForm, [&] {
        // A failed check returns early; the window closes all the same.
        struct Closer {
            ~Closer() {
                if (TimeTableForm->isVisible())
                    TimeTableForm->close();
            }
        } closer;
        QVERIFY(!TimeTableForm->btnPowerOnOff->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(TimeTableForm->btnPowerOnOff->isVisible(), 3000);
        QCOMPARE(Commands(WithoutPolls(sim->trace())), (Writes{"M1\n", "M1\n"}));
        EngineEventForm->FillNamesWhenEmpty();
        body();
        ran = true;
    });
    MainForm->btnTimeTableClick();
    QVERIFY(ran);
    QTest::qWait(300); // the stand-in takes the last commands in
}

void TestTimetableE2E::everyKindOfEventOnTime() {
    // Taken on the program's side, in its clock and in the window's ticks:
    // the stand-in's thread may take a command in late on a busy machine, and
    // a busy machine runs the ticks late but keeps their order.
    qint64 startMs = 0;
    QList<qint64> tickStarts;
    QList<QByteArray> sentTexts;
    QList<qint64> sentMs;
    QList<qint64> sentTick;
    session([&] {
        AddRow({"0.50", "ENGINE", "3", "SPEED 12"});
        AddRow({"1.00", "ENGINE", "3", "F5 ON"});
        AddRow({"1.00", "POINTS", "5", "3"});
        AddRow({"1.50", "ENGINE", "3", "SPEED -4"});
        AddRow({"2.00", "ENGINE", "7", "FL ON"});
        AddRow({"2.00", "ENGINE", "3", "STOP"});
        AddRow({"2.50", "ALL-STOP", "ALL", "ALL-STOP"});
        AddRow({"3.00", "TIMETABLE", "", "REPEAT"});
        sim->clearTrace();
        // Stop once the repeated first event is on the wire, half a second
        // before the next one is due; a fixed delay could come late on a busy
        // machine and let that one through.
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, TimeTableForm, [&watch, this] {
            if (Commands(sim->trace()).count("S12\n") < 2)
                return;
            watch.stop();
            QTest::mousePress(TimeTableForm->btnStop, Qt::LeftButton);
        });
        watch.start(5);
        const TickCount ticks(*TimeTableForm->Timer, [] { return MonotonicMs(); });
        const SendTimes atMs(*ComPortForm, [] { return MonotonicMs(); });
        const SendTimes onTick(*ComPortForm, [&ticks] { return ticks.count(); });
        startMs = MonotonicMs();
        TimeTableForm->btnStartClick();
        tickStarts = ticks.starts();
        sentTexts = atMs.texts();
        sentMs = atMs.of(QByteArray());
        sentTick = onTick.of(QByteArray());
        QTest::qWait(200);
        TimeTableForm->close();
    });
    const QList<SimTraceEntry> trace = WithoutPolls(sim->trace());
    const Writes firstPass{"E3\n", ">",    ">",      "S12\n", "F5=1\n", "AC5=3\n", "<", "<",
                           "S4\n", "E7\n", "F0=1\n", "E3\n",  "0",      "0",       "!", "!"};
    const Writes repeat{">", ">", "S12\n"};
    const Writes stop{"!", "!"};
    QCOMPARE(Commands(trace), (firstPass + repeat + stop + Writes{"M0\n", "M0\n"}));
    const QList<double> due{0.5, 0.5, 0.5, 0.5, 1,   1,   1.5, 1.5, 1.5, 2,
                            2,   2,   2,   2,   2.5, 2.5, 3.5, 3.5, 3.5};
    // The first tick that began at or after a time, counted from 1.
    const auto firstTickFrom = [&tickStarts](qint64 ms) {
        return qint64(std::lower_bound(tickStarts.begin(), tickStarts.end(), ms) -
                      tickStarts.begin()) +
               1;
    };
    // The repeat starts the table again at its time, or once the tick at or
    // after it has run: its first event is due 0.5 s after that at the latest.
    const qint64 repeatTick = firstTickFrom(startMs + 3000);
    QVERIFY(repeatTick <= tickStarts.size());
    const qint64 repeatLatestMs = tickStarts[repeatTick - 1] + 500;
    // Each command the stand-in recorded is matched, byte for byte in order,
    // with the send (other than a poll) that carried it.
    qsizetype send = -1;
    qsizetype left = 0;
    for (qsizetype i = 0; i < due.size(); ++i) {
        const QByteArray& command = trace[i].command;
        while (left == 0 && ++send < sentTexts.size())
            left = sentTexts[send] == "?TS\n" ? 0 : sentTexts[send].size();
        QVERIFY(send < sentTexts.size());
        QVERIFY2(sentTexts[send].right(left).startsWith(command), command.trimmed().constData());
        left -= command.size();
        const qint64 dueMs = startMs + qint64(due[i] * 1000);
        QVERIFY2(sentMs[send] >= dueMs, qPrintable(QStringLiteral("%1 early by %2 ms")
                                                       .arg(QString::fromLatin1(command))
                                                       .arg(dueMs - sentMs[send])));
        // Queued once the run sees it due, sent by the next tick: the first or
        // the second one that begins at or after its time (for the repeat, one
        // more: its time is known only to the tick).
        const bool repeated = due[i] > 3;
        const qint64 earliest = firstTickFrom(dueMs);
        const qint64 latest = repeated ? firstTickFrom(repeatLatestMs) + 2 : earliest + 1;
        QVERIFY2(sentTick[send] >= earliest && sentTick[send] <= latest,
                 qPrintable(QStringLiteral("%1 on tick %2, due from tick %3")
                                .arg(QString::fromLatin1(command.trimmed()))
                                .arg(sentTick[send])
                                .arg(earliest)));
    }
    int accessory = -1;
    sim->withController([&accessory](SimController& c) { accessory = c.accessory(5); });
    QCOMPARE(accessory, 3);
}

void TestTimetableE2E::closingDuringRun() {
    session([&] {
        AddRow({"0.20", "ENGINE", "3", "SPEED 5"});
        AddRow({"60.00", "ALL-STOP", "ALL", "ALL-STOP"});
        QTimer::singleShot(600, TimeTableForm, [] { TimeTableForm->close(); });
        sim->clearTrace();
        TimeTableForm->btnStartClick();
        QVERIFY(!TimeTableForm->isVisible());
    });
    QCOMPARE(Commands(WithoutPolls(sim->trace())),
             (Writes{"E3\n", ">", ">", "S5\n", "!", "!", "M0\n", "M0\n"}));
    int mode = -1;
    sim->withController([&mode](SimController& c) { mode = c.mode(); });
    QCOMPARE(mode, 0);
}

void TestTimetableE2E::overloadEndsRun() {
    session([&] {
        AddRow({"60.00", "ALL-STOP", "ALL", "ALL-STOP"});
        script->answerMessage(mbYes);
        QTimer::singleShot(100, TimeTableForm, [this] { sim->tripOverload('A'); });
        // The run must not outlive a missed overload.
        QTimer::singleShot(5000, TimeTableForm, [] { TimeTableForm->btnStopMouseDown(); });
        sim->clearTrace();
        QElapsedTimer ran;
        ran.start();
        TimeTableForm->btnStartClick();
        QVERIFY(ran.elapsed() < 4000);
        QCOMPARE(script->messages(), QStringList{"Overload detected, reset ?."});
        QVERIFY(TimeTableForm->btnStart->isEnabled());
        QTest::qWait(1200);
        QCOMPARE(script->messages().size(), 1);
        TimeTableForm->close();
    });
    const Writes sent = Commands(WithoutPolls(sim->trace()));
    QCOMPARE(sent, (Writes{"OLRST\n", "!", "!", "M0\n", "M0\n"}));
}

void TestTimetableE2E::controllerErrorEndsRun() {
    session([&] {
        AddRow({"0.10", "POINTS", "Nowhere", "3"});
        AddRow({"60.00", "ALL-STOP", "ALL", "ALL-STOP"});
        script->answerMessage(mbOK);
        QTimer::singleShot(5000, TimeTableForm, [] { TimeTableForm->btnStopMouseDown(); });
        sim->clearTrace();
        TimeTableForm->btnStartClick();
        QCOMPARE(script->messages().size(), 1);
        const QString shown = script->messages().first();
        QVERIFY2(shown.startsWith(
                     QStringLiteral("Time table stopped due to error from controller:\r\n\n!")),
                 qPrintable(shown));
        QCOMPARE(script->calls().first().type, MsgType::Confirmation);
        QVERIFY(TimeTableForm->btnStart->isEnabled());
        TimeTableForm->close();
    });
    QCOMPARE(Commands(WithoutPolls(sim->trace())), (Writes{"AC0=3\n", "!", "!", "M0\n", "M0\n"}));
}

// The serial port hangs up mid-run, as a pulled USB adapter does: the run
// ends at once with the link's one warning and one message that the run has
// stopped, and its closing stops go to the lost link without another.
void TestTimetableE2E::serialLinkDroppedEndsRun() {
    ComPortForm->CloseLink();
    delete sim;
    sim = new SimServer;
    QVERIFY2(sim->openPty(), qPrintable(sim->errorString()));
    QVERIFY2(sim->start(), qPrintable(sim->errorString()));
    const QString path = QString::fromLocal8Bit(sim->ptyPath());
    QVERIFY(UseSerialPort(*ComPortForm, path));
    const QStringList lost{QStringLiteral("Zorvel serial connection error on ") + path +
                           QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(EIO))};
    const QStringList told =
        lost + QStringList{QStringLiteral("Time table stopped. The Zorvel serial port ") + path +
                           QStringLiteral(" has been lost. Connect again in Configuration.")};
    qint64 afterDrop = -1;
    qint64 ranUs = -1;
    session([&] {
        AddRow({"0.20", "ENGINE", "3", "SPEED 5"});
        AddRow({"1.00", "ENGINE", "3", "F5 ON"});
        AddRow({"6.00", "ENGINE", "3", "STOP"});
        AddRow({"8.00", "ALL-STOP", "ALL", "ALL-STOP"});
        for (int i = 0; i < 3; ++i)
            script->answerMessage(mbOK);
        // Hung up with the first command after the engine has its speed.
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, TimeTableForm, [&watch, this] {
            const QList<SimTraceEntry> trace = sim->trace();
            if (!Commands(trace).contains("S5\n"))
                return;
            watch.stop();
            SimOptions dropping = sim->options();
            dropping.dropAfterCommands = int(trace.size()) + 1;
            sim->setOptions(dropping);
        });
        watch.start(5);
        QTimer::singleShot(10000, TimeTableForm, [] { TimeTableForm->btnStopMouseDown(); });
        const qint64 startUs = SteadyUs();
        TimeTableForm->btnStartClick();
        const qint64 endUs = SteadyUs();
        ranUs = endUs - startUs;
        afterDrop = endUs - sim->trace().last().us;
        QCOMPARE(script->messages(), told);
        QVERIFY(TimeTableForm->btnStart->isEnabled());
        QTest::qWait(300); // the run's stops go out on the next ticks
        TimeTableForm->close();
    });
    QVERIFY2(afterDrop >= 0 && afterDrop < 1000000, qPrintable(QString::number(afterDrop)));
    QVERIFY2(ranUs < 3000000, qPrintable(QString::number(ranUs)));
    const Writes sent = Commands(WithoutPolls(sim->trace()));
    QCOMPARE(sent.mid(0, 6), (Writes{"M1\n", "M1\n", "E3\n", ">", ">", "S5\n"}));
    QVERIFY(!sent.contains("!"));
    QCOMPARE(script->messages(), told);
    script->clear();
}

QTEST_MAIN(TestTimetableE2E)
#include "tst_timetable_e2e.moc"
