/*
 * Runs the service-mode window, in which a timer tick is the one place where queued commands go
 * out to the controller and reply lines come back. Handlers check CanOperate and call DoCommand.
 * DoCommand parks a command in the one-slot OutCommand mailbox through PostCommand, then keeps the
 * event loop running until the tick has sent it and, when a time-out is given, until ProcessReply
 * records a CV result. ProcessReply also keeps track power, overload state and the current reading
 * from status lines, and fills the grid, the CV29 boxes and the decoder fields from CV results.
 * FormShow starts the tick and FormClose stops it, which ends any wait still running.
 */
#include "service/sm_unit.h"

#include "common/clock.h"
#include "common/controls.h"
#include "link/commands.h"
#include "link/commdiag.h"
#include "link/commport.h"
#include "link/status_lines.h"
#include "service/maker_table.h"
#include "service/service_rules.h"
#include "service/sm_controls.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSpinBox>

TServiceModeForm* ServiceModeForm = nullptr;

// The panel 2 text that CanOperate treats as a track status error; it blocks reads and writes
// alike.
const QString TServiceModeForm::TrackStatusError = QStringLiteral("TS ERROR");

// The widgets must exist before the connections below, so BuildControls runs first; FormCreate
// then fills the grid's fixed cells.
TServiceModeForm::TServiceModeForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ServiceModeForm"));
    setWindowTitle(QStringLiteral("Service Mode"));
    BuildControls();

    connect(Timer, &QTimer::timeout, this, &TServiceModeForm::TimerTimer);
    connect(cbUseTrackB, &QCheckBox::clicked, this, &TServiceModeForm::cbUseTrackBClick);
    connect(Status_Bar, &TServiceStatusBar::clicked, this, &TServiceModeForm::Status_BarClick);
    const auto on = [this](QAction* item, void (TServiceModeForm::*handler)()) {
        connect(item, &QAction::triggered, this, handler);
    };
    on(moPowerOff, &TServiceModeForm::moPowerOffClick);
    on(moPowerOn, &TServiceModeForm::moPowerOnClick);
    on(moSaveCVs, &TServiceModeForm::moSaveCVsClick);
    on(moSaveCVRange, &TServiceModeForm::moSaveCVRangeClick);
    on(moLoadCVs, &TServiceModeForm::moLoadCVsClick);
    on(moOverloadReset, &TServiceModeForm::moOverloadResetClick);
    on(MenuItem2, &TServiceModeForm::MenuItem2Click);
    on(MenuItem3, &TServiceModeForm::MenuItem3Click);
    on(MenuItem4, &TServiceModeForm::MenuItem4Click);
    on(MenuItem5, &TServiceModeForm::MenuItem5Click);
    on(MenuItem6, &TServiceModeForm::MenuItem6Click);
    on(MenuItem7, &TServiceModeForm::MenuItem7Click);
    on(MenuItem8, &TServiceModeForm::MenuItem8Click);
    on(MenuItem9, &TServiceModeForm::MenuItem9Click);
    on(MenuItem10, &TServiceModeForm::MenuItem10Click);
    on(MenuItem11, &TServiceModeForm::MenuItem11Click);
    on(MenuItem12, &TServiceModeForm::MenuItem12Click);
    on(MenuItem13, &TServiceModeForm::MenuItem13Click);
    const auto click = [this](QPushButton* button, void (TServiceModeForm::*handler)()) {
        connect(button, &QPushButton::clicked, this, handler);
    };
    click(btnCVRead, &TServiceModeForm::btnCVReadClick);
    click(btnCVWrite, &TServiceModeForm::btnCVWriteClick);
    click(btnReadCV29, &TServiceModeForm::btnReadCV29Click);
    click(btnWriteCV29, &TServiceModeForm::btnWriteCV29Click);
    click(btnReadLongAddr, &TServiceModeForm::btnReadLongAddrClick);
    click(btnWriteLongAddr, &TServiceModeForm::btnWriteLongAddrClick);
    click(btnReadMaker, &TServiceModeForm::btnReadMakerClick);
    click(btnGenReset, &TServiceModeForm::btnGenResetClick);
    click(btnSetAPO, &TServiceModeForm::btnSetAPOClick);
    click(btnSetAPO1, &TServiceModeForm::btnSetAPO1Click);
    click(btnLinearFill, &TServiceModeForm::btnLinearFillClick);
    click(btnSaveSpeedTable, &TServiceModeForm::btnSaveSpeedTableClick);
    click(btnLoadSpeedTable, &TServiceModeForm::btnLoadSpeedTableClick);
    click(btnReadSpeedTable, &TServiceModeForm::btnReadSpeedTableClick);
    click(btnWriteSpeedTable, &TServiceModeForm::btnWriteSpeedTableClick);
    FormCreate();
}

