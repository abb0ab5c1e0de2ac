/*
 * Holds the track window's state that needs no widget and builds the texts each tick writes.
 * Entries wait in two slots that fill in order and are emptied by TakeSlot. SelectedEngine records
 * which engine the controller last had selected; the selection helpers read and update it, so a
 * selection is written only when it changes. Step modes wait lowercase until a selection sends
 * them, then turn uppercase. Function labels sit in one flat table.
 */
#include "track/track_cycle.h"

#include "link/commands.h"

namespace {

bool ValidAddress(int address) {
    return address >= kFirstEngineAddress && address <= kLastEngineAddress;
}

bool ValidFunction(int function) {
    return function >= 0 && function < kFunctionCount;
}

// One row of kFunctionCount entries per address, starting at kFirstEngineAddress: with 29
// functions, F3 of the second address lands at 29 + 3 = 32.
size_t LabelIndex(int address, int function) {
    return size_t(address - kFirstEngineAddress) * kFunctionCount + size_t(function);
}

} // namespace

FunctionLabelTable::FunctionLabelTable() {
    labels_.reserve(size_t(kLastEngineAddress) * kFunctionCount);
    for (int address = kFirstEngineAddress; address <= kLastEngineAddress; ++address)
        for (int function = 0; function < kFunctionCount; ++function)
            labels_.push_back(DefaultLabel(function));
}

QString FunctionLabelTable::DefaultLabel(int function) {
    // One shared string per function keeps the 296931 defaults cheap.
    static const std::array<QString, kFunctionCount> defaults = [] {
        std::array<QString, kFunctionCount> texts;
        texts[0] = QStringLiteral("FL");
        for (int n = 1; n < kFunctionCount; ++n)
            texts[size_t(n)] = QStringLiteral("F") + QString::number(n);
        return texts;
    }();
    return ValidFunction(function) ? defaults[size_t(function)] : QString();
}

QString FunctionLabelTable::Label(int address, int function) const {
    if (!ValidAddress(address) || !ValidFunction(function))
        return DefaultLabel(function);
    return labels_[LabelIndex(address, function)];
}

void FunctionLabelTable::SetLabel(int address, int function, const QString& label) {
    if (ValidAddress(address) && ValidFunction(function))
        labels_[LabelIndex(address, function)] = label;
}

void FunctionLabelTable::SetLabelForAll(int function, const QString& label) {
    for (int address = kFirstEngineAddress; address <= kLastEngineAddress; ++address)
        SetLabel(address, function, label);
}

// Indexed by the address itself, so each holds one entry more than the last address, and entry 0
// is unused.
TrackCycle::TrackCycle()
    : EngineVolumes(size_t(kLastEngineAddress) + 1, 0),
      StepModes(size_t(kLastEngineAddress) + 1, 'X'),
      AnalogPots(size_t(kLastEngineAddress) + 1, 0) {}

bool TrackCycle::FillSlot(const QByteArray& command, quint16 selects, quint16 engine) {
    // Slot 0 is tried first, so slot 1 fills only while slot 0 is taken, which keeps the queue
    // order.
    for (size_t i = 0; i < CommandSlots.size(); ++i) {
        if (!CommandSlotFull[i]) {
            CommandSlots[i] = command;
            CommandSlotFull[i] = true;
            SlotSelections[i] = selects;
            SlotEngines[i] = engine;
            return true;
        }
    }
    return false;
}

std::optional<QByteArray> TrackCycle::TakeSlot(int slot) {
    const size_t i = size_t(slot);
    if (i >= CommandSlots.size() || !CommandSlotFull[i])
        return std::nullopt;
    CommandSlotFull[i] = false;
    SlotSelections[i] = 0;
    SlotEngines[i] = 0;
    return CommandSlots[i];
}

QByteArray TrackCycle::TakePendingStepMode(int address) {
    if (!ValidAddress(address))
        return {};
    char& mode = StepModes[size_t(address)];
    if (mode != 'j' && mode != 'y')
        return {};
    // The uppercase letter marks the mode as sent, so it goes out once; 'j' asks Cmd::StepMode for
    // true, 'y' for false.
    mode = mode == 'j' ? 'J' : 'Y';
    return Cmd::StepMode(mode == 'J');
}

