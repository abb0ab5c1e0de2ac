// The connection dialog on its own: its controls, the status line applied to
// the settings tabs, what OK sends, every failure message, the version and
// status checks against a controller that answers inside the program's sleeps,
// the command-line switches and the address edit's key filter.
#include "common/sounds.h"
#include "link/commdiag.h"
#include "link/commport.h"
#include "link/os_adapters.h"
#include "sim_controller.h"
#include "sleep_peer.h"
#include "support/dialog_script.h"
#include "support/fd_pair.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QtTest>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Gives the lower-case word that shown() puts in front of a message's text, for example "warning:
// Cannot open ...".
QString typeName(MsgType type) {
    switch (type) {
    case MsgType::Warning:
        return QStringLiteral("warning");
    case MsgType::Error:
        return QStringLiteral("error");
    case MsgType::Information:
        return QStringLiteral("information");
    case MsgType::Confirmation:
        return QStringLiteral("confirmation");
    }
    return {};
}

// Counts the entries in /proc/self/fd, less 2. Callers only compare two counts, so any fixed
// offset in the count cancels out.
int openDescriptors() {
    return int(QDir(QStringLiteral("/proc/self/fd")).count()) - 2;
}

// A TCP port on 127.0.0.1 that refuses connections: bound, never listening.
struct RefusingPort {
    int fd = -1;
    quint16 port = 0;
    RefusingPort() {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof addr;
        if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) == 0)
            port = ntohs(addr.sin_port);
    }
    ~RefusingPort() {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

// Each test gets a new TComPortForm with its command line cleared, pinging stubbed to succeed and
// the serial port list served from ports. A DialogScript answers the message boxes, and every
// answer queued with expectMessages must be used by the end of the test.
class TestConnectionDialog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void controls_data();
    void controls();
    void designStates();
    void layoutFollowsEdits();

    void statusLineFillsTabs_data();
    void statusLineFillsTabs();
    void shortStatusLineIsNotApplied();
    void functionRepeatOutsideRangeLeavesSelection_data();
    void functionRepeatOutsideRangeLeavesSelection();
    void overloadMaximumNeverBelowMinimum_data();
    void overloadMaximumNeverBelowMinimum();
    void serviceModeValueAboveNewMaximum();

    void okSendsSettings_data();
    void okSendsSettings();
    void overloadCurrentInMilliamps_data();
    void overloadCurrentInMilliamps();
    void overloadEditTakesEitherSeparator_data();
    void overloadEditTakesEitherSeparator();
    void overloadCurrentOverWholeRange();

    void noPortSelected();
    void refreshThenConnectClosesOldLink();
    void portCannotBeOpened();
    void noEchoAnswer();
    void socketCannotBeCreated();
    void connectRefused_data();
    void connectRefused();
    void wifiAfterSerialClosesSerial();
    void lostSerialPortNamedAfterEachConnect();
    void actionsRefusedWhileLost_data();
    void actionsRefusedWhileLost();
    void pastedAddressIsTrimmed();

    void versionLineTags_data();
    void versionLineTags();
    void staleLineCostsNoTry_data();
    void staleLineCostsNoTry();
    void silentController_data();
    void silentController();
    void noStatusAnswer();
    void shortStatusLineFailsRead();
    void showRereadsStatusSilently();

    void tabChangeWithoutLink();
    void commandLineSwitches_data();
    void commandLineSwitches();
    void showFillsPortListOnce();
    void addressKeyFilter_data();
    void addressKeyFilter();
    void addressRefusesControlCharacters();

private:
    QStringList shown() const;
    void expectMessages(int count);
    void attach(FdPair& pair);
    QList<QByteArray> written(FdPair& pair);
    void connectSerial(SleepPeer& peer);
    void connectTcp(SleepPeer& peer);
    // An open serial link that takes every byte, for tests of what is sent
    // rather than where it goes.
    bool openSink() {
        form->SerialHandle = ::open("/dev/null", O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        return form->SerialHandle >= 0;
    }

    TComPortForm* form = nullptr;
    DialogScript* script = nullptr;
    QList<quint8> sounds;
    int portListings = 0;
    QStringList ports;
};

// Sounds are recorded by kind. The command line is cleared so the runner's own arguments cannot
// set -test or -debug. ListSerialPorts returns ports and counts how many times it is called.
void TestConnectionDialog::init() {
    script = new DialogScript;
    sounds.clear();
    InstallSoundSink([this](quint8 kind) { sounds << kind; });
    form = new TComPortForm;
    form->CommandLine.clear();
    form->PingAddress = [](const QString&) { return true; };
    portListings = 0;
    ports.clear();
    form->ListSerialPorts = [this](QStringList& list) {
        ++portListings;
        list = ports;
    };
}

// The form is deleted before the sound sink is removed. Both checks come after the script is
// deleted, so a failure cannot leak it. pending must be 0, so the number of messages a test
// expects must exactly match the number it gets.
void TestConnectionDialog::cleanup() {
    delete form;
    form = nullptr;
    InstallSoundSink({});
    const QStringList unexpected = script->unexpected();
    const int pending = script->pendingAnswers();
    delete script;
    script = nullptr;
    QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(u'\n')));
    QCOMPARE(pending, 0);
}

// Only "message" calls are kept, each written as "type: text", in the order they were shown.
QStringList TestConnectionDialog::shown() const {
    QStringList out;
    for (const DialogScript::Call& call : script->calls())
        if (call.kind == QLatin1String("message"))
            out << typeName(call.type) + QLatin1String(": ") + call.text;
    return out;
}

// Queues count OK answers. Any answer left unused fails the test in cleanup.
void TestConnectionDialog::expectMessages(int count) {
    for (int i = 0; i < count; ++i)
        script->answerMessage(mbOK);
}

// Hands end a of a sequenced-packet pair to the form as its TCP link. pair.b is the controller's
// side, where each read returns one packet.
void TestConnectionDialog::attach(FdPair& pair) {
    QVERIFY(MakeSeqPacketPair(pair));
    form->LinkSocket = pair.a;
    pair.a = -1; // the link owns it now
    form->UseTCP = true;
}

// The first read waits up to 100 ms and each later read up to 20 ms. Reading stops at the first
// empty result, so the list has one entry per packet the program wrote.
QList<QByteArray> TestConnectionDialog::written(FdPair& pair) {
    QList<QByteArray> out;
    for (QByteArray m = ReadOnce(pair.b, 100); !m.isEmpty(); m = ReadOnce(pair.b, 20))
        out << m;
    return out;
}

// The pty path is listed as a port with a description after " - ". Refresh fills the combo box
// from ports, and index 0 is picked before Connect. The program's end is read through the lambda
// because SerialHandle is only set during the connect.
void TestConnectionDialog::connectSerial(SleepPeer& peer) {
    QVERIFY(peer.openPty());
    peer.setProgramEnd([this] { return form->SerialHandle; });
    ports = {QString::fromLatin1(peer.ptyPath()) + QStringLiteral(" - Zorvel stand-in")};
    form->btnSerialConnect1Click();
    form->cbComPort->setCurrentIndex(0);
    form->btnSerialConnectClick();
}

// The peer listens on an ephemeral port, so ControllerPort is set to that port. The stubbed ping
// succeeds, so the connect is attempted.
void TestConnectionDialog::connectTcp(SleepPeer& peer) {
    QVERIFY(peer.listenTcp());
    peer.setProgramEnd([this] { return form->LinkSocket; });
    form->edIPAddress->setText(QStringLiteral("127.0.0.1"));
    form->ControllerPort = peer.port();
    form->btnWifiConnectClick();
}

