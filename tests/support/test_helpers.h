#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The whole file, or nothing when it cannot be read.
QByteArray ReadAll(const QString& fileName);

// The writes without the track-status poll "?TS\n".
QList<QByteArray> WithoutPoll(const QList<QByteArray>& writes);
