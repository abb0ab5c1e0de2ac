/*
 * Implements the connection dialog that opens a controller link over a serial port or TCP,
 * verifies the controller and sends its settings. A connect button closes any previous link and
 * opens a port or socket. CheckController then runs CheckVersion's query loop and ReadStatus, and
 * ParseStatus fills the settings and overload widgets from the status line. OK sends the chosen
 * settings through bbOKClick. SerialHandle, LinkSocket and UseTCP pick the link, while HasADC,
 * TrackOutputs, HasINA219 and DebugMode are read by other code such as the log window. Pinging and
 * port listing go through function members set in the constructor, and an application-wide filter
 * reports each user action to the link.
 */
#include "link/commport.h"

#include "common/center_vertically.h"
#include "common/clock.h"
#include "common/controls.h"
#include "common/dialogs.h"
#include "common/sounds.h"
#include "common/user_number.h"
#include "link/commands.h"
#include "link/os_adapters.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <algorithm>
#include <cmath>
#include <optional>

// Global handle to the configuration dialog; it starts null.
TComPortForm* ComPortForm = nullptr;

namespace {

// The address a controller's Wi-Fi unit has out of the box.
constexpr char kDefaultAddress[] = "192.168.4.1";
// The pause after each query before the reply is read.
constexpr int kCheckSleepMs = 500;
// Empty reads a check allows, each followed by a fresh query, before it gives up.
constexpr int kEmptyReadsAllowed = 5;
// What a check takes without any answer: six queries, 500 ms apart. A peer
// that keeps sending other lines gets no longer.
constexpr qint64 kCheckBudgetMs = (kEmptyReadsAllowed + 1) * kCheckSleepMs;
// Used for MaxCurrentAmps when the status line carries no maximum.
constexpr double kDefaultMaxCurrentAmps = 3.2;
// The service-mode value falls back to this when it exceeds a newly read maximum.
constexpr double kServiceModeFallbackAmps = 0.5;

const QString kHintOverloadOP = QStringLiteral("Enter OPERATIONAL overload current in amps");
const QString kHintOverloadSM = QStringLiteral("Enter SERVICE MODE overload current in amps");

// An unset or empty environment variable gives the built-in default.
QString controllerAddress() {
    const QString address = qEnvironmentVariable("VANTREL_CONTROLLER_ADDRESS");
    return address.isEmpty() ? QString::fromLatin1(kDefaultAddress) : address;
}

// Text that is not a number, 0, a negative or anything above 65535 falls back to 1079; "70000"
// gives 1079.
quint16 controllerPort() {
    bool ok = false;
    const int port = qEnvironmentVariableIntValue("VANTREL_CONTROLLER_PORT", &ok);
    return ok && port > 0 && port <= 65535 ? quint16(port) : quint16(1079);
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption, const QString& hint,
                    const QRect& geometry) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(hint);
    b->setGeometry(geometry);
    return b;
}

QLabel* label(QWidget* parent, const char* name, const QString& caption, QPoint at) {
    auto* l = new QLabel(caption, parent);
    l->setObjectName(QLatin1String(name));
    l->move(at);
    l->adjustSize();
    return l;
}

QCheckBox* checkBox(QWidget* parent, const char* name, const char* caption, QPoint at) {
    auto* c = new QCheckBox(QLatin1String(caption), parent);
    c->setObjectName(QLatin1String(name));
    c->move(at);
    c->adjustSize();
    return c;
}

// Amperes as the user types them. These edits have no thousands, so '.' and
// ',' both mean the decimal point in every locale: a separator taken as a
// group separator, and so as nothing, would turn 0.3 A into 3 A.
class AmpsEdit final : public QDoubleSpinBox {
public:
    using QDoubleSpinBox::QDoubleSpinBox;