// An empty caption means the control's text is not checked. The hint is always compared, so an
// empty hint means the control has no tooltip.
void TestConnectionDialog::controls_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("hint");
    QTest::newRow("OK") << "bbOK"
                        << "&OK"
                        << "Configure DCC Controller and Close Window";
    QTest::newRow("Cancel") << "bbCancel"
                            << "Cancel"
                            << "Close Configuration Window";
    QTest::newRow("Test") << "bbTestSerial"
                          << "&Test"
                          << "";
    QTest::newRow("port label") << "Label1"
                                << "Select Serial Port"
                                << "";
    QTest::newRow("serial connect") << "btnSerialConnect"
                                    << "Connect"
                                    << "Connect to DCC Controller and Verify Controller Connection";
    QTest::newRow("refresh") << "btnSerialConnect1"
                             << "Refresh List"
                             << "Refresh Serial Port List";
    QTest::newRow("address label") << "Label4"
                                   << "Enter Zorvel IP Address:"
                                   << "";
    QTest::newRow("wifi connect") << "btnWifiConnect"
                                  << "Connect"
                                  << "";
    QTest::newRow("remember") << "lbWifiRemember"
                              << "Remember to configure your Zorvel Wifi unit first"
                              << "";
    QTest::newRow("accessory repeats") << "seAccessoryRepeats"
                                       << ""
                                       << "Set accessoy command repeat (AR=)\nValid range 1 to 8";
    QTest::newRow("accessory label") << "lbAccRepeats"
                                     << "Accessory Repeats : "
                                     << "";
    QTest::newRow("function label") << "lbFuncRepeats"
                                    << "Function Repeats : "
                                    << "";
    QTest::newRow("engine locks") << "cbEnableEngineLocks"
                                  << "Enable Engine Locks"
                                  << "";
    QTest::newRow("accessory locks") << "cbEnableAccessoryLocks"
                                     << "Enable Accessory Locks"
                                     << "";
    QTest::newRow("long addresses") << "cbLongAddressMode"
                                    << "Long Address Mode"
                                    << "";
    QTest::newRow("128 steps") << "cb128SpeedSteps"
                               << "128 Speed Steps"
                               << "";
    QTest::newRow("overload label") << "Label5"
                                    << "Overload Current (amps):"
                                    << "";
    QTest::newRow("operational") << "fseOverloadAmpsOP"
                                 << ""
                                 << "Enter OPERATIONAL overload current in amps";
    QTest::newRow("service label") << "Label7"
                                   << "Service Mode (amps):"
                                   << "";
    QTest::newRow("service") << "fseOverloadAmpsSM"
                             << ""
                             << "Enter SERVICE MODE overload current in amps";
    QTest::newRow("no sensor") << "lbNoINAWarning"
                               << "No INA219 detected or INA219 fault.\nOverload detection is "
                                  "disabled."
                               << "";
}

// The "text" property serves for buttons, labels and check boxes alike. Spin boxes have empty
// captions here, so only their tooltips are compared.
void TestConnectionDialog::controls() {
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QString, hint);
    auto* control = form->findChild<QWidget*>(name);
    QVERIFY(control);
    if (!caption.isEmpty())
        QCOMPARE(control->property("text").toString(), caption);
    QCOMPARE(control->toolTip(), hint);
}

// OK starts disabled but is the default button. Test is hidden and disabled, and the two settings
// tabs are disabled until a status read succeeds. The address edit starts with
// VANTREL_CONTROLLER_ADDRESS, which is empty when unset. Function repeats index 0 is "Continuous"
// and index n is n repeats.
void TestConnectionDialog::designStates() {
    QCOMPARE(form->windowTitle(), QStringLiteral("Configuration"));
    QCOMPARE(form->minimumSize(), form->maximumSize()); // not resizable
    const QStringList tabs{"Serial Port", "WIFI", "Controller Settings", "Overload"};
    const QList<QWidget*> pages{form->tsSerialPort, form->tsWifi, form->tsSettings,
                                form->tsOverload};
    QCOMPARE(form->PageControl1->count(), 4);
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(form->PageControl1->tabText(i), tabs[i]);
        QCOMPARE(form->PageControl1->widget(i), pages[i]);
    }
    QVERIFY(!form->bbOK->isEnabled());
    QVERIFY(form->bbOK->isDefault());
    QVERIFY(form->bbCancel->isEnabled());
    QVERIFY(!form->bbTestSerial->isEnabled());
    QVERIFY(!form->bbTestSerial->isVisibleTo(form));
    QVERIFY(!form->tsSettings->isEnabled());
    QVERIFY(!form->tsOverload->isEnabled());
    QCOMPARE(form->cbComPort->count(), 0);
    QVERIFY(!form->cbComPort->isEditable());
    QVERIFY(form->lbWifiRemember->font().bold());
    QCOMPARE(form->edIPAddress->text(), qEnvironmentVariable("VANTREL_CONTROLLER_ADDRESS"));

    QCOMPARE(form->seAccessoryRepeats->minimum(), 1);
    QCOMPARE(form->seAccessoryRepeats->maximum(), 9);
    QCOMPARE(form->seAccessoryRepeats->value(), 3);
    QStringList items;
    for (int i = 0; i < form->cbFuncRepeats->count(); ++i)
        items << form->cbFuncRepeats->itemText(i);
    QCOMPARE(items, (QStringList{"Continuous", "1", "2", "3", "4", "5", "6", "7", "8", "9"}));
    QCOMPARE(form->cbFuncRepeats->currentIndex(), 0);
    for (QCheckBox* box : {form->cbEnableEngineLocks, form->cbEnableAccessoryLocks,
                           form->cbLongAddressMode, form->cb128SpeedSteps})
        QVERIFY(!box->isChecked());
    for (QDoubleSpinBox* edit : {form->fseOverloadAmpsOP, form->fseOverloadAmpsSM}) {
        QCOMPARE(edit->minimum(), 0.1);
        QCOMPARE(edit->maximum(), 12.8);
        QCOMPARE(edit->singleStep(), 0.1);
    }
    QCOMPARE(form->fseOverloadAmpsOP->value(), 2.0);
    QCOMPARE(form->fseOverloadAmpsSM->value(), 0.5);
    QVERIFY(form->lbNoINAWarning->isHidden());

    // The link's state at creation.
    QCOMPARE(form->SerialHandle, -1);
    QCOMPARE(form->LinkSocket, -1);
    QVERIFY(!form->UseTCP);
    QVERIFY(!form->ControllerReady);
    QVERIFY(!form->HasINA219);
    QVERIFY(!form->DebugMode);
    QVERIFY(!form->LinkOpen());
}

// A label counts as centred at y = edit.y + (edit.height - label.height) / 2; an edit at y 10, 24
// high, with a 14-high label gives a label y of 15. Moving the address edit to y 20, 31 high, must
// move the Connect button the same way. Opening the settings tab without a link raises the one
// message expected here.
void TestConnectionDialog::layoutFollowsEdits() {
    const auto centred = [](QWidget* label, QWidget* reference) {
        return label->y() == reference->y() + (reference->height() - label->height()) / 2;
    };
    QVERIFY(centred(form->lbAccRepeats, form->seAccessoryRepeats));
    QVERIFY(centred(form->lbFuncRepeats, form->cbFuncRepeats));
    QCOMPARE(form->btnWifiConnect->y(), form->edIPAddress->y());
    QCOMPARE(form->btnWifiConnect->height(), form->edIPAddress->height());

    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    form->PageControl1->setCurrentWidget(form->tsWifi);
    form->edIPAddress->setGeometry(form->edIPAddress->x(), 20, form->edIPAddress->width(), 31);
    QCOMPARE(form->btnWifiConnect->y(), 20);
    QCOMPARE(form->btnWifiConnect->height(), 31);

    expectMessages(1); // no link yet
    form->PageControl1->setCurrentWidget(form->tsSettings);
    form->seAccessoryRepeats->resize(form->seAccessoryRepeats->width(), 40);
    QVERIFY(centred(form->lbAccRepeats, form->seAccessoryRepeats));
    QVERIFY(centred(form->lbFuncRepeats, form->cbFuncRepeats));
    form->hide();
}

