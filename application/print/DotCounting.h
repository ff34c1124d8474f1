#pragma once
// Counting the drops of a one-bit layer image for the support budget and the heads' cleaning limit. The rows are
// split into three bands of height / 3 rows (heads 1, 2, 3; rows past the third band belong to no head), and only
// every second row of a band is counted, from the band's first row on, over the whole padded row.

#include <array>
#include <cstddef>
#include <cstdint>

// Set bits in `bytes` bytes.
std::uint64_t countSetBits(const std::uint8_t* bytes, std::size_t length);

// The counts of the three bands of an image of `rows` rows of `bytesPerLine` bytes.
std::array<std::uint64_t, 3> countBands(const std::uint8_t* image, std::size_t bytesPerLine, int rows);
