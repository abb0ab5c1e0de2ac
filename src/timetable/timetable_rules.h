#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The timetable's text rules, free of widgets: event times, the name lists of
// the event dialogs, the action texts of engine events and the commands each
// event sends.

inline constexpr int kPointNameCount = 512;
inline constexpr int kMaxEngineNames = 10239;
inline constexpr int kDefaultEngineNames = 127;

// Event times in seconds, two decimals with the user's decimal separator (the
// default QLocale's) and digits 0-9, never with a group separator.
QString FormatEventTime(double seconds);
// Empty when the text is not a finite number in the user's format.
std::optional<double> ReadEventTime(const QString& text);
// The run's elapsed seconds, as event times are written: one decimal, then two
// blanks.
QString FormatElapsed(double seconds);

// One name per address: entry k names address k + 1. A lookup finds the
// lowest address whose name equals the text when the letters a-z and A-Z are
// compared without regard to case and the blanks around either are set aside
// (a file written by hand as "Address = 3" gives them to either); an index
// keeps it from scanning the list.
class NameList {
public:
    static QString DefaultName(int address) { return QString::number(address); }

    int size() const { return int(names_.size()); }
    bool isEmpty() const { return names_.isEmpty(); }
    QString Name(int index) const { return names_.value(index); }
    // The entry's name, or the default name when the list is shorter.
    QString NameOrDefault(int index) const;
    const QStringList& Names() const { return names_; }

    // Grows the list to count entries, the new ones with their default names.
    void GrowTo(int count);
    void Rename(int index, const QString& name);
    // -1 when no entry carries the name.
    int IndexOf(const QString& name) const;
    // The address the name stands for, 0 when no entry carries it.
    int AddressOf(const QString& name) const { return IndexOf(name) + 1; }

private:
    QStringList names_;
    mutable QHash<QString, int> index_;
    mutable bool indexStale_ = true;
};

// The 65 items of the engine dialog's command list, in order.
const QStringList& EngineCommandItems();
inline constexpr int kCommandStopAll = 0;
inline constexpr int kCommandSlowDown = 2;
inline constexpr int kCommandSpeedUp = 3;
inline constexpr int kCommandSetSpeed = 4;
// The action text an engine event gets for a command of the list.
QString EngineActionText(int commandIndex, int speed);

// What an engine event's action presets in the engine dialog: the command and,
// for a set-speed action whose speed reads, the speed.
struct EnginePreset {
    int commandIndex = kCommandSetSpeed;
    std::optional<int> speed;
};
EnginePreset PresetForAction(const QString& action);
// The point value of a points event's action, when it is 0..7.
std::optional<int> PointValue(const QString& action);

// What a run remembers about the engine it last selected.
struct RunState {
    QString lastEngine;
    char lastDirection = ' ';
};

// The entry of a function action ("F5 ON", "FL OFF"): none when the action is
// no function action or its state word is neither ON nor OFF.
QList<QByteArray> FunctionEntries(const QString& action);

// The queue entries of one event, in order. address is the position + 1 of the
// event's name in its list (0 when no entry carries it). Engine events with an
// unknown name or an action that does not read send nothing, not even the
// selection; the stop-all command stops every engine with two "H".
QList<QByteArray> EventEntries(const QString& kind, int address, const QString& action,
                               RunState& state);
