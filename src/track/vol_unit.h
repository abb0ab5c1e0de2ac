#pragma once

#include <QDialog>

class QPushButton;
class QSlider;
class TTimer;

// Sets the sound volume of the engine the track window shows while the user
// listens: a changed slider goes to the controller on the next 200 ms tick.
// "FV=" carries no address; it reaches the engine the controller has selected.
class TVolumeForm : public QDialog {
    Q_OBJECT
public:
    explicit TVolumeForm(QWidget* parent = nullptr);

    void FormShow();
    void TimerTimer();
    void FormClose();

    QSlider* tbVolume = nullptr;
    QPushButton* btnClose = nullptr;
    // Its Tag holds the volume sent last, -1 for none.
    TTimer* Timer = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    // Escape leaves the window open: it has no cancel button. A window-manager
    // close still ends it, without the volume being stored.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildControls();
};

extern TVolumeForm* VolumeForm;
