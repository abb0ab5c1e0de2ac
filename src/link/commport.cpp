#include "link/commport.h"

#include "link/commands.h"

#include <QDoubleSpinBox>
#include <cmath>

TComPortForm* ComPortForm = nullptr;

namespace {

QDoubleSpinBox* overloadEdit(QWidget* parent, const char* name, double value, const char* hint) {
    auto* edit = new QDoubleSpinBox(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setDecimals(1);
    edit->setSingleStep(0.1);
    edit->setRange(0.1, 12.8);
    edit->setValue(value);
    edit->setToolTip(QLatin1String(hint));
    return edit;
}

} // namespace

TComPortForm::TComPortForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ComPortForm"));
    setWindowTitle(QStringLiteral("Configuration"));
    fseOverloadAmpsOP =
        overloadEdit(this, "fseOverloadAmpsOP", 2.0, "Enter OPERATIONAL overload current in amps");
    fseOverloadAmpsSM =
        overloadEdit(this, "fseOverloadAmpsSM", 0.5, "Enter SERVICE MODE overload current in amps");
    FormCreate();
}

void TComPortForm::FormCreate() {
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

void TComPortForm::SetOverloadCurrent(bool ServiceMode) {
    if (!HasINA219)
        return;
    const double amps = (ServiceMode ? fseOverloadAmpsSM : fseOverloadAmpsOP)->value();
    // Halves go to the even neighbour, as the controller's settings expect.
    const int milliamps = int(std::nearbyint(amps * 1000.0));
    OverloadCurrentMA = milliamps;
    Send(Cmd::OverloadCurrent(milliamps));
}
