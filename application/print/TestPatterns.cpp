/*
 * Fills or stripes the support and model images; both patterns take the page width from the line
 * image and change single columns through one bit-setting helper.
 */
#include "print/TestPatterns.h"

#include <cstring>

namespace {

// Sets (or clears) column x of every row of a one-bit image whose first pixel is the byte's top bit.
void paintColumn(QImage& image, int x, bool on)
{
    if (x < 0 || x >= image.width())
        return;
    // Column 10 lies in byte 1 under mask 0x20, the third bit from the top.
    const uchar mask = static_cast<uchar>(0x80u >> (x & 7));
    for (int y = 0; y < image.height(); ++y) {
        uchar* byte = image.scanLine(y) + (x >> 3);
        *byte = on ? (*byte | mask) : (*byte & ~mask);
    }
}

} // namespace

void fillLayerPattern(LayerImages& images, quint8 fillSupport, quint8 fillModel, float extra)
{
    std::memset(images.support.bits(), fillSupport, std::size_t(images.support.sizeInBytes()));
    std::memset(images.model.bits(), fillModel, std::size_t(images.model.sizeInBytes()));
    const int width = images.modelLine.width();
    // With width 100 and extra 2.5, columns 0 to 2 and 98 to 99 are cleared.
    for (int x = 0; x < width; ++x)
        if (x < extra || x >= width - extra) {
            paintColumn(images.support, x, false);
            paintColumn(images.model, x, false);
        }
}

void drawColumnPattern(LayerImages& images, quint8 target, int step, int firstColumn, float extra)
{
    images.support.fill(0);
    images.model.fill(0);
    QImage& image = target == 0xFF ? images.support : images.model;
    const int width = images.modelLine.width();
    // Needs a step above 0, or x never reaches the right margin.
    for (int x = firstColumn; x < width - extra; x += step)
        paintColumn(image, x, true);
}
