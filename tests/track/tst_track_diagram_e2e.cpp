// Point controls and accessory address learning against the controller
// stand-in over TCP: the track window opened from the start window, clicks on
// point controls switching the stand-in's accessory 12, and the learning
// commands on the wire while their information box is still open.
#include "app/vantrel_start.h"
#include "app/windows.h"
#include "common/controls.h"
#include "link/commport.h"
#include "link/os_adapters.h"
#include "sim_server.h"
#include "sim_track_fixture.h"
#include "support/dialog_script.h"
#include "track/point_control.h"
#include "track/track_form.h"

#include <QPushButton>
#include <QtTest>

using Writes = QList<QByteArray>;

class TestTrackDiagramE2E : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void pointControlsSwitchAccessory();

private:
    void drive(bool& ran);
    Writes waitForCommands(int count, int timeoutMs = 3000) {
        return fixture->waitForCommands(count, timeoutMs);
    }
    int accessory(int address);
    TPointControl* addPoint(int address);

    SimTrackFixture* fixture = nullptr;
    SimServer* sim = nullptr;
    DialogScript* script = nullptr;
};

void TestTrackDiagramE2E::init() {
    fixture = new SimTrackFixture;
    sim = &fixture->sim;
    script = &fixture->script;
    QVERIFY(fixture->ok());
}

void TestTrackDiagramE2E::cleanup() {
    fixture->destroyWindows();
    const QStringList unexpected = fixture->unexpectedDialogs();
    delete fixture;
    QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(u'\n')));
}

int TestTrackDiagramE2E::accessory(int address) {
    int value = -2;
    sim->withController([&value, address](SimController& c) { value = c.accessory(address); });
    return value;
}

TPointControl* TestTrackDiagramE2E::addPoint(int address) {
    script->answerInput(true, QStringLiteral("Junction"));
    script->answerInput(true, QString::number(address));
    TrackForm->MenuItem1->trigger();
    return TrackForm->PointControls.constLast();
}

void TestTrackDiagramE2E::pointControlsSwitchAccessory() {
    bool ran = false;
    // Runs inside the window's modal loop; a failed check returns early and
    // the window is closed all the same.
    QTimer::singleShot(0, TrackForm, [this, &ran] {
        drive(ran);
        script->answerMessage(mbNo); // the save question: point controls were added
        TrackForm->close();
    });
    MainForm->btnOperationalClick();
    QVERIFY(ran);
    QCOMPARE(script->messages().last(), QStringLiteral("Save settings before closing ?"));
}

void TestTrackDiagramE2E::drive(bool& ran) {
    QCOMPARE(waitForCommands(4), (Writes{"M1\n", "M1\n", "E3\n", "Q"}));
    TPointControl* thrown = addPoint(12);
    TPointControl* closed = addPoint(12);
    QCOMPARE(thrown->Caption(), QStringLiteral("0"));
    QCOMPARE(closed->Caption(), QStringLiteral("1"));
    QCOMPARE(accessory(12), -1);

    QTest::mouseClick(closed, Qt::LeftButton);
    QCOMPARE(waitForCommands(1), Writes{"AC12=1\n"});
    QCOMPARE(accessory(12), 1);
    QCOMPARE(closed->Color(), clLime);

    QTest::mouseClick(thrown, Qt::LeftButton);
    QCOMPARE(waitForCommands(1), Writes{"AC12=0\n"});
    QCOMPARE(accessory(12), 0);
    QCOMPARE(thrown->Color(), clLime);
    QCOMPARE(closed->Color(), clSilver);

    TrackForm->pumuPointOptionsPopupComponent = closed;
    script->answerInput(true, QStringLiteral("07"));
    TrackForm->pumoChangePointDirection->trigger();
    QTest::mouseClick(closed, Qt::LeftButton);
    QCOMPARE(waitForCommands(1), Writes{"AC12=07\n"});
    QCOMPARE(accessory(12), 7);

    // The learning pair goes out on the next tick, while the box is open.
    Writes whileOpen;
    script->answerInput(true, QStringLiteral("5"));
    script->answerMessage(mbOK, [this, &whileOpen] { whileOpen = waitForCommands(2); });
    TrackForm->pumoDCCConceptsSetup->trigger();
    QCOMPARE(whileOpen, (Writes{"AC5=1\n", "AC5=0\n"}));
    QCOMPARE(accessory(5), 0);
    QVERIFY(
        script->messages().contains(QStringLiteral("New address sent, switch accessory to run.")));
    ran = true;
}

QTEST_MAIN(TestTrackDiagramE2E)
#include "tst_track_diagram_e2e.moc"