void TServiceModeForm::FormCreate() {
    Busy = false;
    OutCommandWaiting = false;
    ReplyReceived = false;
    TrackAPowered = false;
    TrackBPowered = false;
    LastAPOText = QStringLiteral("40");
    sgSpeedtable->SetCells(0, 0, QStringLiteral("STEP"));
    sgSpeedtable->SetCells(1, 0, QStringLiteral("VALUE"));
    for (int row = 1; row < TSpeedGrid::kRowCount; ++row)
        sgSpeedtable->SetCells(0, row, QString::number(row));
}

// Command path ----------------------------------------------------------------

bool TServiceModeForm::SelectedTrackPowered() const {
    // Reads the flags that the last status line set in ProcessReply.
    return cbUseTrackB->isChecked() ? TrackBPowered : TrackAPowered;
}

// Overload and power are both checked and can give two warnings; the later checks run only while
// everything before them has passed. Example: overloaded with power off gives both warnings and
// never reaches Busy. NO-INA219 in panel 2 blocks only reads, while the track status error blocks
// both.
bool TServiceModeForm::CanOperate(bool IsRead) {
    const auto warn = [](const char* text) {
        MessageDlg(QLatin1String(text), MsgType::Warning, mbOK);
    };
    bool ok = true;
    if (Overloaded) {
        warn("Overload detected, reset overload.");
        ok = false;
    }
    if (!SelectedTrackPowered()) {
        warn("Track Power is OFF.");
        ok = false;
    }
    if (ok && Busy) {
        warn("Previous Read/Write not yet complete.");
        ok = false;
    }
    const QString current = Status_Bar->PanelText(2);
    if (ok && IsRead && current == QLatin1String("NO-INA219")) {
        warn("Cannot perform read operations without INA219.");
        ok = false;
    }
    if (ok && current == TrackStatusError) {
        warn("Cannot perform operations with track status error.");
        ok = false;
    }
    return ok;
}

bool TServiceModeForm::PostCommand(const QByteArray& Command) {
    // Only the tick empties the slot, and each tick wakes this wait. Once the
    // timer has stopped (the window closed) nothing will: the command is dropped.
    while (OutCommandWaiting && Timer->isActive())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (OutCommandWaiting)
        return false;
    OutCommand = Command;
    OutCommandWaiting = true;
    return true;
}

// Runs one command to completion: it posts the command and waits for the tick to send it. If
// TimeoutSeconds is above 0, it then waits for a CV result, the deadline or a failed link. The
// track box, File menu and reset menu stay disabled meanwhile, which also makes FormCloseQuery
// refuse closing. An empty command only toggles them.
void TServiceModeForm::DoCommand(const QByteArray& Command, double TimeoutSeconds) {
    cbUseTrackB->setEnabled(false);
    SetFileMenuEnabled(false);
    muDecoderReset->setEnabled(false);
    muDecoderReset->menuAction()->setEnabled(false);
    Busy = true;
    if (!Command.isEmpty()) {
        ReplyReceived = false;
        if (PostCommand(Command)) {
            while (OutCommandWaiting && Timer->isActive())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            // The timer stopped before the tick sent the command. The slot is emptied so that a
            // later FormShow's timer does not send a stale command.
            if (OutCommandWaiting) {
                OutCommandWaiting = false;
            } else if (TimeoutSeconds > 0) {
                // Counted from the tick's send time, not from this call; 0.3 seconds gives 300.5
                // and so 300 ms.
                const qint64 deadline = sentAtMs_ + qint64(TimeoutSeconds * 1000 + 0.5);
                // The wait wakes for every event and once more when the clock,
                // counted in whole milliseconds, is past the deadline. A link
                // that has failed (the tick has warned) brings no answer.
                deadline_->start(int(qMax<qint64>(0, deadline + 1 - MonotonicMs())));
                // Any CV result ends the wait, not only the one asked for.
                while (!ReplyReceived && !ComPortForm->LastSendFailed &&
                       MonotonicMs() <= deadline && Timer->isActive())
                    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
                deadline_->stop();
            }
        }
    }
    Busy = false;
    // The track box comes back only on a controller with more than one output.
    cbUseTrackB->setEnabled(ComPortForm->TrackOutputs > 1);
    SetFileMenuEnabled(true);
    muDecoderReset->setEnabled(true);
    muDecoderReset->menuAction()->setEnabled(true);
}

