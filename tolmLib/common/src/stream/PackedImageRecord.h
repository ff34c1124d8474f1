#pragma once
// The library's own record of a packed image: the caller's planes (never copied, never freed here), the
// row-reversed copies the library makes for passes against the image's direction, and where it came from.

#include "tolmapi.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

static_assert(sizeof(PackedImage) == 56, "PackedImage crosses the library boundary with a fixed layout");
static_assert(offsetof(PackedImage, plane) == 0);
static_assert(offsetof(PackedImage, pixelsPerRow) == 32);
static_assert(offsetof(PackedImage, rows) == 36);
static_assert(offsetof(PackedImage, bitsPerPixel) == 40);
static_assert(offsetof(PackedImage, xResDpi) == 44);
static_assert(offsetof(PackedImage, yResDpi) == 48);
static_assert(offsetof(PackedImage, reverse) == 52);

namespace tolm {

struct PackedImageRecord {
    u32* plane[4] = {nullptr, nullptr, nullptr, nullptr};
    std::vector<u32> reversedPlane[4]; // empty until made
    u32 pixelsPerRow = 0;
    u32 rows = 0;
    u32 bitsPerPixel = 0;
    u32 xResDpi = 0;
    u32 yResDpi = 0;
    std::uint8_t reverse = 0;
    std::string sourceName[4]; // images packed by the library: the file each colour came from
    // Images packed by the library own their planes; every copy of the record (the bar's list, the images in
    // flight) shares them, so clearing the list never pulls a plane from under a head that prints it.
    std::shared_ptr<const u32[]> ownedPlane[4];
    u32 colourCount = 0;

    // Words of one row; 0 when the pixel width is not one that divides a word.
    std::size_t wordsPerRow() const;
    bool hasReversedCopy() const { return !reversedPlane[0].empty(); }
    // The plane a pass reads: the caller's own when the pass runs in the image's direction, else the copy.
    const u32* planeFor(int colour, bool reversePass) const;

    static PackedImageRecord fromPacked(const PackedImage& image);
    PackedImage toPacked() const;
};

// Images handed to heads are shared between the bar's list and the heads that build data from them.
using SharedImage = std::shared_ptr<PackedImageRecord>;

} // namespace tolm
