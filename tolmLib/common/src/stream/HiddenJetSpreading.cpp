#include "stream/HiddenJetSpreading.h"

namespace tolm {

namespace {

constexpr std::uint32_t kHidden = 65535;
constexpr std::uint32_t kLowerPairs = 0x33333333; // go left first
constexpr std::uint32_t kUpperPairs = 0xCCCCCCCC; // go right first

// The bits of every empty pixel of `word`: with two bits per pixel, both bits of a pixel whose value is 0.
std::uint32_t emptyPixels(std::uint32_t word, int bitsPerPixel)
{
    if (bitsPerPixel != 2)
        return ~word;
    const std::uint32_t occupied = (word | (word >> 1)) & 0x55555555;
    return ~(occupied | (occupied << 1));
}

// Places what of `pixels` finds empty room in `target`; returns what is left.
std::uint32_t place(std::uint32_t pixels, std::uint32_t& target, int bitsPerPixel)
{
    const std::uint32_t placed = pixels & emptyPixels(target, bitsPerPixel);
    target |= placed;
    return pixels & ~placed;
}

} // namespace

void spreadHiddenWord(std::uint32_t hidden, std::uint32_t& previous, std::uint32_t& next, int bitsPerPixel)
{
    if (hidden == 0)
        return;
    const unsigned pixel = bitsPerPixel == 2 ? 2 : 1;
    // Each half goes to its own side first, then to the other side at the same place.
    std::uint32_t left = place(hidden & kLowerPairs, previous, bitsPerPixel);
    std::uint32_t right = place(hidden & kUpperPairs, next, bitsPerPixel);
    right = place(right, previous, bitsPerPixel);
    left = place(left, next, bitsPerPixel);
    const std::uint32_t unplaced = left | right;
    if (unplaced == 0)
        return;
    // Then one pixel earlier, left before right.
    std::uint32_t down = unplaced >> pixel;
    down = place(place(down, previous, bitsPerPixel), next, bitsPerPixel);
    // Then one pixel later from where they were, with the lowest pixel the step before shifted out.
    const std::uint32_t lowest = pixel == 2 ? 3u : 1u;
    const std::uint32_t up = ((down << pixel) | (unplaced & lowest)) << pixel;
    place(place(up, previous, bitsPerPixel), next, bitsPerPixel);
}

void spreadHiddenColumns(std::uint32_t* const rowWords[], int firstCol, int wordCount, const std::uint32_t* mask,
                         int maskStart, int count, int bitsPerPixel)
{
    if (!rowWords || !mask || wordCount <= 0)
        return;
    for (int m = firstCol; m < firstCol + count; ++m) {
        if (mask[maskStart + (m - firstCol)] != kHidden)
            continue;
        const std::uint32_t* hidden = rowWords[m];
        std::uint32_t* previous = rowWords[m - 1];
        std::uint32_t* next = rowWords[m + 1];
        if (!hidden || !previous || !next)
            continue;
        for (int w = 0; w < wordCount; ++w)
            spreadHiddenWord(hidden[w], previous[w], next[w], bitsPerPixel);
    }
}

} // namespace tolm
