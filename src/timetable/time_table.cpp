#include "timetable/time_table.h"

TTimeTableForm* TimeTableForm = nullptr;

TTimeTableForm::TTimeTableForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TimeTableForm"));
    setWindowTitle(QStringLiteral("Time Table"));
}
