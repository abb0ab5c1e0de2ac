#include "track/vol_unit.h"

#include "common/controls.h"
#include "link/commands.h"
#include "link/commport.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QShowEvent>
#include <QSlider>

TVolumeForm* VolumeForm = nullptr;

namespace {

constexpr int kTickMs = 200;
constexpr int kNoneSent = -1;

} // namespace

TVolumeForm::TVolumeForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("VolumeForm"));
    BuildControls();
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    connect(Timer, &QTimer::timeout, this, &TVolumeForm::TimerTimer);
    new SliderInputGuard(tbVolume, [] { return ComPortForm->RefuseAction(true); });
}

void TVolumeForm::BuildControls() {
    setWindowTitle(QStringLiteral("Engine Volume"));
    // A small tool window without a close box of its own.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(300, 84);

    tbVolume = new QSlider(Qt::Horizontal, this);
    tbVolume->setObjectName(QStringLiteral("tbVolume"));
    tbVolume->setRange(0, 255);
    tbVolume->setValue(0);
    tbVolume->setTickPosition(QSlider::TicksBelow);
    tbVolume->setTickInterval(16);
    tbVolume->setPageStep(16);
    tbVolume->setGeometry(8, 8, 284, 32);

    btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setGeometry(112, 48, 76, 27);

    Timer = new TTimer(this, kTickMs);
    Timer->setObjectName(QStringLiteral("Timer"));
}

void TVolumeForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TVolumeForm::done(int result) {
    FormClose();
    QDialog::done(result);
}

void TVolumeForm::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TVolumeForm::FormShow() {
    // The first tick brings the controller in line with the slider.
    Timer->Tag = kNoneSent;
    Timer->start();
}

void TVolumeForm::TimerTimer() {
    const int position = tbVolume->value();
    if (position == Timer->Tag)
        return;
    // Recorded first: a warning about a failed send keeps this timer running,
    // and its ticks must not send the same volume again meanwhile.
    Timer->Tag = position;
    ComPortForm->Send(Cmd::Volume(position));
}

void TVolumeForm::FormClose() {
    Timer->stop();
}
