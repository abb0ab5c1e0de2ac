// The link test from the connection dialog's Test button against the
// controller stand-in, over TCP and over a pseudo-terminal opened as a serial
// port: what the controller receives, what the log shows, the pacing and the
// load on the line, the long run, and a TCP link that drops during the run.
#include "app/vantrel_start.h"
#include "app/windows.h"
#include "common/sounds.h"
#include "dialog_sim.h"
#include "link/commdiag.h"
#include "link/commport.h"
#include "link/expected_link_test.h"
#include "sim_server.h"
#include "support/dialog_script.h"
#include "support/fake_clock.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QtTest>

#include <chrono>
#include <memory>

namespace {

constexpr double kLineBytesPerSecond = 3840; // 38400 baud, 10 bits a byte

qint64 steadyUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QList<QByteArray> commands(const QList<SimTraceEntry>& trace) {
    QList<QByteArray> out;
    for (const SimTraceEntry& e : trace)
        out << e.command;
    return out;
}

bool isReply(const QString& line) {
    for (const char* prefix : {"ES:", "TS:", "LPB:", "!"})
        if (line.startsWith(QLatin1String(prefix)))
            return true;
    return false;
}

// The log's lines for the commands from the speeds phase on, one per command.
QStringList loggedCommandsFromSpeeds(const QList<QByteArray>& sequence) {
    QStringList out;
    const qsizetype from = sequence.indexOf("E1\n", 3 + 127);
    for (qsizetype i = from; i < sequence.size(); ++i)
        out << QString::fromLatin1(sequence[i]).trimmed();
    return out;
}

struct Received {
    qint64 us;
    qsizetype bytes;
};

} // namespace

class TestLinkTestEndToEnd : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void shortRun_data();
    void shortRun();
    void longRunUnlessShort_data();
    void longRunUnlessShort();
    void droppedLink();

private:
    bool startSim(const SimOptions& options) { return StartSimForDialog(sim, options); }
    void connectOver(bool serial) { ConnectDialogOver(serial); }
    // Opens the connection dialog from the start window, connects and presses Test.
    void runTest(bool serial, int answer, bool fakeClock);

    // While the run goes on, the log beside the connection dialog.
    void lookWhileRunning(const QString& name);

    std::unique_ptr<SimServer> sim;
    DialogScript* script = nullptr;
    bool running = false;
    QElapsedTimer runClock;
    std::unique_ptr<QTimer> looker;
    qsizetype linesWhileRunning = -1;
    QList<Received> received;
    qint64 runMs = 0;
    // The sleep the run asked for, in all and by each command it sent.
    qint64 runSleptMs = 0;
    QList<qint64> sentAtSleptMs;
};

void TestLinkTestEndToEnd::init() {
    script = new DialogScript;
    InstallSoundSink([](quint8) {});
    CreateAllWindows();
    ComPortForm->PingAddress = [](const QString&) { return true; };
    ComPortForm->CommandLine = {QStringLiteral("-test")};
    // Every line the link reads, with the time it was read, still logged.
    ComPortForm->LogHook = [this](const QByteArray& text, bool split) {
        if (!split)
            received << Received{steadyUs(), text.size() + 1};
        CommDiagForm->AddToLog(text, split);
    };
    received.clear();
}

void TestLinkTestEndToEnd::cleanup() {
    looker.reset();
    DestroyAllWindows();
    if (sim)
        sim->stop();
    sim.reset();
    InstallSoundSink({});
    const QStringList unexpected = script->unexpected();
    const int pending = script->pendingAnswers();
    delete script;
    script = nullptr;
    QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(u'\n')));
    QCOMPARE(pending, 0);
}