// The rows read the fields as: lock flag, speed steps, L or S, function repeats, accessory
// repeats, engine lock, accessory lock, operational mA, maximum mA; any further field is ignored.
// Fields that are not numbers leave the controls as they were: in "fields not numbers" the boxes
// stay ticked, 5 and 7 remain, the maximum is 3.2 and no sensor is found. Accessory repeats are
// clamped to the edit's range 1 to 9, so 12 gives 9 and 0 gives 1.
void TestConnectionDialog::statusLineFillsTabs_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("boxesEnabled");
    QTest::addColumn<bool>("steps128");
    QTest::addColumn<bool>("longAddresses");
    QTest::addColumn<int>("functionRepeats");
    QTest::addColumn<int>("accessoryRepeats");
    QTest::addColumn<bool>("engineLocks");
    QTest::addColumn<bool>("accessoryLocks");
    QTest::addColumn<bool>("sensor");
    QTest::addColumn<double>("maxAmps");
    QTest::addColumn<double>("operationalAmps");
    // Before each line: 128 steps and long addresses ticked, both locks ticked,
    // 5 function repeats, 7 accessory repeats.
    QTest::newRow("example") << QByteArray("CST:0:128:L:0:3:1:0:2500:3200") << true << true << true
                             << 0 << 3 << true << false << true << 3.2 << 2.5;
    QTest::newRow("options locked")
        << QByteArray("CST:1:28:S:9:9:0:1:1200:5000:7") << false << false << false << 9 << 9
        << false << true << true << 5.0 << 1.2;
    QTest::newRow("no sensor") << QByteArray("CST:0:128:L:2:4:0:0:0:3200") << true << true << true
                               << 2 << 4 << false << false << false << 3.2 << 0.1;
    QTest::newRow("fields not numbers") << QByteArray("CST:2:x:L:y:z:1:1:abc:def") << true << true
                                        << true << 5 << 7 << true << true << false << 3.2 << 0.1;
    QTest::newRow("seven fields") << QByteArray("CST:0:128:S:1:2:0:0") << true << true << false << 1
                                  << 2 << false << false << false << 3.2 << 0.1;
    QTest::newRow("repeats outside the edit's limits")
        << QByteArray("CST:0:28:L:3:12:0:0:800:2000") << true << false << true << 3 << 9 << false
        << false << true << 2.0 << 0.8;
    QTest::newRow("128 read as a number")
        << QByteArray("CST:0: 128:L:3:0:0:0:800:2000") << true << true << true << 3 << 1 << false
        << false << true << 2.0 << 0.8;
}

// Every control is preset to a value that no row's line sets on its own, so a field that is not
// applied shows up as this preset value. The service-mode value stays at 0.5 in every row, and the
// overload tooltips are present only when a sensor is found.
void TestConnectionDialog::statusLineFillsTabs() {
    QFETCH(QByteArray, line);
    QFETCH(bool, boxesEnabled);
    QFETCH(bool, steps128);
    QFETCH(bool, longAddresses);
    QFETCH(int, functionRepeats);
    QFETCH(int, accessoryRepeats);
    QFETCH(bool, engineLocks);
    QFETCH(bool, accessoryLocks);
    QFETCH(bool, sensor);
    QFETCH(double, maxAmps);
    QFETCH(double, operationalAmps);
    for (QCheckBox* box : {form->cbEnableEngineLocks, form->cbEnableAccessoryLocks,
                           form->cbLongAddressMode, form->cb128SpeedSteps})
        box->setChecked(true);
    form->cbFuncRepeats->setCurrentIndex(5);
    form->seAccessoryRepeats->setValue(7);

    QVERIFY(form->ParseStatus(line));

    for (QCheckBox* box : {form->cbEnableEngineLocks, form->cbEnableAccessoryLocks,
                           form->cbLongAddressMode, form->cb128SpeedSteps})
        QCOMPARE(box->isEnabledTo(form->tsSettings), boxesEnabled);
    QCOMPARE(form->cb128SpeedSteps->isChecked(), steps128);
    QCOMPARE(form->cbLongAddressMode->isChecked(), longAddresses);
    QCOMPARE(form->cbFuncRepeats->currentIndex(), functionRepeats);
    QCOMPARE(form->seAccessoryRepeats->value(), accessoryRepeats);
    QCOMPARE(form->cbEnableEngineLocks->isChecked(), engineLocks);
    QCOMPARE(form->cbEnableAccessoryLocks->isChecked(), accessoryLocks);
    QCOMPARE(form->HasINA219, sensor);
    QCOMPARE(!form->lbNoINAWarning->isHidden(), !sensor);
    QCOMPARE(form->MaxCurrentAmps, maxAmps);
    QCOMPARE(form->fseOverloadAmpsOP->maximum(), maxAmps);
    QCOMPARE(form->fseOverloadAmpsSM->maximum(), maxAmps);
    QCOMPARE(form->fseOverloadAmpsOP->value(), operationalAmps);
    QCOMPARE(form->fseOverloadAmpsSM->value(), 0.5);
    for (QDoubleSpinBox* edit : {form->fseOverloadAmpsOP, form->fseOverloadAmpsSM}) {
        QCOMPARE(edit->isEnabledTo(form->tsOverload), sensor);
        QCOMPARE(edit->toolTip().isEmpty(), !sensor);
    }
}

// Each of these lines is rejected as a whole: ParseStatus returns false and nothing changes, even
// the fields a line does have. "CST:1:128:L:2:5:0" carries lock flag 1 and function repeats 2, yet
// the boxes stay enabled and the selection stays at 4.
void TestConnectionDialog::shortStatusLineIsNotApplied() {
    form->cbFuncRepeats->setCurrentIndex(4);
    form->cbEnableEngineLocks->setChecked(true);
    for (const QByteArray& line :
         {QByteArray("CST:1:128:L:2:5:0"), QByteArray("CST:"), QByteArray("CST:1"),
          QByteArray("CST:1:28:S:2:5:0:"), QByteArray("TS:AB 100")}) {
        QVERIFY2(!form->ParseStatus(line), line.constData());
        QVERIFY(form->cbLongAddressMode->isEnabledTo(form->tsSettings));
        QVERIFY(form->cbEnableEngineLocks->isChecked());
        QCOMPARE(form->cbFuncRepeats->currentIndex(), 4);
        QCOMPARE(form->seAccessoryRepeats->value(), 3);
        QCOMPARE(form->MaxCurrentAmps, 0.0);
        QVERIFY(form->lbNoINAWarning->isHidden());
    }
}

void TestConnectionDialog::functionRepeatOutsideRangeLeavesSelection_data() {
    QTest::addColumn<QByteArray>("field");
    QTest::newRow("-1") << QByteArray("-1");
    QTest::newRow("10") << QByteArray("10");
    QTest::newRow("2147483647") << QByteArray("2147483647");
    QTest::newRow("not a number") << QByteArray("x");
}

// The status is still accepted, but a function repeat outside 0 to 9, or one that is not a number,
// leaves index 6 selected, and OK then sends FR=6.
void TestConnectionDialog::functionRepeatOutsideRangeLeavesSelection() {
    QFETCH(QByteArray, field);
    FdPair pair;
    attach(pair);
    form->cbFuncRepeats->setCurrentIndex(6);
    QVERIFY(form->ParseStatus("CST:0:28:S:" + field + ":3:0:0:0:3200"));
    QCOMPARE(form->cbFuncRepeats->currentIndex(), 6);
    form->bbOKClick();
    const QList<QByteArray> sent = written(pair);
    QVERIFY(sent.contains("FR=6\n"));
}

