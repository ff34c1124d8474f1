/*
 * Reads a layer file whole, describes its decode and reports how it went. The body and the
 * first-stage length come from readLayerFile, decodeOf ties them to an image and a scratch buffer,
 * and decodeLayerFile is called once the decode has run. For a single file, binary2Image goes
 * through these steps in order on the calling thread.
 */
#include "print/LayerFile.h"

#include "core/LogLine.h"

#include <QFile>

#include <cerrno>
#include <cstring>

LayerFileRead readLayerFile(const QString& path)
{
    LayerFileRead read;
    if (path.isEmpty()) {
        read.error = QStringLiteral("file name is null");
        return read;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        read.error = QStringLiteral("open %1 error %2").arg(path, file.errorString());
        return read;
    }
    std::uint8_t headerBytes[kLayerHeaderBytes];
    if (file.read(reinterpret_cast<char*>(headerBytes), kLayerHeaderBytes) != qint64(kLayerHeaderBytes)) {
        read.error = QStringLiteral("read layer error %1").arg(file.errorString());
        return read;
    }
    // In a file of 1000 bytes compLen may be at most 980; anything after the body is ignored.
    const LayerHeader header = decodeLayerHeader(headerBytes);
    // A length beyond the file is refused before anything is reserved for it.
    if (qint64(header.compLen) <= file.size() - qint64(kLayerHeaderBytes))
        read.body = file.read(header.compLen);
    file.close();
    // Catches a refused length, which left the body empty, as well as a short read. A compLen of 0
    // passes here and fails later in the first inflation.
    if (read.body.size() != qint64(header.compLen)) {
        read.error = QStringLiteral("read data  error %1!=readlen").arg(header.compLen);
        read.body.clear();
        return read;
    }
    read.midLen = header.midLen;
    return read;
}

LayerImageDecode decodeOf(const LayerFileRead& read, QImage* image, bool blankRest, std::vector<std::uint8_t>& scratch)
{
    LayerImageDecode decode;
    decode.body = reinterpret_cast<const std::uint8_t*>(read.body.constData());
    decode.bodyLength = std::size_t(read.body.size());
    decode.midLen = read.midLen;
    // The decode only borrows its pointers: read, image and scratch must stay alive and unchanged
    // until it has run. Calling bits() first detaches the image from any copies sharing its
    // pixels.
    decode.image = image->bits();
    decode.bytesPerLine = std::size_t(image->bytesPerLine());
    decode.rows = std::size_t(image->height());
    decode.blankRest = blankRest;
    decode.scratch = &scratch;
    return decode;
}

// Logged under this function's name, as the layer read has always logged it.
bool decodeLayerFile(const LayerFileRead& read, const LayerImageDecode& decode)
{
    // Has to be checked first: a decode that never ran still holds its default step, Done, and
    // would count as a success.
    if (!read.error.isEmpty()) {
        MLOG(read.error);
        return false;
    }
    switch (decode.result.step) {
    case LayerDecodeStep::FirstStage:
        MLOG(QStringLiteral("read  data  error %2").arg(decode.result.code));
        return false;
    case LayerDecodeStep::SecondStage:
        MLOG(QStringLiteral("uncompress  data  error %1")
                 .arg(QString::fromLocal8Bit(std::strerror(decode.errorNumber))));
        return false;
    case LayerDecodeStep::Done: break;
    }
    return true;
}

void blankAfterFailedRead(QImage* image, bool blankRest)
{
    // The size check also covers a null image, which has no pixels to clear.
    if (blankRest && image->sizeInBytes() > 0)
        std::memset(image->bits(), 0, std::size_t(image->sizeInBytes()));
}

bool binary2Image(const QString& path, QImage* image, InflateEngine engine)
{
    const LayerFileRead read = readLayerFile(path);
    LayerImageDecode decode;
    if (read.error.isEmpty()) {
        thread_local std::vector<std::uint8_t> scratch;
        // Without blanking, the image keeps its old contents beyond the data, so a caller wanting
        // them blank clears it beforehand.
        decode = decodeOf(read, image, false, scratch);
        decodeLayerImage(engine, decode);
    }
    return decodeLayerFile(read, decode);
}
