#include "track/track_picture.h"

#include "common/bounded_file.h"

#include <QBuffer>
#include <QImageReader>

QImage ReadTrackPicture(const QString& FileName, QString* Error) {
    QByteArray data;
    if (!ReadBoundedFile(FileName, kMaxPictureFileBytes, &data, Error))
        return {};
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::ReadOnly)) {
        *Error = buffer.errorString();
        return {};
    }
    // The content decides the format, so a picture under the wrong suffix
    // loads as it did when Qt read the path.
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() > kMaxPicturePixels) {
        *Error = QStringLiteral("picture too large (") + QString::number(size.width()) +
                 QStringLiteral(" x ") + QString::number(size.height()) +
                 QStringLiteral(" pixels, at most ") + QString::number(kMaxPicturePixels) +
                 QLatin1Char(')');
        return {};
    }
    // The same bound for formats that do not declare their size up front.
    reader.setAllocationLimit(int(kMaxPicturePixels * 4 / (1024 * 1024)));
    QImage image = reader.read();
    if (image.isNull())
        *Error = reader.errorString();
    return image;
}
