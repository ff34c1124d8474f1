#pragma once
// The walk both wave-generator encoders share: one 15 ns instruction after another, the knots give each its drive
// levels, whether the pulse is still under way, its connect line, and where the norm regions' disconnects fall
// (each a clock the head must see). A family says how it measures and compares time (each encoder's arithmetic is
// tuned to its own unit, and the tables must come out exactly as they always have), what stops the walk, and how
// its words hold an instruction.

#include "heads/DriveVoltageCodes.h"
#include "heads/WaveKnots.h"

#include <cstdint>
#include <vector>

namespace tolm::waveknots {

// The clock an instruction carries: none, one the encoder may still trim, or one the head must see.
enum class ClockMark : std::uint8_t { none, clock, required };

// Where the walk stands in the norm region it is in.
struct NormWalk {
    bool inNorm = false;
    int step = 0;           // disconnects passed, the index of the next one in the region's table
    double regionStart = 0; // time of the knot that opened the region
};

// One instruction as the knots give it.
struct Instruction {
    std::int32_t index = 0;
    double vpp = 0;      // calibrated level
    double vss = 0;      // calibrated level, zero or below
    bool active = false; // a knot from here on still drives
    bool connectVpp = false;
    bool inNorm = false;
    ClockMark clock = ClockMark::none;
};

// Where a family's word keeps each line.
struct WordLayout {
    std::uint32_t connect, active, norm, clock, required;

    std::uint32_t clockBits(ClockMark mark) const
    {
        return mark == ClockMark::none ? 0 : mark == ClockMark::clock ? clock : clock | required;
    }
    // Drive levels in bits 0-15 (VPP code low, VSS code high), the lines and the clock above.
    std::uint32_t word(const Instruction& x) const
    {
        return (vssCode(x.vss) << 8) | vppCode(x.vpp) | clockBits(x.clock) | (x.active ? active : 0) |
               (x.connectVpp ? connect : 0) | (x.inNorm ? norm : 0);
    }
};

// Walks the instructions from time 0 until the knots end or the family has no room, handing each to
// `family.put`. False when the family stopped the walk at a fault (it has said why).
//
// A family provides: `kStep` (one instruction in its unit); `kNormRegionDrives` (an instruction inside a norm
// region counts as active); `kMarksBackToEarlyDisconnect` (a region whose first disconnect lies at or before its
// start marks the instructions back to it, through `markBackToEarlyDisconnect`); `vppFactor`, `vssFactor`;
// `roomFor(i)`; `knotsAtOneTime(t)` (go on with the earlier knot's level, or stop); `missingDelays(region, t)`
// (always stops); `pastDisconnect` and `beforeFirstDisconnect` (its comparisons of time against a disconnect);
// `put(instruction)` (false stops).
template <class Family>
bool walkInstructions(const Knots& knots, Family& family)
{
    const std::vector<Entry>& entries = knots.entries;
    const int knotCount = knots.n;
    auto entry = [&entries](int j) -> const Entry& { return entries[static_cast<std::size_t>(j)]; };
    // Whether a knot from segment j on still drives (a pulse is active until its last non-zero knot).
    std::vector<char> drivesFrom(static_cast<std::size_t>(knotCount) + 1, 0);
    for (int j = knotCount - 1; j >= 0; --j)
        drivesFrom[static_cast<std::size_t>(j)] = entry(j).volts != 0 || drivesFrom[static_cast<std::size_t>(j) + 1];
    NormWalk norm;
    int segment = 0;
    for (std::int32_t i = 0; family.roomFor(i); ++i) {
        const double t = i * Family::kStep;
        while (segment < knotCount && t > entry(segment + 1).time)
            ++segment;
        if (segment == knotCount)
            break;
        Instruction x;
        x.index = i;
        double vpp = 0, vss = 0;
        const bool vppRamps = railLevel(entries, segment, knotCount, kVpp, t, vpp);
        const bool vssRamps = railLevel(entries, segment, knotCount, kVss, t, vss);
        if (!(vppRamps && vssRamps) && !family.knotsAtOneTime(t))
            return false;
        x.vpp = vpp * family.vppFactor;
        x.vss = -vss * family.vssFactor;
        x.active = drivesFrom[static_cast<std::size_t>(segment)] != 0;
        const Entry& next = entry(segment + 1);
        x.connectVpp = next.connectVpp;
        const int region = next.region;
        if (region == -1) {
            norm.inNorm = false;
            norm.step = 0;
            x.clock = ClockMark::clock;
        } else {
            if (region >= static_cast<int>(knots.norms.size())) {
                family.missingDelays(region, t);
                return false;
            }
            const NormTable& disconnects = knots.norms[static_cast<std::size_t>(region)];
            if (entry(segment).region == -1)
                norm.regionStart = entry(segment).time;
            if (norm.step > kNormSteps - 1) {
                x.clock = ClockMark::clock;
            } else if (norm.inNorm &&
                       family.pastDisconnect(t, norm.regionStart, disconnects[static_cast<std::size_t>(norm.step)])) {
                ++norm.step;
                x.clock = ClockMark::required;
            } else if (family.beforeFirstDisconnect(t, norm.regionStart, disconnects[0])) {
                x.clock = ClockMark::clock;
            } else if (Family::kMarksBackToEarlyDisconnect && !norm.inNorm && disconnects[0] <= 0) {
                if constexpr (Family::kMarksBackToEarlyDisconnect)
                    x.clock = family.markBackToEarlyDisconnect(i, disconnects, norm);
            } else {
                x.clock = norm.inNorm ? ClockMark::none : ClockMark::required;
                norm.inNorm = true;
            }
            if (Family::kNormRegionDrives && norm.inNorm)
                x.active = true;
        }
        x.inNorm = norm.inNorm;
        if (!family.put(x))
            return false;
    }
    return true;
}

} // namespace tolm::waveknots
