#pragma once

#include <QDialog>

class TVolumeForm : public QDialog {
    Q_OBJECT
public:
    explicit TVolumeForm(QWidget* parent = nullptr);
};

extern TVolumeForm* VolumeForm;
