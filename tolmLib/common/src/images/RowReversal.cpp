/*
 * Mirrors each packed row through 16-bit lookup tables, leaving the order of the rows unchanged.
 */
#include "images/RowReversal.h"

#include "board/BitOrderTables.h"

namespace tolm {

void reversePackedRows(const u32* source, u32* target, std::size_t rows, std::size_t wordsPerRow, u32 bitsPerPixel)
{
    const auto& table = bitsPerPixel == 2 ? pairReverse16Table : bitReverse16Table;
    for (std::size_t r = 0; r < rows; ++r) {
        const u32* in = source + r * wordsPerRow;
        u32* out = target + r * wordsPerRow;
        for (std::size_t w = 0; w < wordsPerRow; ++w) {
            const u32 word = in[w];
            // Source and target must not overlap: in place with two words per row, writing out[1]
            // first would destroy in[1] before it is read.
            out[wordsPerRow - 1 - w] = (table[word & 0xFFFF] << 16) | table[word >> 16];
        }
    }
}

} // namespace tolm
