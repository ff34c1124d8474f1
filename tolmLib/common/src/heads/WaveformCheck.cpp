/*
 * Validates a waveform before use and finds the knots of a norm region. checkWaveform does not
 * stop at the first problem: it prints a line for each one and returns 1 only if there was no
 * error. One pass over the knots checks values and the transitions between neighbours, then the
 * reference knot is checked, then each norm region is checked for a single polarity.
 * findNormRegionKnots stands apart and goes by the stored segment count, not by the knot time that
 * ends the other walks.
 */
#include "heads/WaveformCheck.h"

#include "headNv/sections/NvWave46.h"

#include <cmath>
#include <cstdio>

namespace tolm {

namespace {
constexpr const char* kName = "CHead::wave_check";
constexpr int kMaxKnots = 255;
constexpr std::uint8_t kNoRegion = 255;
constexpr std::uint8_t kRegions = 9;
constexpr float kMaxVolts = 60.0F;
constexpr float kZeroBand = 0.1F;

// Brings enum and byte fields alike to int, so they can be range checked and printed with %d.
int asInt(auto value)
{
    return static_cast<int>(value);
}

// The knots a reader takes: up to the first missing one or the first whose time is exactly 0.
template <typename Visit>
void forEachKnot(const NvWave46& wave, Visit visit)
{
    for (int i = 0; i < kMaxKnots; ++i) {
        const NvWaveSegment46* knot = wave.getWaveSeg(static_cast<std::uint8_t>(i));
        if (!knot || knot->time.value == 0.0F)
            return;
        visit(i, *knot);
    }
}
} // namespace

int checkWaveform(const NvWave46& wave)
{
    bool valid = true;
    // Errors have to be reported through this helper, since it is what makes the result 0.
    // Warnings call printf directly and leave the result alone.
    auto error = [&valid](auto... args) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        std::printf(args...);
#pragma GCC diagnostic pop
        valid = false;
    };
    // State carried from knot to knot. A knot sets one rail only, so vpp and vss remember the last
    // level of each. Starting previousTime at zero means a first knot with a negative time is
    // refused too.
    float previousTime = 0.0F;
    float vpp = 0.0F;
    float vss = 0.0F;
    bool inRegion = false;
    int regionNumber = 0;
    float regionLastVolts = 0.0F;
    bool sawKnot = false;
    const NvWaveSegment46* before = nullptr;

    forEachKnot(wave, [&](int i, const NvWaveSegment46& knot) {
        sawKnot = true;
        const float time = knot.time.value;
        const float volts = knot.volt.value;
        const int drive = asInt(knot.drive.value);
        const int connect = asInt(knot.connect.value);
        const int scalable = asInt(knot.scalable.value);
        const int breakFlag = asInt(knot.break_notref.value);
        const std::uint8_t region = knot.normRegion.value;
        // Every comparison below lets a NaN through, so a value that is not a finite number is refused first.
        if (!std::isfinite(time) || !std::isfinite(volts))
            error("%s: ERROR - time or voltage of seg[%d] is not a finite number.\n", kName, i);
        if (time <= previousTime)
            error("%s: ERROR - time of seg[%d] must be larger previous seg time.\n", kName, i);
        previousTime = time;
        if (drive < 0 || drive >= 2)
            error("%s: ERROR - Unknown drive value (%d)\n", kName, drive);
        if (connect < 0 || connect >= 2)
            error("%s: ERROR - Unknown connect value (%d)\n", kName, connect);
        if (scalable < 0 || scalable >= 2)
            error("%s: ERROR - Unknown scalable (%d)\n", kName, scalable);
        if (breakFlag < 0 || breakFlag >= 2)
            error("%s: ERROR - Unknown break_notref (%d)\n", kName, breakFlag);
        else if (breakFlag == 1 && volts != 0.0F)
            error("%s: ERROR - break_notref set at non-zero voltage knot (%d)\n", kName, 1);
        if (region >= kRegions && region != kNoRegion)
            error("%s: ERROR - Bad normRegion value (%d)\n", kName, asInt(region));
        // Exactly 60 V is refused here, while the differential check below still accepts a sum of
        // exactly 60 V.
        if (volts >= kMaxVolts || volts < 0.0F)
            error("%s: ERROR - Voltage in seg[%d] is out of range: %f volts\n", kName, i, static_cast<double>(volts));
        // An unknown drive value, already reported above, changes neither level.
        if (drive == 0)
            vpp = volts;
        else if (drive == 1)
            vss = volts;
        // VSS is held as a positive magnitude, so the spread between the rails is the sum: VPP at
        // 35 V with VSS at 30 V makes 65 V and fails.
        if (vpp + vss > kMaxVolts)
            error("%s: ERROR - Excessive VPP to VSS differential voltage at seg[%d]: %f volts\n", kName, i,
                  static_cast<double>(vpp + vss));
        // The levels already include this knot, so the connect line may switch on the knot that
        // brings the rail down to 0.1 V or less. The first knot has no predecessor and cannot
        // count as a change.
        if (before && connect != asInt(before->connect.value) && (vpp > kZeroBand || vss > kZeroBand))
            error("%s: ERROR - Connect change at non-zero vpp or vss in seg[%d]: VPP = %f, VSS = %f\n", kName, i,
                  static_cast<double>(vpp), static_cast<double>(vss));
        if (region != kNoRegion) {
            if (drive != connect)
                error("%s: ERROR - Dancing jet pulse (drive != connect) has a norm region in seg[%d]!\n", kName, i);
            // Only the first region of an unbroken run is remembered. If region 1 follows region 0
            // directly, the ending is judged once, after region 1, and the message names region 0.
            if (!inRegion) {
                inRegion = true;
                regionNumber = region;
            }
            regionLastVolts = volts;
        } else if (inRegion && drive == connect) {
            // A region counts as ended at the first knot outside any region whose drive and
            // connect agree; a knot where they differ keeps it open. The voltage tested is that of
            // the region's own last knot, not of this one.
            inRegion = false;
            if (regionLastVolts < -kZeroBand || regionLastVolts > kZeroBand)
                error("%s: ERROR - norm region %d in seg[%d] ending with voltage > 0.0!\n", kName, regionNumber, i);
        }
        if (drive != connect)
            std::printf("%s: WARNING - Different drive and connect in seg[%d]. (Dancing jet waveform)\n", kName, i);
        before = &knot;
    });