    // Trace with 3 decimals and a 0.1 to 12.8 range. "1,25" has 2 digits after the separator and
    // reads as 1.25, so it is Acceptable. "13" is above the maximum, so the key is refused. "0.0"
    // is below the minimum and is Intermediate, so typing can go on. A second separator, a sign or
    // a letter is Invalid.
    QValidator::State validate(QString& input, int&) const override {
        const QStringView text = QStringView(input).trimmed();
        int decimalsTyped = 0;
        bool separator = false;
        for (const QChar c : text) {
            if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                decimalsTyped += separator ? 1 : 0;
            else if (IsDecimalSeparator(c, locale()) && !separator)
                separator = true;
            else
                return QValidator::Invalid;
        }
        if (decimalsTyped > decimals())
            return QValidator::Invalid;
        const std::optional<double> amps = ReadDecimal(text, locale());
        if (!amps)
            return QValidator::Intermediate;
        if (*amps > maximum())
            return QValidator::Invalid;
        return *amps < minimum() ? QValidator::Intermediate : QValidator::Acceptable;
    }
    // Text ReadDecimal cannot read leaves the current value in place.
    double valueFromText(const QString& text) const override {
        return ReadDecimal(text, locale()).value_or(value());
    }
    QString textFromValue(double amps) const override {
        return FormatFixed(amps, decimals(), locale());
    }
};

QDoubleSpinBox* overloadEdit(QWidget* parent, const char* name, double value, const QString& hint,
                             QPoint at) {
    // Width 90, height from the size hint; the caller's point sets the top-left corner.
    auto* edit = new AmpsEdit(parent);
    edit->setObjectName(QLatin1String(name));
    // Whole milliamperes survive the round trip from the status line to "OLC=".
    edit->setDecimals(3);
    edit->setSingleStep(0.1);
    edit->setRange(0.1, 12.8);
    // The range is set first, so the starting value is clamped into 0.1 to 12.8.
    edit->setValue(value);
    edit->setToolTip(hint);
    edit->setGeometry(at.x(), at.y(), 90, edit->sizeHint().height());
    return edit;
}

QWidget* page(QTabWidget* tabs, const char* name, const char* caption) {
    // Created without a parent; addTab hands it to the tab widget.
    auto* p = new QWidget;
    p->setObjectName(QLatin1String(name));
    tabs->addTab(p, QLatin1String(caption));
    return p;
}

// Tells the link of each new action of the user's: a press, a key or a wheel
// turn, wherever it lands. A send that fails is told once per action, so
// every handler is covered, those written later too.
class UserActionWatcher : public QObject {
public:
    UserActionWatcher(ControllerLink& link, QObject* parent) : QObject(parent), link_(link) {}

protected:
    // Always returns false, so every event still reaches its target; the watcher only observes.
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
            // A held key repeats one action, not many.
            if (!static_cast<QKeyEvent*>(event)->isAutoRepeat())
                link_.NoteUserAction();
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
            link_.NoteUserAction();
            break;
        default:
            break;
        }
        return false;
    }

private:
    ControllerLink& link_;
};

} // namespace

// The link is the form itself, passed as ControllerLink.
TComPortForm::TComPortForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ComPortForm"));
    // Drops the program name, keeping only the user's arguments for FormShow.
    CommandLine = QCoreApplication::arguments().mid(1);
    ControllerPort = controllerPort();
    // Defaults call the platform helpers; both can be replaced before use.
    PingAddress = [](const QString& address) { return Ping(address); };
    ListSerialPorts = [](QStringList& ports) { EnumSerialPorts(ports); };
    BuildControls();
    FormCreate();
    // The filter is installed only when an application object exists to carry it.
    if (QCoreApplication::instance())
        InstallLeadingApplicationFilter(new UserActionWatcher(*this, this));
}

