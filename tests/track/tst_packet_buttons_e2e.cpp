// Packet buttons against the controller stand-in over TCP: a button made in
// the packet editor puts its packet on the wire after "PQ" and the controller
// takes it without an error line; the stop, e-stop and reset buttons go out
// as requests; a packet with a wrong check byte does draw the error line.
#include "app/vantrel_start.h"
#include "app/windows.h"
#include "common/controls.h"
#include "common/option_groups.h"
#include "link/commport.h"
#include "link/os_adapters.h"
#include "sim_server.h"
#include "sim_track_fixture.h"
#include "support/dialog_script.h"
#include "track/packet_button.h"
#include "track/track_form.h"
#include "track/vantrel_pkt.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QtTest>

using Writes = QList<QByteArray>;

class TestPacketButtonsE2E : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void packetsOnTheWire();

private:
    void drive(bool& ran);
    Writes waitForCommands(int count, int timeoutMs = 3000) {
        return fixture->waitForCommands(count, timeoutMs);
    }
    SimTrackFixture* fixture = nullptr;
    SimServer* sim = nullptr;
    DialogScript* script = nullptr;
};

void TestPacketButtonsE2E::init() {
    fixture = new SimTrackFixture;
    sim = &fixture->sim;
    script = &fixture->script;
    QVERIFY(fixture->ok());
}

void TestPacketButtonsE2E::cleanup() {
    fixture->destroyWindows();
    const QStringList unexpected = fixture->unexpectedDialogs();
    delete fixture;
    QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(u'\n')));
}

void TestPacketButtonsE2E::packetsOnTheWire() {
    bool ran = false;
    QTimer::singleShot(0, TrackForm, [this, &ran] {
        drive(ran);
        script->answerMessage(mbNo); // the new button: save before closing?
        TrackForm->close();
    });
    MainForm->btnOperationalClick();
    QVERIFY(ran);
}

void TestPacketButtonsE2E::drive(bool& ran) {
    QCOMPARE(waitForCommands(4), (Writes{"M1\n", "M1\n", "E3\n", "Q"}));

    TrackForm->LastMouseX = 100;
    TrackForm->LastMouseY = 80;
    QTimer::singleShot(0, DCCControlPacketForm, [] {
        TDCCControlPacketForm* form = DCCControlPacketForm;
        form->PageControl1->setCurrentWidget(form->tbMultiFunction);
        form->se_MF_Address->setValue(10);
        form->cg_MF_Value->setChecked(0, true);
        form->cg_MF_Value->setChecked(4, true);
        form->sePacketSendRepeats->setValue(3);
        form->edLabel->setText(QStringLiteral("Lights"));
        form->bbOK->click();
    });
    TrackForm->pumoAddDCCPacketControl->trigger();
    QCOMPARE(TrackForm->PacketButtons.size(), 1);
    auto* button = qobject_cast<TPacketButton*>(TrackForm->PacketButtons.first());
    QVERIFY(button);
    QCOMPARE(button->Hint, QStringLiteral("0A919B*3"));

    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(waitForCommands(1), Writes{"PQ0A919B*3\n"});
    QTest::qWait(600); // a poll and its reply, and any error line, are read by now
    QCOMPARE(script->messages(), QStringList{});

    const struct {
        const char* packet;
        Writes expected;
    } requests[] = {{"H", {"H", "H"}}, {"!", {"!", "!"}}, {"X", {"X", "X"}}};
    for (const auto& r : requests) {
        button->Hint = QLatin1String(r.packet);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(waitForCommands(2), r.expected);
    }

    // The stand-in does check: a wrong check byte draws its error line.
    button->Hint = QStringLiteral("0A919C");
    script->answerMessage(mbOK);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(waitForCommands(1), Writes{"PQ0A919C\n"});
    QTRY_COMPARE_WITH_TIMEOUT(script->messages().size(), 1, 3000);
    QVERIFY2(script->messages().first().startsWith(QStringLiteral("Controller error: !")),
             qPrintable(script->messages().first()));
    ran = true;
}

QTEST_MAIN(TestPacketButtonsE2E)
#include "tst_packet_buttons_e2e.moc"
