// The track window against the controller stand-in over TCP: opened from the
// start window, the shown engine selected and its status enabling the panel,
// slider moves, functions, power and the poll on the wire, and nothing but the
// start window's idle mode after closing.
#include "app/vantrel_start.h"
#include "app/windows.h"
#include "common/controls.h"
#include "link/commport.h"
#include "link/os_adapters.h"
#include "sim_server.h"
#include "sim_track_fixture.h"
#include "support/dialog_script.h"
#include "support/test_helpers.h"
#include "track/track_form.h"

#include <QPushButton>
#include <QSlider>
#include <QtTest>

using Writes = QList<QByteArray>;

namespace {

Writes Commands(const QList<SimTraceEntry>& trace) {
    Writes out;
    for (const SimTraceEntry& e : trace)
        out << e.command;
    return out;
}

} // namespace

class TestTrackE2E : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void openDriveAndClose();
    void calmUnderControllerFaults();

private:
    void drive(bool& ran);
    const SendTimes* sendTimes = nullptr;
    // The same sends, stamped with the number of the window's tick.
    const SendTimes* sendTicks = nullptr;
    Writes waitForCommands(int count, int timeoutMs = 3000) {
        return fixture->waitForCommands(count, timeoutMs);
    }
    SimTrackFixture* fixture = nullptr;
    SimServer* sim = nullptr;
    DialogScript* script = nullptr;
};

void TestTrackE2E::init() {
    fixture = new SimTrackFixture;
    sim = &fixture->sim;
    script = &fixture->script;
    QVERIFY(fixture->ok());
}

void TestTrackE2E::cleanup() {
    fixture->destroyWindows();
    const QStringList unexpected = fixture->unexpectedDialogs();
    delete fixture;
    QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(u'\n')));
}

void TestTrackE2E::openDriveAndClose() {
    bool ran = false;
    const SendTimes sent(*ComPortForm);
    sendTimes = &sent;
    const TickCount ticks(*TrackForm->Timer);
    const SendTimes onTick(*ComPortForm, [&ticks] { return ticks.count(); });
    sendTicks = &onTick;
    // Runs inside the window's modal loop; a failed check returns early and
    // the window is closed all the same.
    QTimer::singleShot(0, TrackForm, [this, &ran] {
        drive(ran);
        fixture->mark = sim->trace().size();
        TrackForm->close();
    });
    MainForm->btnOperationalClick();
    sendTimes = nullptr;
    sendTicks = nullptr;
    QVERIFY(ran);
    QVERIFY(!TrackForm->Timer->isActive());
    // After the close only the start window's idle mode reaches the controller.
    QTest::qWait(200);
    QCOMPARE(Commands(sim->trace().mid(fixture->mark)), (Writes{"M0\n", "M0\n"}));
    int mode = -1;
    sim->withController([&mode](SimController& c) { mode = c.mode(); });
    QCOMPARE(mode, 0);
}

