/*
 * Builds each controller command as bytes, either one bare character or a text ended by a single
 * LF, and reads the controller's reply lines. Each reader checks the line's prefix, splits the
 * rest at ':' and reads numeric fields with ToWholeNumber. A field that is not a whole number is
 * left empty rather than failing the whole line. The optional-returning readers give empty only
 * when the prefix, the length or the field count is wrong. FunctionByteIndex and FunctionBitMask
 * locate a function within the four function bytes an engine status carries.
 */
#include "link/commands.h"

#include <algorithm>
#include <limits>

namespace {

// Plain decimal; a negative number gets a leading '-'.
QByteArray num(int n) {
    return QByteArray::number(n);
}

QByteArray line(const QByteArray& text) {
    return text + '\n';
}

// ("LAM", true) gives "LAM=1\n".
QByteArray onOff(const char* key, bool on) {
    return line(QByteArray(key) + (on ? "=1" : "=0"));
}

// An index past the last field, or a field that is not a whole number, gives empty.
std::optional<int> field(const QList<QByteArray>& fields, int i) {
    return i < fields.size() ? ToWholeNumber(fields[i]) : std::nullopt;
}

} // namespace

namespace Cmd {

QByteArray Idle() {
    return "M0\n";
}
QByteArray Operating() {
    return "M1\n";
}
QByteArray Service() {
    return "M2\n";
}
// Bare: one character and no LF.
QByteArray Wake() {
    return "Z";
}
QByteArray VersionQuery() {
    return "?VER\n";
}
QByteArray StatusQuery() {
    return "?CST\n";
}
QByteArray TrackStatusQuery() {
    return "?TS\n";
}
QByteArray LoopbackQuery() {
    return "?LPB\n";
}
QByteArray AdcQuery() {
    return "?ADC\n";
}
QByteArray AmpQuery() {
    return "?AMP\n";
}

QByteArray AccessoryRepeats(int n) {
    return line("AR=" + num(n));
}
QByteArray FunctionRepeats(int n) {
    return line("FR=" + num(n));
}
QByteArray LongAddressMode(bool on) {
    return onOff("LAM", on);
}
QByteArray SpeedSteps128(bool on) {
    return on ? "NSS=128\n" : "NSS=28\n";
}
QByteArray EngineLocks(bool on) {
    return onOff("ENLK", on);
}
QByteArray AccessoryLocks(bool on) {
    return onOff("ACLK", on);
}
QByteArray OverloadCurrent(int milliamps) {
    return line("OLC=" + num(milliamps));
}

// The output character goes in unchanged: ('B', false) gives "PB0\n".
QByteArray TrackPower(char output, bool on) {
    return line(QByteArray("P") + output + (on ? '1' : '0'));
}
QByteArray OverloadReset() {
    return "OLRST\n";
}

QByteArray SelectEngine(int address) {
    return line("E" + num(address));
}
QByteArray EngineStatusQuery() {
    return "Q";
}
QByteArray StepMode(bool steps128) {
    return steps128 ? "J" : "Y";
}
QByteArray Speed(int step) {
    // The sign is dropped, so -5 and 5 both give "S5\n".
    return line("S" + num(step < 0 ? -step : step));
}
QByteArray Forward() {
    return ">";
}
QByteArray Reverse() {
    return "<";
}
QByteArray StopEngine() {
    return "0";
}
QByteArray Faster() {
    return "+";
}
QByteArray Slower() {
    return "-";
}
QByteArray Function(int number, bool on) {
    return line("F" + num(number) + (on ? "=1" : "=0"));
}
// The caption is sent as it stands, so it must already be a full command such as "F5".
QByteArray FunctionButton(const QByteArray& caption, bool on) {
    return line(caption + (on ? "=1" : "=0"));
}
QByteArray Potentiometer(int pot, int engineAddress) {
    return line("P" + num(pot) + "EA=" + num(engineAddress));
}
QByteArray Volume(int value) {
    return line("FV=" + num(value));
}

QByteArray EmergencyStop() {
    return "!";
}
QByteArray StopAll() {
    return "H";
}
bool IsStopCommand(const QByteArray& text) {
    // Every character must be the first of EmergencyStop or StopAll: "H!" qualifies, "!Z" does
    // not, and an empty text never does.
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](char c) {
        return c == EmergencyStop().front() || c == StopAll().front();
    });
}
QByteArray DccReset() {
    return "X";
}

