#include "track/track_form.h"

TTrackForm* TrackForm = nullptr;

TTrackForm::TTrackForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TrackForm"));
    setWindowTitle(QStringLiteral("Operational"));
}
