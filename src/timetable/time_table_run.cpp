#include "common/clock.h"
#include "common/controls.h"
#include "common/dialogs.h"
#include "link/commands.h"
#include "link/commport.h"
#include "link/status_lines.h"
#include "timetable/eng_event.h"
#include "timetable/point_event.h"
#include "timetable/time_table.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QStatusBar>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace {

constexpr int kPollEvery = 10;
constexpr Qt::KeyboardModifiers kShiftState =
    Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

} // namespace

bool TTimeTableForm::Running() const {
    return btnStop->isEnabled();
}

QString TTimeTableForm::StatusPanelText(int panel) const {
    switch (panel) {
    case 0:
        return pnStatusA->Letter();
    case 1:
        return pnStatusB->Letter();
    case 2:
        return lbStatusCurrent->text();
    default:
        return lbStatusRun->text();
    }
}

// The run ----------------------------------------------------------------------

void TTimeTableForm::btnStartClick() {
    if (ComPortForm->RefuseAction())
        return;
    if (sgTable->Tag == 0) {
        MessageDlg(QStringLiteral("No time table events."), MsgType::Warning, mbOK);
        return;
    }
    btnStart->setEnabled(false);
    PopupAttached = false;
    btnLoadTimeTable->setEnabled(false);
    btnSaveTimeTable->setEnabled(false);
    btnStop->setEnabled(true);
    runStopsOwed_ = true;
    linkEndedRun_ = false;
    LastEngine.clear();
    sgTable->SetRow(1);

    // Counted on the monotonic clock: setting the system clock neither fires
    // events early nor holds them back.
    qint64 startMs = MonotonicMs();
    std::optional<double> next = RowTime(1);
    if (!next)
        btnStop->setEnabled(false);
    quint64 repeatTick = std::numeric_limits<quint64>::max();

    // Wakes the wait below at the next event's due time.
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);

    while (btnStop->isEnabled()) {
        const qint64 elapsedMs = MonotonicMs() - startMs;
        lbStatusRun->setText(FormatElapsed(double(elapsedMs) / 1000.0));
        const double dueMs = *next * 1000.0;
        if (double(elapsedMs) < dueMs) {
            const double waitMs = qMin(dueMs - double(elapsedMs), double(24 * 3600 * 1000));
            wake.start(int(std::ceil(waitMs)));
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            continue;
        }
        const int row = qMax(1, sgTable->Row());
        if (sgTable->Cell(1, row) == QStringLiteral("TIMETABLE")) {
            // A repeat that is due again at once waits for the next tick, so
            // a table that repeats at time 0 does not spin.
            if (repeatTick == ticks_) {
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
                continue;
            }
            repeatTick = ticks_;
            sgTable->SetRow(1);
            next = RowTime(1);
            startMs = MonotonicMs();
        } else {
            sgTable->SetRow(row);
            ExecuteEvent();
            if (row < sgTable->Tag) {
                sgTable->SetRow(row + 1);
                next = RowTime(row + 1);
            } else {
                btnStop->setEnabled(false);
            }
        }
        if (!next)
            btnStop->setEnabled(false);
        QCoreApplication::processEvents();
    }
    wake.stop();
    EndRun();
    // The link's own warning named the fault, not that the run is over nor
    // where its stops went.
    if (linkEndedRun_) {
        linkEndedRun_ = false;
        MessageDlg(SendStopsOfFailedRun(), MsgType::Warning, mbOK);
    }
}

QString TTimeTableForm::SendStopsOfFailedRun() {
    // Sent now, behind whatever was parked, so that the message can say
    // whether they went; the message itself is the run's word on them.
    {
        const ControllerLink::QuietSends quiet(*ComPortForm);
        ComPortForm->FlushDeferred();
        SendUnsent();
    }
    if (ComPortForm->PortLost())
        return QStringLiteral("Time table stopped. ") + ComPortForm->LostPortMessage();
    const QString stopped =
        QStringLiteral("Time table stopped: a command did not reach the controller.");
    if (!ComPortForm->LastSendFailed)
        return stopped + QStringLiteral(" The emergency stop was sent.");
    if (ComPortForm->LastSendKept)
        return stopped + QStringLiteral(" The emergency stop will be sent as soon as the port "
                                        "takes data again.");
    return stopped + QStringLiteral(" The emergency stop did not reach it either.");
}

