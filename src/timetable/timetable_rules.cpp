/*
 * Holds the timetable rules that do not depend on widgets: locale-aware event times, a NameList
 * that maps names to addresses through a hash rebuilt lazily, and the engine command list.
 * EngineActionText turns a command index into action text, and PresetForAction turns the text back
 * into a dialog preset. ReadEngineAction parses the text into a kind and values, and EngineEntries
 * turns those into queued commands. A RunState passed through EventEntries carries the last
 * selected engine and direction from one event to the next, so selection and direction commands go
 * out only when they change.
 */
#include "timetable/timetable_rules.h"

#include "common/user_number.h"
#include "link/commands.h"

#include <QLocale>
#include <cmath>
#include <cstdlib>

QString FormatEventTime(double seconds) {
    return FormatFixed(seconds, 2, QLocale());
}

std::optional<double> ReadEventTime(const QString& text) {
    QLocale locale;
    // With group separators refused, "1,000" fails in a locale whose group separator is a comma
    // instead of reading as 1000.
    locale.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = locale.toDouble(text, &ok);
    // Values that are not finite are refused as well, so only finite times are returned.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString FormatElapsed(double seconds) {
    return FormatFixed(seconds, 1, QLocale()) + QStringLiteral("  ");
}

// Names -----------------------------------------------------------------------

namespace {

// Only the letters a-z and A-Z are folded: other characters compare exactly.
QString FoldName(const QString& name) {
    QString folded = name;
    for (QChar& c : folded)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    return folded;
}

} // namespace

QString NameList::NameOrDefault(int index) const {
    // Out of range, index + 1 is used as the address; index 600 gives "601".
    return index >= 0 && index < names_.size() ? names_[index] : DefaultName(index + 1);
}

void NameList::GrowTo(int count) {
    // The list never shrinks; a count at or below the size leaves both the list and the index
    // untouched.
    if (count <= names_.size())
        return;
    names_.reserve(count);
    // New entries continue the numbering: growing from 127 to 130 appends "128", "129" and "130".
    for (int address = int(names_.size()) + 1; address <= count; ++address)
        names_.append(DefaultName(address));
    indexStale_ = true;
}

void NameList::Rename(int index, const QString& name) {
    // Out-of-range indexes are ignored, and an unchanged name keeps the index current.
    if (index < 0 || index >= names_.size() || names_[index] == name)
        return;
    names_[index] = name;
    indexStale_ = true;
}

int NameList::IndexOf(const QString& name) const {
    // The hash is rebuilt only after GrowTo or Rename has changed the list; the mutable members
    // let a const lookup refresh it.
    if (indexStale_) {
        index_.clear();
        index_.reserve(names_.size());
        // Walked from the top down, so the lowest address is written last.
        for (int i = int(names_.size()) - 1; i >= 0; --i)
            index_.insert(FoldName(names_[i].trimmed()), i);
        indexStale_ = false;
    }
    // The text is trimmed and folded the same way as the keys, so " Loco " finds an entry named
    // "loco".
    return index_.value(FoldName(name.trimmed()), -1);
}

// Engine actions --------------------------------------------------------------

const QStringList& EngineCommandItems() {
    static const QStringList items = [] {
        // Nine fixed commands, then an On and an Off item for each of F1..F28: 9 + 56 = 65 items,
        // with Stop All, Slow Down, Speed Up and Set Speed at the positions the kCommand constants
        // give.
        QStringList list{
            QStringLiteral("Stop All"), QStringLiteral("Stop"),      QStringLiteral("Slow Down"),
            QStringLiteral("Speed Up"), QStringLiteral("Set Speed"), QStringLiteral("Forward"),
            QStringLiteral("Reverse"),  QStringLiteral("FL On"),     QStringLiteral("FL Off")};
        for (int n = 1; n <= 28; ++n) {
            list << QStringLiteral("F%1 On").arg(n);
            list << QStringLiteral("F%1 Off").arg(n);
        }
        return list;
    }();
    return items;
}

