#pragma once

#include <QDialog>

class TTimeEditForm : public QDialog {
    Q_OBJECT
public:
    explicit TTimeEditForm(QWidget* parent = nullptr);
};

extern TTimeEditForm* TimeEditForm;
