#pragma once

#include "link/controller_link.h"

#include <QDialog>
#include <QStringList>
#include <functional>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFrame;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;

// The connection dialog. It owns the one controller link, so every window
// reaches the controller as ComPortForm->Send(...) and ComPortForm->ReadLine().
// Here the user opens the link over a serial port or TCP, the controller's
// version and status are checked, and its options are sent on OK.
class TComPortForm : public QDialog, public ControllerLink {
    Q_OBJECT
public:
    explicit TComPortForm(QWidget* parent = nullptr);

    // Applies a "CST:" status line to the settings and overload tabs. False,
    // with nothing changed, for a line that is not one or has fewer than seven
    // fields.
    bool ParseStatus(const QByteArray& line);
    // Sends the service-mode or the operational overload current, when the
    // controller has a current sensor.
    void SetOverloadCurrent(bool ServiceMode);

    void FormShow();
    void PageControl1Change();
    void btnSerialConnectClick();
    void btnSerialConnect1Click();
    void btnWifiConnectClick();
    // True when the key is refused (and must not reach the edit).
    bool edIPAddressKeyPress(const QKeyEvent* key);
    void edIPAddressResize();
    void seAccessoryRepeatsResize();
    void bbOKClick();
    void bbTestSerialClick();

    // Where the dialog reaches the outside world; tests replace these.
    QStringList CommandLine; // the program's parameters, without its own name
    quint16 ControllerPort = 1079;
    std::function<bool(const QString& address)> PingAddress;
    std::function<void(QStringList& ports)> ListSerialPorts;

    QFrame* pnButtons = nullptr;
    QPushButton* bbOK = nullptr;
    QPushButton* bbCancel = nullptr;
    QPushButton* bbTestSerial = nullptr;
    QTabWidget* PageControl1 = nullptr;

    QWidget* tsSerialPort = nullptr;
    QLabel* Label1 = nullptr;
    QComboBox* cbComPort = nullptr;
    QPushButton* btnSerialConnect = nullptr;
    QPushButton* btnSerialConnect1 = nullptr;

    QWidget* tsWifi = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* edIPAddress = nullptr;
    QPushButton* btnWifiConnect = nullptr;
    QLabel* lbWifiRemember = nullptr;

    QWidget* tsSettings = nullptr;
    QSpinBox* seAccessoryRepeats = nullptr;
    QLabel* lbAccRepeats = nullptr;
    QComboBox* cbFuncRepeats = nullptr;
    QLabel* lbFuncRepeats = nullptr;
    QCheckBox* cbEnableEngineLocks = nullptr;
    QCheckBox* cbEnableAccessoryLocks = nullptr;
    QCheckBox* cbLongAddressMode = nullptr;
    QCheckBox* cb128SpeedSteps = nullptr;

    QWidget* tsOverload = nullptr;
    QLabel* Label5 = nullptr;
    QDoubleSpinBox* fseOverloadAmpsOP = nullptr;
    QLabel* Label7 = nullptr;
    QDoubleSpinBox* fseOverloadAmpsSM = nullptr;
    QLabel* lbNoINAWarning = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void FormCreate();
    void ClosePreviousLink();
    // Creates the socket and connects it; false, with the message shown and
    // no socket left, when either fails.
    bool ConnectTcp(const QString& address);
    // With a link just opened: the version check, and after a good one OK and
    // the status read, which enables the settings tabs.
    void CheckController();
    bool CheckVersion();
    bool ReadStatus(bool ShowError);
};

extern TComPortForm* ComPortForm;
