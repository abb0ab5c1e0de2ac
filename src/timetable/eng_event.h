#pragma once

#include <QDialog>

class TEngineEventForm : public QDialog {
    Q_OBJECT
public:
    explicit TEngineEventForm(QWidget* parent = nullptr);
};

extern TEngineEventForm* EngineEventForm;
