#pragma once
// Cutting the rows of one pass out of a layer image, without Qt.
//
// Layer images hold the first pixel of each byte in its most significant bit, as the slicer writes them. The board
// library reads pixel p of a row from bit p % 32 of little-endian word p / 32, first pixel lowest, so the rows of a
// pass are converted on the way: a line image holds its first pixel in the least significant bit of each byte.
// On a forward pass line pixel x is layer pixel x; on a reverse pass it is layer pixel W - 1 - x (the mirror),
// which together with the conversion is just the byte order of the row reversed.

#include <cstddef>
#include <cstdint>

struct PassCut {
    int passCount = 0; // every passCount-th layer row goes into the pass; below 1 nothing is cut
    int sourceRow = 0; // the first layer row taken
    int startRow = 0;  // the line row it goes to
    bool forward = true;
};

// Line row startRow + k = layer row sourceRow + k * passCount, for k < layerRows / passCount and within both images;
// every other line row is cleared. Both images have `bytesPerLine` bytes per row.
void cutPassRows(const std::uint8_t* layer, int layerRows, std::uint8_t* line, int lineRows, std::size_t bytesPerLine,
                 const PassCut& cut);

// One row of the layer packing into the line packing, forward or mirrored (vector instructions when the processor
// has them); the portable form is the reference the vector form is tested against.
void convertRow(const std::uint8_t* layerRow, std::uint8_t* lineRow, std::size_t bytesPerLine, bool forward);
void convertRowPortable(const std::uint8_t* layerRow, std::uint8_t* lineRow, std::size_t bytesPerLine, bool forward);
