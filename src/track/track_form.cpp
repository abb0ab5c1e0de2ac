/*
 * The track control window turns clicks, keys and menu choices into controller commands queued in
 * two slots, and one timer tick drains them. Each tick stops the timer and sends a pending stop
 * request or a periodic poll, the owed selection, both slots and any speed change. It then reads
 * one reply line and restarts the timer while the window is open. Timer->Tag carries either the
 * last speed sent or a pending request. FormShow and FormClose bracket each opening: the
 * application key filter, the timer and the parked engine windows.
 */
#include "track/track_form.h"

#include "common/controls.h"
#include "common/dialogs.h"
#include "link/commands.h"
#include "link/commdiag.h"
#include "link/commport.h"
#include "track/eng_form.h"

#include <QActionGroup>
#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollArea>
#include <QShowEvent>
#include <QSlider>
#include <QToolButton>

TTrackForm* TrackForm = nullptr;

TTrackForm::TTrackForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TrackForm"));
    BuildControls();
    connect(btnSaveSettings, &QPushButton::clicked, this, &TTrackForm::btnSaveSettingsClick);
    connect(btnLoadSettings, &QPushButton::clicked, this, &TTrackForm::btnLoadSettingsClick);
    FormCreate();
}

TTrackForm::~TTrackForm() {
    // The application-wide key filter is installed only while the window is open, so it is removed
    // only then.
    if (open_)
        qApp->removeEventFilter(this);
}

void TTrackForm::FormCreate() {
    pumoNewEngineWindow->setVisible(true);
    pumoNewEngineWindow->setEnabled(true);
    pumoNewEngForm->setVisible(true);
    pumoNewEngForm->setEnabled(true);
    MovingControl = nullptr;
    // The shown address starts at 3, both in the spin control and in the panel Tag that
    // ShownAddress reads.
    udEngAddress->setPosition(3);
    pnEngAddress->Tag = 3;
    TrackImageFile.clear();
    CommandSlots = {};
    CommandSlotFull = {};
    FunctionOnColours.fill(clLime);
    TrackAPowered = false;
    TrackBPowered = false;
    LayoutModified = false;
    SelectedEngine = 0;
    PollTick = 0;
    Timer->stop();
}

int TTrackForm::ShownAddress() const {
    return pnEngAddress->Tag;
}

// Command queue -------------------------------------------------------------

bool TTrackForm::WaitForSlot() {
    // Only the tick frees a slot. While the timer runs each tick wakes this
    // wait; once it is stopped (the window closed, or a tick or dialog further
    // down this call stack holds it) no slot can come free here, so the
    // command is dropped rather than waited on for ever.
    ++slotWaits_;
    while (SlotsFull() && Timer->isActive())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    --slotWaits_;
    // False means both slots are still full and the caller has to drop its entry.
    return !SlotsFull();
}

bool TTrackForm::QueueCommand(const QByteArray& Command) {
    // Any command not starting with "AC" disables the DCC Concepts setup entry until FormShow
    // enables it again.
    if (!Command.startsWith("AC"))
        pumoDCCConceptsSetup->setEnabled(false);
    return WaitForSlot() && FillSlot(Command);
}

bool TTrackForm::QueueEngineEntry(int Address, const QByteArray& Entry) {
    pumoDCCConceptsSetup->setEnabled(false);
    if (!WaitForSlot())
        return false;
    // Decided only now: while this waited, an engine window may have queued a
    // selection of its own engine.
    const QByteArray text = EngineCommandEntry(Address, Entry);
    // A selection was put in front exactly when the text grew, so the slot records it as selecting
    // Address. An empty entry for the already selected engine queues nothing but still counts as
    // done.
    if (!text.isEmpty())
        FillSlot(text, text.size() != Entry.size() ? quint16(Address) : quint16(0),
                 quint16(Address));
    return true;
}

void TTrackForm::QueueForDisplayedEngine(const QByteArray& Command) {
    const int shown = ShownAddress();
    // Example: showing engine 7 while 4 is selected queues the selection of 7, then any pending
    // step-mode letter with the status query, and then the command, each waiting for a slot.
    if (shown != SelectedEngine) {
        if (!QueueEngineEntry(shown, {}))
            return;
        const QByteArray letter = TakePendingStepMode(shown);
        if (!letter.isEmpty()) {
            if (!QueueEngineEntry(shown, letter + Cmd::EngineStatusQuery())) {
                // Never told: the next selection sends it.
                StepModes[size_t(shown)] = letter == Cmd::StepMode(true) ? 'j' : 'y';
                return;
            }
            StatusOwed = false;
        }
    }
    QueueEngineEntry(shown, Command);
}

