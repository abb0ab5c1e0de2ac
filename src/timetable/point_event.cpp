#include "timetable/point_event.h"

TPointEventForm* PointEventForm = nullptr;

TPointEventForm::TPointEventForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("PointEventForm"));
    setWindowTitle(QStringLiteral("Point Event"));
}
