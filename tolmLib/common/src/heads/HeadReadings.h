#pragma once
// Head and signal-processor registers carry 18-bit two's-complement readings; temperatures count 1/512 degree C.

#include <cstdint>

namespace tolm {

inline std::int32_t signExtend18(std::uint32_t word)
{
    if (word & 0x20000)
        word |= 0xFFFC0000;
    return static_cast<std::int32_t>(word);
}

inline float degreesFromReading(std::uint32_t word)
{
    return static_cast<float>(signExtend18(word)) * 0.001953125F;
}

} // namespace tolm