bool TTrackForm::SendEngineCommand(quint16 Address, const QByteArray& Command, bool Force) {
    // Without Force a full queue refuses at once rather than waiting.
    if (!Force && SlotsFull())
        return false;
    return QueueEngineEntry(Address, Command);
}

void TTrackForm::RemoveEngineWindow(QObject* Sender) {
    for (qsizetype i = 0; i < EngineWindows.size(); ++i) {
        if (EngineWindows[i] == Sender) {
            EngineWindows.removeAt(i);
            return;
        }
    }
    MessageDlg(QStringLiteral("Error in software."), MsgType::Error, mbOK);
}

void TTrackForm::DoSpaceBarAction(QObject*) {
    SpaceBarAction();
}

void TTrackForm::MarkLayoutModified(QObject*) {
    LayoutModified = true;
}

void TTrackForm::SpaceBarAction() {
    // The menu choices are tried in this order; with none of the four checked the space bar does
    // nothing.
    if (pumoSpaceBarEStopAll->isChecked()) {
        RequestStopAll(false);
        return;
    }
    if (pumoSpaceBarStopAll->isChecked()) {
        RequestStopAll(true);
        return;
    }
    const bool powerOff = pumoSpaceBarPowerOff->isChecked();
    if (!powerOff && !pumoSpaceBarStopEngine->isChecked())
        return;
    // Power off switches both outputs in one entry; stop engine sends the stop text twice, as the
    // tick's stop does.
    QueueCommand(powerOff ? Cmd::TrackPower('A', false) + Cmd::TrackPower('B', false)
                          : Cmd::StopEngine() + Cmd::StopEngine());
}

void TTrackForm::RequestStopAll(bool StopAll) {
    if (ComPortForm->RefuseAction())
        return;
    // Tag holds one request, so a second request before the next tick replaces the first; the tick
    // sends it and then clears Tag.
    Timer->Tag = StopAll ? kStopAllRequest : kEmergencyStopRequest;
    for (const QPointer<TEngineForm>& window : EngineWindows) {
        if (!window)
            continue;
        window->sbStop->setEnabled(false);
        window->tbSpeed->setValue(0);
    }
}

void TTrackForm::RequestDccReset() {
    if (ComPortForm->RefuseAction())
        return;
    Timer->Tag = kDccResetRequest;
    for (TPanel* panel : FunctionPanels) {
        panel->setColor(clSilver);
        panel->Tag %= 32;
    }
    for (const QPointer<TEngineForm>& window : EngineWindows) {
        if (!window)
            continue;
        window->ResetFunctionButtons();
        window->sbStop->setEnabled(false);
        window->tbSpeed->setValue(0);
    }
}

void TTrackForm::TimerTimer() {
    // Stopped first so that event processing inside this tick cannot start another tick on top of
    // it.
    Timer->stop();
    const auto send = [](const QList<QByteArray>& writes) {
        for (const QByteArray& text : writes)
            ComPortForm->Send(text);
    };

    const PollStep poll = RequestOrPoll(Timer->Tag);
    if (poll.request) {
        send(poll.writes);
    } else {
        const ControllerLink::QuietSends quiet(*ComPortForm);
        send(poll.writes);
    }
    if (poll.request) {
        // After a request the tag and the slider both become 0, so the speed step below writes
        // nothing for it.
        Timer->Tag = 0;
        tbarSpeed->setValue(0);
    }

    send(SelectIfNone(ShownAddress()));

    for (int slot = 0; slot < 2; ++slot)
        if (const std::optional<QByteArray> entry = TakeSlot(slot))
            ComPortForm->Send(*entry);

    const int position = tbarSpeed->value();
    // Speed is written only when the slider moved since the last write, and Tag takes the new
    // position before the writes go out.
    if (Timer->Tag != position) {
        const QList<QByteArray> writes = SpeedWrites(ShownAddress(), position);
        Timer->Tag = position;
        tbarSpeed->setToolTip(TickSpeedHint(position, tbarSpeed->maximum()));
        send(writes);
    }

    // One reply line is read per tick and matched against the four kinds in this order; any other
    // line is ignored.
    const QByteArray line = ComPortForm->ReadLine();
    if (IsTrackStatusLine(line))
        ParseTrackStatus(line);
    else if (IsEngineStatusLine(line))
        ParseEngineStatus(line);
    else if (IsAnalogSpeedLine(line))
        ParseAnalogStatus(line);
    else if (IsControllerErrorLine(line))
        MessageDlg(QStringLiteral("Controller error: ") + QString::fromLatin1(line), MsgType::Error,
                   mbOK);

    // A dialog of this tick may have outlived the window's closing.
    if (open_)
        Timer->start();
}

