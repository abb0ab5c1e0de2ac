#pragma once

#include "link/controller_link.h"

#include <QDialog>

class QDoubleSpinBox;

// The connection dialog. It owns the one controller link, so every window
// reaches the controller as ComPortForm->Send(...) and ComPortForm->ReadLine().
class TComPortForm : public QDialog, public ControllerLink {
    Q_OBJECT
public:
    explicit TComPortForm(QWidget* parent = nullptr);

    // Sends the service-mode or the operational overload current, when the
    // controller has a current sensor.
    void SetOverloadCurrent(bool ServiceMode);

    QDoubleSpinBox* fseOverloadAmpsOP = nullptr;
    QDoubleSpinBox* fseOverloadAmpsSM = nullptr;

private:
    void FormCreate();
};

extern TComPortForm* ComPortForm;
