/*
 * Holds a layer's support and model images and cuts each pass's two line images from them. A load
 * decodes both files into the stored images, and a cut then overwrites the stored line images and
 * hands out copies. The decode and the cut each run whole under the one lock, so a pass is not cut
 * from a half-decoded layer. Until images have been put in, the line images are null and a cut
 * hands out null images.
 */
#include "print/LayerStore.h"

#include "print/LayerFile.h"

void LayerStore::replace(LayerImages images)
{
    std::lock_guard guard(lock_);
    images_ = std::move(images);
}

bool LayerStore::loadLayer(const QString& supportPath, const QString& modelPath, InflateEngine engine)
{
    // The files are read before the images are taken: only the decode holds them.
    const LayerFileRead reads[2] = {readLayerFile(supportPath), readLayerFile(modelPath)};
    std::lock_guard guard(lock_);
    QImage* images[2] = {&images_.support, &images_.model};
    LayerImageDecode decodes[2];
    for (int k = 0; k < 2; ++k) {
        // A file that could not be read does not stop the other: its image is blanked, and the
        // readable one is still decoded below, on this thread.
        if (reads[k].error.isEmpty())
            decodes[k] = decodeOf(reads[k], images[k], true, scratch_[k]);
        else
            blankAfterFailedRead(images[k], true);
    }
    if (reads[0].error.isEmpty() && reads[1].error.isEmpty())
        decodeLayerImages(engine, decodes[0], decodes[1], worker_);
    else
        for (int k = 0; k < 2; ++k)
            if (reads[k].error.isEmpty())
                decodeLayerImage(engine, decodes[k]);
    // Both results are taken before they are combined; a direct && would skip the model file's
    // call when the support file failed.
    const bool support = decodeLayerFile(reads[0], decodes[0]);
    const bool model = decodeLayerFile(reads[1], decodes[1]);
    return support && model;
}

void LayerStore::cutPass(const PassCut& cut, QImage* outModel, QImage* outSupport)
{
    std::lock_guard guard(lock_);
    QImage& modelLine = images_.modelLine;
    QImage& supportLine = images_.supportLine;
    const std::size_t bytesPerLine = std::size_t(modelLine.bytesPerLine());
    if (modelLine.isNull()) {
        // No model loaded: nothing to cut.
    } else if (std::size_t(images_.model.bytesPerLine()) != bytesPerLine) {
        // One stride serves source and target rows in the cut, so with differing strides both line
        // images go out blank.
        modelLine.fill(0);
        supportLine.fill(0);
    } else {
        cutPassRows(images_.model.constBits(), images_.model.height(), modelLine.bits(), modelLine.height(),
                    bytesPerLine, cut);
        cutPassRows(images_.support.constBits(), images_.support.height(), supportLine.bits(), supportLine.height(),
                    bytesPerLine, cut);
    }
    *outModel = modelLine;
    *outSupport = supportLine;
}

QImage LayerStore::modelLayerImage() const
{
    std::lock_guard guard(lock_);
    return images_.model;
}

QImage LayerStore::supportLayerImage() const
{
    std::lock_guard guard(lock_);
    return images_.support;
}

QSize LayerStore::lineImageSize() const
{
    std::lock_guard guard(lock_);
    return images_.modelLine.size();
}
