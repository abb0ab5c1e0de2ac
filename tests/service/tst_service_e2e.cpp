// The service-mode window and the batch CV window against the controller
// stand-in over TCP: opened from the start window, single-CV operations on a
// fresh decoder, the time-outs of a silent decoder, and the four batch jobs
// with their files. Over a pseudo-terminal: a serial link that goes away.
#include "support/file_size_limit.h"

#include "app/vantrel_start.h"
#include "app/windows.h"
#include "common/clock.h"
#include "common/controls.h"
#include "link/commport.h"
#include "link/os_adapters.h"
#include "service/multi_cv.h"
#include "service/sm_controls.h"
#include "service/sm_unit.h"
#include "sim_server.h"
#include "support/dialog_script.h"
#include "support/fake_clock.h"
#include "support/test_helpers.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <chrono>
#include <cstring>

using Writes = QList<QByteArray>;

namespace {

Writes Commands(const QList<SimTraceEntry>& trace, bool withPoll = false) {
    Writes out;
    for (const SimTraceEntry& e : trace)
        if (withPoll || e.command != "?TS\n")
            out << e.command;
    return out;
}

qint64 SteadyUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QByteArray FileText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Screenshots for a person to look at, when asked for.
void Snapshot(QWidget* window, const char* name) {
    const QByteArray dir = qgetenv("VANTREL_SHOTS_DIR");
    if (!dir.isEmpty())
        window->grab().save(QString::fromLocal8Bit(dir) + u'/' + QLatin1String(name) + ".png");
}

} // namespace

class TestServiceE2E : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void fromTheStartWindow();
    void oneOutputController();
    void silentDecoderTimeOuts();
    void overloadFromTheController_data();
    void overloadFromTheController();
    void saveCvRange();
    void saveCvRangeBackwards();
    void rangeAtTheTopOfTheIntegers();
    void stopKeepsTheLinesGathered();
    void writeCvsFromFile();
    void writeSpeedTable();
    void readSpeedTableWithSilentCvs();
    void slowDecoderBatchRuns();
    void cvFilesThatCannotBeUsed();
    void linkDroppedDuringARun();
    void serialLinkDroppedDuringARun_data();
    void serialLinkDroppedDuringARun();
    void serialLinkDroppedDuringACvRead();

private:
    // Over TCP, or over the stand-in's pseudo-terminal as the serial port.
    void connectTo(const SimOptions& options, bool serial = false);
    QString serialLostText() const;
    // Shows the window without the start window's modal loop and waits until
    // the stand-in reports output A on.
    void openPowered();
    Writes since(qsizetype mark) const { return Commands(sim->trace().mid(mark)); }
    void drive(bool& ran, const SendTimes& sent);

    SimServer* sim = nullptr;
    DialogScript* script = nullptr;
    QTemporaryDir* dir = nullptr;
};

void TestServiceE2E::init() {
    script = new DialogScript;
    dir = new QTemporaryDir;
    QVERIFY(dir->isValid());
    CreateAllWindows();
}

void TestServiceE2E::connectTo(const SimOptions& options, bool serial) {
    sim = new SimServer(options);
    if (serial) {
        QVERIFY2(sim->openPty(), qPrintable(sim->errorString()));
        QVERIFY2(sim->start(), qPrintable(sim->errorString()));
        QVERIFY(UseSerialPort(*ComPortForm, QString::fromLocal8Bit(sim->ptyPath())));
    } else {
        QVERIFY2(sim->listenTcp("127.0.0.1", 0), qPrintable(sim->errorString()));
        QVERIFY2(sim->start(), qPrintable(sim->errorString()));
        const int socket = CreateTcpSocket();
        QVERIFY(socket >= 0);
        QVERIFY(ConnectSocket(socket, QStringLiteral("127.0.0.1"), sim->port()));
        ComPortForm->LinkSocket = socket;
        ComPortForm->UseTCP = true;
    }
    ComPortForm->VersionLine = "Zorvel DCC Sim V1.0-PI06-";
    ComPortForm->MaxEngineAddress = 10239;
    ComPortForm->MaxSpeedStep = 126;
    ComPortForm->TrackOutputs = options.oneOutput ? 1 : 2;
    ComPortForm->ControllerReady = true;
    MainForm->btnServiceMode->setEnabled(true);
}