void TestConnectionDialog::overloadMaximumNeverBelowMinimum_data() {
    QTest::addColumn<QByteArray>("maxField");
    QTest::newRow("0 mA") << QByteArray("0");
    QTest::newRow("50 mA") << QByteArray("50");
    QTest::newRow("negative") << QByteArray("-3200");
}

// A maximum below 100 mA, whether 0, 50 or negative, is raised to the edits' minimum of 0.1 A,
// which pulls both values down to 0.1. With a sensor present, OK sends OLC last, and it is
// OLC=100. SetOverloadCurrent(true) also sends OLC=100.
void TestConnectionDialog::overloadMaximumNeverBelowMinimum() {
    QFETCH(QByteArray, maxField);
    FdPair pair;
    attach(pair);
    QVERIFY(form->ParseStatus("CST:0:28:S:0:3:0:0:2500:" + maxField));
    for (QDoubleSpinBox* edit : {form->fseOverloadAmpsOP, form->fseOverloadAmpsSM}) {
        QCOMPARE(edit->minimum(), 0.1);
        QCOMPARE(edit->maximum(), 0.1);
        QCOMPARE(edit->value(), 0.1);
    }
    form->bbOKClick();
    QCOMPARE(written(pair).last(), QByteArray("OLC=100\n"));
    form->SetOverloadCurrent(true);
    QCOMPARE(written(pair), QList<QByteArray>{"OLC=100\n"});
}

// A service-mode value above the new 0.6 A maximum returns to its design value of 0.5; it is not
// clamped to 0.6. The operational value comes from the 400 mA field, giving 0.4.
void TestConnectionDialog::serviceModeValueAboveNewMaximum() {
    form->fseOverloadAmpsSM->setValue(0.8);
    QVERIFY(form->ParseStatus("CST:0:28:S:0:3:0:0:400:600"));
    QCOMPARE(form->fseOverloadAmpsSM->value(), 0.5);
    QCOMPARE(form->fseOverloadAmpsSM->maximum(), 0.6);
    QCOMPARE(form->fseOverloadAmpsOP->value(), 0.4);
    // A value within the new maximum is the user's and stays.
    form->fseOverloadAmpsSM->setValue(0.6);
    QVERIFY(form->ParseStatus("CST:0:28:S:0:3:0:0:400:3200"));
    QCOMPARE(form->fseOverloadAmpsSM->value(), 0.6);
}

// With no status read, OK sends the design values and no OLC, because no sensor is known. A lock
// flag of 1 leaves out LAM and NSS, yet the maxima still follow L and 128: 10239 and 126, against
// 127 and 28 for S and 28.
void TestConnectionDialog::okSendsSettings_data() {
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<QList<QByteArray>>("expected");
    QTest::addColumn<int>("maxEngineAddress");
    QTest::addColumn<int>("maxSpeedStep");
    QTest::newRow("design values")
        << QByteArray()
        << QList<QByteArray>{"AR=3\n", "FR=0\n", "LAM=0\n", "NSS=28\n", "ENLK=0\n", "ACLK=0\n"}
        << 127 << 28;
    QTest::newRow("example status")
        << QByteArray("CST:0:128:L:0:3:1:0:2500:3200")
        << QList<QByteArray>{"AR=3\n",   "FR=0\n",   "LAM=1\n",   "NSS=128\n",
                             "ENLK=1\n", "ACLK=0\n", "OLC=2500\n"}
        << 10239 << 126;
    QTest::newRow("options locked")
        << QByteArray("CST:1:128:L:2:5:1:1:1500:3200")
        << QList<QByteArray>{"AR=5\n", "FR=2\n", "ENLK=1\n", "ACLK=1\n", "OLC=1500\n"} << 10239
        << 126;
    QTest::newRow("no sensor") << QByteArray("CST:0:28:S:9:1:0:0:0:3200")
                               << QList<QByteArray>{"AR=1\n",   "FR=9\n",   "LAM=0\n",
                                                    "NSS=28\n", "ENLK=0\n", "ACLK=0\n"}
                               << 127 << 28;
}

// LogHook runs once for each command logged, so every entry of readyWhileSending records
// ControllerReady during sending. All of them are false, and ControllerReady is true again once OK
// returns.
void TestConnectionDialog::okSendsSettings() {
    QFETCH(QByteArray, status);
    QFETCH(QList<QByteArray>, expected);
    QFETCH(int, maxEngineAddress);
    QFETCH(int, maxSpeedStep);
    FdPair pair;
    attach(pair);
    if (!status.isEmpty())
        QVERIFY(form->ParseStatus(status));
    form->ControllerReady = true;
    QList<bool> readyWhileSending;
    form->LogHook = [&](const QByteArray&, bool) { readyWhileSending << form->ControllerReady; };

    form->bbOKClick();

    QCOMPARE(written(pair), expected); // one write per command
    QCOMPARE(readyWhileSending, QList<bool>(expected.size(), false));
    QVERIFY(form->ControllerReady);
    QCOMPARE(form->MaxEngineAddress, maxEngineAddress);
    QCOMPARE(form->MaxSpeedStep, maxSpeedStep);
}

void TestConnectionDialog::overloadCurrentInMilliamps_data() {
    QTest::addColumn<double>("amps");
    QTest::addColumn<QByteArray>("command");
    QTest::newRow("2.5 A") << 2.5 << QByteArray("OLC=2500\n");
    QTest::newRow("0.1 A") << 0.1 << QByteArray("OLC=100\n");
    QTest::newRow("12.8 A") << 12.8 << QByteArray("OLC=12800\n");
    QTest::newRow("1.234 A") << 1.234 << QByteArray("OLC=1234\n");
}

// A status maximum of 12800 mA lets the edits reach 12.8 A. Both edits get the same value, and
// each call of SetOverloadCurrent must send the same command. OverloadCurrentMA holds the value
// that was sent.
void TestConnectionDialog::overloadCurrentInMilliamps() {
    QFETCH(double, amps);
    QFETCH(QByteArray, command);
    FdPair pair;
    attach(pair);
    QVERIFY(form->ParseStatus("CST:0:28:S:0:3:0:0:2500:12800"));
    form->fseOverloadAmpsOP->setValue(amps);
    form->fseOverloadAmpsSM->setValue(amps);
    form->SetOverloadCurrent(false);
    form->SetOverloadCurrent(true);
    QCOMPARE(written(pair), (QList<QByteArray>{command, command}));
    QCOMPARE(QByteArray("OLC=") + QByteArray::number(form->OverloadCurrentMA) + '\n', command);
}

// Each typed text is tried under the environment's own locale, under C and under de_DE. In "1.2,5"
// the second separator is refused, so the 5 joins the decimals: 1.25 A, sent as OLC=1250. "1,000"
// is one ampere, not a thousand.
void TestConnectionDialog::overloadEditTakesEitherSeparator_data() {
    QTest::addColumn<QString>("locale"); // empty: the user's, from the environment
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("command");
    for (const char* locale : {"", "C", "de_DE"}) {
        // Names each row "<locale or user's>: <case>" and fills its locale column.
        auto row = [&](const char* name) -> QTestData& {
            return QTest::addRow("%s: %s", *locale ? locale : "user's", name)
                   << QString::fromLatin1(locale);
        };
        row("point") << "0.3" << QByteArray("OLC=300\n");
        row("comma") << "0,3" << QByteArray("OLC=300\n");
        row("comma is no thousands") << "1,000" << QByteArray("OLC=1000\n");
        row("point is no thousands") << "1.000" << QByteArray("OLC=1000\n");
        row("milliamperes") << "1.001" << QByteArray("OLC=1001\n");
        row("maximum") << "12,8" << QByteArray("OLC=12800\n");
        row("second separator refused") << "1.2,5" << QByteArray("OLC=1250\n");
        row("whole amperes") << "2" << QByteArray("OLC=2000\n");
    }
}

