/*
 * Starts a SimServer and rewires the connection dialog's Wi-Fi port and serial-port list to it, so
 * a test can connect through the dialog's own buttons; StartSimForDialog must succeed before
 * ConnectDialogOver.
 */
#include "dialog_sim.h"

#include "link/commport.h"

#include <QComboBox>
#include <QLineEdit>

bool StartSimForDialog(std::unique_ptr<SimServer>& sim, const SimOptions& options) {
    sim = std::make_unique<SimServer>(options);
    // Port 0 lets the system choose a free port, which port() then reports.
    if (!sim->listenTcp("127.0.0.1", 0) || !sim->openPty() || !sim->start()) {
        qWarning("zorvel-sim: %s", qPrintable(sim->errorString()));
        return false;
    }
    ComPortForm->ControllerPort = sim->port();
    const QString path = QString::fromLatin1(sim->ptyPath());
    ComPortForm->ListSerialPorts = [path](QStringList& list) {
        list = {path + QStringLiteral(" - Zorvel stand-in")};
    };
    return true;
}

void ConnectDialogOver(bool serial) {
    if (serial) {
        ComPortForm->btnSerialConnect1Click();
        ComPortForm->cbComPort->setCurrentIndex(0);
        ComPortForm->btnSerialConnectClick();
    } else {
        ComPortForm->edIPAddress->setText(QStringLiteral("127.0.0.1"));
        ComPortForm->btnWifiConnectClick();
    }
}
