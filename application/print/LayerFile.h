#pragma once
// A layer file of the slicer, read whole and then decoded into a one-bit image. Reading and decoding are apart so
// that the files of a layer can be read before the images are taken for their decode.

#include "print/LayerDecoding.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <cstdint>
#include <vector>

// A layer file as read, before decoding: its body and first-stage length, or what went wrong reading it.
struct LayerFileRead {
    QByteArray body;
    std::uint32_t midLen = 0;
    QString error; // empty when read
};

LayerFileRead readLayerFile(const QString& path);

// The decode of a file that was read, into `image`; `scratch` holds its first stage.
LayerImageDecode decodeOf(const LayerFileRead& read, QImage* image, bool blankRest, std::vector<std::uint8_t>& scratch);

// One layer file's outcome: what went wrong reading or decoding it is logged; true when it decoded.
bool decodeLayerFile(const LayerFileRead& read, const LayerImageDecode& decode);

// A file that could not be read: with `blankRest` its image comes out wholly blank.
void blankAfterFailedRead(QImage* image, bool blankRest);

// Decodes one layer file into `image` (already of the layer's size); false with the reason logged.
bool binary2Image(const QString& path, QImage* image, InflateEngine engine = InflateEngine::Libdeflate);