// The overload edits have no thousands: '.' and ',' both mean the decimal
// point, whatever the user's number format. Run under a decimal-point and a
// decimal-comma locale.
void TestConnectionDialog::overloadEditTakesEitherSeparator() {
    // Selecting all first makes the typed text replace the 0.5, and Enter commits it. When
    // VANTREL_EXPECT_DECIMAL_POINT is set, the row run under the user's locale also checks which
    // decimal point that locale has.
    QFETCH(QString, locale);
    QFETCH(QString, typed);
    QFETCH(QByteArray, command);
    QList<QByteArray> sent;
    form->LogHook = [&sent](const QByteArray& text, bool) { sent << text; };
    QVERIFY(openSink());
    QVERIFY(form->ParseStatus("CST:0:28:S:0:3:0:0:2500:12800"));
    // A disabled widget does not receive key events, so the tab must be enabled for the typed keys
    // to reach the edits.
    form->tsOverload->setEnabled(true); // as after a good status read
    for (QDoubleSpinBox* edit : {form->fseOverloadAmpsOP, form->fseOverloadAmpsSM}) {
        if (!locale.isEmpty())
            edit->setLocale(QLocale(locale));
        edit->setValue(0.5);
        edit->selectAll();
        QTest::keyClicks(edit, typed);
        QTest::keyClick(edit, Qt::Key_Enter);
    }
    const QString expectedPoint = qEnvironmentVariable("VANTREL_EXPECT_DECIMAL_POINT");
    if (locale.isEmpty() && !expectedPoint.isEmpty())
        QCOMPARE(form->fseOverloadAmpsOP->locale().decimalPoint(), expectedPoint);
    form->SetOverloadCurrent(false);
    form->SetOverloadCurrent(true);
    QCOMPARE(sent, (QList<QByteArray>{command, command}));
}

// Every value the edit can hold, in whole milliamperes, goes out as exactly
// that many: amperes times 1000 is rounded, never cut.
void TestConnectionDialog::overloadCurrentOverWholeRange() {
    // Covers 12701 values, from 100 to 12800 mA. A quotient such as 1.005 is held as a double just
    // below it, so multiplying by 1000 gives 1004.999..., which cutting would send as 1004. Up to
    // 20 failing values are named in the message.
    QList<QByteArray> sent;
    form->LogHook = [&sent](const QByteArray& text, bool) { sent << text; };
    QVERIFY(openSink());
    QVERIFY(form->ParseStatus("CST:0:28:S:0:3:0:0:2500:12800"));
    QStringList wrong;
    for (int milliamps = 100; milliamps <= 12800; ++milliamps) {
        form->fseOverloadAmpsOP->setValue(milliamps / 1000.0);
        sent.clear();
        form->SetOverloadCurrent(false);
        const QByteArray expected = "OLC=" + QByteArray::number(milliamps) + '\n';
        if (sent != QList<QByteArray>{expected} || form->OverloadCurrentMA != milliamps)
            wrong << QString::number(milliamps);
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.mid(0, 20).join(u' ')));
}

// Refreshing leaves no port selected, so Connect only shows the information message, and nothing
// opens or becomes enabled.
void TestConnectionDialog::noPortSelected() {
    ports = {QStringLiteral("ttyS0"), QStringLiteral("ttyUSB0 - USB serial")};
    form->btnSerialConnect1Click();
    QCOMPARE(form->cbComPort->currentIndex(), -1);
    expectMessages(1);
    form->btnSerialConnectClick();
    QCOMPARE(shown(), QStringList{"information: Select a serial port from the list above."});
    QVERIFY(!form->LinkOpen());
    QVERIFY(!form->bbOK->isEnabled());
    QVERIFY(!form->bbTestSerial->isEnabled());
    QVERIFY(!form->tsSettings->isEnabled());
}

// After a good serial connect, a refresh clears the selection. Connect with no selection must
// close the open link as well as show the message. Opening the same pty path again succeeding
// shows that the handle was really released.
void TestConnectionDialog::refreshThenConnectClosesOldLink() {
    SimController sim;
    SleepPeer peer(SimResponder(sim));
    connectSerial(peer);
    QVERIFY(form->bbOK->isEnabled());
    QVERIFY(form->tsSettings->isEnabled());
    QVERIFY(form->SerialHandle != -1);
    const QByteArray path = peer.ptyPath();

    form->btnSerialConnect1Click();
    QCOMPARE(form->cbComPort->currentIndex(), -1);
    expectMessages(1);
    form->btnSerialConnectClick();
    QCOMPARE(shown(), QStringList{"information: Select a serial port from the list above."});
    QCOMPARE(form->SerialHandle, -1);
    QVERIFY(!form->bbOK->isEnabled());
    QVERIFY(!form->bbTestSerial->isEnabled());
    QVERIFY(!form->tsSettings->isEnabled());
    QVERIFY(!form->tsOverload->isEnabled());
    // Closed for real: the exclusive lock is gone.
    const int again = OpenSerialPort(QString::fromLatin1(path));
    QVERIFY(again != -1);
    ClosePortHandle(again);
}

// The part of the entry before " - " is the path that is opened, as the message shows.
void TestConnectionDialog::portCannotBeOpened() {
    ports = {QStringLiteral("/nonexistent/ttyZORVEL9 - Missing adapter (ttyZORVEL9)")};
    form->btnSerialConnect1Click();
    form->cbComPort->setCurrentIndex(0);
    expectMessages(1);
    form->btnSerialConnectClick();
    QCOMPARE(shown(), QStringList{"warning: Cannot open /nonexistent/ttyZORVEL9"});
    QVERIFY(!form->LinkOpen());
    QVERIFY(!form->bbOK->isEnabled());
    QVERIFY(!form->bbTestSerial->isEnabled());
}

// The failed ping is reported for the address typed in, and no link is left open.
void TestConnectionDialog::noEchoAnswer() {
    QStringList pinged;
    form->PingAddress = [&](const QString& address) {
        pinged << address;
        return false;
    };
    form->edIPAddress->setText(QStringLiteral("127.0.0.9"));
    expectMessages(1);
    form->btnWifiConnectClick();
    QCOMPARE(pinged, QStringList{"127.0.0.9"});
    QCOMPARE(shown(), QStringList{"error: Cannot ping 127.0.0.9 check IP and Wifi."});
    QVERIFY(!form->LinkOpen());
    QVERIFY(!form->bbOK->isEnabled());
}

// With the soft descriptor limit set to 0, socket() fails. The answer is queued before the limit
// drops, and the limit is restored straight after the click so the checks below run with
// descriptors available.
void TestConnectionDialog::socketCannotBeCreated() {
    rlimit saved{};
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit none = saved;
    none.rlim_cur = 0;
    expectMessages(1);
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &none), 0);
    form->btnWifiConnectClick();
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    QCOMPARE(shown(), QStringList{"error: Could not create connection to Zorvel controller."});
    QCOMPARE(form->LinkSocket, -1);
    QVERIFY(!form->bbOK->isEnabled());
}

void TestConnectionDialog::connectRefused_data() {
    QTest::addColumn<bool>("useTcpBefore");
    QTest::newRow("serial before") << false;
    QTest::newRow("TCP before") << true;
}

