#pragma once

#include <QDialog>

class TAccessoryTestForm : public QDialog {
    Q_OBJECT
public:
    explicit TAccessoryTestForm(QWidget* parent = nullptr);
};

extern TAccessoryTestForm* AccessoryTestForm;
