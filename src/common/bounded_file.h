#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// Reads every file the program loads. Only a regular file is opened, so a
// pipe, a device or a socket under the chosen name can neither block the open
// nor be read for ever; a file larger than its kind allows is refused before
// it is read, and one that grows past that while being read is refused too.
// False, with the reason in *Error and *Data empty, when the file cannot be
// read whole within MaxBytes.
bool ReadBoundedFile(const QString& FileName, qint64 MaxBytes, QByteArray* Data, QString* Error);