// The refused connect reports the errno number. The descriptor count before and after must match,
// UseTCP keeps whatever value it had before, and opening the Controller Settings tab afterwards
// raises the "must connect" message again.
void TestConnectionDialog::connectRefused() {
    QFETCH(bool, useTcpBefore);
    RefusingPort refusing;
    QVERIFY(refusing.port != 0);
    form->UseTCP = useTcpBefore;
    form->edIPAddress->setText(QStringLiteral("127.0.0.1"));
    form->ControllerPort = refusing.port;
    const int descriptors = openDescriptors();
    expectMessages(1);
    form->btnWifiConnectClick();
    QCOMPARE(shown(), QStringList{"error: Connect error: " + QString::number(ECONNREFUSED)});
    // The socket is gone at once, not at the next attempt.
    QCOMPARE(form->LinkSocket, -1);
    QCOMPARE(openDescriptors(), descriptors);
    QCOMPARE(form->UseTCP, useTcpBefore);
    QVERIFY(!form->bbOK->isEnabled());
    QVERIFY(!form->bbTestSerial->isEnabled());
    QVERIFY(!form->tsSettings->isEnabled());
    // No link is left, so the settings tabs warn again.
    expectMessages(1);
    form->PageControl1->setCurrentIndex(2);
    QCOMPARE(shown().size(), 2);
}

// A WIFI connect closes the serial link first, even though its ping then fails, so no link of
// either kind is left.
void TestConnectionDialog::wifiAfterSerialClosesSerial() {
    SimController sim;
    SleepPeer peer(SimResponder(sim));
    connectSerial(peer);
    QVERIFY(form->SerialHandle != -1);
    form->PingAddress = [](const QString&) { return false; };
    expectMessages(1);
    form->btnWifiConnectClick();
    QCOMPARE(form->SerialHandle, -1);
    QVERIFY(!form->LinkOpen());
    QVERIFY(!form->UseTCP);
    QVERIFY(!form->bbOK->isEnabled());
    QVERIFY(!form->tsSettings->isEnabled());
}

// Pasting passes no key filter: blanks around the address are dropped before
// it is checked and used.
// The port chosen in the list is the one a loss names, after each connect.
// Configuration opened after the loss asks the lost port nothing.
void TestConnectionDialog::lostSerialPortNamedAfterEachConnect() {
    // The first round finds the loss through a send, the second through a read that returns
    // nothing. Each connect uses a fresh pty path, and the warning must name that round's port
    // with the text of EIO. expected grows across both rounds because the script's calls
    // accumulate. Showing the form after the loss must cause no send and no sleep.
    SimController sim;
    SleepPeer peer(SimResponder(sim));
    QList<QByteArray> sent;
    form->LogHook = [&sent](const QByteArray& text, bool) { sent << text; };
    const QString reason = QString::fromLocal8Bit(std::strerror(EIO));
    QStringList expected;
    QString previousPort;
    for (const bool sendNotices : {true, false}) {
        connectSerial(peer);
        QVERIFY(form->bbOK->isEnabled());
        const QString port = QString::fromLatin1(peer.ptyPath());
        QVERIFY(port != previousPort);
        previousPort = port;
        QVERIFY(!form->PortLost());
        QVERIFY(!form->RefuseAction());

        peer.hangUp();
        expectMessages(1);
        if (sendNotices)
            form->Send("!");
        else
            QCOMPARE(form->ReadLine(), QByteArray());
        QVERIFY(form->PortLost());
        expected << QStringLiteral("warning: Zorvel serial connection error on ") + port +
                        QStringLiteral(": ") + reason;
        QCOMPARE(shown(), expected);

        sent.clear();
        const qsizetype sleeps = peer.sleeps().size();
        form->show();
        form->hide();
        QCOMPARE(sent, QList<QByteArray>{});
        QCOMPARE(peer.sleeps().size(), sleeps);
        QCOMPARE(shown(), expected);

        expectMessages(1);
        QVERIFY(form->RefuseAction());
        expected << QStringLiteral("warning: The Zorvel serial port ") + port +
                        QStringLiteral(" has been lost. Connect again in Configuration.");
        QCOMPARE(shown(), expected);
    }
}

// Each row is a lambda with no captures, turned into a plain function pointer so it can be a test
// column.
void TestConnectionDialog::actionsRefusedWhileLost_data() {
    using Click = void (*)(TComPortForm&, TCommDiagForm&);
    QTest::addColumn<Click>("click");
    QTest::newRow("OK") << Click([](TComPortForm& f, TCommDiagForm&) { f.bbOK->click(); });
    QTest::newRow("Test") << Click(
        [](TComPortForm& f, TCommDiagForm&) { f.bbTestSerial->click(); });
    QTest::newRow("LPB query") << Click(
        [](TComPortForm&, TCommDiagForm& l) { l.pumoSendLPBQueryClick(); });
    QTest::newRow("CST query") << Click(
        [](TComPortForm&, TCommDiagForm& l) { l.pumoSendCSTQueryClick(); });
    QTest::newRow("ADC query") << Click(
        [](TComPortForm&, TCommDiagForm& l) { l.pumoSendADCQueryClick(); });
    QTest::newRow("Amp query") << Click(
        [](TComPortForm&, TCommDiagForm& l) { l.pumoSendAmpQueryClick(); });
}

// A port lost while the dialog is open: OK, Test and the log's queries would
// go nowhere. Each says so, sends nothing and leaves everything as it was.
void TestConnectionDialog::actionsRefusedWhileLost() {
    using Click = void (*)(TComPortForm&, TCommDiagForm&);
    // -test makes the Test button visible, so it can be enabled after the connect. The global form
    // pointers are aimed at the local objects for the log's query handlers, and the scope guard
    // resets them to null on every way out, because these objects die when the function returns.
    // Each action must add exactly one message, send nothing, keep the form open and set no
    // pending query.
    QFETCH(Click, click);
    SimController sim;
    SleepPeer peer(SimResponder(sim));
    form->CommandLine = {QStringLiteral("-test")};
    form->show();
    connectSerial(peer);
    QVERIFY(form->bbOK->isEnabled());
    QVERIFY(form->bbTestSerial->isEnabled());
    const QString port = QString::fromLatin1(peer.ptyPath());
    peer.hangUp();
    expectMessages(1);
    form->Send("!");
    QVERIFY(form->PortLost());
    QList<QByteArray> sent;
    form->LogHook = [&sent](const QByteArray& text, bool) { sent << text; };
    // Where the test run would show its traffic, were it to start.
    TCommDiagForm log;
    CommDiagForm = &log;
    ComPortForm = form;
    const auto restore = qScopeGuard([] {
        CommDiagForm = nullptr;
        ComPortForm = nullptr;
    });

    expectMessages(1);
    click(*form, log);
    QCOMPARE(shown().size(), 2);
    QCOMPARE(shown().last(), QStringLiteral("warning: The Zorvel serial port ") + port +
                                 QStringLiteral(" has been lost. Connect again in Configuration."));
    QCOMPARE(sent, QList<QByteArray>{});
    QVERIFY(form->isVisible());
    QVERIFY(!form->ControllerReady);
    QVERIFY(form->bbOK->isEnabled());
    QVERIFY(!form->QueryLPBPending && !form->QueryCSTPending);
    QVERIFY(!form->QueryADCPending && !form->QueryAMPPending);
    form->hide();
}

// setText bypasses the key filter. The blanks and tab around the address are trimmed before the
// ping and the connect, and no message appears.
void TestConnectionDialog::pastedAddressIsTrimmed() {
    SimController sim;
    SleepPeer peer(SimResponder(sim));
    QVERIFY(peer.listenTcp());
    peer.setProgramEnd([this] { return form->LinkSocket; });
    QStringList pinged;
    form->PingAddress = [&pinged](const QString& address) {
        pinged << address;
        return true;
    };
    form->edIPAddress->setText(QStringLiteral(" 127.0.0.1\t "));
    form->ControllerPort = peer.port();
    form->btnWifiConnectClick();
    QCOMPARE(pinged, QStringList{"127.0.0.1"});
    QVERIFY(shown().isEmpty());
    QVERIFY(form->bbOK->isEnabled());
    QVERIFY(form->UseTCP);
}

