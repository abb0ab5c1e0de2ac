#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <array>
#include <optional>

// The status lines as the mode windows show them, read from what commands.h
// reads of them. Every field is converted on its own, so a bad field only
// loses its own effect.

// "TS:" read by the track and timetable windows, by position: outputs at
// characters 4 and 5, the current or a controller text from character 7 on.
struct TrackStatusReading {
    bool aOn = false;
    bool bOn = false;
    bool overload = false;      // '*' at character 4 or 5
    QString current;            // the current panel's caption
    bool currentIsText = false; // the rest did not begin with a digit
};
// Empty for a line shorter than 7 characters or not a "TS:" line.
std::optional<TrackStatusReading> ReadTrackStatusLine(const QByteArray& line);

// "TS:" read by the service-mode window. Only '*' at both output positions is
// an overload.
struct ServiceStatus {
    bool aOn = false;
    bool bOn = false;
    bool overload = false;
    QString current;            // the current panel's text
    bool currentIsText = false; // the rest did not begin with a digit
};
// Empty for a line shorter than 7 characters or not beginning "TS:".
std::optional<ServiceStatus> ReadServiceStatus(const QByteArray& line);

struct EngineStatusReading {
    int address = 0;
    QList<QByteArray> fields; // after "ES:", as the engine windows get them
    std::optional<int> speed;
    QByteArray stepMode;                                // field 7 as sent
    std::array<std::optional<quint8>, 4> functionBytes; // fields 2..5, each 0..255
    std::optional<quint8> volume;                       // field 6
    quint8 pot = 0;                                     // field 8; 0 also when it is no byte
};
// Empty when the line has fewer than 9 fields or its address is not 1..10239.
std::optional<EngineStatusReading> ReadEngineStatusLine(const QByteArray& line);

struct AnalogStatusReading {
    char letter = 0; // 'Y' or 'J'
    int address = 0;
    int speed = 0;
};
// Empty when the line has fewer than 2 fields or either does not convert.
std::optional<AnalogStatusReading> ReadAnalogStatusLine(const QByteArray& line);

// Whether the function's bit is set in the function byte that carries it.
bool FunctionBitSet(int bits, int function);
