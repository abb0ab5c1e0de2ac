#include "common/atomic_write.h"

#include <QSaveFile>

bool WriteFileAtomically(const QString& FileName, const QByteArray& Data, QString* Error) {
    QSaveFile file(FileName);
    // Unbuffered, and the rest written again after a short write: that second
    // write reports the reason (disk full, file too large). commit() would not
    // notice a buffered flush that stopped short and would replace the file
    // with the truncated copy.
    bool ok = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    for (qsizetype done = 0; ok && done < Data.size();) {
        const qint64 written = file.write(Data.constData() + done, Data.size() - done);
        ok = written > 0;
        done += written;
    }
    ok = ok && file.commit();
    if (!ok && Error)
        *Error = file.errorString();
    return ok;
}