// "-ADC" followed by a digit sets ADCSet to that digit, and "-ADC" alone gives '1'. "-OP1" gives
// one track output, and two otherwise. The tags are found anywhere in the line, even run together
// as in "-PI06-ADC3-OP1-".
void TestConnectionDialog::versionLineTags_data() {
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<bool>("hasAdc");
    QTest::addColumn<char>("adcSet");
    QTest::addColumn<int>("outputs");
    QTest::newRow("plain") << QByteArray("Zorvel DCC 3.1 -PI06-") << false << '1' << 2;
    QTest::newRow("-ADC at the end")
        << QByteArray("Zorvel DCC 3.1 -PI06- -ADC") << true << '1' << 2;
    QTest::newRow("-ADC2") << QByteArray("Zorvel -ADC2 DCC -PI06-") << true << '2' << 2;
    QTest::newRow("-OP1") << QByteArray("Zorvel-PI06--OP1") << false << '1' << 1;
    QTest::newRow("both") << QByteArray("Zorvel -PI06-ADC3-OP1-") << true << '3' << 1;
}

void TestConnectionDialog::versionLineTags() {
    QFETCH(QByteArray, version);
    QFETCH(bool, hasAdc);
    QFETCH(char, adcSet);
    QFETCH(int, outputs);
    // What an earlier controller left must not survive.
    form->HasADC = true;
    form->ADCSet = '3';
    form->TrackOutputs = 1;
    SimController sim;
    // Only the reply starting with "Zorvel" is replaced by the row's version line; every other
    // reply passes unchanged.
    SleepPeer peer(SimResponder(sim, [&](const QByteArray& line) -> std::optional<QByteArray> {
        return line.startsWith("Zorvel") ? version : line;
    }));
    connectTcp(peer);
    QVERIFY(shown().isEmpty());
    QCOMPARE(form->VersionLine, version);
    QCOMPARE(form->HasADC, hasAdc);
    QCOMPARE(form->ADCSet, adcSet);
    QCOMPARE(form->TrackOutputs, outputs);
    QVERIFY(form->bbOK->isEnabled());
    QVERIFY(form->tsSettings->isEnabled());
    QVERIFY(form->UseTCP);
    // A good connect costs exactly two 500 ms sleeps: one for the version query and one for the
    // status query.
    QCOMPARE(peer.sleeps(), (QList<int>{500, 500}));
}

void TestConnectionDialog::staleLineCostsNoTry_data() {
    QTest::addColumn<QByteArray>("stale");
    QTest::newRow("track status") << QByteArray("TS:AB 250\n");
    QTest::newRow("several lines") << QByteArray("TS:A- 100\n!Unknown command\nOK\n");
}

// The greeting lines are waiting before any command is sent. Before the first sleep the program
// has sent M0 twice and then ?VER.
void TestConnectionDialog::staleLineCostsNoTry() {
    QFETCH(QByteArray, stale);
    SimController sim;
    SleepPeer peer(SimResponder(sim));
    peer.setGreeting(stale);
    connectTcp(peer);
    QVERIFY(shown().isEmpty());
    QVERIFY(form->bbOK->isEnabled());
    // One query, one sleep: the lines before the version line are read past.
    QCOMPARE(peer.receivedAtSleep().first(), QByteArray("M0\nM0\n?VER\n"));
    QCOMPARE(peer.received().count("?VER\n"), 1);
}

void TestConnectionDialog::silentController_data() {
    QTest::addColumn<bool>("serial");
    QTest::newRow("TCP") << false;
    QTest::newRow("serial") << true;
}

// Over serial, "ZZ" goes out before the M0 lines; over TCP it does not. ?VER is sent 6 times, each
// followed by a 500 ms sleep, so at sleep i the peer holds the first block plus i repeated
// queries. After the failure the link stays open but OK, Test and the settings tab stay disabled.
void TestConnectionDialog::silentController() {
    QFETCH(bool, serial);
    SimOptions options;
    options.silent = true;
    SimController sim(options);
    SleepPeer peer(SimResponder(sim));
    expectMessages(1);
    if (serial)
        connectSerial(peer);
    else
        connectTcp(peer);
    const QByteArray first = QByteArray(serial ? "ZZ" : "") + "M0\nM0\n?VER\n";
    QCOMPARE(peer.received(), first + QByteArray("?VER\n").repeated(5));
    QCOMPARE(peer.sleeps(), QList<int>(6, 500));
    QList<QByteArray> atSleep;
    for (int i = 0; i < 6; ++i)
        atSleep << first + QByteArray("?VER\n").repeated(i);
    QCOMPARE(peer.receivedAtSleep(), atSleep);
    QCOMPARE(shown(), QStringList{"error: Failed to read DCC Controller version."});
    QVERIFY(form->LinkOpen());
    QCOMPARE(form->UseTCP, !serial);
    QVERIFY(!form->bbOK->isEnabled());
    QVERIFY(!form->bbTestSerial->isEnabled());
    QVERIFY(!form->tsSettings->isEnabled());
}

// Status replies are dropped, so ?CST is sent 6 times, and there are 7 sleeps counting the
// version's. OK and Test are enabled while both settings tabs stay disabled.
void TestConnectionDialog::noStatusAnswer() {
    SimController sim;
    SleepPeer peer(SimResponder(sim, [](const QByteArray& line) -> std::optional<QByteArray> {
        if (line.startsWith("CST:"))
            return std::nullopt;
        return line;
    }));
    expectMessages(1);
    connectTcp(peer);
    QCOMPARE(shown(), QStringList{"warning: Cannot read controller status."});
    QCOMPARE(peer.received().count("?CST\n"), 6);
    QCOMPARE(peer.sleeps().size(), 1 + 6);
    QVERIFY(form->bbOK->isEnabled());
    QVERIFY(form->bbTestSerial->isEnabled());
    QVERIFY(!form->tsSettings->isEnabled());
    QVERIFY(!form->tsOverload->isEnabled());

    // OK then sends what the tabs hold: the design values, and no "OLC=".
    const qsizetype before = peer.received().size();
    form->bbOKClick();
    // The peer takes bytes only inside a sleep, so calling SleepMs(0) moves what OK wrote into
    // received().
    peer.SleepMs(0);
    QCOMPARE(peer.received().mid(before),
             QByteArray("AR=3\nFR=0\nLAM=0\nNSS=28\nENLK=0\nACLK=0\n"));
    QCOMPARE(form->MaxEngineAddress, 127);
    QCOMPARE(form->MaxSpeedStep, 28);
    QVERIFY(form->ControllerReady);
}

// A status line with too few fields fails the read at once, with no retry. show() reads the status
// once more, and the repeated failure adds no second message.
void TestConnectionDialog::shortStatusLineFailsRead() {
    SimController sim;
    SleepPeer peer(SimResponder(sim, [](const QByteArray& line) -> std::optional<QByteArray> {
        return line.startsWith("CST:") ? QByteArray("CST:0:128:L:0:3") : line;
    }));
    expectMessages(1);
    connectTcp(peer);
    QCOMPARE(shown(), QStringList{"warning: Cannot read controller status."});
    // The short line ends the read; it is not retried.
    QCOMPARE(peer.received().count("?CST\n"), 1);
    QVERIFY(form->bbOK->isEnabled());
    QVERIFY(!form->tsSettings->isEnabled());
    QVERIFY(!form->cbLongAddressMode->isChecked());
    // Shown again with the link open: the same failure, silently.
    form->show();
    form->hide();
    QCOMPARE(shown().size(), 1);
    QCOMPARE(peer.received().count("?CST\n"), 2);
}