void TServiceModeForm::SetFileMenuEnabled(bool enabled) {
    muFile->setEnabled(enabled);
    muFile->menuAction()->setEnabled(enabled);
}

// The timer is stopped for the whole tick, so a message box opened by ProcessReply, with its own
// event loop, cannot start another tick inside this one.
void TServiceModeForm::TimerTimer() {
    Timer->stop();
    // Every eighth tick asks for the track status, before any waiting command goes out.
    if (++Timer->Tag >= 8) {
        Timer->Tag = 0;
        const ControllerLink::QuietSends quiet(*ComPortForm);
        ComPortForm->Send(Cmd::TrackStatusQuery());
    }
    if (OutCommandWaiting) {
        ComPortForm->Send(OutCommand);
        OutCommandWaiting = false;
        sentAtMs_ = MonotonicMs();
    }
    // At most one line is taken per tick; further lines wait for later ticks.
    const QByteArray line = ComPortForm->ReadLine();
    if (!line.isEmpty())
        ProcessReply(line);
    // A message box of this tick may have outlived the window's closing.
    if (open_)
        Timer->start();
}

// A line is tried as a status line, then a CV result, then a controller error.
void TServiceModeForm::ProcessReply(const QByteArray& Line) {
    bool overload = false;
    if (const std::optional<ServiceStatus> status = ReadServiceStatus(Line)) {
        overload = status->overload;
        TrackAPowered = status->aOn;
        TrackBPowered = status->bOn;
        Status_Bar->SetPanelText(2, status->current);
        if (status->currentIsText)
            moOverloadReset->setEnabled(Overloaded);
        Status_Bar->update();
    } else if (const std::optional<CvResult> result = ReadCvResult(Line)) {
        // Such a result leaves ReplyReceived unset, so a DoCommand wait runs on to its deadline.
        if (!result->cv || !result->value || *result->value < 0 || *result->value > 255)
            return;
        const int n = *result->cv;
        const quint8 v = quint8(*result->value);
        // CVs 67..94 fill grid rows 1..28; CV 70, for example, goes to row 4.
        if (n >= kFirstSpeedCv && n < kFirstSpeedCv + kSpeedSteps)
            sgSpeedtable->SetCells(1, n - kFirstSpeedCv + 1, QString::number(v));
        // Bits 0..5 of CV29 set the six boxes, bit 0 the first.
        if (n == 29)
            for (int bit = 0; bit < 6; ++bit)
                cbCV29[size_t(bit)]->setChecked((v >> bit) & 1);
        if (n == seCVNumber->value())
            edCVValue->setText(QString::number(v));
        if (n == 8)
            edMaker->setText(ManufacturerName(v));
        if (n == 7)
            edModel->setText(QString::number(v));
        LastCVValue = v;
        LastCVNumber = n;
        ReplyReceived = true;
    } else if (Line.size() >= 2 && IsControllerErrorLine(Line)) {
        MessageDlg(QStringLiteral("Controller error: ") + QString::fromLatin1(Line), MsgType::Error,
                   mbOK);
    }
    // Asked only when the reset can go out.
    if (overload && !Overloaded && !ComPortForm->CanSend()) {
        moOverloadReset->setEnabled(true);
    } else if (overload && !Overloaded) {
        if (MessageDlg(QStringLiteral("Overload detected, reset ?"), MsgType::Warning,
                       mbYes | mbCancel) == mbYes)
            ComPortForm->Send(Cmd::OverloadReset());
        else
            moOverloadReset->setEnabled(true);
    }
    Overloaded = overload;
}

