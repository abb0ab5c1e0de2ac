#pragma once

#include <QDialog>

class TDCCControlPacketForm : public QDialog {
    Q_OBJECT
public:
    explicit TDCCControlPacketForm(QWidget* parent = nullptr);
};

extern TDCCControlPacketForm* DCCControlPacketForm;
