#pragma once
// The wave generator of Quarlin-kind heads steps through 32-bit instructions, one every 15 ns: two 8-bit drive
// levels (VPP, and the magnitude of VSS), three control lines, and a clock that advances the head's sequencing.
// This turns a waveform (its knots and the disconnect delays of its norm regions) into that table, and marks
// the serial control bits the board sends ahead of each clock.

#include <cstdint>
#include <span>
#include <vector>

namespace tolm {

class NvWave46;

// One knot of a waveform as the head memory keeps it: it ends its segment at `time` seconds.
struct WaveSegment {
    float time = 0;
    float volts = 0;
    std::uint8_t drive = 0;        // 0 VPP, 1 VSS
    std::uint8_t connect = 0;      // 0 VPP, 1 VSS
    std::uint8_t normRegion = 255; // 0-8, 255 none
};

// Disconnect delays of one norm region, nanoseconds: delay0, then the steps between the 64 disconnects
// (a step past the end of `delays` repeats element 0).
struct NormDelays {
    double delay0 = 0;
    std::vector<double> delays;
};

struct WaveShape {
    std::vector<WaveSegment> segments; // at most 255 are taken
    std::vector<NormDelays> normSegments;
};

struct WaveEncoding {
    float vppFactor = 1.0F; // wave-calibration factors
    float vssFactor = 1.0F;
    std::int32_t capacity = 8192; // instructions the table may hold
    std::int32_t minClocks = 233; // clocks every waveform is brought to
};

namespace wavegen {
inline constexpr std::uint32_t kSerialBit0 = 1u << 16;
inline constexpr std::uint32_t kSerialBit1 = 1u << 17;
inline constexpr std::uint32_t kConnect = 1u << 20;
inline constexpr std::uint32_t kActive = 1u << 21;
inline constexpr std::uint32_t kNorm = 1u << 22;
inline constexpr std::uint32_t kClock = 1u << 23;
inline constexpr std::uint32_t kRequired = 1u << 30;
inline constexpr std::uint32_t kControlLines = kConnect | kActive | kNorm;
inline constexpr std::uint32_t kEndWord = 0x0040FFFF;
inline constexpr double kStepSeconds = 1.5e-8;
} // namespace wavegen

// The knots and norm delays of a waveform of the head memory model, as the conversion takes them.
WaveShape waveShapeOf(const NvWave46& wave);

// Fills out (every word cleared first) and sets count to the words made, end word included. 0, or -1 with
// one message on standard output and count 0.
int convertWave(const WaveShape& shape, const WaveEncoding& encoding, std::span<std::uint32_t> out,
                std::int32_t& count);

// Sets the serial control bits of a converted table in place: the three instructions before each clock carry
// its connect, active and norm lines and whether it is one of the last two clocks. 0, or -1 with a message
// when a clock sits in the first three instructions or right after another.
int markSerialControl(std::span<std::uint32_t> table, std::int32_t minClocks);

} // namespace tolm
