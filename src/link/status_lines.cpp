/*
 * Turns the status lines that commands.h parses into what the mode windows show. Each reader gives
 * nothing when the line as a whole is unusable, and otherwise converts each field on its own. A
 * current that begins with a digit becomes a milliamp caption; any other rest passes through as
 * controller text.
 */
#include "link/status_lines.h"

#include "link/commands.h"

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// fields.value gives an empty array past the end, so a missing field reads like one that does not
// convert: empty, as does a number outside 0..255.
std::optional<quint8> ByteField(const QList<QByteArray>& fields, int i) {
    const std::optional<int> value = ToWholeNumber(fields.value(i));
    if (!value || *value < 0 || *value > 255)
        return std::nullopt;
    return quint8(*value);
}

} // namespace

std::optional<TrackStatusReading> ReadTrackStatusLine(const QByteArray& line) {
    const std::optional<TrackStatus> status = ReadTrackStatus(line);
    if (!status)
        return std::nullopt;
    TrackStatusReading r;
    r.aOn = status->aOn();
    r.bOn = status->bOn();
    // Either output overloaded counts here, unlike the service reading, which needs both.
    r.overload = status->aOverload() || status->bOverload();
    const QByteArray& rest = status->current;
    // A rest that starts with a digit but then fails to convert shows "TS ERROR" rather than its
    // raw text.
    if (!rest.isEmpty() && rest[0] >= '0' && rest[0] <= '9') {
        const std::optional<int> milliamps = status->currentMilliamps();
        r.current = milliamps ? QString::number(*milliamps) + QStringLiteral("mA")
                              : QStringLiteral("TS ERROR");
    } else {
        r.currentIsText = true;
        r.current = QString::fromLatin1(rest);
    }
    return r;
}

std::optional<ServiceStatus> ReadServiceStatus(const QByteArray& line) {
    if (line.size() < 7 || !line.startsWith("TS:"))
        return std::nullopt;
    ServiceStatus s;
    // Both positions must be '*': "TS:*B 120" gives no overload, aOn false and bOn true.
    s.overload = line[3] == '*' && line[4] == '*';
    s.aOn = line[3] == 'A';
    s.bOn = line[4] == 'B';
    // The size check leaves at least one character here, so rest[0] is in range; "TS:AB 120"
    // leaves "120", shown as "120mA" when it converts.
    const QByteArray rest = line.mid(6);
    if (IsDigit(rest[0])) {
        const std::optional<int> milliamps = ToWholeNumber(rest);
        s.current = milliamps ? QString::number(*milliamps) + QStringLiteral("mA")
                              : QStringLiteral("TS ERROR");
    } else {
        s.currentIsText = true;
        s.current = QString::fromLatin1(rest);
    }
    return s;
}

std::optional<EngineStatusReading> ReadEngineStatusLine(const QByteArray& line) {
    const std::optional<EngineStatus> status = ReadEngineStatus(line);
    if (!status || !status->address || *status->address < kFirstEngineAddress ||
        *status->address > kLastEngineAddress)
        return std::nullopt;
    EngineStatusReading r;
    r.address = *status->address;
    r.fields = status->fields;
    r.speed = status->speed;
    r.stepMode = status->stepMode;
    for (int i = 0; i < 4; ++i)
        r.functionBytes[size_t(i)] = ByteField(r.fields, 2 + i);
    r.volume = ByteField(r.fields, 6);
    // A missing or out-of-range field 8 reads as 0, the same as a real 0.
    r.pot = ByteField(r.fields, 8).value_or(0);
    return r;
}

std::optional<AnalogStatusReading> ReadAnalogStatusLine(const QByteArray& line) {
    const std::optional<AnalogSpeed> status = ReadAnalogSpeed(line);
    if (!status || !status->address || !status->speed)
        return std::nullopt;
    AnalogStatusReading r;
    r.letter = line[1];
    r.address = *status->address;
    r.speed = *status->speed;
    return r;
}

bool FunctionBitSet(int bits, int function) {
    return (bits & FunctionBitMask(function)) != 0;
}
