#pragma once

#include <QDialog>

class TTrackForm : public QDialog {
    Q_OBJECT
public:
    explicit TTrackForm(QWidget* parent = nullptr);
};

extern TTrackForm* TrackForm;
