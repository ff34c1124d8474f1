#pragma once
// A Brantor head is driven by two tables stepped together every 15 ns: the board's wave generator takes the
// 16-bit drive levels (VPP code in bits 0-7, VSS code in bits 8-15) and the head's waveform memory the 9
// control bits of each step (bits 16-24 of a formatted word: connect, active, norm, clock). Formatting turns a
// waveform into one list of such words; loading splits it between the two.

#include "heads/QuarlinWaveEncoder.h"

#include <cstdint>
#include <span>

namespace tolm {

namespace brantorwave {
inline constexpr std::uint32_t kConnect = 1u << 16;
inline constexpr std::uint32_t kActive = 1u << 17;
inline constexpr std::uint32_t kNorm = 1u << 18;
inline constexpr std::uint32_t kClock = 1u << 19;
inline constexpr std::uint32_t kRequired = 1u << 30;
inline constexpr std::uint32_t kOldDataClock = 0x00080000;
inline constexpr std::uint32_t kFillClock = 0x40080000;
inline constexpr std::uint32_t kEndWord = 0x0004FFFF;
inline constexpr std::int32_t kTargetClocks = 465;
inline constexpr std::int32_t kOldDataExtraClocks = 11;
} // namespace brantorwave

struct BrantorFormatting {
    double vppFactor = 1.0;
    double vssFactor = 1.0;
    std::int32_t capacity = 4096; // entries of the board's wave-generator table
    bool oldHeadData = false;     // head data before feature version 3: 11 extra clocks after the pulse
};

struct BrantorFormatted {
    int status = 0;          // 0, or -1 when a norm region has no delays (count then 0)
    std::int32_t count = 0;  // words up to and including the end word
    std::int32_t clocks = 0; // clocks the head will see
    bool tooLong = false;    // the pulse filled the table before it ended
};

// Formats into `out`, which must hold capacity + 1 words.
BrantorFormatted formatBrantorWave(const WaveShape& shape, const BrantorFormatting& how, std::span<std::uint32_t> out);

} // namespace tolm
