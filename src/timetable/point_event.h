#pragma once

#include <QDialog>

class TPointEventForm : public QDialog {
    Q_OBJECT
public:
    explicit TPointEventForm(QWidget* parent = nullptr);
};

extern TPointEventForm* PointEventForm;
