#include "service/multi_cv.h"

TMultiCVForm* MultiCVForm = nullptr;

TMultiCVForm::TMultiCVForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("MultiCVForm"));
    setWindowTitle(QStringLiteral("MultiCVForm"));
}
