/*
 * Converts between the caller's PackedImage and the library's record, and picks the plane a pass
 * reads. Conversions copy plane pointers, not pixels.
 */
#include "stream/PackedImageRecord.h"

#include <cstring>

namespace tolm {

std::size_t PackedImageRecord::wordsPerRow() const
{
    if (bitsPerPixel != 1 && bitsPerPixel != 2)
        return 0;
    const std::size_t perWord = 32 / bitsPerPixel;
    // Rounds up: 100 pixels at 2 bits, 16 per word, take (100 + 15) / 16 = 7 words.
    return (static_cast<std::size_t>(pixelsPerRow) + perWord - 1) / perWord;
}

const u32* PackedImageRecord::planeFor(int colour, bool reversePass) const
{
    if (colour < 0 || colour > 3)
        return nullptr;
    // `reverse` is a byte, so it is reduced to a bool before comparing.
    if (reversePass == (reverse != 0))
        return plane[colour];
    // Null tells the caller that no reversed copy exists yet.
    return reversedPlane[colour].empty() ? nullptr : reversedPlane[colour].data();
}

PackedImageRecord PackedImageRecord::fromPacked(const PackedImage& image)
{
    PackedImageRecord record;
    for (int c = 0; c < 4; ++c)
        record.plane[c] = image.plane[c];
    record.pixelsPerRow = image.pixelsPerRow;
    record.rows = image.rows;
    record.bitsPerPixel = image.bitsPerPixel;
    record.xResDpi = image.xResDpi;
    record.yResDpi = image.yResDpi;
    record.reverse = image.reverse;
    return record;
}

PackedImage PackedImageRecord::toPacked() const
{
    PackedImage image;
    // Clears the padding after `reverse` too.
    std::memset(&image, 0, sizeof image);
    for (int c = 0; c < 4; ++c)
        image.plane[c] = plane[c];
    image.pixelsPerRow = pixelsPerRow;
    image.rows = rows;
    image.bitsPerPixel = bitsPerPixel;
    image.xResDpi = xResDpi;
    image.yResDpi = yResDpi;
    image.reverse = reverse;
    return image;
}

} // namespace tolm