void TestServiceE2E::cleanup() {
    DestroyAllWindows();
    const QStringList unexpected = script->unexpected();
    delete script;
    delete sim;
    sim = nullptr;
    delete dir;
    QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(u'\n')));
}

void TestServiceE2E::openPowered() {
    ServiceModeForm->show();
    QTRY_VERIFY_WITH_TIMEOUT(ServiceModeForm->TrackAPowered, 3000);
}

void TestServiceE2E::fromTheStartWindow() {
    connectTo({});
    // Taken on the program's side: the stand-in's thread may take a command in
    // late on a busy machine, after a mark the test set once it was sent.
    const SendTimes sent(*ComPortForm);
    const TickCount ticks(*ServiceModeForm->Timer);
    const SendTimes onTick(*ComPortForm, [&ticks] { return ticks.count(); });
    bool ran = false;
    QTimer::singleShot(0, ServiceModeForm, [this, &ran, &sent] {
        drive(ran, sent);
        ServiceModeForm->close();
    });
    MainForm->btnServiceModeClick();
    QVERIFY(ran);
    QVERIFY(!ServiceModeForm->Timer->isActive());
    // The poll every 8th tick, from the opening to the closing; a busy machine
    // runs the ticks late, but not sooner.
    const QList<qint64> polls = sent.of("?TS\n");
    const QList<qint64> pollTicks = onTick.of("?TS\n");
    QVERIFY(polls.size() >= 3);
    QCOMPARE(pollTicks.first(), qint64(8));
    for (qsizetype i = 1; i < polls.size(); ++i) {
        QCOMPARE(pollTicks[i] - pollTicks[i - 1], qint64(8));
        QVERIFY2(polls[i] - polls[i - 1] >= 375000,
                 qPrintable(QString::number(polls[i] - polls[i - 1])));
    }
    const auto lastTwo = [this] {
        const Writes all = Commands(sim->trace(), true);
        return all.mid(all.size() - 2);
    };
    QTRY_COMPARE_WITH_TIMEOUT(lastTwo(), (Writes{"M0\n", "M0\n"}), 2000);
}

void TestServiceE2E::drive(bool& ran, const SendTimes& sent) {
    QTRY_COMPARE_WITH_TIMEOUT(since(0).size(), 4, 2000);
    QCOMPARE(since(0), (Writes{"M2\n", "M2\n", "PA1\n", "PB0\n"}));
    QTRY_VERIFY_WITH_TIMEOUT(ServiceModeForm->TrackAPowered, 3000);
    QVERIFY(ServiceModeForm->Status_Bar->PanelText(2).endsWith(QStringLiteral("mA")));

    ServiceModeForm->seCVNumber->setValue(1);
    ServiceModeForm->btnCVReadClick();
    QCOMPARE(ServiceModeForm->edCVValue->text(), QStringLiteral("3"));

    ServiceModeForm->btnReadMakerClick();
    QCOMPARE(ServiceModeForm->edMaker->text(), QStringLiteral("Public Domain && DIY"));
    QCOMPARE(ServiceModeForm->edModel->text(), QStringLiteral("12"));

    for (QCheckBox* box : ServiceModeForm->cbCV29)
        box->setChecked(true);
    ServiceModeForm->btnReadCV29Click();
    for (int bit = 0; bit < 6; ++bit)
        QCOMPARE(ServiceModeForm->cbCV29[size_t(bit)]->isChecked(), bit == 1 || bit == 2);

    qsizetype mark = sim->trace().size();
    ServiceModeForm->seLongAddress->setValue(1000);
    ServiceModeForm->btnWriteLongAddrClick();
    QCOMPARE(since(mark), (Writes{"WV17=195\n", "WV18=232\n"}));
    ServiceModeForm->seLongAddress->setValue(5);
    ServiceModeForm->btnReadLongAddrClick();
    QCOMPARE(ServiceModeForm->seLongAddress->value(), 1000);

    // The run's own commands and no poll: the service window's ticks stop for it.
    const qsizetype sentMark = sent.size();
    ServiceModeForm->btnReadSpeedTableClick();
    const Writes run = sent.texts(sentMark);
    Writes speedReads;
    for (int cv = 67; cv <= 94; ++cv)
        speedReads << "RV" + QByteArray::number(cv) + '\n';
    QVERIFY2(run == speedReads, run.join().replace('\n', ' ').constData());
    QCOMPARE(ServiceModeForm->sgSpeedtable->Cells(1, 1), QStringLiteral("9"));
    QCOMPARE(ServiceModeForm->sgSpeedtable->Cells(1, 28), QStringLiteral("255"));
    for (int row = 1; row <= 28; ++row)
        QCOMPARE(ServiceModeForm->sgSpeedtable->Cells(1, row),
                 QString::number((row * 255 + 14) / 28));
    QVERIFY(ServiceModeForm->Timer->isActive());
    Snapshot(ServiceModeForm, "service-mode-after-reads");

    mark = sim->trace().size();
    script->answerInput(true, QStringLiteral("40"));
    ServiceModeForm->btnSetAPOClick();
    QTRY_COMPARE_WITH_TIMEOUT(since(mark), Writes{"APO=40\n"}, 1000);

    mark = sim->trace().size();
    script->answerMessage(mbOK);
    ServiceModeForm->MenuItem5->trigger();
    QCOMPARE(since(mark), Writes{"WV8=4\n"});
    QCOMPARE(script->messages(), QStringList{"Wait about 20 seconds before continuting."});
    ran = true;
}

