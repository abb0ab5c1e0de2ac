#include "common/bounded_file.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString NotRegular(const struct stat& st) {
    return S_ISDIR(st.st_mode) ? QStringLiteral("is a directory")
                               : QStringLiteral("not a regular file");
}

QString TooLarge(qint64 Size, qint64 MaxBytes) {
    return QStringLiteral("file too large (") + QString::number(Size) +
           QStringLiteral(" bytes, at most ") + QString::number(MaxBytes) + QLatin1Char(')');
}

// A file that grew while being read: how large it became is not known.
QString GrewTooLarge(qint64 MaxBytes) {
    return QStringLiteral("file too large (more than ") + QString::number(MaxBytes) +
           QStringLiteral(" bytes)");
}

// Reads up to Limit bytes; fewer only at the end of the file.
bool ReadUpTo(int fd, qint64 Expected, qint64 Limit, QByteArray* Data, QString* Error) {
    // The size the file had when opened, plus one byte to see that it ended
    // there; grown in steps only when the file grows while being read. Reads
    // of whole blocks suit files under /proc whose size shows as 0.
    constexpr qint64 kBlock = 65536;
    Data->resize(qsizetype(qMin(Limit, qMax(Expected + 1, kBlock))));
    qint64 done = 0;
    for (;;) {
        if (done == Data->size()) {
            if (done >= Limit)
                break;
            Data->resize(qsizetype(qMin(Limit, done * 2)));
        }
        const ssize_t got = ::read(fd, Data->data() + done, size_t(Data->size() - done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            *Error = qt_error_string(errno);
            return false;
        }
        if (got == 0)
            break;
        done += got;
    }
    Data->resize(qsizetype(done));
    return true;
}

} // namespace

bool ReadBoundedFile(const QString& FileName, qint64 MaxBytes, QByteArray* Data, QString* Error) {
    Data->clear();
    const QByteArray path = QFile::encodeName(FileName);
    struct stat named {};
    if (::stat(path.constData(), &named) != 0) {
        *Error = qt_error_string(errno);
        return false;
    }
    if (!S_ISREG(named.st_mode)) {
        *Error = NotRegular(named);
        return false;
    }
    if (named.st_size > MaxBytes) {
        *Error = TooLarge(named.st_size, MaxBytes);
        return false;
    }
    // Non-blocking, so that a pipe put in the file's place since the check
    // cannot hold the open; the descriptor is checked again below.
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *Error = qt_error_string(errno);
        return false;
    }
    struct stat opened {};
    bool ok = ::fstat(fd, &opened) == 0;
    if (!ok)
        *Error = qt_error_string(errno);
    else if (!S_ISREG(opened.st_mode)) {
        *Error = NotRegular(opened);
        ok = false;
    } else if (opened.st_dev != named.st_dev || opened.st_ino != named.st_ino) {
        *Error = QStringLiteral("file replaced while being opened");
        ok = false;
    } else if (opened.st_size > MaxBytes) {
        *Error = TooLarge(opened.st_size, MaxBytes);
        ok = false;
    }
    ok = ok && ReadUpTo(fd, opened.st_size, MaxBytes + 1, Data, Error);
    if (ok && Data->size() > MaxBytes) {
        *Error = GrewTooLarge(MaxBytes);
        ok = false;
    }
    // The descriptor is gone even when close is interrupted.
    if (::close(fd) != 0 && errno != EINTR && ok) {
        *Error = qt_error_string(errno);
        ok = false;
    }
    if (!ok)
        Data->clear();
    return ok;
}
