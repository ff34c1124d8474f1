#pragma once
// The chosen values of one generated waveform. Per-jet and per-segment values follow from them by fixed rules, so
// the same recipe always gives the same bytes.

#include <cstdint>

namespace tolm::gen {

// Stored waveform types and drift compensation kinds, by their stored numbers.
enum class WaveType : std::uint8_t { Single = 0, YNorm = 2, SingleV2 = 3 };
enum class DriftKind : std::uint8_t { TimeAtTemp = 0, Ydp = 1, TimeAtTemp46 = 2, None = 3 };

struct WaveRecipe {
    WaveType type = WaveType::SingleV2;
    std::uint8_t source = 0; // YNorm: index of the source waveform
    DriftKind drift = DriftKind::TimeAtTemp46;
    std::uint32_t jetFreq = 20000;
    std::uint32_t waveformID = 0x01020300;
    float maxVoltage = 40.0f;
    std::uint8_t segments = 6;
    std::uint8_t normSegments = 2;
    std::uint8_t jetNormSets = 1; // SingleV2: 1 or 2
    std::uint8_t normPacking = 2; // SingleV2: 1 nibbles, else bytes
    std::uint16_t normDelayUnit = 15;
    // Legacy norm regions: the start delay (ns) and the delay step (ps) of region 0; later regions grow from them.
    // The defaults give steps of a few wave-generator clocks, as a real head has.
    std::int16_t legacyNormDelay0 = 60;
    std::uint32_t legacyNormStepPs = 30000;
    std::uint8_t greyScale = 0; // first byte of the waveform's reserved bytes
    std::uint8_t seed = 1;      // varies the derived values
};

// The values every waveform of a recipe derives from it, by the rules the writer and the tests share.
namespace wave_rules {
// Knot times in steps of 1/8 us, so that a time survives the exchange record's microseconds unchanged.
inline std::uint16_t segmentNanoseconds(const WaveRecipe& r, unsigned i)
{
    return static_cast<std::uint16_t>((i + 1) * (1500 + 125 * r.seed));
}
// The knots come in threes, one pulse each. The first pulse rises from the start to its first knot, holds and
// falls back to 0 V; every later one starts at rest (0 V), peaks and falls back. Pulses take turns on VPP and VSS,
// and the jet stays connected to the rail that drives it, so the connection changes only at rest, as the drive
// amplifier requires. The first knot is never at 0 V, so a waveform whose reference is knot 0 (a derived one)
// still has a reference voltage. Volts in 1/256 V, exactly 0 at rest.
inline bool segmentAtRest(unsigned i)
{
    return i % 3 == 2 || (i % 3 == 0 && i > 0);
}
inline std::uint16_t segmentVolts256(const WaveRecipe& r, unsigned i)
{
    return segmentAtRest(i) ? 0 : static_cast<std::uint16_t>((20 + 4 * i) * 256 + r.seed);
}
inline bool segmentDrivesVss(unsigned i)
{
    return (i / 3) % 2 != 0;
}
inline bool segmentConnectsVss(unsigned i)
{
    return segmentDrivesVss(i);
}
inline bool segmentScalable(unsigned i)
{
    return i % 3 == 1;
}
inline constexpr std::uint8_t kNoRegion = 255;
// A pulse's knots after its first form its norm region: one rail, ending back at 0 V.
inline std::uint8_t segmentRegion(const WaveRecipe& r, unsigned i)
{
    const unsigned region = i / 3;
    return region < r.normSegments && i % 3 != 0 ? static_cast<std::uint8_t>(region) : kNoRegion;
}
inline std::uint8_t jetNorm(const WaveRecipe& r, unsigned jet)
{
    return static_cast<std::uint8_t>((jet * 13 + r.seed) % 64);
}
inline std::uint8_t jetNorm2(const WaveRecipe& r, unsigned jet)
{
    return r.type == WaveType::SingleV2 && r.jetNormSets > 1 ? static_cast<std::uint8_t>(63 - jetNorm(r, jet))
                                                             : jetNorm(r, jet);
}
// Jet Y shifts from -8 to 7: four bits each, the smallest width that holds them.
inline std::int8_t jetDelay(const WaveRecipe& r, unsigned jet)
{
    return static_cast<std::int8_t>((jet * 5 + r.seed) % 16 - 8);
}
inline constexpr std::uint8_t kJetDelayBits = 4;
inline std::uint16_t rowInfo(const WaveRecipe& r, unsigned row)
{
    return static_cast<std::uint16_t>(0x100 * (row + 1) + r.seed);
}
inline std::int8_t rowDelay(unsigned row)
{
    return static_cast<std::int8_t>(row * 3 - 2);
}
inline std::uint16_t readySetpoint(unsigned channel)
{
    return static_cast<std::uint16_t>((120 + 5 * channel) * 16);
}
// Version-2 norm delays in steps of the unit: region k's first delay and delay i are the step numbers below.
// The wave generator needs free instructions between two required clocks, so a delay is never under three steps;
// and all 64 norm steps end well inside the region (two knot intervals), as the last step must not meet the
// region's closing control change.
inline constexpr unsigned kFewestNormDelaySteps = 3;
inline unsigned normFirstDelaySteps(unsigned k)
{
    return kFewestNormDelaySteps + k;
}
inline unsigned normDelaySteps(const WaveRecipe& r, unsigned k, unsigned i)
{
    return kFewestNormDelaySteps + ((i * 7 + k + r.seed) % 8 == 0 ? 1 : 0);
}
// Legacy norm regions: one delay for the region, in ps.
inline std::uint32_t legacyNormDelayPs(const WaveRecipe& r, unsigned k)
{
    return r.legacyNormStepPs + r.legacyNormStepPs * k / 10;
}
// Drift plots: start of each interval and its slope in 1/65535 V per 135C-day (exact in both stored forms).
inline std::uint16_t plotTimeStart(std::uint8_t seed, unsigned i)
{
    return static_cast<std::uint16_t>(100 * i + seed);
}
inline std::uint16_t plotSlope65535(std::uint8_t seed, unsigned i)
{
    return static_cast<std::uint16_t>(655 * (i + 1) + seed);
}
inline constexpr float kPlotTimeFactor = 0.5f;
inline constexpr float kPlotMaxDeltaV = 2.5f;
inline constexpr unsigned kYdpEquations = 2;
} // namespace wave_rules

} // namespace tolm::gen