QList<QByteArray> TrackCycle::SelectionEntries(int shown) {
    if (shown == SelectedEngine)
        return {};
    SelectedEngine = quint16(shown);
    QList<QByteArray> entries{Cmd::SelectEngine(shown)};
    const QByteArray letter = TakePendingStepMode(shown);
    if (!letter.isEmpty()) {
        entries.append(letter + Cmd::EngineStatusQuery());
        StatusOwed = false;
    }
    return entries;
}

QByteArray TrackCycle::EngineCommandEntry(int address, const QByteArray& command) {
    // An empty command for the selected engine gives an empty entry, which the caller does not
    // queue.
    if (address == SelectedEngine)
        return command;
    SelectedEngine = quint16(address);
    return Cmd::SelectEngine(address) + command;
}

TrackCycle::PollStep TrackCycle::RequestOrPoll(int tag) {
    PollStep step;
    if (IsStopOrResetRequest(tag)) {
        step.request = true;
        const QByteArray request = tag == kDccResetRequest  ? Cmd::DccReset()
                                   : tag == kStopAllRequest ? Cmd::StopAll()
                                                            : Cmd::EmergencyStop();
        step.writes = {request, request};
        return step;
    }
    // Requests do not count: from PollTick 0, the tenth call without a request adds the status
    // query and restarts the count.
    if (++PollTick >= 10) {
        PollTick = 0;
        step.writes.append(Cmd::TrackStatusQuery());
    }
    return step;
}

QList<QByteArray> TrackCycle::SelectIfNone(int shown) {
    if (SelectedEngine != 0 && !StatusOwed)
        return {};
    // The slots go out after this selection; each entry must still reach the
    // engine that was selected when it was queued.
    quint16 selected = quint16(shown);
    // Tracks which engine each slot leaves selected. Example: shown engine 3, slot 0 selects 5,
    // slot 1 holds a command for 3 with no selection. After slot 0 the controller has 5, so slot 1
    // gets the selection of 3 put in front, and SelectedEngine ends at 3.
    for (size_t i = 0; i < CommandSlots.size(); ++i) {
        if (!CommandSlotFull[i])
            continue;
        if (SlotSelections[i] == 0 && SlotEngines[i] != 0 && SlotEngines[i] != selected) {
            CommandSlots[i].prepend(Cmd::SelectEngine(SlotEngines[i]));
            SlotSelections[i] = SlotEngines[i];
        }
        if (SlotSelections[i] != 0)
            selected = SlotSelections[i];
    }
    SelectedEngine = selected;
    StatusOwed = false;
    QList<QByteArray> writes{Cmd::SelectEngine(shown)};
    const QByteArray letter = TakePendingStepMode(shown);
    if (!letter.isEmpty())
        writes.append(letter);
    // Unlike SelectionEntries, the query goes out even without a pending letter.
    writes.append(Cmd::EngineStatusQuery());
    return writes;
}

QList<QByteArray> TrackCycle::SpeedWrites(int shown, int position) {
    QList<QByteArray> writes = SelectionEntries(shown);
    if (position == 0) {
        // Stop is written twice and the direction is cleared, so the next non-zero position
        // resends its direction pair.
        writes << Cmd::StopEngine() << Cmd::StopEngine();
        LastDirection = 'x';
        return writes;
    }
    const char direction = position > 0 ? '>' : '<';
    // Example: after position 5, position -4 writes the reverse text twice and then the speed; -6
    // after that writes only the speed.
    if (LastDirection != direction) {
        const QByteArray pair = position > 0 ? Cmd::Forward() : Cmd::Reverse();
        writes << pair << pair;
        LastDirection = direction;
    }
    writes.append(Cmd::Speed(position));
    return writes;
}

QString TickSpeedHint(int position, int sliderMaximum) {
    // Example: position -7 with maximum 28 gives "SPEED 7, STEPS 28". Any other maximum reads as
    // 128 steps, and the 64-bit abs keeps INT_MIN from overflowing.
    return QStringLiteral("SPEED ") + QString::number(qAbs(qint64(position))) +
           (sliderMaximum == 28 ? QStringLiteral(", STEPS 28") : QStringLiteral(", STEPS 128"));
}

QString StepModeSpeedHint(int speed, bool steps128) {
    return QStringLiteral("SPEED ") + QString::number(qAbs(qint64(speed))) +
           (steps128 ? QStringLiteral(", 128 STEPS") : QStringLiteral(", 28 STEPS"));
}
