#pragma once

#include <QDialog>

class TTimeTableForm : public QDialog {
    Q_OBJECT
public:
    explicit TTimeTableForm(QWidget* parent = nullptr);
};

extern TTimeTableForm* TimeTableForm;
