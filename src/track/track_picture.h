#pragma once

#include <QImage>
#include <QString>

// The layout picture, read through the bounded file reader and decoded from
// the bytes read, never from the path.

// A picture file may be large (an uncompressed scan of a layout plan), but not
// so large that holding it beside its decoded copy strains the PC.
inline constexpr qint64 kMaxPictureFileBytes = 64LL * 1024 * 1024;
// 8192 x 4096 pixels: 128 MiB once decoded at four bytes a pixel. A file that
// declares more is refused before a pixel is decoded, however small it is.
inline constexpr qint64 kMaxPicturePixels = 8192LL * 4096;

// The picture of the file; a null image, with the reason in *Error, when it is
// no regular file, is too large, declares too many pixels or cannot be
// decoded.
QImage ReadTrackPicture(const QString& FileName, QString* Error);
