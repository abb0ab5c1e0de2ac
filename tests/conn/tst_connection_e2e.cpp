// The whole program against the controller stand-in, over TCP on 127.0.0.1
// and over a pseudo-terminal opened as a serial port, with the real clock: the
// connect and its checks, the settings sent on OK, the start window's mode
// buttons, the overload current around the service-mode window, and what the
// log shows of it.
#include "app/vantrel_start.h"
#include "app/windows.h"
#include "common/sounds.h"
#include "dialog_sim.h"
#include "link/commdiag.h"
#include "link/commport.h"
#include "service/sm_unit.h"
#include "sim_server.h"
#include "support/dialog_script.h"
#include "support/fake_clock.h"
#include "support/test_helpers.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

QList<QByteArray> commands(const QList<SimTraceEntry>& trace) {
    QList<QByteArray> out;
    for (const SimTraceEntry& e : trace)
        out << e.command;
    return out;
}

QList<QByteArray> repeated(const QByteArray& command, int times) {
    return QList<QByteArray>(times, command);
}

} // namespace

// Qt Test runs each private slot as one test, with init before it and cleanup after it, and feeds
// the rows of each _data slot to the slot of the same name. The sim and script fields are rebuilt
// for every test.
class TestConnectionEndToEnd : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void connects_data();
    void connects();
    void incompatibleController_data();
    void incompatibleController();
    void silentControllerOverSerial();
    void staleLineCostsNoTry_data();
    void staleLineCostsNoTry();
    void okFromStartWindow();
    void cancelChangesNothing();
    void overloadCurrentAroundServiceMode_data();
    void overloadCurrentAroundServiceMode();

private:
    // Starts a fresh SimServer into sim through the shared helper. A false result fails the test
    // at the QVERIFY that wraps the call.
    bool startSim(const SimOptions& options) { return StartSimForDialog(sim, options); }
    void connectOver(bool serial) { ConnectDialogOver(serial); }
    // Opens the connection dialog from the start window and runs steps inside it.
    void inDialog(const std::function<void()>& steps);

    std::unique_ptr<SimServer> sim;
    // Created in init and deleted in cleanup. It queues the answers to message boxes and records
    // every box shown, so tests can check both the texts and their types.
    DialogScript* script = nullptr;
};

// Windows are created anew for each test. The ping hook always succeeds, so the loopback address
// passes the reachability check before any connect.
void TestConnectionEndToEnd::init() {
    script = new DialogScript;
    InstallSoundSink([](quint8) {});
    CreateAllWindows();
    ComPortForm->PingAddress = [](const QString&) { return true; };
    ComPortForm->CommandLine.clear();
}