void TTimeTableForm::EndRun() {
    QueueRunStops();
    btnStart->setEnabled(true);
    PopupAttached = true;
    btnLoadTimeTable->setEnabled(true);
    btnSaveTimeTable->setEnabled(true);
    lbStatusRun->setText(QStringLiteral("Time Table Stopped  "));
}

void TTimeTableForm::QueueRunStops() {
    if (!runStopsOwed_)
        return;
    runStopsOwed_ = false;
    QueueAll({Cmd::EmergencyStop(), Cmd::EmergencyStop()});
}

void TTimeTableForm::btnStopMouseDown() {
    btnStop->setEnabled(false);
}

void TTimeTableForm::ExecuteEvent() {
    const int row = sgTable->Row();
    if (row < 1)
        return;
    const QString kind = sgTable->Cell(1, row);
    const QString name = sgTable->Cell(2, row);
    int address = 0;
    if (kind == QStringLiteral("ENGINE"))
        address = EngineEventForm->EngineNames().AddressOf(name);
    else if (kind == QStringLiteral("POINTS"))
        address = PointEventForm->PointNames().AddressOf(name);
    RunState state{LastEngine, LastDirection};
    const QList<QByteArray> entries = EventEntries(kind, address, sgTable->Cell(3, row), state);
    LastEngine = state.lastEngine;
    LastDirection = state.lastDirection;
    // All at once: a close while they wait for a slot sends the whole event
    // before the run's stops.
    QueueAll(entries);
}

void TTimeTableForm::QueueToController(const QByteArray& Command) {
    QueueAll({Command});
}

void TTimeTableForm::QueueAll(const QList<QByteArray>& Commands) {
    unsent_ += Commands;
    while (!unsent_.isEmpty()) {
        // Nothing waits for a timer that will not run again.
        if (!Timer->isActive()) {
            SendUnsent();
            return;
        }
        const std::array<bool, 4>& used = ComPortForm->DeferredInUse;
        if (std::all_of(used.begin(), used.end(), [](bool inUse) { return inUse; })) {
            // The tick frees the slots and wakes this wait. The texts stay in
            // unsent_ meanwhile, so that a close can send them in order.
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            continue;
        }
        ComPortForm->DeferCommand(unsent_.takeFirst(), 4, false);
    }
}

void TTimeTableForm::SendUnsent() {
    // Taken off before sending: a warning box opened by Send lets other
    // handlers queue meanwhile.
    while (!unsent_.isEmpty())
        ComPortForm->Send(unsent_.takeFirst());
}

// The tick ---------------------------------------------------------------------

void TTimeTableForm::TimerTimer() {
    Timer->stop();
    ++ticks_;
    if (++Timer->Tag >= kPollEvery) {
        Timer->Tag = 0;
        const ControllerLink::QuietSends quiet(*ComPortForm);
        ComPortForm->Send(Cmd::TrackStatusQuery());
    }
    if (PowerCommandPending) {
        PowerCommandPending = false;
        ComPortForm->Send(PendingPowerCommand);
    }
    ComPortForm->FlushDeferred();
    const QByteArray line = ComPortForm->ReadLine();
    if (!line.isEmpty())
        ProcessReply(line);
    // The link has warned; the run's commands would go nowhere.
    if (ComPortForm->LastSendFailed && Running()) {
        linkEndedRun_ = true;
        btnStop->setEnabled(false);
    }
    // A question of this tick may have outlived the window's closing.
    if (open_)
        Timer->start();
}

void TTimeTableForm::ProcessReply(const QByteArray& Line) {
    if (const std::optional<TrackStatusReading> status = ReadTrackStatusLine(Line)) {
        TrackAPowered = status->aOn;
        TrackBPowered = status->bOn;
        btnPowerOnOff->setVisible(true);
        btnPowerOnOff->setText(TrackAPowered ? QStringLiteral("Track Power Off")
                                             : QStringLiteral("Track Power On"));
        lbStatusCurrent->setText(status->current);
        Status_BarDrawPanel();
        const bool overload = status->overload;
        if (overload && !Overloaded) {
            Overloaded = true;
            btnStop->setEnabled(false);
            btnStart->setEnabled(true);
            // Asked only when the reset can go out.
            if (ComPortForm->CanSend() &&
                MessageDlg(QStringLiteral("Overload detected, reset ?."), MsgType::Confirmation,
                           mbYes | mbCancel) == mbYes)
                ComPortForm->Send(Cmd::OverloadReset());
        }
        Overloaded = overload;
        return;
    }
    if (IsControllerErrorLine(Line) && Running()) {
        btnStop->setEnabled(false);
        MessageDlg(QStringLiteral("Time table stopped due to error from controller:\r\n\n") +
                       QString::fromLatin1(Line),
                   MsgType::Confirmation, mbOK);
        btnStart->setEnabled(true);
    }
}

