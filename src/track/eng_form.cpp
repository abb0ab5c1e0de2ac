#include "track/eng_form.h"

#include "common/ini_file.h"
#include "link/commands.h"
#include "track/track_controls.h"

#include <QCloseEvent>
#include <QLocale>
#include <QShowEvent>
#include <QSlider>
#include <QToolButton>

TEngineForm::TEngineForm(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("EngineForm"));
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint);
    resize(131, 143);

    sbStop = new QToolButton(this);
    sbStop->setObjectName(QStringLiteral("sbStop"));
    sbStop->setToolTip(QStringLiteral("Stop Engine"));
    sbStop->setGeometry(3, 58, 26, 26);
    sbStop->setEnabled(false);

    tbSpeed = new QSlider(Qt::Vertical, this);
    tbSpeed->setObjectName(QStringLiteral("tbSpeed"));
    // The minimum stands at the top, so the upper half is forward.
    tbSpeed->setInvertedAppearance(true);
    tbSpeed->setRange(-28, 28);
    tbSpeed->setTickInterval(2);
    tbSpeed->setPageStep(1);
    tbSpeed->setGeometry(35, 0, 32, 143);

    Timer1 = new TTimer(this, 100);
    Timer1->setObjectName(QStringLiteral("Timer1"));
}

void TEngineForm::ApplyEngineStatus(const QList<QByteArray>& fields) {
    if (fields.size() <= 2)
        return;
    const std::optional<int> speed = ToWholeNumber(fields[1]);
    if (!speed)
        return;
    tbSpeed->setValue(-qBound(-28, *speed, 28));
    sbStop->setEnabled(*speed != 0);
}

void TEngineForm::ResetFunctionButtons() {}

namespace {

// The user's number format, shortest form up to 15 significant digits: "1",
// "1.5", or "1,5" with a decimal comma.
QString ScaleText(double scale) {
    QLocale locale = QLocale::system();
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(scale, 'g', 15);
}

} // namespace

void TEngineForm::SaveToIni(IniFile& Ini, int Index) const {
    const QString section = QStringLiteral("Engine_Window_") + QString::number(Index);
    Ini.WriteInteger(section, QStringLiteral("Address"), Address);
    Ini.WriteInteger(section, QStringLiteral("Top"), ParkedTop);
    Ini.WriteInteger(section, QStringLiteral("Left"), ParkedLeft);
    Ini.WriteString(section, QStringLiteral("Title"), windowTitle());
    Ini.WriteString(section, QStringLiteral("WindowScale"), ScaleText(WindowScale));
    // The window holds no function button to list.
    Ini.WriteInteger(section, QStringLiteral("Buttons"), 0);
}

void TEngineForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous() && !shown_) {
        shown_ = true;
        FormShow();
    }
}

void TEngineForm::closeEvent(QCloseEvent* event) {
    if (!closed_) {
        closed_ = true;
        FormClose();
    }
    event->accept();
}

void TEngineForm::FormShow() {
    Timer1->start();
    if (OnSendCommand)
        OnSendCommand(Address, Cmd::EngineStatusQuery(), true);
}

void TEngineForm::FormClose() {
    Timer1->stop();
    deleteLater();
    if (OnClosed)
        OnClosed(this);
}