void TestLinkTestEndToEnd::runTest(bool serial, int answer, bool fakeClock) {
    bool ran = false;
    QTimer::singleShot(0, ComPortForm, [&] {
        connectOver(serial);
        ran = ComPortForm->bbTestSerial->isVisible() && ComPortForm->bbTestSerial->isEnabled();
        if (!ran)
            return;
        sim->clearTrace();
        received.clear();
        script->answerMessage(answer);
        script->answerMessage(mbOK);
        std::unique_ptr<FakeClock> clock(fakeClock ? new FakeClock : nullptr);
        std::unique_ptr<SleepCountingClock> counting(fakeClock ? nullptr : new SleepCountingClock);
        // Each send stamped with the sleep the run had asked for by then. The
        // link asks this hook once for every send, logged or not (the first
        // phases log replies only): the nth call is the nth command the
        // stand-in records.
        const std::function<bool()> rxOnly = ComPortForm->RxOnlyHook;
        sentAtSleptMs.clear();
        ComPortForm->RxOnlyHook = [&] {
            sentAtSleptMs << (clock ? clock->sleptMs() : counting->sleptMs());
            return rxOnly && rxOnly();
        };
        QElapsedTimer timer;
        timer.start();
        running = true;
        runClock.start();
        ComPortForm->bbTestSerial->click();
        running = false;
        runMs = timer.elapsed();
        runSleptMs = clock ? clock->sleptMs() : counting->sleptMs();
        ComPortForm->RxOnlyHook = rxOnly;
        ComPortForm->bbCancel->click();
    });
    MainForm->btnConfigurationClick();
    QVERIFY(ran);
    QCOMPARE(script->messages(), (QStringList{"Short Test ?", "Test complete."}));
    QCOMPARE(script->calls()[0].type, MsgType::Confirmation);
    QCOMPARE(script->calls()[0].buttons, MsgButtons(mbYes | mbNo));
    QCOMPARE(script->calls()[1].type, MsgType::Information);
    // Afterwards the log stays open, sent commands shown, track status ignored,
    // the line cap in force again.
    QVERIFY(CommDiagForm->isVisible());
    QVERIFY(!CommDiagForm->pumoRxOnly->isChecked());
    QVERIFY(CommDiagForm->pumoIgnoreTSMessages->isChecked());
    QVERIFY(!CommDiagForm->KeepAllLines);
}

void TestLinkTestEndToEnd::lookWhileRunning(const QString& name) {
    linesWhileRunning = -1;
    looker = std::make_unique<QTimer>();
    looker->setInterval(200);
    // The last look before the run ends counts the lines; ten seconds into the
    // run the queries are done and the power phase runs: the picture.
    QObject::connect(looker.get(), &QTimer::timeout, [this, name, shot = true]() mutable {
        if (!running)
            return;
        linesWhileRunning = CommDiagForm->memDiag->document()->blockCount();
        if (!shot || runClock.elapsed() < 10000)
            return;
        shot = false;
        const QImage dialog = ComPortForm->grab().toImage();
        const QImage log = CommDiagForm->grab().toImage();
        QImage both(dialog.width() + 8 + log.width(), std::max(dialog.height(), log.height()),
                    QImage::Format_RGB32);
        both.fill(Qt::darkGray);
        QPainter painter(&both);
        painter.drawImage(0, 0, dialog);
        painter.drawImage(dialog.width() + 8, 0, log);
        painter.end();
        const QString shots = qEnvironmentVariable("VANTREL_SHOTS_DIR");
        if (!shots.isEmpty())
            both.save(QDir(shots).filePath(name));
    });
    looker->start();
}

void TestLinkTestEndToEnd::shortRun_data() {
    QTest::addColumn<bool>("serial");
    QTest::newRow("TCP") << false;
    QTest::newRow("serial") << true;
}