void TestServiceE2E::oneOutputController() {
    SimOptions options;
    options.oneOutput = true;
    connectTo(options);
    ServiceModeForm->cbUseTrackB->setChecked(true);
    bool ran = false;
    // A failed check returns early from the helper; the window closes all the same.
    const auto check = [this, &ran] {
        QTest::qWait(200);
        QCOMPARE(since(0), (Writes{"M2\n", "M2\n"}));
        QVERIFY(!ServiceModeForm->cbUseTrackB->isEnabled());
        QVERIFY(!ServiceModeForm->cbUseTrackB->isChecked());
        ServiceModeForm->moPowerOn->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(since(2), Writes{"PA1\n"}, 2000);
        QTRY_VERIFY_WITH_TIMEOUT(ServiceModeForm->TrackAPowered, 3000);
        ran = true;
    };
    QTimer::singleShot(0, ServiceModeForm, [&check] {
        check();
        ServiceModeForm->close();
    });
    MainForm->btnServiceModeClick();
    QVERIFY(ran);
}

void TestServiceE2E::silentDecoderTimeOuts() {
    SimOptions options;
    options.decoderSilent = true;
    connectTo(options);
    openPowered();
    // On a clock that the window's ticks move on by their 50 ms, a wait ends on
    // the first tick past its time-out from the tick that sent the command,
    // however late a busy machine runs the ticks: a waiting time-out a tick
    // too long (a long-address read waiting 3.2 s) or too short fails.
    const TickDrivenClock clock(*ServiceModeForm->Timer, 50);
    const SendTimes sent(*ComPortForm, [] { return MonotonicMs(); });
    const auto waited = [&sent](const QByteArray& command) {
        const QList<qint64> at = sent.of(command);
        return at.size() == 1 ? MonotonicMs() - at.first() : qint64(-1);
    };
    ServiceModeForm->btnCVReadClick();
    QCOMPARE(waited("RV1\n"), qint64(3200 + 50));
    ServiceModeForm->edCVValue->setText(QStringLiteral("4"));
    ServiceModeForm->btnCVWriteClick();
    QCOMPARE(waited("WV1=4\n"), qint64(300 + 50));
    // The long-address read waits 3.0 s for CV17 and asks no further.
    const qint64 mark = sim->trace().size();
    ServiceModeForm->btnReadLongAddrClick();
    QCOMPARE(waited("RV17\n"), qint64(3000 + 50));
    QCOMPARE(since(mark), Writes{"RV17\n"});
}

void TestServiceE2E::overloadFromTheController_data() {
    QTest::addColumn<bool>("bothStars");
    QTest::newRow("'*' at both positions") << true;
    QTest::newRow("'*' at A only") << false;
}

