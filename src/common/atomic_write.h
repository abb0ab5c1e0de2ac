#pragma once

#include <QByteArray>
#include <QString>

// Writes the whole file or leaves the old one as it was; on failure Error, when
// given, says why.
bool WriteFileAtomically(const QString& FileName, const QByteArray& Data, QString* Error);
