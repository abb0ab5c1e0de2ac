#include "support/test_helpers.h"

#include <QFile>

QByteArray ReadAll(const QString& fileName) {
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QList<QByteArray> WithoutPoll(const QList<QByteArray>& writes) {
    QList<QByteArray> out;
    for (const QByteArray& w : writes)
        if (w != "?TS\n")
            out << w;
    return out;
}
