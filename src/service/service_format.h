#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The service-mode window's two files, free of widgets: the speed table and
// the CV file a batch run reads or writes.

// A speed-table file as written is 28 short lines, some 400 bytes; this leaves
// room for comments after the numbers and blank lines between them.
inline constexpr qint64 kMaxSpeedTableFileBytes = 64 * 1024;
// A read of CV 1..1024 writes about 12 KB; this holds far more lines than a
// batch write, at up to 200 tries a line, gets through in an evening.
inline constexpr qint64 kMaxCvFileBytes = 1024 * 1024;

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