// Track power, status bar, keys ------------------------------------------------

void TTimeTableForm::btnPowerOnOffKeyDown(Qt::KeyboardModifiers Shift) {
    AltPowerBoth = (Shift & kShiftState) == Qt::AltModifier;
}

void TTimeTableForm::btnPowerOnOffMouseDown() {
    const bool twoOutputs = ComPortForm->TrackOutputs > 1;
    if (TrackAPowered)
        PendingPowerCommand = twoOutputs ? Cmd::TrackPower('A', false) + Cmd::TrackPower('B', false)
                                         : Cmd::TrackPower('A', false);
    else
        PendingPowerCommand = AltPowerBoth && twoOutputs
                                  ? Cmd::TrackPower('A', true) + Cmd::TrackPower('B', true)
                                  : Cmd::TrackPower('A', true);
    AltPowerBoth = false;
    PowerCommandPending = true;
}

void TTimeTableForm::Status_BarDrawPanel() {
    pnStatusA->SetState(TrackAPowered ? clLime : clRed);
    if (ComPortForm && ComPortForm->TrackOutputs > 1)
        pnStatusB->SetState(TrackBPowered ? clLime : clRed);
    else
        pnStatusB->SetState(std::nullopt);
}

void TTimeTableForm::Status_BarClick() {
    if (!Overloaded || ComPortForm->RefuseAction())
        return;
    if (MessageDlg(QStringLiteral("Reset overload detection ?."), MsgType::Confirmation,
                   mbYes | mbCancel) == mbYes)
        ComPortForm->Send(Cmd::OverloadReset());
}

void TTimeTableForm::SpaceBarAction() {
    // Each action is handed over whole: whatever runs while it waits for a
    // slot queues behind it, never between its two commands.
    if ((pumoEStop->isChecked() || pumoTrackPowerOff->isChecked()) && ComPortForm->RefuseAction())
        return;
    if (pumoEStop->isChecked())
        QueueAll({Cmd::EmergencyStop(), Cmd::EmergencyStop()});
    else if (pumoTrackPowerOff->isChecked())
        QueueAll({Cmd::TrackPower('A', false), Cmd::TrackPower('B', false)});
    else if (pumoStopTimeTable->isChecked())
        btnStop->setEnabled(false);
}

bool TTimeTableForm::FormKeyDown(int Key, Qt::KeyboardModifiers Shift) {
    if (Key != Qt::Key_Space || (Shift & kShiftState) != Qt::NoModifier)
        return false;
    SpaceBarAction();
    return true;
}

bool TTimeTableForm::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress: {
        const auto* widget = qobject_cast<QWidget*>(watched);
        if (!open_ || !widget || widget->window() != this)
            break;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (watched == btnPowerOnOff)
            btnPowerOnOffKeyDown(key->modifiers());
        if (FormKeyDown(key->key(), key->modifiers()))
            return true;
        break;
    }
    case QEvent::KeyRelease: {
        const auto* widget = qobject_cast<QWidget*>(watched);
        // The focused button would act on the release of a swallowed space.
        if (open_ && widget && widget->window() == this &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space &&
            (static_cast<QKeyEvent*>(event)->modifiers() & kShiftState) == Qt::NoModifier)
            return true;
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (watched == sgTable->viewport() && mouse->button() == Qt::RightButton) {
            // The menu acts on the selected row, which the right button leaves
            // alone, double clicks included.
            if (PopupAttached && event->type() == QEvent::MouseButtonPress)
                pumusgTable->popup(mouse->globalPosition().toPoint());
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const auto* widget = qobject_cast<QWidget*>(watched);
        if (watched == sgTable->viewport() && mouse->button() == Qt::RightButton)
            return true;
        if (mouse->button() == Qt::LeftButton && widget &&
            (widget == Status_Bar || widget->parentWidget() == Status_Bar)) {
            Status_BarClick();
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}
