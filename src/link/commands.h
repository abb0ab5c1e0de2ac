#pragma once

#include <QByteArray>
#include <QList>
#include <array>
#include <optional>

// The controller's command language: every command text the program sends is
// built here, and every reply line it reads is read here (status_lines.h turns
// the status lines into what the mode windows show), so no command or reply
// is spelled twice in the program.
//
// Commands are ASCII. A bare command is one character with no line end; every
// other command is its text followed by exactly one LF. Numbers are decimal,
// without sign or leading zeros.

// The engine addresses the controller drives, short and long alike.
inline constexpr int kFirstEngineAddress = 1;
inline constexpr int kLastEngineAddress = 10239;

namespace Cmd {

QByteArray Idle();             // "M0\n"
QByteArray Operating();        // "M1\n"
QByteArray Service();          // "M2\n"
QByteArray Wake();             // "Z", bare, before the version query on a serial link
QByteArray VersionQuery();     // "?VER\n"
QByteArray StatusQuery();      // "?CST\n"
QByteArray TrackStatusQuery(); // "?TS\n"
QByteArray LoopbackQuery();    // "?LPB\n"
QByteArray AdcQuery();         // "?ADC\n"
QByteArray AmpQuery();         // "?AMP\n"

QByteArray AccessoryRepeats(int n); // "AR=n\n"
QByteArray FunctionRepeats(int n);  // "FR=n\n", 0 = continuous
QByteArray LongAddressMode(bool on);
QByteArray SpeedSteps128(bool on); // "NSS=128\n" / "NSS=28\n"
QByteArray EngineLocks(bool on);
QByteArray AccessoryLocks(bool on);
QByteArray OverloadCurrent(int milliamps); // "OLC=mA\n"

QByteArray TrackPower(char output, bool on); // output 'A' or 'B': "PA1\n" ...
QByteArray OverloadReset();                  // "OLRST\n"

QByteArray SelectEngine(int address);     // "E3\n"
QByteArray EngineStatusQuery();           // "Q"
QByteArray StepMode(bool steps128);       // "J" (128 steps) / "Y" (28 steps)
QByteArray Speed(int step);               // "S5\n"; the sign is dropped
QByteArray Forward();                     // ">"
QByteArray Reverse();                     // "<"
QByteArray StopEngine();                  // "0"
QByteArray Faster();                      // "+"
QByteArray Slower();                      // "-"
QByteArray Function(int number, bool on); // "F3=1\n"
// An engine window's function button sends its caption unchanged: "F5=1\n".
QByteArray FunctionButton(const QByteArray& caption, bool on);
QByteArray Potentiometer(int pot, int engineAddress); // "P1EA=3\n"; address 0 releases
QByteArray Volume(int value);                         // "FV=v\n"

QByteArray EmergencyStop(); // "!"
QByteArray StopAll();       // "H"
// A text of emergency stops and stop-alls only ("!", "H!", "!!"): what the
// link keeps for a stalled port instead of dropping it.
bool IsStopCommand(const QByteArray& text);
QByteArray DccReset(); // "X"

QByteArray Accessory(int address, int value); // "AC5=1\n"
// "AC12=07\n": a point control's value goes out as the operator typed it.
QByteArray AccessoryValue(int address, const QByteArray& value);
// "AC5=1\nAC5=0\n": teaches a decoder in learning mode the address, as typed.
QByteArray AccessoryLearn(const QByteArray& address);
QByteArray Packet(const QByteArray& text); // "PQ" + packet text + "\n"

QByteArray ReadCV(int cv);               // "RV5\n"
QByteArray WriteCV(int cv, int value);   // "WV5=3\n"
QByteArray Apo(const QByteArray& typed); // "APO=" + the text as typed + "\n"

} // namespace Cmd

// The text without the characters of code 32 or below (blanks, CR, LF and
// other control characters) at either end.
QByteArray TrimBlanks(const QByteArray& text);

// A whole number as the program reads numbers from the controller: optional
// leading blanks, an optional sign, decimal digits, nothing after them (a CR
// left at the end of a reply spoils the number), within 32 bits.
std::optional<int> ToWholeNumber(const QByteArray& text);