// Opening and closing ---------------------------------------------------------

void TServiceModeForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A spontaneous show, one coming from the window system, does not run FormShow again, and
    // open_ keeps a second show from doing so.
    if (!event->spontaneous() && !open_)
        FormShow();
}

void TServiceModeForm::done(int result) {
    // While a command runs the File menu is disabled and closing is refused.
    if (!FormCloseQuery())
        return;
    if (open_)
        FormClose();
    QDialog::done(result);
}

void TServiceModeForm::keyPressEvent(QKeyEvent* event) {
    // Escape is swallowed so that it cannot reject the dialog.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TServiceModeForm::FormShow() {
    open_ = true;
    ComPortForm->Send(Cmd::Service());
    ComPortForm->Send(Cmd::Service());
    const bool twoOutputs = ComPortForm->TrackOutputs > 1;
    cbUseTrackB->setEnabled(twoOutputs);
    if (!twoOutputs) {
        // The blocker keeps the unticking from signalling.
        const QSignalBlocker quiet(cbUseTrackB);
        cbUseTrackB->setChecked(false);
    }
    // The chosen output is sent directly because the timer is not running yet, so a command
    // through the slot would be dropped.
    if (cbUseTrackB->isEnabled())
        ApplyTrackChoice(cbUseTrackB->isChecked(), false);
    Timer->start();
    setWindowTitle(QStringLiteral("Service Mode - ") +
                   QString::fromLatin1(ComPortForm->VersionLine));
}

bool TServiceModeForm::FormCloseQuery() const {
    // DoCommand disables the File menu for its whole run.
    return muFile->isEnabled();
}

void TServiceModeForm::FormClose() {
    open_ = false;
    if (CommDiagForm && CommDiagForm->isVisible())
        CommDiagForm->close();
    // Stopping the timer ends waits in PostCommand and DoCommand, and TimerTimer then sees open_
    // false and does not restart it.
    Timer->stop();
}

void TServiceModeForm::MenuItem2Click() {
    close();
}

// Track outputs and power -----------------------------------------------------

void TServiceModeForm::ApplyTrackChoice(bool ticked, bool throughSlot) {
    // Ticked powers B and turns A off, unticked does the reverse, so one output is on; A's command
    // always goes first.
    const QByteArray commands[2] = {
        ticked ? Cmd::TrackPower('A', false) : Cmd::TrackPower('A', true),
        ticked ? Cmd::TrackPower('B', true) : Cmd::TrackPower('B', false)};
    for (const QByteArray& command : commands) {
        // Through the slot, each command waits for its tick but not for a reply (time-out 0).
        if (throughSlot)
            DoCommand(command, 0);
        else
            ComPortForm->Send(command);
    }
}

bool TServiceModeForm::AskOverloadReset() {
    return MessageDlg(QStringLiteral("Reset overload detection ?."), MsgType::Confirmation,
                      mbYes | mbCancel) == mbYes;
}

void TServiceModeForm::cbUseTrackBClick() {
    // The box must keep naming the output the controller has.
    if (ComPortForm->RefuseAction(true)) {
        const QSignalBlocker quiet(cbUseTrackB);
        cbUseTrackB->setChecked(!cbUseTrackB->isChecked());
        return;
    }
    if (Overloaded) {
        if (!AskOverloadReset())
            return;
        // After the tick sends the reset, the wait lasts up to 0.1 seconds before the track choice
        // goes out.
        DoCommand(Cmd::OverloadReset(), 0.1);
    }
    ApplyTrackChoice(cbUseTrackB->isChecked(), true);
}

