#pragma once

#include "link/commands.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <array>
#include <optional>
#include <vector>

// What the track window knows and decides without any widget: the two-slot
// command queue, the engine selection, the poll count, the per-address tables
// and the writes each step of the 50 ms tick makes. The window feeds it the
// shown address and the slider, and sends what it returns.

inline constexpr int kFunctionCount = 29; // FL (function 0) and F1..F28

// Values of the timer's Tag at or below kEmergencyStopRequest are requests,
// not speeds; only one can be pending.
inline constexpr int kEmergencyStopRequest = -1000;
inline constexpr int kStopAllRequest = -1001;
inline constexpr int kDccResetRequest = -1002;
inline bool IsStopOrResetRequest(int tag) {
    return tag <= kEmergencyStopRequest;
}

// The labels the function panels show, per engine address and function.
class FunctionLabelTable {
public:
    FunctionLabelTable();
    static QString DefaultLabel(int function); // "FL", "F1" .. "F28"
    // Addresses outside 1..10239 or functions outside 0..28 read the default and
    // change nothing.
    QString Label(int address, int function) const;
    void SetLabel(int address, int function, const QString& label);
    void SetLabelForAll(int function, const QString& label);

private:
    std::vector<QString> labels_; // (address - 1) * kFunctionCount + function
};

class TrackCycle {
public:
    TrackCycle();

    // Command queue: slot A then slot B. B is filled only while A is full and
    // the tick empties both, so entries leave in the order they were queued.
    std::array<QByteArray, 2> CommandSlots;
    std::array<bool, 2> CommandSlotFull{};
    // The engine a full slot's entry selects on the controller; 0 none.
    std::array<quint16, 2> SlotSelections{};
    // The engine a full slot's entry is meant for; 0 for an entry that acts on
    // whatever the controller has selected.
    std::array<quint16, 2> SlotEngines{};
    bool SlotsFull() const { return CommandSlotFull[0] && CommandSlotFull[1]; }
    // Puts the text into the first free slot; false when both are full.
    // `selects`: the engine the entry selects, if any; `engine`: the one it is
    // meant for, if any.
    bool FillSlot(const QByteArray& command, quint16 selects = 0, quint16 engine = 0);
    // The text of a full slot, which is then free; empty when it was free.
    std::optional<QByteArray> TakeSlot(int slot);

    quint16 SelectedEngine = 0; // 0: none, the next tick selects the shown engine
    // The shown engine has not been asked for its status since it came to be
    // shown: the next tick selects it and sends "Q", whatever else was
    // selected in between.
    bool StatusOwed = false;
    char LastDirection = 'x'; // '>', '<' or 'x' (none)
    int PollTick = 0;

    FunctionLabelTable FunctionLabels;
    std::vector<quint8> EngineVolumes; // indexed by address, 0 unused
    std::vector<char> StepModes;       // 'X' not set, 'Y'/'J' sent, 'y'/'j' pending
    std::vector<quint8> AnalogPots;    // potentiometer 1..8 driving the engine, 0 none

    bool TrackAPowered = false;
    bool TrackBPowered = false;
    bool Overloaded = false;

    // Upper-cases a pending 'j' or 'y' of the address and returns the letter;
    // empty when none is pending.
    QByteArray TakePendingStepMode(int address);

    // Queue entries that select the shown engine when the controller has
    // another one selected: "E" + address + LF, then a pending step-mode letter
    // with "Q". Records the selection. Empty when the engine is selected.
    QList<QByteArray> SelectionEntries(int shown);

    // The one entry an engine window's command becomes: the command alone for
    // the selected engine, else the selection in front of it (a pending
    // step-mode letter is not sent on this path). Records the selection.
    QByteArray EngineCommandEntry(int address, const QByteArray& command);

    // Step 2 of the tick. A pending request in tag gives its character twice
    // as two writes and does not count towards the poll; otherwise every 10th
    // call gives the track-status query.
    struct PollStep {
        QList<QByteArray> writes;
        bool request = false;
    };
    PollStep RequestOrPoll(int tag);

    // Step 3: with no engine selected, or a status owed to the shown engine,
    // selects the shown one and asks for its status: "E" + address + LF, a
    // pending step-mode letter, "Q", each its own write. A selection still
    // waiting in a slot goes out after these and stays the one recorded; an
    // entry waiting for the engine selected before gets its selection back in
    // front.
    QList<QByteArray> SelectIfNone(int shown);

    // Step 5, when the slider's position differs from the speed last sent:
    // the selection of the shown engine when another is selected, the direction
    // pair when the direction changes, then the speed; position 0 is the stop pair.
    QList<QByteArray> SpeedWrites(int shown, int position);
};

// The slider hint after the tick sent a speed: "SPEED 7, STEPS 128".
QString TickSpeedHint(int position, int sliderMaximum);
// The slider hint of a speed-step mode shown: "SPEED 7, 128 STEPS".
QString StepModeSpeedHint(int speed, bool steps128);
