#pragma once

#include <QDialog>

class QDoubleSpinBox;
class QLabel;
class QPushButton;

// The time dialog: one event time; the caller sets the caption.
class TTimeEditForm : public QDialog {
    Q_OBJECT
public:
    explicit TTimeEditForm(QWidget* parent = nullptr);

    QLabel* lbTime = nullptr;
    QDoubleSpinBox* seTime = nullptr;
    QPushButton* bbOK = nullptr;
    QPushButton* bbCancel = nullptr;

private:
    void BuildControls();
};

extern TTimeEditForm* TimeEditForm;
