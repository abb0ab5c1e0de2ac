#include "timetable/timeform.h"

TTimeEditForm* TimeEditForm = nullptr;

TTimeEditForm::TTimeEditForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TimeEditForm"));
    setWindowTitle(QStringLiteral("Time"));
}
