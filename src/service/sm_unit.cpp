#include "service/sm_unit.h"

TServiceModeForm* ServiceModeForm = nullptr;

TServiceModeForm::TServiceModeForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ServiceModeForm"));
    setWindowTitle(QStringLiteral("Service Mode"));
}
