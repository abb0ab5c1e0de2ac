#pragma once

#include <QDialog>

class TServiceModeForm : public QDialog {
    Q_OBJECT
public:
    explicit TServiceModeForm(QWidget* parent = nullptr);
};

extern TServiceModeForm* ServiceModeForm;