void TestLinkTestEndToEnd::shortRun() {
    QFETCH(bool, serial);
    QVERIFY(startSim({}));
    lookWhileRunning(serial ? QStringLiteral("link_test_serial.png")
                            : QStringLiteral("link_test_tcp.png"));
    runTest(serial, mbYes, false);
    if (QTest::currentTestFailed())
        return;
    // The pauses let the log show the traffic while the run goes on: the last
    // look before its end found it.
    QVERIFY2(linesWhileRunning > 100, qPrintable(QString::number(linesWhileRunning)));

    const QList<SimTraceEntry> trace = sim->trace();
    const QList<QByteArray> expected = expectedCommands(100);
    QCOMPARE(commands(trace), expected);

    // The log: cleared after the first exchange; replies only in the first
    // three phases; commands from the speeds on; track status from the power on.
    const QStringList log = CommDiagForm->memDiag->toPlainText().split(u'\n');
    QVERIFY(!log.contains(QStringLiteral("Zorvel DIAGNOSTICS")));
    QVERIFY(!log.contains(QStringLiteral("?VER")));
    const qsizetype speeds = log.indexOf(QStringLiteral("E1"));
    QVERIFY(speeds > 0);
    for (qsizetype i = 0; i < speeds; ++i)
        QVERIFY2(log[i].startsWith(QLatin1String("ES:")) ||
                     log[i].startsWith(QLatin1String("LPB:")),
                 qPrintable(log[i]));
    // Every engine query's answer is logged. A reply the stand-in sends after the
    // read that follows its query is read, and logged, one exchange later, so
    // on a busy machine a few of the first phases' answers come after "E1".
    const QRegularExpression engineStatus(QStringLiteral("^ES:"));
    const qsizetype answeredBefore = log.mid(0, speeds).filter(engineStatus).size();
    QVERIFY2(answeredBefore >= 90 && answeredBefore <= 100,
             qPrintable(QString::number(answeredBefore)));
    QCOMPARE(log.filter(engineStatus).size(), expected.count("Q"));
    const qsizetype power = log.indexOf(QStringLiteral("PA1"));
    QVERIFY(power > speeds);
    for (qsizetype i = 0; i < power; ++i)
        QVERIFY2(!log[i].contains(QLatin1String("TS")), qPrintable(log[i]));
    QCOMPARE(log.mid(power).filter(QRegularExpression("^TS:")).size(), 200);
    QStringList sent;
    for (qsizetype i = speeds; i < log.size(); ++i)
        if (!isReply(log[i]))
            sent << log[i];
    QCOMPARE(sent, loggedCommandsFromSpeeds(expected));

    // Figures: the pacing, and the load on the line in the three flood phases.
    QList<qint64> gaps;
    for (qsizetype i = 2; i <= 100; ++i)
        gaps << trace[i].us - trace[i - 1].us;
    std::sort(gaps.begin(), gaps.end());
    qint64 sum = 0;
    for (qint64 g : gaps)
        sum += g;
    const double meanMs = double(sum) / double(gaps.size()) / 1000.0;
    qInfo("%s: run %lld ms, %lld ms of it asked as pauses; pauses between \"!\" %.1f..%.1f ms, "
          "mean %.1f ms",
          serial ? "serial" : "TCP", runMs, runSleptMs, double(gaps.first()) / 1000.0,
          double(gaps.last()) / 1000.0, meanMs);
    // Each pause between two "!" asks for 15 ms and up to 10 more; a busy
    // machine that wakes it late stretches the time, not what was asked.
    QCOMPARE(sentAtSleptMs.size(), trace.size());
    for (qsizetype i = 2; i <= 100; ++i) {
        const qint64 pause = sentAtSleptMs[i] - sentAtSleptMs[i - 1];
        QVERIFY2(pause >= 15 && pause <= 25, qPrintable(QString::number(pause)));
    }
    QVERIFY2(meanMs >= 15, qPrintable(QString::number(meanMs)));
    // About 18 s of pauses and six synchronisation points of 0.5 s; ten times
    // too long, those would add 27 s.
    QVERIFY2(runSleptMs >= 18000 && runSleptMs < 25000, qPrintable(QString::number(runSleptMs)));
    // The rest is the work between the pauses, 2 to 6 s (the sanitizers, a busy
    // machine).
    QVERIFY2(runMs >= runSleptMs && runMs < runSleptMs + 30000, qPrintable(QString::number(runMs)));

    const auto load = [&](const char* name, qsizetype first, qsizetype last) {
        qint64 out = 0;
        for (qsizetype i = first; i <= last; ++i)
            out += trace[i].command.size();
        qint64 in = 0;
        for (const Received& r : std::as_const(received))
            if (r.us >= trace[first].us && r.us <= trace[last].us + 30000)
                in += r.bytes;
        const double seconds = double(trace[last].us - trace[first].us) / 1e6;
        qInfo("  %-12s %5.2f s: to controller %6.0f B/s (%4.1f%% of 38400 baud), from it %6.0f "
              "B/s (%4.1f%%)",
              name, seconds, double(out) / seconds,
              100.0 * double(out) / seconds / kLineBytesPerSecond, double(in) / seconds,
              100.0 * double(in) / seconds / kLineBytesPerSecond);
    };
    const qsizetype stops = 1;
    const qsizetype queries = expected.indexOf("Q");
    const qsizetype powerOn = expected.indexOf("PA1\n");
    load("\"!\"", stops, stops + 99);
    load("\"Q\"", queries, queries + 99);
    load("power", powerOn, powerOn + 399);
}

