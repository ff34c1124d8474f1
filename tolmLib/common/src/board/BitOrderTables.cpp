/*
 * Fills two 65536-entry tables that reverse a 16-bit word by single bits or by bit pairs; both
 * hold zeros until buildBitOrderTables has run.
 */
#include "board/BitOrderTables.h"

namespace tolm {

std::array<std::uint32_t, 65536> bitReverse16Table;
std::array<std::uint32_t, 65536> pairReverse16Table;

void buildBitOrderTables()
{
    for (std::uint32_t i = 0; i < 65536; ++i) {
        std::uint32_t bits = 0, pairs = 0;
        for (int k = 0; k < 16; ++k)
            bits |= ((i >> k) & 1u) << (15 - k);
        // Entry 0x0001 becomes 0x4000 here, against 0x8000 in the bit table.
        for (int g = 0; g < 8; ++g)
            pairs |= ((i >> (2 * g)) & 3u) << (2 * (7 - g));
        bitReverse16Table[i] = bits;
        pairReverse16Table[i] = pairs;
    }
}

} // namespace tolm