// Fixed 400 by 240 dialog with a 44 px button bar at the bottom; 27 px buttons sit at top (44 -
// 27) / 2 = 8.
void TComPortForm::BuildControls() {
    constexpr int kWidth = 400;
    constexpr int kHeight = 240;
    constexpr int kBarHeight = 44;
    setWindowTitle(QStringLiteral("Configuration"));
    setFixedSize(kWidth, kHeight);

    pnButtons = new QFrame(this);
    pnButtons->setObjectName(QStringLiteral("pnButtons"));
    pnButtons->setGeometry(0, kHeight - kBarHeight, kWidth, kBarHeight);
    const int buttonTop = (kBarHeight - 27) / 2;
    bbTestSerial = button(pnButtons, "bbTestSerial", QStringLiteral("&Test"), QString(),
                          QRect(8, buttonTop, 85, 27));
    bbTestSerial->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    // Test stays hidden and disabled until FormShow sees "-test" and a connect passes the version
    // check.
    bbTestSerial->setEnabled(false);
    bbTestSerial->setVisible(false);
    bbOK = button(pnButtons, "bbOK", QStringLiteral("&OK"),
                  QStringLiteral("Configure DCC Controller and Close Window"),
                  QRect(kWidth - 2 * (85 + 8), buttonTop, 85, 27));
    bbOK->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    bbOK->setDefault(true);
    bbOK->setEnabled(false);
    bbCancel = button(pnButtons, "bbCancel", QStringLiteral("Cancel"),
                      QStringLiteral("Close Configuration Window"),
                      QRect(kWidth - (85 + 8), buttonTop, 85, 27));
    bbCancel->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setGeometry(4, 4, kWidth - 8, kHeight - kBarHeight - 4);

    tsSerialPort = page(PageControl1, "tsSerialPort", "Serial Port");
    Label1 = label(tsSerialPort, "Label1", QStringLiteral("Select Serial Port"), {12, 12});
    cbComPort = new QComboBox(tsSerialPort);
    cbComPort->setObjectName(QStringLiteral("cbComPort"));
    cbComPort->setGeometry(12, 32, 360, cbComPort->sizeHint().height());
    btnSerialConnect =
        button(tsSerialPort, "btnSerialConnect", QStringLiteral("Connect"),
               QStringLiteral("Connect to DCC Controller and Verify Controller Connection"),
               QRect(12, 76, 100, 27));
    btnSerialConnect1 = button(tsSerialPort, "btnSerialConnect1", QStringLiteral("Refresh List"),
                               QStringLiteral("Refresh Serial Port List"), QRect(120, 76, 100, 27));

    tsWifi = page(PageControl1, "tsWifi", "WIFI");
    Label4 = label(tsWifi, "Label4", QStringLiteral("Enter Zorvel IP Address:"), {12, 12});
    edIPAddress = new QLineEdit(controllerAddress(), tsWifi);
    edIPAddress->setObjectName(QStringLiteral("edIPAddress"));
    edIPAddress->setGeometry(12, 32, 170, edIPAddress->sizeHint().height());
    btnWifiConnect = button(tsWifi, "btnWifiConnect", QStringLiteral("Connect"), QString(),
                            QRect(190, 32, 100, 27));
    lbWifiRemember =
        label(tsWifi, "lbWifiRemember",
              QStringLiteral("Remember to configure your Zorvel Wifi unit first"), {12, 80});

    tsSettings = page(PageControl1, "tsSettings", "Controller Settings");
    constexpr int kCaptionWidth = 140;
    constexpr int kFieldLeft = 12 + kCaptionWidth + 4;
    seAccessoryRepeats = new QSpinBox(tsSettings);
    seAccessoryRepeats->setObjectName(QStringLiteral("seAccessoryRepeats"));
    seAccessoryRepeats->setRange(1, 9);
    seAccessoryRepeats->setValue(3);
    seAccessoryRepeats->setToolTip(
        QStringLiteral("Set accessoy command repeat (AR=)\nValid range 1 to 8"));
    seAccessoryRepeats->setGeometry(kFieldLeft, 12, 60, seAccessoryRepeats->sizeHint().height());
    lbAccRepeats =
        label(tsSettings, "lbAccRepeats", QStringLiteral("Accessory Repeats : "), {12, 12});
    lbAccRepeats->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lbAccRepeats->resize(kCaptionWidth, lbAccRepeats->height());
    cbFuncRepeats = new QComboBox(tsSettings);
    cbFuncRepeats->setObjectName(QStringLiteral("cbFuncRepeats"));
    cbFuncRepeats->addItem(QStringLiteral("Continuous"));
    // The index is what OK sends: 0 for Continuous, 1 to 9 for that many repeats.
    for (int n = 1; n <= 9; ++n)
        cbFuncRepeats->addItem(QString::number(n));
    cbFuncRepeats->setCurrentIndex(0);
    cbFuncRepeats->setGeometry(kFieldLeft, 46, 110, cbFuncRepeats->sizeHint().height());
    lbFuncRepeats =
        label(tsSettings, "lbFuncRepeats", QStringLiteral("Function Repeats : "), {12, 46});
    lbFuncRepeats->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lbFuncRepeats->resize(kCaptionWidth, lbFuncRepeats->height());
    cbEnableEngineLocks =
        checkBox(tsSettings, "cbEnableEngineLocks", "Enable Engine Locks", {12, 92});
    cbEnableAccessoryLocks =
        checkBox(tsSettings, "cbEnableAccessoryLocks", "Enable Accessory Locks", {12, 118});
    cbLongAddressMode = checkBox(tsSettings, "cbLongAddressMode", "Long Address Mode", {184, 92});
    cb128SpeedSteps = checkBox(tsSettings, "cb128SpeedSteps", "128 Speed Steps", {184, 118});
    // Stays disabled until CheckController reads a status line.
    tsSettings->setEnabled(false);

    tsOverload = page(PageControl1, "tsOverload", "Overload");
    constexpr int kAmpsLeft = 180;
    fseOverloadAmpsOP =
        overloadEdit(tsOverload, "fseOverloadAmpsOP", 2.0, kHintOverloadOP, {kAmpsLeft, 12});
    Label5 = label(tsOverload, "Label5", QStringLiteral("Overload Current (amps):"), {12, 12});
    fseOverloadAmpsSM =
        overloadEdit(tsOverload, "fseOverloadAmpsSM", 0.5, kHintOverloadSM, {kAmpsLeft, 46});
    Label7 = label(tsOverload, "Label7", QStringLiteral("Service Mode (amps):"), {12, 46});
    CenterVertically(Label5, fseOverloadAmpsOP);
    CenterVertically(Label7, fseOverloadAmpsSM);
    lbNoINAWarning = label(
        tsOverload, "lbNoINAWarning",
        QStringLiteral("No INA219 detected or INA219 fault.\nOverload detection is disabled."),
        {12, 90});
    // ParseStatus shows this warning when the status carries no operational overload current.
    lbNoINAWarning->setVisible(false);
    tsOverload->setEnabled(false);

    // The edit is watched for keys and resizes, the spin box for resizes; the two direct calls set
    // the first layout.
    edIPAddress->installEventFilter(this);
    seAccessoryRepeats->installEventFilter(this);
    edIPAddressResize();
    seAccessoryRepeatsResize();

    // Runs instead of a plain accept, so settings are sent only while a link is usable.
    connect(bbOK, &QPushButton::clicked, this, [this] {
        // The settings would go nowhere; the user connects again here.
        if (RefuseAction())
            return;
        bbOKClick();
        accept();
    });
    connect(bbCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(PageControl1, &QTabWidget::currentChanged, this, &TComPortForm::PageControl1Change);
    connect(btnSerialConnect, &QPushButton::clicked, this, &TComPortForm::btnSerialConnectClick);
    connect(btnSerialConnect1, &QPushButton::clicked, this, &TComPortForm::btnSerialConnect1Click);
    connect(btnWifiConnect, &QPushButton::clicked, this, &TComPortForm::btnWifiConnectClick);
    connect(bbTestSerial, &QPushButton::clicked, this, &TComPortForm::bbTestSerialClick);
}

// -1 marks no serial handle and no socket; every query flag and deferred slot starts cleared.
void TComPortForm::FormCreate() {
    QFont bold = lbWifiRemember->font();
    bold.setBold(true);
    lbWifiRemember->setFont(bold);
    lbWifiRemember->adjustSize();

    SerialHandle = -1;
    LinkSocket = -1;
    UseTCP = false;
    SendErrorShown = false;
    ControllerReady = false;
    QueryLPBPending = QueryADCPending = QueryCSTPending = QueryAMPPending = false;
    DeferredInUse.fill(false);
    HasINA219 = false;
    DebugMode = false;
}

void TComPortForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous shows come from the window system and skip the refresh.
    if (!event->spontaneous())
        FormShow();
}

