#pragma once

#include <QDialog>

class TMultiCVForm : public QDialog {
    Q_OBJECT
public:
    explicit TMultiCVForm(QWidget* parent = nullptr);
};

extern TMultiCVForm* MultiCVForm;