// Opening and closing -------------------------------------------------------

void TTrackForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Window-system shows, such as a restore from minimised, do not rerun FormShow, and open_
    // limits it to once per opening.
    if (!event->spontaneous() && !open_)
        FormShow();
}

void TTrackForm::done(int result) {
    // Runs FormClose before the dialog closes, so the timer and the key filter stop first.
    if (open_)
        FormClose();
    QDialog::done(result);
}

void TTrackForm::keyPressEvent(QKeyEvent* event) {
    // Escape is swallowed so that it does not close the dialog.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TTrackForm::FormShow() {
    open_ = true;
    InstallApplicationFilter(this);
    LayoutModified = false;
    LastDirection = 'x';
    udEngAddress->Max = ComPortForm->MaxEngineAddress;
    SelectedEngine = 0;
    // With no engine recorded and a status owed, the first tick selects the shown engine and
    // queries it.
    StatusOwed = true;
    setWindowTitle(QStringLiteral("Track Control - ") +
                   QString::fromLatin1(ComPortForm->VersionLine));
    ComPortForm->Send(Cmd::Operating());
    ComPortForm->Send(Cmd::Operating());
    PollTick = 0;
    Timer->start();
    const bool twoOutputs = ComPortForm->TrackOutputs > 1;
    pnPowerB->setVisible(twoOutputs);
    // With one output, panel A takes the width of both panels.
    pnPowerA->setFixedWidth(twoOutputs ? pnPowerB->width() : 2 * pnPowerB->width());
    pumoDCCConceptsSetup->setEnabled(true);
    const int maxStep = ComPortForm->MaxSpeedStep;
    tbarSpeed->setMaximum(maxStep);
    tbarSpeed->setMinimum(-maxStep);
    tbarSpeed->setToolTip(maxStep == 28 ? QStringLiteral("SPEED 0, 28 STEPS")
                                        : QStringLiteral("SPEED 0, 128 STEPS"));
    tbarSpeed->setTickInterval(maxStep == 28 ? 2 : 10);
    const bool adc = ComPortForm->HasADC;
    const char set = ComPortForm->ADCSet;
    pumoAnalogControl->menuAction()->setEnabled(adc);
    for (int n = 1; n <= 8; ++n) {
        // ADCSet '1' enables pots 1 to 4, '2' pots 5 to 8 and '3' all eight; without an ADC all
        // stay disabled.
        const bool inSet = n <= 4 ? (set == '1' || set == '3') : (set == '2' || set == '3');
        pumoPOT[size_t(n - 1)]->setEnabled(adc && inSet);
    }
    RestoreEngineWindows();
}

void TTrackForm::FormClose() {
    // Cleared first, so a tick that finishes inside a dialog does not restart the timer.
    open_ = false;
    qApp->removeEventFilter(this);
    Timer->stop();
    if (CommDiagForm && CommDiagForm->isVisible())
        CommDiagForm->close();
    ParkEngineWindows();
    const bool somethingToSave = !EngineButtons.isEmpty() || !PointControls.isEmpty() ||
                                 !PacketButtons.isEmpty() || !EngineWindows.isEmpty();
    // The windows are parked already, so the file records them where they stood.
    // A load that is cut short by the closing leaves a half-loaded layout,
    // which is not offered for saving.
    if (LayoutModified && somethingToSave && !layoutFileBusy_ &&
        MessageDlg(QStringLiteral("Save settings before closing ?"), MsgType::Confirmation,
                   mbYes | mbNo) == mbYes)
        WriteSettingsFile();
    CloseEngineWindows();
}

void TTrackForm::CloseEngineWindows() {
    // Each pass removes the first entry, either through the window's own report or below, so the
    // loop ends.
    while (!EngineWindows.isEmpty()) {
        const QPointer<TEngineForm> first = EngineWindows.first();
        if (first)
            first->close();
        // Closed from inside a wait for a free slot, a window may be further
        // down the stack (showing itself, or clicked): it must outlive that.
        if (slotWaits_ == 0)
            QCoreApplication::processEvents();
        // A window that did not report its closing must not hold the loop.
        if (!EngineWindows.isEmpty() && EngineWindows.first() == first)
            EngineWindows.removeFirst();
    }
}