bool TComPortForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edIPAddress && event->type() == QEvent::KeyPress)
        return edIPAddressKeyPress(static_cast<QKeyEvent*>(event));
    if (event->type() == QEvent::Resize) {
        if (watched == edIPAddress)
            edIPAddressResize();
        else if (watched == seAccessoryRepeats)
            seAccessoryRepeatsResize();
    }
    return QDialog::eventFilter(watched, event);
}

void TComPortForm::FormShow() {
    // The port list is filled on the first show only; Refresh List fills it later.
    if (cbComPort->count() == 0)
        btnSerialConnect1Click();
    bbTestSerial->setEnabled(false);
    // A port known lost or stalled would only make the dialog wait for the
    // status read.
    if (CanSend())
        ReadStatus(false);
    // Flags are read on every show; DebugMode is set after the status read and stays set once
    // seen.
    for (const QString& parameter : std::as_const(CommandLine)) {
        if (parameter == QLatin1String("-test"))
            bbTestSerial->setVisible(true);
        else if (parameter == QLatin1String("-debug"))
            DebugMode = true;
    }
}

void TComPortForm::PageControl1Change() {
    // Tabs 2 and 3 are settings and overload; the message warns but does not block the switch.
    if (PageControl1->currentIndex() >= 2 && !LinkOpen())
        MessageDlg(QStringLiteral("You must connect before changing controller settings."),
                   MsgType::Information, mbOK);
}

