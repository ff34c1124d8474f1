#pragma once
// A model file's pictures are shown at most a few hundred pixels wide on this screen, yet the file may come from
// any USB disk or client. Before a picture is decoded its pixel size is read from its own header and checked, so
// that a small file that says "20000 x 20000" costs neither gigabytes nor a frozen screen.

#include <QByteArray>
#include <QImage>

// The largest picture decoded: several times anything the pages show, small enough to decode in a few
// milliseconds with a few megabytes.
constexpr int kModelPictureMaxSide = 2048;
constexpr qint64 kModelPictureMaxPixels = qint64(2048) * 1024;

// The decoded picture, or a null image when the bytes are no picture Qt reads, or its size is unknown or over the
// limits (logged with `source`, the model file's path).
QImage decodeModelPicture(const QByteArray& bytes, const QString& source);
