#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// What the service-mode and batch CV windows decide without any widget: the
// speed table's cells and how a batch run matches a reply. Their two files are
// service_format.h's; the status line as the window reads it is
// link/status_lines.h's.

inline constexpr int kSpeedSteps = 28;
inline constexpr int kFirstSpeedCv = 67; // step 1; step 28 is CV94
inline constexpr int kLastCv = 1024;

// A number the user typed: optional leading blanks and sign, decimal digits,
// within 32 bits.
std::optional<int> UserWholeNumber(const QString& text);

// Row r (1..28) := start + (r - 1) * step, in decimal, counted in 64 bits.
QStringList LinearFill(qint64 start, qint64 step);

// The value a speed-table cell is written as: 0 for an empty cell, else the
// trimmed text, which must be decimal digits worth 0..255.
std::optional<int> SpeedCellValue(const QString& cell);
// The values of all 28 cells, or the first step (1..28) whose cell is not one.
struct SpeedValues {
    QList<int> values;
    int badStep = 0;
};
SpeedValues CheckSpeedCells(const QStringList& cells);

// A batch wait takes a line beginning with expect; when expect ends in a digit
// (a CV number) the next character must not be one.
bool ReplyMatches(const QByteArray& line, const QByteArray& expect);
