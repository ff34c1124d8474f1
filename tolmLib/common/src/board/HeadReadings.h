#pragma once
// Head and signal-processor registers carry 18-bit two's-complement readings; temperatures count 1/512 degree C.

#include <cstdint>

namespace tolm {

// Bit 17 copied into bits 18..31; bits above 17 that are already set stay set.
inline std::int32_t signExtend18(std::uint32_t word)
{
    if (word & 0x20000)
        word |= 0xFFFC0000;
    return static_cast<std::int32_t>(word);
}

// Only the low 18 bits, as a signed number: for words whose upper bits carry something else.
inline std::int32_t low18Signed(std::uint32_t word)
{
    return signExtend18(word & 0x3FFFF);
}

inline float degreesFromReading(std::uint32_t word)
{
    return static_cast<float>(signExtend18(word)) * 0.001953125F;
}

// The low 18 bits as a share of the reading's full range, 0 at its most negative, in percent.
inline double percentOfFullRange(std::uint32_t word)
{
    return (static_cast<double>(low18Signed(word)) + 0x20000) * (1.0 / 262144.0) * 100.0;
}

} // namespace tolm
