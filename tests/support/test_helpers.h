#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

// The whole file, or nothing when it cannot be read.
QByteArray ReadAll(const QString& fileName);

// The writes without the track-status poll "?TS\n".
QList<QByteArray> WithoutPoll(const QList<QByteArray>& writes);

// This process's resident memory, or -1 when it cannot be read.
qint64 ResidentBytes();

// User and system time this process has used.
qint64 CpuMicroseconds();
inline double CpuSeconds() {
    return double(CpuMicroseconds()) / 1e6;
}
