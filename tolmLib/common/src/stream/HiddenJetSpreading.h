#pragma once
// Hidden or missing jets print nothing; their pixels are spread over the neighbouring columns where those are
// empty, so the image keeps most of its dots.

#include <cstdint>

namespace tolm {

// One word of a hidden column `hidden` spread into the words of its left (`previous`) and right (`next`)
// neighbours, `bitsPerPixel` 1 or 2. Pixels that find no empty place are dropped.
void spreadHiddenWord(std::uint32_t hidden, std::uint32_t& previous, std::uint32_t& next, int bitsPerPixel);

// For every column m in [firstCol, firstCol + count) whose mask entry (mask[maskStart + m - firstCol]) is 65535,
// spreads its `wordCount` words over columns m - 1 and m + 1, in column order and in place. `rowWords` is indexed
// by column and must hold rows for firstCol - 1 and firstCol + count too; only marked columns and their
// neighbours are touched.
void spreadHiddenColumns(std::uint32_t* const rowWords[], int firstCol, int wordCount, const std::uint32_t* mask,
                         int maskStart, int count, int bitsPerPixel);

} // namespace tolm