void TTrackForm::ParkEngineWindows() {
    for (const QPointer<TEngineForm>& window : EngineWindows) {
        if (!window)
            continue;
        // The position is kept so that RestoreEngineWindows can put the window back at the next
        // FormShow.
        window->ParkedLeft = window->x();
        window->ParkedTop = window->y();
        window->move(-window->width(), -window->height());
        // Window managers may pull a window back from negative coordinates.
        window->hide();
        window->Timer1->stop();
    }
}

void TTrackForm::RestoreEngineWindows() {
    for (const QPointer<TEngineForm>& window : EngineWindows) {
        if (!window)
            continue;
        window->move(window->ParkedLeft, window->ParkedTop);
        window->show();
        window->Timer1->start();
    }
}

// Keyboard ------------------------------------------------------------------

bool TTrackForm::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const auto* widget = qobject_cast<QWidget*>(watched);
        // Only keys aimed at widgets inside this window, while it is open, are handled here; the
        // rest pass on.
        if (!open_ || !widget || widget->window() != this)
            break;
        auto* key = static_cast<QKeyEvent*>(event);
        if (event->type() == QEvent::KeyPress)
            return FormKeyDown(key->key(), key->modifiers());
        // Holding a key repeats its release too; only the real one counts.
        if (key->isAutoRepeat())
            return key->key() >= Qt::Key_F1 && key->key() <= Qt::Key_F12;
        return FormKeyUp(key->key(), key->modifiers());
    }
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

namespace {

// Shift, Control, Alt and Meta; other modifier bits, such as the keypad flag, are ignored.
constexpr Qt::KeyboardModifiers kShiftState =
    Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

} // namespace

bool TTrackForm::FormKeyDown(int Key, Qt::KeyboardModifiers Shift) {
    // Only a bare space runs the action; with any of these modifiers the key goes on to the
    // widget.
    if (Key != Qt::Key_Space || (Shift & kShiftState) != Qt::NoModifier)
        return false;
    SpaceBarAction();
    return true;
}

bool TTrackForm::FormKeyUp(int Key, Qt::KeyboardModifiers Shift) {
    const Qt::KeyboardModifiers state = Shift & kShiftState;
    if (state == Qt::NoModifier && Key >= Qt::Key_F1 && Key <= Qt::Key_F12) {
        // F1 clicks panel 1 and F12 panel 12; panel 0 has no key.
        DecoderFunctionClick(FunctionPanels[size_t(Key - Qt::Key_F1 + 1)]);
        return true;
    }
    // Alt alone with A, E or R asks for stop all, emergency stop or a DCC reset.
    if (state != Qt::AltModifier)
        return false;
    switch (Key) {
    case Qt::Key_A:
        RequestStopAll(true);
        return true;
    case Qt::Key_E:
        RequestStopAll(false);
        return true;
    case Qt::Key_R:
        RequestDccReset();
        return true;
    default:
        return false;
    }
}

// Track power ---------------------------------------------------------------

bool TTrackForm::AskOverloadReset() {
    return MessageDlg(QStringLiteral("Reset overload detection ?."), MsgType::Confirmation,
                      mbYes | mbCancel) == mbYes;
}

void TTrackForm::PowerClick(TPanel* Panel, char Output) {
    if (ComPortForm->RefuseAction())
        return;
    // Decided on what the operator clicked: a status line handled while the
    // question is open or while queueing waits may recolour the panel.
    const bool switchOn = Panel->Color() == clRed;
    // An overload is reset first when the operator agrees; declining leaves the power untouched.
    if (Overloaded) {
        if (!AskOverloadReset())
            return;
        QueueCommand(Cmd::OverloadReset());
    }
    // A panel that was red switches its output on; any other colour switches it off.
    QueueCommand(Cmd::TrackPower(Output, switchOn));
}

void TTrackForm::pnPowerAClick() {
    PowerClick(pnPowerA, 'A');
}

void TTrackForm::pnPowerBClick() {
    PowerClick(pnPowerB, 'B');
}

void TTrackForm::pnCurrentClick() {
    // RefuseAction and the question are reached only while an overload is flagged.
    if (Overloaded && !ComPortForm->RefuseAction() && AskOverloadReset())
        QueueCommand(Cmd::OverloadReset());
}
