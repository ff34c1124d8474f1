#include "ModelFiles.h"

#include "core/MrvHeader.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>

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
    return pictureModelBytes("[General]\npixelsX=64\npixelsY=64\ndpiX=600\npassCnt=4\ntag=" + tag + "\n");
}

void writePictureModel(const QString& path, const QByteArray& ini, const QByteArray& smallPicture)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pictureModelBytes(ini, smallPicture));
}
