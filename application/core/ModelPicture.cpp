/*
 * One reader over an in-memory buffer serves both the size query and the decoding, so both work on
 * the same bytes.
 */
#include "core/ModelPicture.h"

#include "core/LogLine.h"

#include <QBuffer>
#include <QImageReader>

QImage decodeModelPicture(const QByteArray& bytes, const QString& source)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    // Both limits count: 2048 x 1024 is just allowed, while 2048 x 2048 passes the side test and
    // fails on pixels.
    if (!size.isValid() || size.width() > kModelPictureMaxSide || size.height() > kModelPictureMaxSide ||
        qint64(size.width()) * size.height() > kModelPictureMaxPixels) {
        MLOG(QStringLiteral("picture of %1 refused: %2 x %3 pixels (at most %4 x %4, %5 pixels)")
                 .arg(source)
                 .arg(size.width())
                 .arg(size.height())
                 .arg(kModelPictureMaxSide)
                 .arg(kModelPictureMaxPixels));
        return {};
    }
    QImage picture;
    // A decoded size other than the announced one is refused, so the limits hold for the returned
    // picture too.
    if (!reader.read(&picture) || picture.size() != size)
        return {};
    return picture;
}
