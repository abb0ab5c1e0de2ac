// The service-mode window's single-CV operations: CV, CV29, long address,
// maker and model, the generic reset, the APO and the log button.
#include "common/dialogs.h"
#include "link/commands.h"
#include "link/commdiag.h"
#include "link/commport.h"
#include "service/service_rules.h"
#include "service/sm_unit.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

namespace {

// Seconds handed to DoCommand for a single CV read. The long-address reads use their own value,
// and writes use a much shorter one.
constexpr double kReadSeconds = 3.2;
constexpr double kLongAddressReadSeconds = 3.0;
constexpr double kWriteSeconds = 0.3;

} // namespace

// Keeps the button disabled while fn runs, so a second click cannot start the same operation
// again. A return inside fn only leaves the lambda, so the button is still re-enabled afterwards.
template <class Fn> void TServiceModeForm::WithButtonDisabled(QPushButton* button, Fn&& fn) {
    button->setEnabled(false);
    fn();
    button->setEnabled(true);
}

void TServiceModeForm::btnCVReadClick() {
    // The port's refusal is checked first. Reads then pass true to CanOperate and writes pass
    // false.
    if (ComPortForm->RefuseAction())
        return;
    if (!CanOperate(true))
        return;
    // The old value is cleared so it is not left showing while the new read runs.
    edCVValue->clear();
    WithButtonDisabled(btnCVRead,
                       [this] { DoCommand(Cmd::ReadCV(seCVNumber->value()), kReadSeconds); });
}

void TServiceModeForm::btnCVWriteClick() {
    if (ComPortForm->RefuseAction())
        return;
    if (!CanOperate(false))
        return;
    WithButtonDisabled(btnCVWrite, [this] {
        const QString text = edCVValue->text();
        const std::optional<int> value = UserWholeNumber(text);
        // Only whole numbers from 0 to 255 are written. Entries such as "256" or "-1" give a
        // warning and nothing is sent.
        if (!value || *value < 0 || *value > 255) {
            MessageDlg(QStringLiteral("CV value invalid ") + text, MsgType::Warning, mbOK);
            return;
        }
        const int cv = seCVNumber->value();
        // CV 7 and 8 only get a notice; the write is still sent.
        if (cv == 7 || cv == 8)
            MessageDlg(QStringLiteral("CV ") + QString::number(cv) +
                           QStringLiteral(" maybe read only.\r\nWrite attempt will be made."),
                       MsgType::Information, mbOK);
        DoCommand(Cmd::WriteCV(cv, *value), kWriteSeconds);
    });
}

void TServiceModeForm::btnReadCV29Click() {
    if (ComPortForm->RefuseAction())
        return;
    if (!CanOperate(true))
        return;
    WithButtonDisabled(btnReadCV29, [this] { DoCommand(Cmd::ReadCV(29), kReadSeconds); });
}

void TServiceModeForm::btnWriteCV29Click() {
    if (ComPortForm->RefuseAction())
        return;
    if (!CanOperate(false))
        return;
    WithButtonDisabled(btnWriteCV29, [this] {
        int value = 0;
        // Each of the six boxes sets its own bit. Boxes 1 and 5 checked give 2 + 32 = 34, so the
        // value always stays within 0..63.
        for (int bit = 0; bit < 6; ++bit)
            if (cbCV29[size_t(bit)]->isChecked())
                value |= 1 << bit;
        DoCommand(Cmd::WriteCV(29, value), kWriteSeconds);
    });
}

void TServiceModeForm::btnReadLongAddrClick() {
    if (ComPortForm->RefuseAction())
        return;
    if (!CanOperate(true))
        return;
    WithButtonDisabled(btnReadLongAddr, [this] {
        // A late answer for another CV must not be taken for this one.
        DoCommand(Cmd::ReadCV(17), kLongAddressReadSeconds);
        // CV 18 is only asked for once the reply for CV 17 has been checked, because both values
        // make up one address.
        if (!ReplyReceived || LastCVNumber != 17)
            return;
        const int high = LastCVValue;
        DoCommand(Cmd::ReadCV(18), kLongAddressReadSeconds);
        if (!ReplyReceived || LastCVNumber != 18)
            return;
        // The low six bits of CV 17 form the high part. CV 17 = 196 and CV 18 = 210 give (196 &
        // 63) * 256 + 210 = 1234.
        seLongAddress->setValue((high & 63) * 256 + LastCVValue);
    });
}

void TServiceModeForm::btnWriteLongAddrClick() {
    if (ComPortForm->RefuseAction())
        return;
    if (!CanOperate(false))
        return;
    WithButtonDisabled(btnWriteLongAddr, [this] {
        // The top two bits are set before splitting. Address 1234 becomes 0xC4D2, so CV 17 gets
        // 196 and CV 18 gets 210, which the read above turns back into 1234.
        const int w = seLongAddress->value() | 0xC000;
        DoCommand(Cmd::WriteCV(17, w / 256), kWriteSeconds);
        DoCommand(Cmd::WriteCV(18, w % 256), kWriteSeconds);
    });
}

void TServiceModeForm::btnReadMakerClick() {
    if (ComPortForm->RefuseAction())
        return;
    if (!CanOperate(true))
        return;
    WithButtonDisabled(btnReadMaker, [this] {
        edMaker->clear();
        edModel->clear();
        // CV 8 is read before CV 7, and processEvents lets pending events be handled between the
        // two reads.
        DoCommand(Cmd::ReadCV(8), kReadSeconds);
        QCoreApplication::processEvents();
        DoCommand(Cmd::ReadCV(7), kReadSeconds);
    });
}

void TServiceModeForm::btnGenResetClick() {
    if (ComPortForm->RefuseAction())
        return;
    if (!CanOperate(false))
        return;
    // Writes the value 8 to CV 8.
    WithButtonDisabled(btnGenReset, [this] { DoCommand(Cmd::WriteCV(8, 8), kWriteSeconds); });
}

void TServiceModeForm::btnSetAPOClick() {
    // Unlike the CV operations, this goes straight to the port with Send: there is no DoCommand
    // wait and no disabled button.
    if (Busy || ComPortForm->RefuseAction())
        return;
    // The last accepted entry prefills the prompt; a rejected entry is never stored.
    QString text = LastAPOText;
    if (!InputQuery(QStringLiteral("Set APO"),
                    QStringLiteral("Enter APO value in milli-amps (default 40mA) :"), text))
        return;
    const std::optional<int> value = UserWholeNumber(text);
    if (!value) {
        MessageDlg(QStringLiteral("Invalid number: ") + text, MsgType::Error, mbOK);
        return;
    }
    // Both limits are inclusive, so 10 and 80 are accepted.
    if (*value < 10 || *value > 80) {
        MessageDlg(QStringLiteral("APO range limited to 10mA to 80mA only."), MsgType::Error, mbOK);
        return;
    }
    LastAPOText = text;
    // The number, not the text: whatever else was typed or pasted stays off the wire.
    ComPortForm->Send(Cmd::Apo(QByteArray::number(*value)));
}

void TServiceModeForm::btnSetAPO1Click() {
    // The communications window is only shown when it is not already visible.
    if (CommDiagForm->isVisible()) {
        MessageDlg(QStringLiteral("Controller communcation window already open."),
                   MsgType::Information, mbOK);
        return;
    }
    CommDiagForm->show();
}