// OK and both settings tabs stay disabled until a new check passes.
void TComPortForm::ClosePreviousLink() {
    CloseLink();
    bbOK->setEnabled(false);
    tsOverload->setEnabled(false);
    tsSettings->setEnabled(false);
}

void TComPortForm::btnSerialConnectClick() {
    ClosePreviousLink();
    if (cbComPort->currentIndex() < 0) {
        MessageDlg(QStringLiteral("Select a serial port from the list above."),
                   MsgType::Information, mbOK);
    } else {
        const QString entry = cbComPort->currentText();
        // An entry such as "ttyUSB0 - adapter" gives "ttyUSB0"; an entry without " - " is used
        // whole.
        const qsizetype cut = entry.indexOf(QLatin1String(" - "));
        const QString port = cut >= 0 ? entry.left(cut) : entry;
        SerialHandle = OpenSerialPort(port);
        SerialPortName = port;
        if (SerialHandle == -1) {
            MessageDlg(QStringLiteral("Cannot open ") + port, MsgType::Warning, mbOK);
        } else {
            UseTCP = false;
            CheckController();
        }
    }
    // Test follows OK, so it is enabled only after a passed version check.
    bbTestSerial->setEnabled(bbOK->isEnabled());
}

void TComPortForm::CheckController() {
    if (!CheckVersion())
        return;
    // OK needs only the version check; the settings tabs also need a status line.
    bbOK->setEnabled(true);
    if (ReadStatus(true)) {
        tsOverload->setEnabled(true);
        tsSettings->setEnabled(true);
    }
}

void TComPortForm::btnSerialConnect1Click() {
    QStringList ports;
    ListSerialPorts(ports);
    cbComPort->clear();
    cbComPort->addItems(ports);
    // A fresh list has no port chosen; the user picks one.
    cbComPort->setCurrentIndex(-1);
}

void TComPortForm::btnWifiConnectClick() {
    ClosePreviousLink();
    // A pasted address passes no key filter and may bring blanks along.
    const QString address = edIPAddress->text().trimmed();
    // A failed ping stops the connect attempt before any socket is made.
    if (!PingAddress(address)) {
        MessageDlg(QStringLiteral("Cannot ping ") + address + QStringLiteral(" check IP and Wifi."),
                   MsgType::Error, mbOK);
    } else if (ConnectTcp(address)) {
        UseTCP = true;
        CheckController();
    }
    bbTestSerial->setEnabled(bbOK->isEnabled());
}

bool TComPortForm::ConnectTcp(const QString& address) {
    LinkSocket = CreateTcpSocket();
    if (LinkSocket == -1) {
        MessageDlg(QStringLiteral("Could not create connection to Zorvel controller."),
                   MsgType::Error, mbOK);
        return false;
    }
    // Timeouts are set before connecting, so they apply to the connect and later reads.
    SetSocketTimeouts(LinkSocket);
    if (ConnectSocket(LinkSocket, address, ControllerPort))
        return true;
    // The error is read before CloseSocket, which could replace it.
    const int error = SocketLastError();
    // Closed at once: Linux would otherwise go on connecting it in the
    // background, and an unconnected socket is no link.
    CloseSocket(LinkSocket);
    LinkSocket = -1;
    MessageDlg(QStringLiteral("Connect error: ") + QString::number(error), MsgType::Error, mbOK);
    return false;
}