QString EngineActionText(int commandIndex, int speed) {
    switch (commandIndex) {
    case kCommandSlowDown:
        return QStringLiteral("SPEED-");
    case kCommandSpeedUp:
        return QStringLiteral("SPEED+");
    case kCommandSetSpeed:
        return QStringLiteral("SPEED ") + QString::number(speed);
    default:
        // Other commands use their list text in capitals, so index 7 gives "FL ON"; an index
        // outside the list gives an empty string.
        return EngineCommandItems().value(commandIndex).toUpper();
    }
}

namespace {

constexpr int kMaxWireSpeed = 126;
constexpr int kMaxFunction = 28;

// The speed of a "SPEED " action, when it is a whole number the controller takes.
std::optional<int> SpeedOf(const QString& action) {
    // The six characters of "SPEED " are skipped; "SPEED 130" gives nothing because 130 is above
    // 126 in magnitude.
    const std::optional<int> speed = ToWholeNumber(action.mid(6).toLatin1());
    if (!speed || std::abs(*speed) > kMaxWireSpeed)
        return std::nullopt;
    return speed;
}

} // namespace

EnginePreset PresetForAction(const QString& action) {
    EnginePreset preset;
    // Every action that contains SPEED returns here. SPEED+ and SPEED- pick their commands, "SPEED
    // n" keeps Set Speed and adds the speed when it reads, and any other SPEED text keeps Set
    // Speed with no speed.
    if (action.contains(QStringLiteral("SPEED"))) {
        if (action == QStringLiteral("SPEED+"))
            preset.commandIndex = kCommandSpeedUp;
        else if (action == QStringLiteral("SPEED-"))
            preset.commandIndex = kCommandSlowDown;
        else if (action.contains(QStringLiteral("SPEED ")))
            preset.speed = SpeedOf(action);
        return preset;
    }
    const QStringList& items = EngineCommandItems();
    for (int i = 0; i < items.size(); ++i) {
        // The comparison is against items in capitals, the form EngineActionText writes, so "F5
        // ON" matches "F5 On"; an action that matches nothing keeps Set Speed.
        if (items[i].toUpper() == action) {
            preset.commandIndex = i;
            break;
        }
    }
    return preset;
}

std::optional<int> PointValue(const QString& action) {
    const std::optional<int> value = ToWholeNumber(action.toLatin1());
    // Only 0 to 7 are accepted; 8 or a negative number gives nothing.
    if (!value || *value < 0 || *value > 7)
        return std::nullopt;
    return value;
}