// Junk lines among the replies are ignored, an overload is asked about once,
// and a controller that drops the link gives the Wi-Fi warning while the
// window runs on and closes as usual.
void TestTrackE2E::calmUnderControllerFaults() {
    SimOptions options = sim->options();
    options.garbageEvery = 2;
    sim->setOptions(options);
    bool ran = false;
    QStringList duringRun;
    QTimer::singleShot(0, TrackForm, [&] {
        QTest::mouseClick(TrackForm->pnPowerA, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(TrackForm->pnPowerA->Color(), clLime, 3000);
        QVERIFY(script->messages().isEmpty()); // no junk line became an error box

        script->answerMessage(mbCancel); // the overload question: once, not on every poll
        sim->tripOverload('A');
        QTRY_COMPARE_WITH_TIMEOUT(script->messages().size(), 1, 3000);
        QCOMPARE(script->messages().constFirst(), QStringLiteral("Overload detected, reset ?."));
        QTest::qWait(1200); // two more polls report the same overload
        QCOMPARE(script->messages().size(), 1);

        SimOptions dropping = sim->options();
        dropping.dropAfterMs = 1;
        sim->setOptions(dropping);
        for (int i = 0; i < 10; ++i)
            script->answerMessage(mbOK);
        QTRY_VERIFY_WITH_TIMEOUT(script->messages().size() > 1, 5000);
        duringRun = script->messages();
        QVERIFY(TrackForm->isVisible());
        ran = true;
        TrackForm->close();
    });
    MainForm->btnOperationalClick();
    QVERIFY(ran);
    QVERIFY(!TrackForm->isVisible());
    QVERIFY(duringRun.size() > 1);
    for (const QString& text : duringRun.mid(1))
        QVERIFY2(text.startsWith(QStringLiteral("Zorvel Wifi connection error: ")),
                 qPrintable(text));
    // The idle-mode sends after closing fail on the dropped link as well; how
    // many warnings that makes depends on timing, so the record is reset.
    script->clear();
}

void TestTrackE2E::drive(bool& ran) {
    QCOMPARE(waitForCommands(4), (Writes{"M1\n", "M1\n", "E3\n", "Q"}));
    QTRY_VERIFY_WITH_TIMEOUT(TrackForm->pnEngControl->isEnabled(), 2000);
    QVERIFY(TrackForm->tbarSpeed->isEnabled());
    QVERIFY(TrackForm->FunctionPanels[0]->isEnabled());
    QCOMPARE(TrackForm->tbarSpeed->maximum(), 126); // the stand-in runs 128 steps

    // The status reply counted as forward, so no direction goes out here.
    QCOMPARE(TrackForm->LastDirection, '>');
    TrackForm->tbarSpeed->setValue(2);
    QCOMPARE(waitForCommands(1), (Writes{"S2\n"}));
    TrackForm->tbarSpeed->setValue(0);
    QCOMPARE(waitForCommands(2), (Writes{"0", "0"}));
    TrackForm->tbarSpeed->setValue(5);
    QCOMPARE(waitForCommands(3), (Writes{">", ">", "S5\n"}));
    TrackForm->tbarSpeed->setValue(6);
    QCOMPARE(waitForCommands(1), (Writes{"S6\n"}));
    TrackForm->tbarSpeed->setValue(0);
    QCOMPARE(waitForCommands(2), (Writes{"0", "0"}));
    TrackForm->tbarSpeed->setValue(-3);
    QCOMPARE(waitForCommands(3), (Writes{"<", "<", "S3\n"}));
    int speed = 0;
    sim->withController([&speed](SimController& c) {
        if (const SimEngine* e = c.engine(3))
            speed = e->signedSpeed();
    });
    QCOMPARE(speed, -3);

    TrackForm->DecoderFunctionClick(TrackForm->FunctionPanels[5]);
    QCOMPARE(waitForCommands(1), (Writes{"F5=1\n"}));
    QTest::mouseClick(TrackForm->pnPowerA, Qt::LeftButton);
    QCOMPARE(waitForCommands(1), (Writes{"PA1\n"}));
    QTRY_COMPARE_WITH_TIMEOUT(TrackForm->pnPowerA->Color(), clLime, 2000);
    QTRY_VERIFY_WITH_TIMEOUT(TrackForm->pnCurrent->caption().endsWith(QStringLiteral("mA")), 2000);
    TrackForm->RequestStopAll(false);
    QCOMPARE(waitForCommands(2), (Writes{"!", "!"}));

    // One poll every 10th tick from the opening, the first 500 ms after it at
    // the soonest. Taken on the program's side: the stand-in's thread may take
    // a command in late on a busy machine, which would shorten the gap after
    // it; and counted in ticks, which a busy machine runs late but not fewer.
    const QList<qint64> opening = sendTimes->of("M1\n");
    QVERIFY(!opening.isEmpty());
    const qint64 opened = opening.first();
    const QList<qint64> polls = sendTimes->of("?TS\n");
    const QList<qint64> pollTicks = sendTicks->of("?TS\n");
    QVERIFY(polls.size() >= 2);
    QCOMPARE(pollTicks.first(), qint64(10));
    QVERIFY2(polls[0] - opened >= 475000, qPrintable(QString::number(polls[0] - opened)));
    for (qsizetype i = 1; i < polls.size(); ++i) {
        QCOMPARE(pollTicks[i] - pollTicks[i - 1], qint64(10));
        QVERIFY2(polls[i] - polls[i - 1] >= 475000,
                 qPrintable(QString::number(polls[i] - polls[i - 1])));
    }
    ran = true;
}

QTEST_MAIN(TestTrackE2E)
#include "tst_track_e2e.moc"