// Only an overload shown at both positions counts: it is asked about once,
// refuses the actions, and Track Power On resets it before switching on.
void TestServiceE2E::overloadFromTheController() {
    QFETCH(bool, bothStars);
    SimOptions options;
    options.overloadBothStars = bothStars;
    connectTo(options);
    openPowered();
    if (bothStars)
        script->answerMessage(mbCancel);
    sim->tripOverload('A');
    QTRY_VERIFY_WITH_TIMEOUT(!ServiceModeForm->TrackAPowered, 3000);
    // Two more polls: the question is not asked again.
    const auto polls = [this] { return Commands(sim->trace(), true).count("?TS\n"); };
    const qsizetype seen = polls();
    QTRY_VERIFY_WITH_TIMEOUT(polls() >= seen + 2, 3000);
    QTest::qWait(100);
    QCOMPARE(ServiceModeForm->Overloaded, bothStars);
    QCOMPARE(ServiceModeForm->moOverloadReset->isEnabled(), bothStars);
    QCOMPARE(script->messages(),
             bothStars ? QStringList{"Overload detected, reset ?"} : QStringList{});

    script->clear();
    const QStringList refusals =
        bothStars ? QStringList{"Overload detected, reset overload.", "Track Power is OFF."}
                  : QStringList{"Track Power is OFF."};
    for (qsizetype i = 0; i < refusals.size(); ++i)
        script->answerMessage(mbOK);
    qsizetype mark = sim->trace().size();
    ServiceModeForm->btnCVReadClick();
    QCOMPARE(script->messages(), refusals);
    QCOMPARE(since(mark), Writes{});

    script->clear();
    if (bothStars)
        script->answerMessage(mbYes);
    mark = sim->trace().size();
    // Taken on the program's side, in its clock and in the window's ticks.
    const TickCount ticks(*ServiceModeForm->Timer);
    const SendTimes sentMs(*ComPortForm, [] { return MonotonicMs(); });
    const SendTimes sentTick(*ComPortForm, [&ticks] { return ticks.count(); });
    ServiceModeForm->moPowerOn->trigger();
    if (bothStars) {
        QCOMPARE(script->messages(), QStringList{"Reset overload detection ?."});
        QTRY_COMPARE_WITH_TIMEOUT(since(mark), (Writes{"OLRST\n", "PA1\n"}), 1000);
        // The reset waits its 0.1 s before the power command is posted. Ticks
        // begin at least 50 ms apart: no more than three begin in the wait,
        // and the command goes out on the first or second after it.
        const QList<qint64> resetMs = sentMs.of("OLRST\n");
        const QList<qint64> powerMs = sentMs.of("PA1\n");
        QVERIFY(resetMs.size() == 1 && powerMs.size() == 1);
        QVERIFY2(powerMs.first() - resetMs.first() >= 100,
                 qPrintable(QString::number(powerMs.first() - resetMs.first())));
        const qint64 waitTicks = sentTick.of("PA1\n").first() - sentTick.of("OLRST\n").first();
        QVERIFY2(waitTicks >= 1 && waitTicks <= 5, qPrintable(QString::number(waitTicks)));
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(since(mark), Writes{"PA1\n"}, 1000);
    }
    // The controller does not switch an overloaded output on: reset it here.
    if (!bothStars)
        ComPortForm->Send("OLRST\nPA1\n");
    QTRY_VERIFY_WITH_TIMEOUT(ServiceModeForm->TrackAPowered, 3000);
    QVERIFY(!ServiceModeForm->Overloaded);
}

void TestServiceE2E::saveCvRange() {
    connectTo({});
    openPowered();
    const QString path = dir->filePath(QStringLiteral("range.cvs"));
    script->answerInput(true, QStringLiteral("1"));
    script->answerInput(true, QStringLiteral("10"));
    script->answerFile(path);
    const qsizetype mark = sim->trace().size();
    QList<bool> shown;
    // Shown again while its job runs (switching back from another program):
    // the job must not start twice. Nothing closes or hides it meanwhile.
    QTimer::singleShot(5, MultiCVForm, [&] {
        shown << MultiCVForm->Running();
        QShowEvent again;
        QCoreApplication::sendEvent(MultiCVForm, &again);
        MultiCVForm->close();
        shown << MultiCVForm->isVisible();
        MultiCVForm->reject();
        shown << MultiCVForm->isVisible();
        MultiCVForm->hide();
        shown << MultiCVForm->isVisible();
        QTest::keyClick(MultiCVForm, Qt::Key_Escape);
        shown << MultiCVForm->isVisible();
    });
    ServiceModeForm->moSaveCVRangeClick();
    QCOMPARE(shown, (QList<bool>{true, true, true, true, true}));
    QCOMPARE(FileText(path), QByteArray("CV1=3\r\nCV2=1\r\nCV3=2\r\nCV4=2\r\nCV5=0\r\nCV6=128\r\n"
                                        "CV7=12\r\nCV8=13\r\nCV9=0\r\nCV10=0\r\n"));
    Writes expected;
    for (int cv = 1; cv <= 10; ++cv)
        expected << "RV" + QByteArray::number(cv) + "\n";
    QCOMPARE(Commands(sim->trace().mid(mark), true), expected);
    QCOMPARE(script->calls().at(0).text, QStringLiteral("Start CV|Enter first CV to save :"));
    QCOMPARE(script->calls().at(1).text, QStringLiteral("End CV|Enter last CV to save :"));
    QCOMPARE(script->calls().at(2).text, QStringLiteral("Save Decoder CVs To File"));
    QVERIFY(!MultiCVForm->isVisible());
    QVERIFY(!MultiCVForm->btnStop->isVisible());
    QVERIFY(ServiceModeForm->Timer->isActive());
}

