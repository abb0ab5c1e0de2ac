#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>
#include <functional>

// The whole file, or nothing when it cannot be read.
QByteArray ReadAll(const QString& fileName);

class ControllerLink;

// Opens the path as the link's serial port, as the connection dialog opens a
// port the user chose; false when it cannot be opened.
bool UseSerialPort(ControllerLink& link, const QString& path);

// The INI text as people write it by hand: every key line "key = value".
QByteArray SpacedIni(const QByteArray& text);

// The writes without the track-status poll "?TS\n".
QList<QByteArray> WithoutPoll(const QList<QByteArray>& writes);

// This process's resident memory, or -1 when it cannot be read.
qint64 ResidentBytes();

// User and system time this process has used.
qint64 CpuMicroseconds();
inline double CpuSeconds() {
    return double(CpuMicroseconds()) / 1e6;
}

// Starts a new peak of resident memory at the present use; false when the
// system cannot reset it.
bool ResetPeakResident();
// The peak of resident memory since the last reset, or -1.
qint64 PeakResidentBytes();

// How long a call took and how far it raised resident memory above what was
// resident when it began.
struct Cost {
    qint64 ms = -1;
    qint64 peakGrowth = -1;
};
Cost Measure(const std::function<void()>& call);