// The script's results are copied out and it is deleted before the checks. This way a failing
// QVERIFY, which returns at once, still frees it. A box shown unasked, or a queued answer never
// used, fails the test.
void TestConnectionEndToEnd::cleanup() {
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

// The zero-delay timer runs inside the event loop that btnConfigurationClick enters while the
// dialog is shown, so steps act on the open dialog. If steps leave the dialog open, Cancel is
// clicked so the call can return. ran stays false if the dialog never showed.
void TestConnectionEndToEnd::inDialog(const std::function<void()>& steps) {
    bool ran = false;
    QTimer::singleShot(0, ComPortForm, [&] {
        ran = ComPortForm->isVisible();
        steps();
        if (ComPortForm->isVisible())
            ComPortForm->bbCancel->click();
    });
    MainForm->btnConfigurationClick();
    QVERIFY(ran);
}

// adcSet 0 stands for a controller without an ADC. The test then expects ADCSet to fall back to
// '1'.
void TestConnectionEndToEnd::connects_data() {
    QTest::addColumn<bool>("serial");
    QTest::addColumn<char>("adcSet");
    QTest::addColumn<bool>("oneOutput");
    QTest::newRow("TCP") << false << char(0) << false;
    QTest::newRow("serial") << true << char(0) << false;
    QTest::newRow("TCP, ADC2, one output") << false << '2' << true;
    QTest::newRow("serial, ADC3") << true << '3' << false;
}

void TestConnectionEndToEnd::connects() {
    QFETCH(bool, serial);
    QFETCH(char, adcSet);
    QFETCH(bool, oneOutput);
    SimOptions options;
    options.adcSet = adcSet;
    options.oneOutput = oneOutput;
    QVERIFY(startSim(options));

    // Three clocks are in use. timer gives the wall time. clock counts only the sleeps the program
    // asks for. sent stamps each send in microseconds, which is why its differences are divided by
    // 1000.
    QElapsedTimer timer;
    timer.start();
    const SleepCountingClock clock;
    const SendTimes sent(*ComPortForm);
    // Stamping sends with the slept total means the gap between two sends is exactly the sleep
    // asked for between them, however late a busy machine wakes.
    const SendTimes asked(*ComPortForm, [&clock] { return clock.sleptMs(); });
    connectOver(serial);
    const qint64 elapsedMs = timer.elapsed();
    const qint64 sleptMs = clock.sleptMs();

    QVERIFY(script->calls().isEmpty());
    // Over the serial link the two "Z" commands come first; the TCP sequence follows unchanged.
    QList<QByteArray> expected{"M0\n", "M0\n", "?VER\n", "?CST\n"};
    if (serial)
        expected = QList<QByteArray>{"Z", "Z"} + expected;
    const QList<SimTraceEntry> trace = sim->trace();
    QCOMPARE(commands(trace), expected);
    QCOMPARE(ComPortForm->UseTCP, !serial);
    QCOMPARE(ComPortForm->VersionLine, SimController(options).versionLine());
    QCOMPARE(ComPortForm->HasADC, adcSet != 0);
    // With no ADC reported, ADCSet keeps '1'. Otherwise it takes the row's digit, such as '2' or
    // '3'.
    QCOMPARE(ComPortForm->ADCSet, adcSet ? adcSet : '1');
    QCOMPARE(ComPortForm->TrackOutputs, oneOutput ? 1 : 2);
    QVERIFY(ComPortForm->bbOK->isEnabled());
    QVERIFY(ComPortForm->bbTestSerial->isEnabled());
    QVERIFY(ComPortForm->tsSettings->isEnabled());
    QVERIFY(ComPortForm->tsOverload->isEnabled());

    // The stand-in's status line "CST:0:128:L:0:3:0:0:2500:3200:40", applied.
    QVERIFY(ComPortForm->cb128SpeedSteps->isChecked());
    QVERIFY(ComPortForm->cbLongAddressMode->isChecked());
    QCOMPARE(ComPortForm->cbFuncRepeats->currentIndex(), 0);
    QCOMPARE(ComPortForm->seAccessoryRepeats->value(), 3);
    QVERIFY(ComPortForm->HasINA219);
    QCOMPARE(ComPortForm->MaxCurrentAmps, 3.2);
    QCOMPARE(ComPortForm->fseOverloadAmpsOP->value(), 2.5);
    QVERIFY(ComPortForm->lbNoINAWarning->isHidden());

    // One 500 ms sleep per check when the controller answers at once; two would
    // take 1000 ms. Counted as the sleep each check asks for, which a busy
    // machine that wakes it late does not stretch; the time is taken on the
    // program's side, since the stand-in's thread may take a command in late.
    const QList<qint64> versionAt = sent.of("?VER\n");
    const QList<qint64> statusAt = sent.of("?CST\n");
    QCOMPARE(versionAt.size(), 1);
    QCOMPARE(statusAt.size(), 1);
    // Example: sends stamped 1,000,000 µs and 1,503,000 µs apart give a versionMs of 503.
    const qint64 versionMs = (statusAt.first() - versionAt.first()) / 1000;
    qInfo("%s connect: %lld ms in all, %lld ms of it asked as sleep, version check %lld ms",
          serial ? "serial" : "TCP", elapsedMs, sleptMs, versionMs);
    QCOMPARE(asked.of("?CST\n").first() - asked.of("?VER\n").first(), qint64(500));
    // Two sleeps of 500 ms in the whole connect, one for the version check and one for the status
    // check, total 1000.
    QCOMPARE(sleptMs, qint64(1000));
    QVERIFY2(versionMs >= 450, qPrintable(QString::number(versionMs)));
    QVERIFY2(elapsedMs >= 1000, qPrintable(QString::number(elapsedMs)));

    // The log holds the traffic, sent and received.
    const QStringList log = CommDiagForm->memDiag->toPlainText().split(u'\n');
    QStringList tail{"M0",   "M0",
                     "?VER", QString::fromLatin1(ComPortForm->VersionLine),
                     "?CST", "CST:0:128:L:0:3:0:0:2500:3200:40"};
    if (serial)
        tail = QStringList{"Z", "Z"} + tail;
    // Only the last lines are compared, since earlier lines of the log are not fixed by this test.
    QCOMPARE(log.mid(log.size() - tail.size()), tail);
}

void TestConnectionEndToEnd::incompatibleController_data() {
    QTest::addColumn<bool>("serial");
    QTest::newRow("TCP") << false;
    QTest::newRow("serial") << true;
}

void TestConnectionEndToEnd::incompatibleController() {
    QFETCH(bool, serial);
    SimOptions options;
    // Without "-PI06-" in the version line, the connect shows a Warning and then an Error, keeps
    // the link open, disables OK and the settings, and never sends "?CST".
    options.pi06 = false;
    QVERIFY(startSim(options));
    // One queued answer for each of the two boxes the connect shows.
    script->answerMessage(mbOK);
    script->answerMessage(mbOK);
    connectOver(serial);
    QCOMPARE(script->messages(), (QStringList{"DCC Controller Protocol Interface not compatible.",
                                              "Failed to read DCC Controller version."}));
    QCOMPARE(script->calls()[0].type, MsgType::Warning);
    QCOMPARE(script->calls()[1].type, MsgType::Error);
    QCOMPARE(ComPortForm->VersionLine, SimController(options).versionLine());
    QVERIFY(!ComPortForm->VersionLine.contains("-PI06-"));
    QVERIFY(ComPortForm->LinkOpen());
    QVERIFY(!ComPortForm->bbOK->isEnabled());
    QVERIFY(!ComPortForm->bbTestSerial->isEnabled());
    QVERIFY(!ComPortForm->tsSettings->isEnabled());
    const QList<QByteArray> sent = commands(sim->trace());
    QCOMPARE(sent.count("?VER\n"), 1);
    QVERIFY(!sent.contains("?CST\n"));
}

void TestConnectionEndToEnd::silentControllerOverSerial() {
    SimOptions options;
    options.silent = true;
    QVERIFY(startSim(options));
    script->answerMessage(mbOK);
    QElapsedTimer timer;
    timer.start();
    const SleepCountingClock clock;
    const SendTimes sent(*ComPortForm);
    const SendTimes asked(*ComPortForm, [&clock] { return clock.sleptMs(); });
    connectOver(true);
    const qint64 elapsedMs = timer.elapsed();
    const qint64 sleptMs = clock.sleptMs();
    QCOMPARE(script->messages(), QStringList{"Failed to read DCC Controller version."});
    const QList<SimTraceEntry> trace = sim->trace();
    // Six "?VER" in all: the first query and five repeats.
    QCOMPARE(commands(trace),
             (QList<QByteArray>{"Z", "Z", "M0\n", "M0\n"} + repeated("?VER\n", 6)));
    // The five repeats, 500 ms apart, taken on the program's side, and one
    // sleep of 500 ms asked for after each query.
    const QList<qint64> versionAt = sent.of("?VER\n");
    QCOMPARE(versionAt.size(), 6);
    QStringList gaps;
    for (int i = 1; i < versionAt.size(); ++i) {
        const qint64 gapMs = (versionAt[i] - versionAt[i - 1]) / 1000;
        gaps << QString::number(gapMs);
        QVERIFY2(gapMs >= 450, qPrintable(gaps.join(u' ')));
    }
    qInfo("silent controller: ?VER repeats %s ms apart, %lld ms in all, %lld ms of it asked as "
          "sleep",
          qPrintable(gaps.join(u' ')), elapsedMs, sleptMs);
    const QList<qint64> askedAt = asked.of("?VER\n");
    for (int i = 1; i < askedAt.size(); ++i)
        QCOMPARE(askedAt[i] - askedAt[i - 1], qint64(500));
    // One 500 ms sleep after each of the six queries gives 6 × 500 = 3000.
    QCOMPARE(sleptMs, qint64(3000));
    QVERIFY2(elapsedMs >= 3000, qPrintable(QString::number(elapsedMs)));
    QVERIFY(!ComPortForm->bbOK->isEnabled());
    QVERIFY(ComPortForm->LinkOpen());
}

void TestConnectionEndToEnd::staleLineCostsNoTry_data() {
    QTest::addColumn<bool>("serial");
    QTest::newRow("TCP") << false;
    QTest::newRow("serial") << true;
}

void TestConnectionEndToEnd::staleLineCostsNoTry() {
    QFETCH(bool, serial);
    SimOptions options;
    options.staleStatusAtConnect = true;
    QVERIFY(startSim(options));
    // TS messages are logged here, so the stale "TS:-- 0" line shows up in the log. It must sit
    // directly before the version line, and only one "?VER" may go out, so the stale line cost no
    // repeat.
    CommDiagForm->pumoIgnoreTSMessages->setChecked(false);
    connectOver(serial);
    QVERIFY(script->calls().isEmpty());
    QVERIFY(ComPortForm->bbOK->isEnabled());
    QCOMPARE(commands(sim->trace()).count("?VER\n"), 1);
    // The stale line was read, and read past.
    const QStringList log = CommDiagForm->memDiag->toPlainText().split(u'\n');
    const qsizetype stale = log.indexOf(QStringLiteral("TS:-- 0"));
    QVERIFY2(stale >= 0, qPrintable(log.join(u'|')));
    QCOMPARE(log[stale + 1], QString::fromLatin1(ComPortForm->VersionLine));
}

void TestConnectionEndToEnd::okFromStartWindow() {
    QVERIFY(startSim({}));
    inDialog([&] {
        connectOver(false);
        ComPortForm->seAccessoryRepeats->setValue(5);
        ComPortForm->cbFuncRepeats->setCurrentIndex(2);
        ComPortForm->cbEnableEngineLocks->setChecked(true);
        ComPortForm->fseOverloadAmpsOP->setValue(1.8);
        // Cleared so the trace holds only what OK sends.
        sim->clearTrace();
        ComPortForm->bbOK->click();
    });
    QVERIFY(script->calls().isEmpty());
    // The stand-in traces each command as its thread reads it.
    QTRY_COMPARE(commands(sim->trace()),
                 (QList<QByteArray>{"AR=5\n", "FR=2\n", "LAM=1\n", "NSS=128\n", "ENLK=1\n",
                                    "ACLK=0\n", "OLC=1800\n"}));
    QVERIFY(ComPortForm->ControllerReady);
    QCOMPARE(ComPortForm->MaxEngineAddress, 10239);
    QCOMPARE(ComPortForm->MaxSpeedStep, 126);
    QCOMPARE(ComPortForm->OverloadCurrentMA, 1800);
    for (QPushButton* b :
         {MainForm->btnServiceMode, MainForm->btnOperational, MainForm->btnTimeTable})
        QVERIFY(b->isEnabled());
    // The controller took them.
    QByteArray status;
    sim->withController([&](SimController& c) { status = c.settingsLine(); });
    // Against the connect-time line "CST:0:128:L:0:3:0:0:2500:3200:40", the fields 0, 3 and 2500
    // became 2, 5 and 1800, and the field after them became 1.
    QCOMPARE(status, QByteArray("CST:0:128:L:2:5:1:0:1800:3200:40"));
}

void TestConnectionEndToEnd::cancelChangesNothing() {
    QVERIFY(startSim({}));
    const QList<QPushButton*> modes{MainForm->btnServiceMode, MainForm->btnOperational,
                                    MainForm->btnTimeTable};
    // Connected, then cancelled: nothing after the status query, buttons still off.
    inDialog([&] {
        connectOver(false);
        ComPortForm->cbEnableAccessoryLocks->setChecked(true);
    });
    // A fixed wait rather than QTRY, since the point is that nothing more arrives.
    QTest::qWait(100);
    QCOMPARE(commands(sim->trace()).last(), QByteArray("?CST\n"));
    QVERIFY(!ComPortForm->ControllerReady);
    for (QPushButton* b : modes)
        QVERIFY(!b->isEnabled());

    // Shown again: the status is read again, the abandoned tick is gone; OK.
    sim->clearTrace();
    inDialog([&] {
        QVERIFY(!ComPortForm->cbEnableAccessoryLocks->isChecked());
        QVERIFY(ComPortForm->bbOK->isEnabled());
        QVERIFY(!ComPortForm->bbTestSerial->isEnabled());
        ComPortForm->bbOK->click();
    });
    // Reopening sends "?CST" again, and OK then sends seven settings: 1 + 7 = 8.
    QTRY_COMPARE(commands(sim->trace()).size(), 8); // "?CST", then OK's seven
    QCOMPARE(commands(sim->trace()).first(), QByteArray("?CST\n"));
    for (QPushButton* b : modes)
        QVERIFY(b->isEnabled());

    // Changes abandoned with Cancel after an earlier OK: nothing sent, nothing changed.
    sim->clearTrace();
    inDialog([&] {
        ComPortForm->cbLongAddressMode->setChecked(false);
        ComPortForm->cb128SpeedSteps->setChecked(false);
        ComPortForm->seAccessoryRepeats->setValue(9);
    });
    QTest::qWait(100);
    // Reopening reads the status; Cancel sends none of the three edits.
    QCOMPARE(commands(sim->trace()), QList<QByteArray>{"?CST\n"});
    QVERIFY(ComPortForm->ControllerReady);
    // The values set by the earlier OK stay, even though long addresses and 128 steps were
    // unticked before Cancel.
    QCOMPARE(ComPortForm->MaxEngineAddress, 10239);
    QCOMPARE(ComPortForm->MaxSpeedStep, 126);
    for (QPushButton* b : modes)
        QVERIFY(b->isEnabled());
}

void TestConnectionEndToEnd::overloadCurrentAroundServiceMode_data() {
    QTest::addColumn<bool>("sensor");
    QTest::newRow("current sensor") << true;
    QTest::newRow("no current sensor") << false;
}

void TestConnectionEndToEnd::overloadCurrentAroundServiceMode() {
    QFETCH(bool, sensor);
    SimOptions options;
    options.ina219 = sensor;
    QVERIFY(startSim(options));
    inDialog([&] {
        connectOver(true);
        QCOMPARE(ComPortForm->lbNoINAWarning->isHidden(), sensor);
        // isEnabledTo with tsOverload as the ancestor checks the spin boxes' own state, whatever
        // the tab page's state is.
        QCOMPARE(ComPortForm->fseOverloadAmpsOP->isEnabledTo(ComPortForm->tsOverload), sensor);
        QCOMPARE(ComPortForm->fseOverloadAmpsSM->isEnabledTo(ComPortForm->tsOverload), sensor);
        ComPortForm->fseOverloadAmpsSM->setValue(0.7);
        ComPortForm->bbOK->click();
    });
    QVERIFY(MainForm->btnServiceMode->isEnabled());
    // "Z" "Z" "M0" "M0" "?VER" "?CST", six settings, and "OLC=" with a sensor.
    QTRY_COMPARE(commands(sim->trace()).size(), 12 + int(sensor));
    QCOMPARE(commands(sim->trace()).contains("OLC=2500\n"), sensor);

    sim->clearTrace();
    // Closes the service mode window as soon as its event loop runs, so btnServiceModeClick
    // returns.
    QTimer::singleShot(0, ServiceModeForm, [] { ServiceModeForm->reject(); });
    MainForm->btnServiceModeClick();
    // Keeps only the current and "M0" commands, since the service mode window may send others.
    const auto relevant = [this] {
        QList<QByteArray> out;
        for (const QByteArray& c : commands(sim->trace()))
            if (c.startsWith("OLC=") || c == "M0\n")
                out << c;
        return out;
    };
    if (sensor) {
        // With a sensor, the service-mode value 0.7 A goes out as "OLC=700" before anything else,
        // and the operational 2500 is restored as the very last command.
        QTRY_COMPARE(relevant(), (QList<QByteArray>{"OLC=700\n", "M0\n", "M0\n", "OLC=2500\n"}));
        QCOMPARE(commands(sim->trace()).first(), QByteArray("OLC=700\n"));
        QCOMPARE(commands(sim->trace()).last(), QByteArray("OLC=2500\n"));
    } else {
        QTRY_COMPARE(relevant(), (QList<QByteArray>{"M0\n", "M0\n"}));
        // Without a sensor, a fixed wait followed by a recheck shows that no "OLC=" arrives late.
        QTest::qWait(100);
        QCOMPARE(relevant(), (QList<QByteArray>{"M0\n", "M0\n"}));
    }
}

QTEST_MAIN(TestConnectionEndToEnd)
#include "tst_connection_e2e.moc"
