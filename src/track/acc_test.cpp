#include "track/acc_test.h"

TAccessoryTestForm* AccessoryTestForm = nullptr;

TAccessoryTestForm::TAccessoryTestForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("AccessoryTestForm"));
    setWindowTitle(QStringLiteral("Accessory Test"));
}
