#pragma once
// Writes what a drawn model becomes: its layer images for the slicer stand-in's copy mode ("m<k>.raw" and
// "s<k>.raw": rows top first, the padded width / 8 bytes each, first pixel in the top bit, the blank margins of
// "extraBlankPixel" on both sides) and the model file (".mrv": the 84-byte header, the small picture, the view
// picture and the ini text). The ini text gets the drawing's parameters and those that follow from the drawing:
// "pixelsX", "pixelsY", "layerCnt", the extents in millimetres and "plyweaverLayers", the layer folder's absolute
// path, which is where the slicer stand-in copies the layers from.

#include "ModelDrawing.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <cstdint>
#include <vector>

class ModelMaker {
public:
    explicit ModelMaker(const ModelDrawing& drawing) : drawing_(drawing) {}

    int pixelsX() const { return drawing_.columns() * drawing_.cellWidth(); }
    int pixelsY() const { return drawing_.rows() * drawing_.cellHeight(); }
    int margin() const;
    // The layer image's width: pixelsX and both margins, padded up to whole 32-bit words.
    int paddedWidth() const;

    // Layer k (from 1) as the slicer stand-in reads it: structure (model) or support.
    std::vector<std::uint8_t> layerImage(int k, ModelDrawing::Cell kind) const;
    // The ini text with `layerFolder` as the copy folder.
    QByteArray iniText(const QString& layerFolder) const;
    // Pictures drawn from the layers on black (black becomes transparent in the lists): the top view, and a view
    // from the front and above with the layers stacked.
    QImage topView(int size) const;
    QImage stackView(int size) const;

    // Writes the layer folder's images (made if missing) and then the model file (whole or not at all). An empty
    // picture argument draws the picture; otherwise the file is embedded as it is. False with `error` set.
    bool write(const QString& modelPath, const QString& layerFolder, const QString& smallPicture,
               const QString& viewPicture, QString& error) const;

private:
    const ModelDrawing& drawing_;
};

// The bytes of a model file made of its three sections.
QByteArray modelFileBytes(const QByteArray& smallPicture, const QByteArray& viewPicture, const QByteArray& ini);