bool TComPortForm::CheckVersion() {
    // Only the serial link gets the two wake commands first.
    if (!UseTCP) {
        Send(Cmd::Wake());
        Send(Cmd::Wake());
    }
    Send(Cmd::Idle() + Cmd::Idle() + Cmd::VersionQuery());
    const qint64 firstQuery = MonotonicMs();
    SleepMs(kCheckSleepMs);
    // Defaults are reset before reading, so a failed check leaves no values from an earlier
    // controller.
    HasADC = false;
    ADCSet = '1';
    TrackOutputs = 2;

    bool compatible = false;
    int emptyReads = 0;
    // Only empty reads count toward the limit. Other lines are checked against the time budget
    // instead, so a chatty peer stops after about 3000 ms from the first query.
    while (emptyReads < kEmptyReadsAllowed) {
        const QByteArray line = ReadLine();
        if (line.isEmpty()) {
            Send(Cmd::VersionQuery());
            SleepMs(kCheckSleepMs);
            ++emptyReads;
        } else if (IsVersionLine(line)) {
            VersionLine = line;
            const VersionInfo info = ReadVersionLine(line);
            if (info.compatible) {
                HasADC = info.hasAdc;
                if (info.hasAdc)
                    ADCSet = info.adcSet;
                TrackOutputs = info.trackOutputs;
                compatible = true;
            } else {
                MessageDlg(QStringLiteral("DCC Controller Protocol Interface not compatible."),
                           MsgType::Warning, mbOK);
            }
            break;
        } else if (MonotonicMs() - firstQuery >= kCheckBudgetMs) {
            break;
        }
    }
    if (!compatible)
        MessageDlg(QStringLiteral("Failed to read DCC Controller version."), MsgType::Error, mbOK);
    return compatible;
}

// FormShow passes false, so a silent refresh shows no message on failure.
bool TComPortForm::ReadStatus(bool ShowError) {
    Send(Cmd::StatusQuery());
    const qint64 firstQuery = MonotonicMs();
    SleepMs(kCheckSleepMs);
    bool applied = false;
    int emptyReads = 0;
    while (emptyReads < kEmptyReadsAllowed) {
        const QByteArray line = ReadLine();
        if (line.isEmpty()) {
            Send(Cmd::StatusQuery());
            SleepMs(kCheckSleepMs);
            ++emptyReads;
        } else if (IsStatusLine(line)) {
            // A status line too short to apply ends the read as a failed one.
            applied = ParseStatus(line);
            break;
        } else if (MonotonicMs() - firstQuery >= kCheckBudgetMs) {
            break;
        }
    }
    if (!applied && ShowError)
        MessageDlg(QStringLiteral("Cannot read controller status."), MsgType::Warning, mbOK);
    return applied;
}

bool TComPortForm::ParseStatus(const QByteArray& line) {
    const std::optional<StatusLine> status = ReadStatusLine(line);
    if (!status)
        return false;

    // A locked-options status disables the four boxes, and bbOKClick then sends no long-address or
    // speed-step command.
    for (QCheckBox* box :
         {cbLongAddressMode, cb128SpeedSteps, cbEnableEngineLocks, cbEnableAccessoryLocks})
        box->setEnabled(!status->optionsLocked);
    // A missing speed-step field leaves the box as it was.
    if (status->speedSteps)
        cb128SpeedSteps->setChecked(*status->speedSteps == 128);
    cbLongAddressMode->setChecked(status->longAddresses);
    // A repeat count the list does not offer is treated like a field that is no number.
    if (status->functionRepeats && *status->functionRepeats >= 0 &&
        *status->functionRepeats < cbFuncRepeats->count())
        cbFuncRepeats->setCurrentIndex(*status->functionRepeats);
    if (status->accessoryRepeats)
        seAccessoryRepeats->setValue(*status->accessoryRepeats);
    cbEnableEngineLocks->setChecked(status->engineLocks);
    cbEnableAccessoryLocks->setChecked(status->accessoryLocks);

    const int operationalMilliamps = status->overloadMilliamps.value_or(0);
    // No overload reading counts as 0 mA, which marks the overload sensor as absent.
    HasINA219 = operationalMilliamps > 0;
    lbNoINAWarning->setVisible(!HasINA219);
    // The maximum arrives in milliamps: 3000 gives 3.0 A.
    MaxCurrentAmps =
        status->maxCurrentMilliamps ? *status->maxCurrentMilliamps * 0.001 : kDefaultMaxCurrentAmps;

    // A maximum below the minimum would drag the minimum and the value down
    // with it, and OK would then send "OLC=0".
    if (fseOverloadAmpsSM->value() > MaxCurrentAmps)
        fseOverloadAmpsSM->setValue(kServiceModeFallbackAmps);
    // std::max keeps the maximum at or above 0.1. A reported 0.05 A gives a maximum of 0.1, not a
    // range below its minimum.
    fseOverloadAmpsSM->setMaximum(std::max(MaxCurrentAmps, fseOverloadAmpsSM->minimum()));
    fseOverloadAmpsOP->setMaximum(std::max(MaxCurrentAmps, fseOverloadAmpsOP->minimum()));
    // Set after the new maximum, so 2500 mA is not clipped by an older, lower limit; 0 mA is
    // clamped up to 0.1.
    fseOverloadAmpsOP->setValue(operationalMilliamps * 0.001);

    fseOverloadAmpsOP->setEnabled(HasINA219);
    fseOverloadAmpsSM->setEnabled(HasINA219);
    fseOverloadAmpsOP->setToolTip(HasINA219 ? kHintOverloadOP : QString());
    fseOverloadAmpsSM->setToolTip(HasINA219 ? kHintOverloadSM : QString());
    return true;
}

