#pragma once
// The wave generator's 8-bit drive levels: 5.1 codes per volt, positive levels on the VPP rail and negative ones on
// the VSS rail, each clamped to its rail. Shared by every family that writes wave-generator instructions.

#include <cstdint>

namespace tolm {

inline std::uint32_t vppCode(double level)
{
    if (level < 0)
        return 0;
    if (level > 49.9)
        return 255;
    return static_cast<std::uint32_t>(level * 5.1 + 0.5);
}

inline std::uint32_t vssCode(double level)
{
    if (level > 0)
        return 0;
    if (level < -49.9)
        return 255;
    return static_cast<std::uint32_t>(-(level * 5.1) + 0.5);
}

} // namespace tolm