void TestLinkTestEndToEnd::longRunUnlessShort_data() {
    QTest::addColumn<int>("answer");
    QTest::newRow("No") << int(mbNo);
    QTest::newRow("question closed") << int(mbNone);
}

void TestLinkTestEndToEnd::longRunUnlessShort() {
    QFETCH(int, answer);
    QVERIFY(startSim({}));
    // On a fake clock the pauses follow each other at once; repainting the log
    // at every one would take most of the run.
    CommDiagForm->setUpdatesEnabled(false);
    runTest(false, answer, true);
    if (QTest::currentTestFailed())
        return;
    const QList<QByteArray> expected = expectedCommands(10000);
    // The stand-in reads on its own thread; what the run sent it has by now or soon.
    QTRY_COMPARE_WITH_TIMEOUT(sim->trace().size(), expected.size(), 20000);
    const QList<QList<QByteArray>> got = phases(commands(sim->trace()));
    const QList<QList<QByteArray>> want = phases(expected);
    QCOMPARE(got.size(), want.size());
    for (qsizetype p = 0; p < want.size(); ++p)
        QCOMPARE(got[p], want[p]);
    qInfo("10000 repetitions on a fake clock: %lld ms, %lld commands", runMs,
          qint64(expected.size()));
}

void TestLinkTestEndToEnd::droppedLink() {
    SimOptions options;
    options.dropAfterCommands = 150; // in the engine selection
    QVERIFY(startSim(options));
    script->answerMessage(mbYes);
    script->answerMessage(mbOK); // the warning
    script->answerMessage(mbOK);
    bool ran = false;
    QTimer::singleShot(0, ComPortForm, [&] {
        connectOver(false);
        ran = ComPortForm->bbTestSerial->isEnabled();
        const SleepCountingClock clock;
        QElapsedTimer timer;
        timer.start();
        ComPortForm->bbTestSerial->click();
        runMs = timer.elapsed();
        runSleptMs = clock.sleptMs();
        ComPortForm->bbCancel->click();
    });
    // The connect's own commands count too: M0, M0, ?VER, ?CST.
    MainForm->btnConfigurationClick();
    QVERIFY(ran);
    const QStringList messages = script->messages();
    QCOMPARE(messages.size(), 3);
    QCOMPARE(messages[0], QStringLiteral("Short Test ?"));
    QVERIFY2(messages[1].startsWith(QLatin1String("Zorvel Wifi connection error: ")),
             qPrintable(messages[1]));
    QCOMPARE(script->calls()[1].type, MsgType::Warning);
    QCOMPARE(messages[2], QStringLiteral("Test complete."));
    QCOMPARE(commands(sim->trace()).size(), 150);
    QVERIFY(!ComPortForm->SendErrorShown);
    qInfo("dropped after 150 commands: %s, run %lld ms, %lld ms of it asked as pauses",
          qPrintable(messages[1]), runMs, runSleptMs);
    // The run goes on to its end with its usual pauses; the sends to the lost
    // link add neither pauses nor waits of their own.
    QVERIFY2(runSleptMs < 25000, qPrintable(QString::number(runSleptMs)));
    QVERIFY2(runMs < runSleptMs + 30000, qPrintable(QString::number(runMs)));
}

QTEST_MAIN(TestLinkTestEndToEnd)
#include "tst_link_test_e2e.moc"