void TServiceModeForm::moPowerOffClick() {
    if (ComPortForm->RefuseAction())
        return;
    // Track B is used only when it exists, whatever the box says.
    const bool useB = cbUseTrackB->isChecked() && ComPortForm->TrackOutputs > 1;
    DoCommand(Cmd::TrackPower(useB ? 'B' : 'A', false), 0);
}

void TServiceModeForm::moPowerOnClick() {
    if (ComPortForm->RefuseAction())
        return;
    if (Overloaded) {
        if (!AskOverloadReset())
            return;
        DoCommand(Cmd::OverloadReset(), 0.1);
    }
    const bool useB = cbUseTrackB->isChecked() && ComPortForm->TrackOutputs > 1;
    DoCommand(Cmd::TrackPower(useB ? 'B' : 'A', true), 0);
}

void TServiceModeForm::moOverloadResetClick() {
    if (ComPortForm->RefuseAction())
        return;
    ComPortForm->Send(Cmd::OverloadReset());
    // ProcessReply enables the menu item again on a new overload or, for a text current reading,
    // while overloaded.
    moOverloadReset->setEnabled(false);
}

void TServiceModeForm::Status_BarClick() {
    // A click does nothing unless an overload is known.
    if (!Overloaded || ComPortForm->RefuseAction())
        return;
    if (AskOverloadReset())
        ComPortForm->Send(Cmd::OverloadReset());
}

void TServiceModeForm::Status_BarDrawPanel(QPainter& Painter, int Panel, const QRect& Rect) {
    // Panel B is drawn only on a controller with two or more outputs; otherwise only its frame
    // shows.
    const bool shown = Panel == 0 || ComPortForm->TrackOutputs > 1;
    if (!shown)
        return;
    const bool powered = Panel == 0 ? TrackAPowered : TrackBPowered;
    Painter.fillRect(Rect, powered ? QColor(0, 255, 0) : QColor(255, 0, 0));
    Painter.setPen(Qt::black);
    Painter.drawText(Rect, Qt::AlignHCenter | Qt::AlignTop,
                     Panel == 0 ? QStringLiteral("A") : QStringLiteral("B"));
}

// Decoder reset ---------------------------------------------------------------

void TServiceModeForm::DecoderReset(quint8 CV, quint8 Value, int WaitSeconds) {
    // CanOperate(false) treats this as a write, so a missing INA219 does not block it. The message
    // follows even when no answer came within 0.3 seconds.
    if (ComPortForm->RefuseAction() || !CanOperate(false))
        return;
    DoCommand(Cmd::WriteCV(CV, Value), 0.3);
    if (WaitSeconds > 0)
        MessageDlg(QStringLiteral("Wait about ") + QString::number(WaitSeconds) +
                       QStringLiteral(" seconds before continuting."),
                   MsgType::Information, mbOK);
    else
        MessageDlg(QStringLiteral("Decoder reset command sent."), MsgType::Information, mbOK);
}

// Each handler writes a fixed CV and value. Those with a wait of 20 seconds tell the user to wait,
// and the rest only report the send.
void TServiceModeForm::MenuItem13Click() {
    DecoderReset(8, 8, 20);
}
void TServiceModeForm::MenuItem4Click() {
    DecoderReset(8, 8, 20);
}
void TServiceModeForm::MenuItem12Click() {
    DecoderReset(8, 8, 20);
}
void TServiceModeForm::MenuItem3Click() {
    DecoderReset(8, 8, 0);
}
void TServiceModeForm::MenuItem11Click() {
    DecoderReset(8, 5, 0);
}
void TServiceModeForm::MenuItem5Click() {
    DecoderReset(8, 4, 20);
}
void TServiceModeForm::MenuItem6Click() {
    // The only reset here that writes CV30 rather than CV8.
    DecoderReset(30, 2, 0);
}
void TServiceModeForm::MenuItem7Click() {
    DecoderReset(8, 2, 0);
}
void TServiceModeForm::MenuItem8Click() {
    DecoderReset(8, 8, 0);
}
void TServiceModeForm::MenuItem9Click() {
    DecoderReset(8, 8, 0);
}
void TServiceModeForm::MenuItem10Click() {
    DecoderReset(8, 33, 0);
}