QByteArray Accessory(int address, int value) {
    return line("AC" + num(address) + "=" + num(value));
}
QByteArray AccessoryValue(int address, const QByteArray& value) {
    return line("AC" + num(address) + "=" + value);
}
// Two commands in one text, switching on then off at the typed address.
QByteArray AccessoryLearn(const QByteArray& address) {
    return line("AC" + address + "=1") + line("AC" + address + "=0");
}
QByteArray Packet(const QByteArray& text) {
    return line("PQ" + text);
}

QByteArray ReadCV(int cv) {
    return line("RV" + num(cv));
}
QByteArray WriteCV(int cv, int value) {
    return line("WV" + num(cv) + "=" + num(value));
}
QByteArray Apo(const QByteArray& typed) {
    return line("APO=" + typed);
}

} // namespace Cmd

// Bytes are compared unsigned, so bytes of 128 and above are kept: "  OK\r\n" gives "OK"; an
// all-blank text gives empty.
QByteArray TrimBlanks(const QByteArray& text) {
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && quint8(text[from]) <= 32)
        ++from;
    while (to > from && quint8(text[to - 1]) <= 32)
        --to;
    return text.mid(from, to - from);
}

// Only spaces and tabs are skipped, and only before the number; anything after the digits, a CR
// included, makes the result empty.
std::optional<int> ToWholeNumber(const QByteArray& text) {
    qsizetype i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    // Empty text, blanks alone or a bare sign give empty.
    if (i == text.size())
        return std::nullopt;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
        // The limit is INT_MAX + 1 so that "-2147483648" still fits before negation; stopping at
        // once keeps the 64-bit value from overflowing.
        if (value > qint64(std::numeric_limits<int>::max()) + 1)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    // Catches "2147483648", which passed the loop as a positive number.
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(value);
}

// "a::b:" gives "a", "", "b": the trailing empty field is dropped, and an empty text gives no
// fields.
QList<QByteArray> SplitFields(const QByteArray& text) {
    QList<QByteArray> fields;
    QByteArray current;
    for (const char c : text) {
        if (c == ':') {
            fields.append(current);
            current.clear();
        } else {
            current.append(c);
        }
    }
    if (!current.isEmpty())
        fields.append(current);
    return fields;
}

bool IsVersionLine(const QByteArray& line) {
    return line.startsWith("Zorvel");
}

// Each mark is searched anywhere in the line; the reader never fails, and an unmarked line keeps
// the defaults.
VersionInfo ReadVersionLine(const QByteArray& line) {
    VersionInfo info;
    info.compatible = line.contains("-PI06-");
    const qsizetype adc = line.indexOf("-ADC");
    info.hasAdc = adc >= 0;
    // The character after "-ADC" is taken only when one follows; otherwise adcSet stays '1'.
    if (adc >= 0 && adc + 4 < line.size())
        info.adcSet = line[adc + 4];
    if (line.contains("-OP1"))
        info.trackOutputs = 1;
    return info;
}

bool IsStatusLine(const QByteArray& line) {
    return line.startsWith("CST:");
}

std::optional<StatusLine> ReadStatusLine(const QByteArray& line) {
    if (!IsStatusLine(line))
        return std::nullopt;
    StatusLine s;
    // After the four characters of "CST:".
    s.fields = SplitFields(line.mid(4));
    // Fields 0 to 6 are required; fields 7 and 8 may be missing and then stay empty through
    // field().
    if (s.fields.size() < 7)
        return std::nullopt;
    // Flag fields must equal the text exactly; "1" followed by anything else reads false.
    s.optionsLocked = s.fields[0] == "1";
    s.speedSteps = field(s.fields, 1);
    s.longAddresses = s.fields[2] == "L";
    s.functionRepeats = field(s.fields, 3);
    s.accessoryRepeats = field(s.fields, 4);
    s.engineLocks = s.fields[5] == "1";
    s.accessoryLocks = s.fields[6] == "1";
    s.overloadMilliamps = field(s.fields, 7);
    s.maxCurrentMilliamps = field(s.fields, 8);
    return s;
}

