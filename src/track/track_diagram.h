#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>
#include <optional>
#include <vector>

// What the track diagram decides without any widget: zooming the picture and
// the placed controls, reading the numbers typed for a point control, the
// defaults of a new one, its partner value and the setup check.

inline constexpr int kFirstAccessoryAddress = 1;
inline constexpr int kLastAccessoryAddress = 512;
// The largest size and coordinate a widget takes (QWIDGETSIZE_MAX).
inline constexpr qint64 kLargestWidgetCoordinate = 16777215;

// A whole number as the program reads typed numbers: an optional sign and
// decimal digits, nothing else, within 32 bits.
std::optional<int> StrToInt(const QString& text);

// v × 1.25 and v ÷ 1.25 in single precision, rounded to the nearest integer
// with halves to the even neighbour.
qint64 ZoomedIn(int v);
qint64 ZoomedOut(int v);

// Every value zoomed in (or out), in order; empty when any zoomed value would
// lie beyond ±limit, so that nothing is changed.
std::optional<std::vector<int>> ZoomValues(const std::vector<int>& values, bool zoomIn,
                                           qint64 limit);

// The address typed for a point control or for accessory address learning.
struct TypedAddress {
    enum Kind { Valid, OutOfRange, Invalid };
    Kind kind = Invalid;
    int address = 0;
};
// Invalid: not a number, or outside 0..65535; OutOfRange: 0 or 513..65535.
TypedAddress ReadTypedAddress(const QString& text);

// The accessory value typed for a point control.
enum class TypedValue { Valid, OutOfRange, Invalid };
TypedValue ReadTypedValue(const QString& text);

// Address and value of a new point control, given how many there are and the
// address of the last one.
struct NewPointDefaults {
    int address = 17;
    QString value;
};
NewPointDefaults DefaultsForNewPoint(qsizetype count, int lastAddress);

// The other position of the value's output pair ("0" and "1", .. "6" and
// "7"), compared as text; empty for any other text.
QString PartnerValue(const QString& value);

// The setup check: for every pair i < j with the same address and the same
// value text, j becomes a conflict and i its partner, later pairs overriding
// earlier ones.
struct PointKey {
    int address = 0;
    QString value;
};
enum class SetupMark { None, Partner, Conflict };
std::vector<SetupMark> CheckPointSetup(const QList<PointKey>& points);