void TestServiceE2E::saveCvRangeBackwards() {
    connectTo({});
    openPowered();
    const QString path = dir->filePath(QStringLiteral("none.cvs"));
    script->answerInput(true, QStringLiteral("5"));
    script->answerInput(true, QStringLiteral("3"));
    script->answerFile(path);
    const qsizetype mark = sim->trace().size();
    ServiceModeForm->moSaveCVRangeClick();
    QCOMPARE(FileText(path), QByteArray());
    QCOMPARE(since(mark), Writes{});
    // A number that does not convert stops it before the file dialog.
    script->answerInput(true, QStringLiteral("1"));
    script->answerInput(true, QStringLiteral("ten"));
    script->answerMessage(mbOK);
    ServiceModeForm->moSaveCVRangeClick();
    QCOMPARE(script->messages(), QStringList{"Bad CV number entered."});
}

// The loop counts past the largest integer without overflowing, and CVs the
// controller refuses are counted as unanswered.
void TestServiceE2E::rangeAtTheTopOfTheIntegers() {
    connectTo({});
    openPowered();
    const QString path = dir->filePath(QStringLiteral("top.cvs"));
    script->answerInput(true, QStringLiteral("2147483646"));
    script->answerInput(true, QStringLiteral("2147483647"));
    script->answerFile(path);
    script->answerMessage(mbOK);
    const qsizetype mark = sim->trace().size();
    ServiceModeForm->moSaveCVRangeClick();
    QCOMPARE(Commands(sim->trace().mid(mark), true), (Writes{"RV2147483646\n", "RV2147483647\n"}));
    QCOMPARE(FileText(path), QByteArray());
    QCOMPARE(script->messages(), QStringList{"2 of 2 CVs got no answer."});
}

void TestServiceE2E::stopKeepsTheLinesGathered() {
    SimOptions options;
    options.decoderDelayMs = 20;
    connectTo(options);
    openPowered();
    const QString path = dir->filePath(QStringLiteral("all.cvs"));
    script->answerFile(path);
    QTimer::singleShot(400, MultiCVForm, [] {
        Snapshot(MultiCVForm, "batch-window-job-2");
        QVERIFY(MultiCVForm->btnStop->isVisible());
        QVERIFY(MultiCVForm->lbInfo->text().endsWith(QStringLiteral("/1024")));
        QTest::mouseClick(MultiCVForm->btnStop, Qt::LeftButton);
    });
    ServiceModeForm->moSaveCVsClick();
    const QList<QByteArray> lines = FileText(path).split('\n');
    QVERIFY2(lines.size() > 3 && lines.size() < 200, qPrintable(QString::number(lines.size())));
    QVERIFY(lines.last().isEmpty());
    QCOMPARE(lines.first(), QByteArray("CV1=3\r"));
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
        QVERIFY(lines[i].startsWith("CV" + QByteArray::number(i + 1) + "="));
    // The CV being read when Stop came was the last one asked for.
    const Writes sent = Commands(sim->trace());
    QCOMPARE(sent.last(), "RV" + QByteArray::number(lines.size() - 1) + "\n");
}