bool IsTrackStatusLine(const QByteArray& line) {
    return line.startsWith("TS:");
}

std::optional<TrackStatus> ReadTrackStatus(const QByteArray& line) {
    // Positions are fixed: "TS:AB:250" gives outputA 'A', outputB 'B', skips character 5 and keeps
    // "250" as current.
    if (!IsTrackStatusLine(line) || line.size() < 7)
        return std::nullopt;
    TrackStatus ts;
    ts.outputA = line[3];
    ts.outputB = line[4];
    ts.current = line.mid(6);
    return ts;
}

bool IsEngineStatusLine(const QByteArray& line) {
    return line.startsWith("ES:");
}

std::optional<EngineStatus> ReadEngineStatus(const QByteArray& line) {
    if (!IsEngineStatusLine(line))
        return std::nullopt;
    EngineStatus es;
    es.fields = SplitFields(line.mid(3));
    // Fields 0 to 8 are all read, so nine are required.
    if (es.fields.size() < 9)
        return std::nullopt;
    es.address = field(es.fields, 0);
    es.speed = field(es.fields, 1);
    for (int i = 0; i < 4; ++i)
        es.functionBytes[i] = field(es.fields, 2 + i);
    es.volume = field(es.fields, 6);
    // Kept as the raw field text, with no check that it is "Y" or "J".
    es.stepMode = es.fields[7];
    es.potentiometer = field(es.fields, 8);
    return es;
}

// F0..F4 fall in byte 0, F5..F12 in 1, F13..F20 in 2, F21..F28 in 3: F13 gives (13 - 5) / 8 + 1 =
// 2.
int FunctionByteIndex(int function) {
    if (function <= 4)
        return 0;
    return (function - 5) / 8 + 1;
}

// F0 has value 16 in byte 0, F1..F4 take values 1, 2, 4, 8; later functions start at bit 0 of
// their own byte: F13 gives 1, F12 gives 128.
int FunctionBitMask(int function) {
    if (function == 0)
        return 16;
    if (function <= 4)
        return 1 << (function - 1);
    return 1 << ((function - 5) % 8);
}

// Combines the two functions above and is meant for functions 0 to 28, which index bytes 0 to 3.
bool FunctionOn(const std::array<int, 4>& bytes, int function) {
    return (bytes[size_t(FunctionByteIndex(function))] & FunctionBitMask(function)) != 0;
}

bool IsAnalogSpeedLine(const QByteArray& line) {
    return line.startsWith("AY:") || line.startsWith("AJ:");
}

std::optional<AnalogSpeed> ReadAnalogSpeed(const QByteArray& line) {
    if (!IsAnalogSpeedLine(line))
        return std::nullopt;
    const QList<QByteArray> fields = SplitFields(line.mid(3));
    if (fields.size() < 2)
        return std::nullopt;
    AnalogSpeed a;
    // The prefix test has already made the second character 'Y' or 'J'.
    a.steps128 = line[1] == 'J';
    a.address = field(fields, 0);
    a.speed = field(fields, 1);
    return a;
}

std::optional<CvResult> ReadCvResult(const QByteArray& line) {
    // "CV" plus at least three more characters, such as "CV5=1".
    if (line.size() < 5 || !line.startsWith("CV"))
        return std::nullopt;
    const qsizetype eq = line.indexOf('=');
    if (eq < 0)
        return std::nullopt;
    CvResult r;
    // The number between "CV" and '=', blanks trimmed: "CV 29 = 6\r" gives 29 and 6; "CV=12" gives
    // an empty cv.
    r.cv = ToWholeNumber(TrimBlanks(line.mid(2, eq - 2)));
    r.value = ToWholeNumber(TrimBlanks(line.mid(eq + 1)));
    return r;
}

// A prefix test only: any line starting with "OK" counts.
bool IsOkLine(const QByteArray& line) {
    return line.startsWith("OK");
}

bool IsControllerErrorLine(const QByteArray& line) {
    return line.startsWith('!');
}
