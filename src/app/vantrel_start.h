#pragma once

#include "app/update_fetch.h"

#include <QWidget>

class PictureBox;
class QPushButton;
class QFrame;

// The start window: opens the connection dialog, and once the controller is
// ready, the three mode windows one at a time.
class TMainForm : public QWidget {
    Q_OBJECT
public:
    explicit TMainForm(QWidget* parent = nullptr);

    PictureBox* Image1 = nullptr;
    QFrame* pnButtons = nullptr;
    QPushButton* btnConfiguration = nullptr;
    QPushButton* btnOperational = nullptr;
    QPushButton* btnServiceMode = nullptr;
    QPushButton* btnTimeTable = nullptr;
    QPushButton* btnCheckUpdates = nullptr;
    QPushButton* btnExit = nullptr;
    PictureBox* Image2 = nullptr;

    void btnConfigurationClick();
    void btnOperationalClick();
    void btnServiceModeClick();
    void btnTimeTableClick();
    void btnExitClick();
    void Image2DblClick();
    void btnCheckUpdatesClick();

    // Where the update check reaches out; tests replace it.
    UpdateCheckSetup UpdateCheck = DefaultUpdateCheckSetup();

private:
    void BuildControls();
    void FormCreate();
};

// Puts the controller back into idle mode after a mode window has closed.
void LeaveMode();

// The pictures of the start window.
QPixmap StartPicture(QSize size);
QPixmap LogoPicture(int side);

extern TMainForm* MainForm;
