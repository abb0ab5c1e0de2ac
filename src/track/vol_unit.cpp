#include "track/vol_unit.h"

TVolumeForm* VolumeForm = nullptr;

TVolumeForm::TVolumeForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("VolumeForm"));
    setWindowTitle(QStringLiteral("Engine Volume"));
}
