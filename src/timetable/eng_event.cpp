#include "timetable/eng_event.h"

TEngineEventForm* EngineEventForm = nullptr;

TEngineEventForm::TEngineEventForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("EngineEventForm"));
    setWindowTitle(QStringLiteral("Engine Event"));
}