namespace {

enum class ActionKind { Invalid, Speed, Function, Stop, Slower, Faster, Reverse, Forward, Other };

struct EngineAction {
    ActionKind kind = ActionKind::Invalid;
    int value = 0;     // speed without sign, or function number
    bool flag = false; // reverse speed, or function on
    bool sends = true; // a function action whose state word is neither ON nor OFF sends nothing
};

bool IsDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

EngineAction ReadEngineAction(const QString& action) {
    EngineAction a;
    // The function test below reads action[1], so shorter texts stay Invalid here.
    if (action.size() < 2)
        return a;
    // The speed test comes before the function test and matches "SPEED " anywhere in the text.
    if (action.contains(QStringLiteral("SPEED "))) {
        const std::optional<int> speed = SpeedOf(action);
        if (!speed)
            return a;
        a.kind = ActionKind::Speed;
        a.value = std::abs(*speed);
        // The magnitude and the sign are kept apart: "SPEED -20" gives value 20 with flag set,
        // which means reverse.
        a.flag = action.mid(6).trimmed().startsWith(u'-');
        return a;
    }
    // Only F followed by a digit or L is taken as a function, so "FORWARD" falls through to the
    // word tests.
    if (action[0] == u'F' && (IsDigit(action[1]) || action[1] == u'L')) {
        const qsizetype blank = action.indexOf(u' ');
        const QString name = blank < 0 ? action : action.left(blank);
        std::optional<int> number;
        // FL is function 0 and "F12 ON" is function 12; "FLX" and "F29" stay Invalid.
        if (name == QStringLiteral("FL"))
            number = 0;
        else if (name.size() > 1 && IsDigit(name[1]))
            number = ToWholeNumber(name.mid(1).toLatin1());
        if (!number || *number < 0 || *number > kMaxFunction)
            return a;
        a.kind = ActionKind::Function;
        a.value = *number;
        const QString state = blank < 0 ? QString() : action.mid(blank + 1);
        a.flag = state == QStringLiteral("ON");
        // A function name with no state word, or with any word other than ON or OFF, is still a
        // Function but sends nothing; "F3" and "F3 TOGGLE" are examples.
        a.sends = blank >= 0 && (a.flag || state == QStringLiteral("OFF"));
        return a;
    }
    // The remaining texts are compared whole. Anything else is Other, which EngineEntries accepts,
    // so it selects the engine but sends no command.
    if (action == QStringLiteral("STOP"))
        a.kind = ActionKind::Stop;
    else if (action == QStringLiteral("SPEED-"))
        a.kind = ActionKind::Slower;
    else if (action == QStringLiteral("SPEED+"))
        a.kind = ActionKind::Faster;
    else if (action == QStringLiteral("REVERSE"))
        a.kind = ActionKind::Reverse;
    else if (action == QStringLiteral("FORWARD"))
        a.kind = ActionKind::Forward;
    else
        a.kind = ActionKind::Other;
    return a;
}

QList<QByteArray> EngineEntries(int address, const QString& action, RunState& state) {
    // Stop All is tested before the address check, so it goes out as two stop-all commands even
    // when no engine is named.
    if (action == EngineActionText(kCommandStopAll, 0))
        return {Cmd::StopAll(), Cmd::StopAll()};
    const EngineAction a = ReadEngineAction(action);
    // Without an engine of its own the action would reach whichever engine
    // the controller has selected, or every engine.
    if (a.kind == ActionKind::Invalid || address < 1)
        return {};

    QList<QByteArray> entries;
    const QString number = QString::number(address);
    // The engine is compared as text with the last one selected. A new engine clears
    // lastDirection, so its first speed sends a direction again.
    if (number != state.lastEngine) {
        entries << Cmd::SelectEngine(address);
        state.lastEngine = number;
        state.lastDirection = ' ';
    }
    const QByteArray forward = Cmd::Forward() + Cmd::Forward();
    const QByteArray reverse = Cmd::Reverse() + Cmd::Reverse();
    switch (a.kind) {
    case ActionKind::Speed:
        // Two "SPEED 20" events on one engine send forward only once, then just the speeds; a
        // following "SPEED -20" sends reverse before its speed.
        if (state.lastDirection != (a.flag ? '<' : '>')) {
            entries << (a.flag ? reverse : forward);
            state.lastDirection = a.flag ? '<' : '>';
        }
        entries << Cmd::Speed(a.value);
        break;
    case ActionKind::Function:
        // FunctionEntries parses the text again and returns nothing when the state word is
        // missing, but a selection already added still goes out.
        entries << FunctionEntries(action);
        break;
    case ActionKind::Stop:
        entries << Cmd::StopEngine() + Cmd::StopEngine();
        break;
    case ActionKind::Slower:
        entries << Cmd::Slower();
        break;
    case ActionKind::Faster:
        entries << Cmd::Faster();
        break;
    case ActionKind::Reverse:
        entries << reverse;
        // An explicit direction updates lastDirection, so a following speed with the same sign
        // adds no direction command.
        state.lastDirection = '<';
        break;
    case ActionKind::Forward:
        entries << forward;
        state.lastDirection = '>';
        break;
    case ActionKind::Invalid:
    case ActionKind::Other:
        break;
    }
    return entries;
}

} // namespace

QList<QByteArray> FunctionEntries(const QString& action) {
    const EngineAction a = ReadEngineAction(action);
    // Only a function action with the state word ON or OFF yields a command, and only one.
    if (a.kind != ActionKind::Function || !a.sends)
        return {};
    return {Cmd::Function(a.value, a.flag)};
}

QList<QByteArray> EventEntries(const QString& kind, int address, const QString& action,
                               RunState& state) {
    // ALL-STOP ignores the address and the action; a kind that is none of the three listed sends
    // nothing.
    if (kind == QStringLiteral("ALL-STOP"))
        return {Cmd::EmergencyStop(), Cmd::EmergencyStop()};
    if (kind == QStringLiteral("POINTS")) {
        const std::optional<int> value = PointValue(action);
        if (!value)
            return {};
        return {Cmd::Accessory(address, *value)};
    }
    if (kind == QStringLiteral("ENGINE"))
        return EngineEntries(address, action, state);
    return {};
}