void TComPortForm::bbOKClick() {
    // Cleared while the commands go out and set again once all are sent.
    ControllerReady = false;
    // Long addresses allow up to 10239, short ones 127; 128 steps give 126 usable steps, otherwise
    // 28.
    MaxEngineAddress = cbLongAddressMode->isChecked() ? 10239 : 127;
    MaxSpeedStep = cb128SpeedSteps->isChecked() ? 126 : 28;
    Send(Cmd::AccessoryRepeats(seAccessoryRepeats->value()));
    Send(Cmd::FunctionRepeats(cbFuncRepeats->currentIndex()));
    // The boxes' own enabled flags (set by the status line), not their tab's.
    if (cbLongAddressMode->isEnabledTo(tsSettings))
        Send(Cmd::LongAddressMode(cbLongAddressMode->isChecked()));
    if (cb128SpeedSteps->isEnabledTo(tsSettings))
        Send(Cmd::SpeedSteps128(cb128SpeedSteps->isChecked()));
    Send(Cmd::EngineLocks(cbEnableEngineLocks->isChecked()));
    Send(Cmd::AccessoryLocks(cbEnableAccessoryLocks->isChecked()));
    // Only the operational current is sent here.
    SetOverloadCurrent(false);
    ControllerReady = true;
}

void TComPortForm::SetOverloadCurrent(bool ServiceMode) {
    // Without an overload sensor no current is sent and OverloadCurrentMA keeps its old value.
    if (!HasINA219)
        return;
    const double amps = (ServiceMode ? fseOverloadAmpsSM : fseOverloadAmpsOP)->value();
    // Halves go to the even neighbour, as the controller's settings expect.
    const int milliamps = int(std::nearbyint(amps * 1000.0));
    // Records the milliamps actually sent; 2.0 A gives 2000.
    OverloadCurrentMA = milliamps;
    Send(Cmd::OverloadCurrent(milliamps));
}

bool TComPortForm::edIPAddressKeyPress(const QKeyEvent* key) {
    // Keys the dialog or the edit handle without typing a character pass.
    switch (key->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        return false;
    default:
        break;
    }
    // Keys with empty text, such as arrows and modifiers, make any_of false and pass. "7" and "."
    // pass, while "a" is refused with a beep.
    const QString text = key->text();
    const bool refused = std::any_of(text.cbegin(), text.cend(), [](QChar c) {
        return c != QLatin1Char('.') && (c < QLatin1Char('0') || c > QLatin1Char('9'));
    });
    if (refused)
        SoundSignal(1);
    return refused;
}

void TComPortForm::edIPAddressResize() {
    // The Connect button keeps its x and width but takes the edit's top and height.
    btnWifiConnect->setGeometry(btnWifiConnect->x(), edIPAddress->y(), btnWifiConnect->width(),
                                edIPAddress->height());
}

void TComPortForm::seAccessoryRepeatsResize() {
    // Both captions on the settings tab are centred on their fields again after a resize.
    CenterVertically(lbAccRepeats, seAccessoryRepeats);
    CenterVertically(lbFuncRepeats, cbFuncRepeats);
}
