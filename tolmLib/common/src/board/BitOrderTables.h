#pragma once
// Lookup tables that reverse 16-bit image words: one pixel per bit, or one pixel per bit pair.

#include <array>
#include <cstdint>

namespace tolm {

// Entry i: i with its bit order reversed (bit k becomes bit 15 - k).
extern std::array<std::uint32_t, 65536> bitReverse16Table;
// Entry i: i as eight 2-bit groups with the group order reversed, the bits inside each group kept.
extern std::array<std::uint32_t, 65536> pairReverse16Table;

void buildBitOrderTables();

} // namespace tolm
