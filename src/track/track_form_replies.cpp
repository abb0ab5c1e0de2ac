// The track window's handling of the replies its tick reads: track status,
// engine status and the speed of an engine driven by a potentiometer.
#include "common/controls.h"
#include "common/dialogs.h"
#include "link/commands.h"
#include "link/commport.h"
#include "link/status_lines.h"
#include "track/eng_form.h"
#include "track/track_form.h"

#include <QSlider>

// Updates both power panels, the current reading and the overload state from a track status line;
// a line that does not parse changes nothing.
void TTrackForm::ParseTrackStatus(const QByteArray& Line) {
    const std::optional<TrackStatusReading> status = ReadTrackStatusLine(Line);
    if (!status)
        return;
    TrackAPowered = status->aOn;
    TrackBPowered = status->bOn;
    pnPowerA->setColor(TrackAPowered ? clLime : clRed);
    pnPowerB->setColor(TrackBPowered ? clLime : clRed);
    // Overloaded still holds the previous reply's state here, because it is updated only at the
    // end.
    if (status->currentIsText)
        pumoOverloadReset->setEnabled(Overloaded);
    pnCurrent->setCaption(status->current);
    // Asked only when the reset can go out; a poll's reply needs no other word.
    if (status->overload && !Overloaded && ComPortForm->CanSend() &&
        MessageDlg(QStringLiteral("Overload detected, reset ?."), MsgType::Confirmation,
                   mbYes | mbCancel) == mbYes)
        ComPortForm->Send(Cmd::OverloadReset());
    // Kept for the next reply, so the question comes once as an overload starts, not on every poll
    // that still reports it.
    Overloaded = status->overload;
}

// A reply for an engine other than the one shown is ignored. A potentiometer drives this engine,
// so the slider and control panel are disabled and only follow the reported speed.
void TTrackForm::ParseAnalogStatus(const QByteArray& Line) {
    const std::optional<AnalogStatusReading> status = ReadAnalogStatusLine(Line);
    if (!status || status->address != ShownAddress())
        return;
    ShowSpeedSteps(QByteArray(1, status->letter), status->speed);
    tbarSpeed->setEnabled(false);
    tbarSpeed->setValue(status->speed);
    pnEngControl->setEnabled(false);
    // The slider's position, not the reported number: a speed the slider
    // cannot show must never be taken for a stop or reset request.
    Timer->Tag = tbarSpeed->value();
    pumoDeactivateAnalogueControl->setEnabled(true);
    // The status query goes out when the address is outside the table or the table does not yet
    // record a pot for it.
    const bool tabled =
        status->address >= kFirstEngineAddress && status->address <= kLastEngineAddress;
    if (!tabled || AnalogPots[size_t(status->address)] == 0) {
        const ControllerLink::QuietSends quiet(*ComPortForm);
        ComPortForm->Send(Cmd::EngineStatusQuery());
    }
}

// Sets the slider for the step-mode letter: "Y" gives -28..28 with ticks every 2, "J" gives
// -126..126 with ticks every 10. Any other letter unchecks both items and leaves range and hint as
// they were.
void TTrackForm::ShowSpeedSteps(const QByteArray& Letter, int Speed) {
    pumoSpeedSteps28->setChecked(Letter == "Y");
    if (pumoSpeedSteps28->isChecked()) {
        tbarSpeed->setMinimum(-28);
        tbarSpeed->setMaximum(28);
        tbarSpeed->setToolTip(StepModeSpeedHint(Speed, false));
        tbarSpeed->setTickInterval(2);
    }
    pumoSpeedSteps128->setChecked(Letter == "J");
    if (pumoSpeedSteps128->isChecked()) {
        tbarSpeed->setMinimum(-126);
        tbarSpeed->setMaximum(126);
        tbarSpeed->setToolTip(StepModeSpeedHint(Speed, true));
        tbarSpeed->setTickInterval(10);
    }
}

// Engine windows on the reply's address are always updated; the main panels change only for the
// shown engine.
void TTrackForm::ParseEngineStatus(const QByteArray& Line) {
    const std::optional<EngineStatusReading> status = ReadEngineStatusLine(Line);
    if (!status)
        return;
    const int address = status->address;
    const bool shown = address == ShownAddress();
    if (shown) {
        pnEngControl->setEnabled(true);
        tbarSpeed->setEnabled(true);
    }
    UpdateEngineWindows(address, status->fields);
    if (shown) {
        // Without a speed the hint keeps the number the slider shows.
        ShowSpeedSteps(status->stepMode, status->speed.value_or(tbarSpeed->value()));
    }
    if (shown && status->speed) {
        const int speed = *status->speed;
        // A negative speed means reverse: -5 lights reverse and sets LastDirection to '<'. A speed
        // of zero then greys both direction panels and lights stop.
        pnEngForward->setColor(speed < 0 ? clSilver : clLime);
        pnEngReverse->setColor(speed < 0 ? clLime : clSilver);
        LastDirection = speed < 0 ? '<' : '>';
        tbarSpeed->setValue(speed);
        // Taken from the slider, so a speed beyond its range is stored clamped.
        Timer->Tag = tbarSpeed->value();
        if (speed == 0) {
            pnEngStop->setColor(clRed);
            pnEngForward->setColor(clSilver);
            pnEngReverse->setColor(clSilver);
        } else {
            pnEngStop->setColor(clSilver);
        }
    }
    if (shown) {
        // Bytes 0 to 3 of the reply cover F0-F4, F5-F12, F13-F20 and F21-F28; a missing byte
        // leaves its panels as they were.
        static constexpr int ranges[4][2] = {{0, 4}, {5, 12}, {13, 20}, {21, 28}};
        for (size_t i = 0; i < 4; ++i)
            if (const std::optional<quint8> bits = status->functionBytes[i])
                ApplyFunctionBits(ranges[i][0], ranges[i][1], *bits);
    }
    if (status->volume)
        EngineVolumes[size_t(address)] = *status->volume;
    // Stored for every address, shown or not. A nonzero value means a pot drives the engine, and
    // the manual speed controls are disabled.
    AnalogPots[size_t(address)] = status->pot;
    if (shown) {
        const bool analogue = AnalogPots[size_t(address)] != 0;
        pumoDeactivateAnalogueControl->setEnabled(analogue);
        tbarSpeed->setEnabled(!analogue);
        pnEngFaster->setEnabled(!analogue);
        pnEngSlower->setEnabled(!analogue);
    }
}

void TTrackForm::UpdateEngineWindows(int Address, const QList<QByteArray>& Fields) {
    // Iterates a copy, so a handler that changes EngineWindows does not disturb the loop;
    // destroyed windows read as null and are skipped.
    const QList<QPointer<TEngineForm>> windows = EngineWindows;
    for (const QPointer<TEngineForm>& window : windows)
        if (window && window->Address == Address)
            window->ApplyEngineStatus(Fields);
}

void TTrackForm::ApplyFunctionBits(int First, int Last, int Bits) {
    for (int n = First; n <= Last; ++n) {
        TPanel* panel = FunctionPanels[size_t(n)];
        // Tag holds the function number, plus 32 while on. A Tag of 35 is function 3 shown on;
        // with its bit clear it becomes 3 and silver.
        const int k = panel->Tag % 32;
        if (FunctionBitSet(Bits, k)) {
            panel->Tag = k + 32;
            panel->setColor(FunctionOnColours[size_t(k)]);
        } else {
            panel->Tag = k;
            panel->setColor(clSilver);
        }
        panel->setEnabled(true);
    }
}