// The ':'-separated fields of a text. Two colons in a row give an empty field;
// a trailing empty field is dropped.
QList<QByteArray> SplitFields(const QByteArray& text);

// The version line, read when "Zorvel" stands at its start.
struct VersionInfo {
    bool compatible = false; // carries "-PI06-"
    bool hasAdc = false;     // carries "-ADC"
    char adcSet = '1';       // the character after the first "-ADC", when there is one
    int trackOutputs = 2;    // 1 when it carries "-OP1"
};
bool IsVersionLine(const QByteArray& line);
VersionInfo ReadVersionLine(const QByteArray& line);

// "CST:" status line. Fields that are not whole numbers are left empty so the
// caller can keep what it had.
struct StatusLine {
    QList<QByteArray> fields;               // after the prefix
    bool optionsLocked = false;             // field 0 is "1"
    std::optional<int> speedSteps;          // field 1
    bool longAddresses = false;             // field 2 is "L"
    std::optional<int> functionRepeats;     // field 3
    std::optional<int> accessoryRepeats;    // field 4
    bool engineLocks = false;               // field 5 is "1"
    bool accessoryLocks = false;            // field 6 is "1"
    std::optional<int> overloadMilliamps;   // field 7; 0 = no current sensor
    std::optional<int> maxCurrentMilliamps; // field 8
};
bool IsStatusLine(const QByteArray& line);
// Empty when the line is not a status line or has fewer than seven fields.
std::optional<StatusLine> ReadStatusLine(const QByteArray& line);

// "TS:" track status, read by position.
struct TrackStatus {
    char outputA = 0;   // 'A' on, '*' overload, anything else off
    char outputB = 0;   // 'B' on, '*' overload, anything else off
    QByteArray current; // from the seventh character on, unchanged
    bool aOn() const { return outputA == 'A'; }
    bool bOn() const { return outputB == 'B'; }
    bool aOverload() const { return outputA == '*'; }
    bool bOverload() const { return outputB == '*'; }
    std::optional<int> currentMilliamps() const { return ToWholeNumber(current); }
};
bool IsTrackStatusLine(const QByteArray& line);
// Empty when the line is not a track status line or is shorter than 7 characters.
std::optional<TrackStatus> ReadTrackStatus(const QByteArray& line);

// "ES:" engine status. Each field is read on its own; one that is not a whole
// number stays empty.
struct EngineStatus {
    QList<QByteArray> fields; // after the prefix
    std::optional<int> address;
    std::optional<int> speed;                        // signed; negative = reverse
    std::array<std::optional<int>, 4> functionBytes; // FL+F1..F4, F5..F12, F13..F20, F21..F28
    std::optional<int> volume;
    QByteArray stepMode; // "Y" or "J"
    std::optional<int> potentiometer;
};
bool IsEngineStatusLine(const QByteArray& line);
// Empty when the line is not an engine status line or has fewer than nine fields.
std::optional<EngineStatus> ReadEngineStatus(const QByteArray& line);

// Where function n (0..28) sits in the four function bytes.
int FunctionByteIndex(int function);
int FunctionBitMask(int function);
bool FunctionOn(const std::array<int, 4>& bytes, int function);

// "AY:"/"AJ:" speed of an engine driven by an analogue potentiometer.
struct AnalogSpeed {
    bool steps128 = false; // 'J'
    std::optional<int> address;
    std::optional<int> speed;
};
bool IsAnalogSpeedLine(const QByteArray& line);
// Empty when the line is not such a line or has fewer than two fields.
std::optional<AnalogSpeed> ReadAnalogSpeed(const QByteArray& line);

// "CV" read result: "CV", number, '=', value; blanks around the numbers tolerated.
struct CvResult {
    std::optional<int> cv;
    std::optional<int> value;
};
// Empty when the line is shorter than 5 characters, does not start with "CV" or has no '='.
std::optional<CvResult> ReadCvResult(const QByteArray& line);

bool IsOkLine(const QByteArray& line);              // "OK": a CV write is done
bool IsControllerErrorLine(const QByteArray& line); // starts with '!'