void TestServiceE2E::writeCvsFromFile() {
    connectTo({});
    openPowered();
    const QString path = dir->filePath(QStringLiteral("in.cvs"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("CV8=145\r\n\r\nCV29=6\r\nPA1\r\n  \r\nCV08=8\r\nCV8 = 8\r\nCV1=5\n");
    file.close();
    script->answerFile(path);
    script->answerMessage(mbOK);
    const qsizetype mark = sim->trace().size();
    ServiceModeForm->moLoadCVsClick();
    QCOMPARE(Commands(sim->trace().mid(mark), true), (Writes{"WV29=6\n", "PA1\n", "WV1=5\n"}));
    QCOMPARE(script->messages(), QStringList{"2 of 5 lines were refused."});
    QCOMPARE(MultiCVForm->lbInfo->text(), QStringLiteral("8/8"));
    int cv1 = 0, cv8 = 0;
    sim->withController([&](SimController& c) {
        cv1 = c.cv(1);
        cv8 = c.cv(8);
    });
    QCOMPARE(cv1, 5);
    QCOMPARE(cv8, 13);
}

void TestServiceE2E::writeSpeedTable() {
    connectTo({});
    openPowered();
    for (int row = 1; row <= 28; ++row)
        ServiceModeForm->sgSpeedtable->SetCells(1, row, QString::number(row + 100));
    ServiceModeForm->sgSpeedtable->SetCells(1, 1, QStringLiteral("007"));
    ServiceModeForm->sgSpeedtable->SetCells(1, 3, QString());
    const qsizetype mark = sim->trace().size();
    ServiceModeForm->btnWriteSpeedTableClick();
    const Writes sent = Commands(sim->trace().mid(mark), true);
    QCOMPARE(sent.size(), 28);
    QCOMPARE(sent[0], QByteArray("WV67=7\n"));
    QCOMPARE(sent[2], QByteArray("WV69=0\n"));
    QCOMPARE(sent[27], QByteArray("WV94=128\n"));
    QCOMPARE(MultiCVForm->windowTitle(), QStringLiteral("Writing Speed Table"));
    int cv69 = -1;
    sim->withController([&](SimController& c) { cv69 = c.cv(69); });
    QCOMPARE(cv69, 0);
    QVERIFY(script->messages().isEmpty());
}

void TestServiceE2E::readSpeedTableWithSilentCvs() {
    SimOptions options;
    options.decoderSilentCvs = {70, 71, 72};
    connectTo(options);
    openPowered();
    script->answerMessage(mbOK);
    ServiceModeForm->btnReadSpeedTableClick();
    QCOMPARE(script->messages(), QStringList{"3 of 28 CVs got no answer."});
    QCOMPARE(ServiceModeForm->sgSpeedtable->Cells(1, 3), QString::number((3 * 255 + 14) / 28));
    for (int row = 4; row <= 6; ++row)
        QVERIFY(ServiceModeForm->sgSpeedtable->Cells(1, row).isEmpty());
    QCOMPARE(ServiceModeForm->sgSpeedtable->Cells(1, 7), QString::number((7 * 255 + 14) / 28));
}

// A decoder that takes longer than 200 or 1000 tries of a 1 ms sleep lasted:
// every answer is waited for and lands on its own row or line; a silent CV
// ends its wait at the read's time-out and is counted.
void TestServiceE2E::slowDecoderBatchRuns() {
    SimOptions options;
    options.decoderDelayMs = 1300;
    options.decoderSilentCvs = {80};
    connectTo(options);
    openPowered();
    script->answerMessage(mbOK);
    QElapsedTimer clock;
    clock.start();
    ServiceModeForm->btnReadSpeedTableClick();
    const qint64 took = clock.elapsed();
    qInfo("speed table read against a 1.3 s decoder with one silent CV: %lld ms", took);
    QCOMPARE(script->messages(), QStringList{"1 of 28 CVs got no answer."});
    for (int row = 1; row <= 28; ++row)
        QCOMPARE(ServiceModeForm->sgSpeedtable->Cells(1, row),
                 row == 14 ? QString() : QString::number((row * 255 + 14) / 28));
    // Each answer ends its wait: a run that waited out the 3.2 s for each would
    // take 90 s. The rest is the ticks and the round trips, longer on a busy
    // machine.
    QVERIFY2(took >= 27 * 1300 + 3200 && took < 27 * 1300 + 3200 + 20000,
             qPrintable(QString::number(took)));

    const QString path = dir->filePath(QStringLiteral("slow.cvs"));
    script->clear();
    script->answerInput(true, QStringLiteral("1"));
    script->answerInput(true, QStringLiteral("3"));
    script->answerFile(path);
    ServiceModeForm->moSaveCVRangeClick();
    QCOMPARE(FileText(path), QByteArray("CV1=3\r\nCV2=1\r\nCV3=2\r\n"));

    const QString in = dir->filePath(QStringLiteral("slow-in.cvs"));
    QFile file(in);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write("CV2=7\r\nCV3=9\r\n"), 14);
    file.close();
    script->answerFile(in);
    const qsizetype mark = sim->trace().size();
    ServiceModeForm->moLoadCVsClick();
    // Each write goes out only after the previous one was acknowledged.
    const QList<SimTraceEntry> writes = sim->trace().mid(mark);
    QCOMPARE(Commands(writes, true), (Writes{"WV2=7\n", "WV3=9\n"}));
    QVERIFY2(writes[1].us - writes[0].us >= 1300000,
             qPrintable(QString::number(writes[1].us - writes[0].us)));
    QVERIFY(script->messages().isEmpty());
}

void TestServiceE2E::cvFilesThatCannotBeUsed() {
    connectTo({});
    openPowered();
    // A directory where the CV file should go: the run ends, and says so.
    QVERIFY(QDir(dir->path()).mkdir(QStringLiteral("taken.cvs")));
    const QString taken = dir->filePath(QStringLiteral("taken.cvs"));
    script->answerInput(true, QStringLiteral("1"));
    script->answerInput(true, QStringLiteral("2"));
    script->answerFile(taken);
    script->answerMessage(mbOK);
    ServiceModeForm->moSaveCVRangeClick();
    QCOMPARE(script->messages().size(), 1);
    QVERIFY2(script->messages().first().startsWith(QStringLiteral("Cannot write CV file ") + taken),
             qPrintable(script->messages().first()));
    QVERIFY(!MultiCVForm->isVisible());

    const QString missing = dir->filePath(QStringLiteral("missing.cvs"));
    script->clear();
    script->answerFile(missing);
    script->answerMessage(mbOK);
    const qsizetype mark = sim->trace().size();
    ServiceModeForm->moLoadCVsClick();
    QCOMPARE(script->messages().size(), 1);
    QVERIFY(
        script->messages().first().startsWith(QStringLiteral("Cannot read CV file ") + missing));
    QCOMPARE(since(mark), Writes{});
    QVERIFY(!MultiCVForm->isVisible());
    QVERIFY(ServiceModeForm->Timer->isActive());

    // A write that fails part way leaves the file that was there as it was.
    const QString old = dir->filePath(QStringLiteral("old.cvs"));
    QFile oldFile(old);
    QVERIFY(oldFile.open(QIODevice::WriteOnly));
    QCOMPARE(oldFile.write("CV1=99\r\n"), 8);
    oldFile.close();
    script->clear();
    script->answerInput(true, QStringLiteral("1"));
    script->answerInput(true, QStringLiteral("3"));
    script->answerFile(old);
    script->answerMessage(mbOK);
    {
        const FileSizeLimit limit(12);
        QVERIFY(limit.ok());
        ServiceModeForm->moSaveCVRangeClick();
    }
    QCOMPARE(script->messages().size(), 1);
    QVERIFY2(script->messages().first().startsWith(QStringLiteral("Cannot write CV file ") + old),
             qPrintable(script->messages().first()));
    QCOMPARE(FileText(old), QByteArray("CV1=99\r\n"));
    QCOMPARE(QDir(dir->path()).entryList(QDir::Files), QStringList{"old.cvs"});
}

void TestServiceE2E::linkDroppedDuringARun() {
    connectTo({});
    openPowered();
    SimOptions dropping = sim->options();
    dropping.dropAfterCommands = int(sim->trace().size()) + 5;
    sim->setOptions(dropping);
    const QString path = dir->filePath(QStringLiteral("dropped.cvs"));
    script->answerFile(path);
    for (int i = 0; i < 10; ++i)
        script->answerMessage(mbOK);
    QElapsedTimer clock;
    clock.start();
    ServiceModeForm->moSaveCVsClick();
    const QStringList duringRun = script->messages();
    ServiceModeForm->close();
    QVERIFY2(clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(duringRun.size(), 2);
    QVERIFY(duringRun.first().startsWith(QStringLiteral("Zorvel Wifi connection error: ")));
    QVERIFY2(duringRun.last().contains(path), qPrintable(duringRun.last()));
    QVERIFY(!MultiCVForm->isVisible());
    // What was read before the drop is filed.
    QVERIFY(FileText(path).startsWith("CV1=3\r\n"));
    script->clear();
}

QString TestServiceE2E::serialLostText() const {
    return QStringLiteral("Zorvel serial connection error on ") +
           QString::fromLocal8Bit(sim->ptyPath()) + QStringLiteral(": ") +
           QString::fromLocal8Bit(std::strerror(EIO));
}

// The serial port hung up after a few answers, as a pulled USB adapter is: the
// run ends at once with the link's one warning and the run's word on how far
// it got, not after waiting out every CV left.
void TestServiceE2E::serialLinkDroppedDuringARun_data() {
    QTest::addColumn<int>("job");
    QTest::newRow("write speed table") << 0;
    QTest::newRow("read speed table") << 1;
    QTest::newRow("save CVs") << 2;
    QTest::newRow("load CVs") << 3;
}

void TestServiceE2E::serialLinkDroppedDuringARun() {
    QFETCH(int, job);
    connectTo({}, true);
    openPowered();
    const QString path = dir->filePath(QStringLiteral("dropped.cvs"));
    if (job == 0) {
        for (int row = 1; row <= 28; ++row)
            ServiceModeForm->sgSpeedtable->SetCells(1, row, QString::number(row));
    } else if (job == 3) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        for (int cv = 1; cv <= 28; ++cv)
            file.write("CV" + QByteArray::number(cv + 100) + "=7\r\n");
        file.close();
    }
    SimOptions dropping = sim->options();
    dropping.dropAfterCommands = int(sim->trace().size()) + 5;
    sim->setOptions(dropping);
    if (job >= 2)
        script->answerFile(path);
    for (int i = 0; i < 3; ++i)
        script->answerMessage(mbOK);
    switch (job) {
    case 0:
        ServiceModeForm->btnWriteSpeedTableClick();
        break;
    case 1:
        ServiceModeForm->btnReadSpeedTableClick();
        break;
    case 2:
        ServiceModeForm->moSaveCVsClick();
        break;
    default:
        ServiceModeForm->moLoadCVsClick();
        break;
    }
    const qint64 ended = SteadyUs();
    const QStringList duringRun = script->messages();
    const QList<SimTraceEntry> trace = sim->trace();
    QCOMPARE(trace.size(), qsizetype(dropping.dropAfterCommands));
    const qint64 afterDrop = ended - trace.last().us;
    QVERIFY2(afterDrop < 1000000, qPrintable(QString::number(afterDrop)));
    QCOMPARE(duringRun.size(), 2);
    QCOMPARE(duringRun.first(), serialLostText());
    QVERIFY2(duringRun.last().startsWith(
                 QStringLiteral("The connection to the controller failed after ")),
             qPrintable(duringRun.last()));
    QVERIFY(!MultiCVForm->isVisible());
    if (job == 1)
        QCOMPARE(ServiceModeForm->sgSpeedtable->Cells(1, 1), QStringLiteral("9"));
    else if (job == 2)
        QVERIFY(FileText(path).startsWith("CV1=3\r\n"));
    // The window goes on over the lost link without another warning.
    QVERIFY(ServiceModeForm->Timer->isActive());
    QTest::qWait(500);
    ServiceModeForm->close();
    QCOMPARE(script->messages(), duringRun);
    script->clear();
}

// A CV read whose command the port takes just before it hangs up: the read
// ends with the warning instead of waiting out its 3.2 s.
void TestServiceE2E::serialLinkDroppedDuringACvRead() {
    SimOptions options;
    options.decoderDelayMs = 2000;
    connectTo(options, true);
    openPowered();
    // The next poll is eight ticks away, so the read is the next command.
    ServiceModeForm->Timer->Tag = 0;
    QTest::qWait(60);
    SimOptions dropping = sim->options();
    dropping.dropAfterCommands = int(sim->trace().size()) + 1;
    sim->setOptions(dropping);
    for (int i = 0; i < 3; ++i)
        script->answerMessage(mbOK);
    ServiceModeForm->seCVNumber->setValue(1);
    QElapsedTimer clock;
    clock.start();
    ServiceModeForm->btnCVReadClick();
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(sim->trace().last().command, QByteArray("RV1\n"));
    QCOMPARE(script->messages(), QStringList{serialLostText()});
    QCOMPARE(ServiceModeForm->edCVValue->text(), QString());
    QVERIFY(!ServiceModeForm->Busy);
    QVERIFY(ServiceModeForm->btnCVRead->isEnabled());
    ServiceModeForm->close();
    QCOMPARE(script->messages().size(), 1);
    script->clear();
}

QTEST_MAIN(TestServiceE2E)
#include "tst_service_e2e.moc"
