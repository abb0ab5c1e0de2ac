#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// What the service-mode and batch CV windows decide without any widget: the
// status line as they read it, the speed table and its file, the CV file and
// how a batch run matches a reply.

inline constexpr int kSpeedSteps = 28;
inline constexpr int kFirstSpeedCv = 67; // step 1; step 28 is CV94
inline constexpr int kLastCv = 1024;

// "TS:" line read by position. Only '*' at both output positions is an overload.
struct ServiceStatus {
    bool aOn = false;
    bool bOn = false;
    bool overload = false;
    QString current;            // the current panel's text
    bool currentIsText = false; // the rest did not begin with a digit
};
// Empty for a line shorter than 7 characters or not beginning "TS:".
std::optional<ServiceStatus> ReadServiceStatus(const QByteArray& line);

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

// The speed-table file: 28 lines ending CR LF, "0" for a cell that is empty or
// holds only blanks and tabs.
QByteArray SpeedTableFileText(const QStringList& cells);
// One integer per row from the file's lines; rows past the end of the file are
// 0. Empty when any token is not a 32-bit integer: the file is taken whole or not at all.
std::optional<QList<int>> ParseSpeedTableFile(const QByteArray& data);

// Lines split at CR LF, LF or CR; a final line end adds no empty line.
QList<QByteArray> SplitLines(const QByteArray& data);
// The CV file: each line followed by CR LF.
QByteArray CvFileText(const QList<QByteArray>& lines);

// What a batch write does with one line of a CV file.
struct CvFileLine {
    enum Kind { Skip, Send, Refused };
    Kind kind = Skip;
    QByteArray command; // LF not included
    bool cvWrite = false;
};
CvFileLine ReadCvFileLine(const QByteArray& line);

// A batch wait takes a line beginning with expect; when expect ends in a digit
// (a CV number) the next character must not be one.
bool ReplyMatches(const QByteArray& line, const QByteArray& expect);

// Writes the whole file or leaves the old one as it was.
bool WriteFileAtomically(const QString& fileName, const QByteArray& data, QString* error);