    // True for an empty waveform and also when the very first knot has time 0, since that ends the
    // walk before any visit.
    if (!sawKnot)
        error("%s: ERROR - No REFERENCE segment provided!\n", kName);
    // The reference is fetched by its index, not through the walk, so it is tested even if it lies
    // past the knot that ended the walk.
    const NvWaveSegment46* reference = wave.getWaveSeg(wave.refVKnot.value);
    if (!reference || reference->volt.value == 0.0F)
        error("%s: ERROR - reference Seg is zero volts\n", kName);

    // Each region's knots are compared with the first knot found for it, even when knots of other
    // regions lie between them. That is why this needs its own passes rather than the neighbour
    // checks above.
    for (std::uint8_t r = 0; r < kRegions; ++r) {
        bool seen = false;
        int regionDrive = 0;
        int regionConnect = 0;
        forEachKnot(wave, [&](int, const NvWaveSegment46& knot) {
            if (knot.normRegion.value != r)
                return;
            if (!seen) {
                seen = true;
                regionDrive = asInt(knot.drive.value);
                regionConnect = asInt(knot.connect.value);
            } else if (asInt(knot.drive.value) != regionDrive || asInt(knot.connect.value) != regionConnect) {
                error("%s: Segments for norm region %d are not all the same polarity\n", kName, asInt(r));
            }
        });
    }
    return valid ? 1 : 0;
}

// For a region on knots 3, 4 and 7 this gives first 3 and last 7, so the span can hold knots that
// are not in the region. If none matches, first and last are left untouched. A missing knot within
// the count returns false even after a match, with the outputs possibly already written.
bool findNormRegionKnots(const NvWave46& wave, std::uint8_t region, std::uint8_t& first, std::uint8_t& last)
{
    const std::uint32_t count = wave.getWaveSegCount();
    bool found = false;
    // The cap of 255 keeps the index within the 8 bits that getWaveSeg and the outputs take.
    for (std::uint32_t i = 0; i < count && i < static_cast<std::uint32_t>(kMaxKnots); ++i) {
        const NvWaveSegment46* knot = wave.getWaveSeg(static_cast<std::uint8_t>(i));
        if (!knot)
            return false;
        if (knot->normRegion.value != region)
            continue;
        if (!found)
            first = static_cast<std::uint8_t>(i);
        last = static_cast<std::uint8_t>(i);
        found = true;
    }
    return found;
}

} // namespace tolm
