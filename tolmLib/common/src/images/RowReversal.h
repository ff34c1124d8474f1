#pragma once
// Row reversal of packed planes: every row's run of words in reverse order, each word's pixels reversed
// through the 16-bit bit-order tables, so the bits after a row's last pixel come first in the reversed row.

#include "tolmapi.h"

#include <cstddef>

namespace tolm {

void reversePackedRows(const u32* source, u32* target, std::size_t rows, std::size_t wordsPerRow, u32 bitsPerPixel);

} // namespace tolm