// After AR=6 is fed to the simulated controller, show() rereads the status, and the edit's unsent
// 8 is replaced by 6. When the controller gives no answer, the reread fails without a message and
// leaves the tabs, OK and 6 as they were.
void TestConnectionDialog::showRereadsStatusSilently() {
    SimController sim;
    SleepPeer peer(SimResponder(sim));
    connectTcp(peer);
    QVERIFY(form->tsSettings->isEnabled());
    QCOMPARE(form->seAccessoryRepeats->value(), 3);
    form->seAccessoryRepeats->setValue(8); // abandoned: the controller's value comes back
    sim.feed("AR=6\n");
    form->show();
    QCOMPARE(form->seAccessoryRepeats->value(), 6);
    QVERIFY(form->bbOK->isEnabled());
    form->hide();

    // A controller gone quiet: nothing shown, tabs and OK as they were.
    SimOptions quiet;
    quiet.silent = true;
    sim.setOptions(quiet);
    form->show();
    form->hide();
    QVERIFY(shown().isEmpty());
    QVERIFY(form->bbOK->isEnabled());
    QVERIFY(form->tsSettings->isEnabled());
    QCOMPARE(form->seAccessoryRepeats->value(), 6);
}

// Index 1, WIFI, needs no link. Indexes 2 and 3 each raise the message but the change still
// happens. Once a link is attached, opening index 2 again raises nothing.
void TestConnectionDialog::tabChangeWithoutLink() {
    const QString message =
        QStringLiteral("information: You must connect before changing controller settings.");
    form->PageControl1->setCurrentIndex(1);
    QVERIFY(shown().isEmpty());
    expectMessages(2);
    form->PageControl1->setCurrentIndex(2);
    QCOMPARE(form->PageControl1->currentIndex(), 2); // the change stands
    form->PageControl1->setCurrentIndex(3);
    QCOMPARE(shown(), QStringList(2, message));
    QVERIFY(!form->tsOverload->isEnabled());

    FdPair pair;
    attach(pair);
    form->PageControl1->setCurrentIndex(0);
    form->PageControl1->setCurrentIndex(2);
    QCOMPARE(shown().size(), 2);
}

// A switch counts only when the whole argument equals "-test" or "-debug", letter case included.
// Other arguments, such as "x", are ignored.
void TestConnectionDialog::commandLineSwitches_data() {
    QTest::addColumn<QStringList>("parameters");
    QTest::addColumn<bool>("test");
    QTest::addColumn<bool>("debug");
    QTest::newRow("none") << QStringList{} << false << false;
    QTest::newRow("-test") << QStringList{"-test"} << true << false;
    QTest::newRow("-debug") << QStringList{"-debug"} << false << true;
    QTest::newRow("both") << QStringList{"x", "-debug", "-test"} << true << true;
    QTest::newRow("letter case") << QStringList{"-Test", "-DEBUG"} << false << false;
    QTest::newRow("other prefix") << QStringList{"/test", "--debug", "+test"} << false << false;
    QTest::newRow("not whole") << QStringList{"-test ", "-debugx", "-tes"} << false << false;
}

// The switches are read when the form is shown. A later show with an empty command line must not
// clear them.
void TestConnectionDialog::commandLineSwitches() {
    QFETCH(QStringList, parameters);
    QFETCH(bool, test);
    QFETCH(bool, debug);
    form->CommandLine = parameters;
    form->show();
    form->hide();
    QCOMPARE(form->bbTestSerial->isVisibleTo(form), test);
    QVERIFY(!form->bbTestSerial->isEnabled());
    QCOMPARE(form->DebugMode, debug);
    // Nothing is ever taken back.
    form->CommandLine.clear();
    form->show();
    form->hide();
    QCOMPARE(form->bbTestSerial->isVisibleTo(form), test);
    QCOMPARE(form->DebugMode, debug);
}

// Only the first show lists the ports, and it leaves none selected. Later shows keep both the list
// and the selection. Refresh lists the ports again and clears the selection.
void TestConnectionDialog::showFillsPortListOnce() {
    ports = {QStringLiteral("ttyACM0 - Arduino"), QStringLiteral("ttyUSB0")};
    form->show();
    form->hide();
    QCOMPARE(portListings, 1);
    QCOMPARE(form->cbComPort->count(), 2);
    QCOMPARE(form->cbComPort->currentIndex(), -1);
    form->cbComPort->setCurrentIndex(1);
    form->show();
    form->hide();
    QCOMPARE(portListings, 1);
    QCOMPARE(form->cbComPort->currentIndex(), 1);
    ports = {QStringLiteral("ttyS0")};
    form->btnSerialConnect1Click();
    QCOMPARE(portListings, 2);
    QCOMPARE(form->cbComPort->count(), 1);
    QCOMPARE(form->cbComPort->currentIndex(), -1);
}

void TestConnectionDialog::addressKeyFilter_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("exclamations");
    QTest::newRow("digit") << int(Qt::Key_7) << 0 << "127.0.0.17" << 0;
    QTest::newRow("dot") << int(Qt::Key_Period) << 0 << "127.0.0.1." << 0;
    QTest::newRow("backspace") << int(Qt::Key_Backspace) << 0 << "127.0.0." << 0;
    QTest::newRow("letter") << int(Qt::Key_A) << 0 << "127.0.0.1" << 1;
    QTest::newRow("space") << int(Qt::Key_Space) << 0 << "127.0.0.1" << 1;
    QTest::newRow("comma") << int(Qt::Key_Comma) << 0 << "127.0.0.1" << 1;
    QTest::newRow("minus") << int(Qt::Key_Minus) << 0 << "127.0.0.1" << 1;
    QTest::newRow("arrow") << int(Qt::Key_Left) << 0 << "127.0.0.1" << 0;
    QTest::newRow("home then delete") << int(Qt::Key_Delete) << 0 << "27.0.0.1" << 0;
    QTest::newRow("ctrl+a") << int(Qt::Key_A) << int(Qt::ControlModifier) << "127.0.0.1" << 1;
}

// Digits, '.', Backspace and the editing and arrow keys pass. Any other character is refused and
// plays sound kind 1 once, and so does Ctrl+A.
void TestConnectionDialog::addressKeyFilter() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, after);
    QFETCH(int, exclamations);
    form->edIPAddress->setText(QStringLiteral("127.0.0.1"));
    if (key == Qt::Key_Delete)
        form->edIPAddress->setCursorPosition(0);
    QTest::keyClick(form->edIPAddress, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(form->edIPAddress->text(), after);
    QCOMPARE(sounds, QList<quint8>(exclamations, 1));
}

// The key events carry the control characters 22 and 3 as their text. Both are refused, each with
// one sound, and the clipboard's "99" is never pasted.
void TestConnectionDialog::addressRefusesControlCharacters() {
    // On a real keyboard Ctrl+V and Ctrl+C type the characters 22 and 3.
    QGuiApplication::clipboard()->setText(QStringLiteral("99"));
    form->edIPAddress->setText(QStringLiteral("127.0.0.1"));
    for (const auto& [key, code] : {std::pair{Qt::Key_V, 0x16}, std::pair{Qt::Key_C, 0x03}}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::ControlModifier, QString(QChar(code)));
        QApplication::sendEvent(form->edIPAddress, &press);
    }
    QCOMPARE(form->edIPAddress->text(), QStringLiteral("127.0.0.1"));
    QCOMPARE(sounds, (QList<quint8>{1, 1}));
}

QTEST_MAIN(TestConnectionDialog)
#include "tst_connection_dialog.moc"
