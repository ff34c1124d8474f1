/*
 * Builds model files in memory for tests and can write them to disk. The ini text starts from a
 * fixed set of values, takes the caller's changes, and is packed behind an encoded header and two
 * PNG pictures. The header's offsets come from the sizes of the same byte arrays that are joined
 * afterwards, so both must keep one order: header, small picture, view picture, ini.
 */
#include "ModelFiles.h"

#include "core/MrvHeader.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>

#include <algorithm>

namespace {

QByteArray pngBytes(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

QByteArray discPng(int size, QColor colour)
{
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.setBrush(colour);
    // The inset leaves the corners black: at size 80 the disc spans 60 pixels, starting at 10.
    painter.drawEllipse(image.rect().adjusted(10, 10, -10, -10));
    painter.end();
    return pngBytes(image);
}

QByteArray squarePng(int size, QColor colour)
{
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(colour);
    return pngBytes(image);
}

QByteArray pictureModelBytes(const QByteArray& ini, const QByteArray& smallPicture)
{
    const QByteArray small = smallPicture.isEmpty() ? discPng(80, Qt::gray) : smallPicture;
    const QByteArray view = discPng(300, QColor(26, 186, 255));
    MrvHeader header;
    header.smallPictureOffset = kMrvHeaderSize;
    header.smallPictureSize = small.size();
    // Each part starts where the one before it ends, with no padding: a small picture of 500 bytes
    // puts the view picture at kMrvHeaderSize + 500.
    header.viewPictureOffset = header.smallPictureOffset + small.size();
    header.viewPictureSize = view.size();
    header.iniOffset = header.viewPictureOffset + view.size();
    header.iniSize = ini.size();
    std::uint8_t bytes[kMrvHeaderSize];
    encodeMrvHeader(header, bytes);
    return QByteArray(reinterpret_cast<const char*>(bytes), kMrvHeaderSize) + small + view + ini;
}

QByteArray fittingModelBytes(const QByteArray& tag)
{
    return pictureModelBytes(fittingIni("tag=" + tag));
}

QByteArray fittingIni(const QByteArray& changes)
{
    QList<QPair<QByteArray, QByteArray>> values = {
        {"layerHeight", "0.05"}, {"layerCnt", "2"}, {"dpiX", "600"},          {"dpiY", "600"},
        {"passCnt", "4"},        {"pixelsX", "64"}, {"extraBlankPixel", "0"}, {"pixelsY", "64"},
    };
    for (const QByteArray& line : changes.split('\n')) {
        // Splitting empty changes still yields one empty line, as does a trailing newline.
        if (line.isEmpty())
            continue;
        const int equals = line.indexOf('=');
        const QByteArray key = equals < 0 ? line : line.left(equals);
        // The old entry goes first, so a key never appears twice and the last change to it wins.
        // "layerCnt=3" moves the key to the end; "layerCnt" alone only removes it.
        values.erase(std::remove_if(values.begin(), values.end(), [&](const auto& v) { return v.first == key; }),
                     values.end());
        if (equals >= 0)
            values.append({key, line.mid(equals + 1)});
    }
    QByteArray ini = "[General]\n";
    for (const auto& [key, value] : values)
        ini += key + '=' + value + '\n';
    return ini;
}

// Each row alters one key and leaves the other defaults alone. The size is repeated in the header;
// with fewer rows, the remainder would hold null pointers.
const UnprintableParams kUnprintableParams[18] = {
    {"layerCnt=0", "layerCnt"},
    {"layerCnt=-3", "layerCnt"},
    {"layerCnt", "layerCnt"},
    {"layerCnt=3000", "layerCnt"}, // 150 mm of layers: more than the Z axis travels
    {"layerCnt=100000", "layerCnt"},
    {"layerHeight=0", "layerHeight"},
    {"dpiX=0", "dpiX"},
    {"dpiX=-600", "dpiX"},
    {"dpiY=0", "dpiY"},
    {"dpiY=-300", "dpiY"},
    {"dpiX=fine", "dpiX"},
    {"passCnt=0", "passCnt"},
    {"passCnt=20", "passCnt"},
    {"pixelsX=0", "pixelsX"},
    {"pixelsY=-5", "pixelsY"},
    {"extraBlankPixel=-8", "extraBlankPixel"},
    {"pixelsY=5281", "pixelsY"},  // four passes of 1320 rows hold 5280
    {"pixelsX=16400", "pixelsX"}, // 694 mm at 600 dpi: longer than the platform
};

void writePictureModel(const QString& path, const QByteArray& ini, const QByteArray& smallPicture)
{
    QFile file(path);
    // A failed assertion returns from this function only; the calling test carries on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pictureModelBytes(ini, smallPicture));
}
