#include "heads/BrantorWaveFormat.h"
#include "heads/WaveInstructionWalk.h"

#include <algorithm>
#include <cstdio>

namespace tolm {

using namespace brantorwave;

namespace {

using namespace waveknots;

constexpr double kStepUs = 0.015;
// Lifts every disconnect time just past the instruction boundary it would otherwise sit on.
constexpr double kTableLiftUs = 1e-6;
constexpr WordLayout kLayout{kConnect, kActive, kNorm, kClock, kRequired};

bool hasClock(std::uint32_t w)
{
    return (w & kClock) != 0;
}

void refuseMissingDelays(int region)
{
    std::printf("%s():error: ...........normSeg %d delays invalid.\n", "CBrantor::formatWaveformForHW", region);
}

// How this family walks the knots: time in microseconds, a step in the knots keeps the earlier knot's level
// until it, an instruction inside a norm region drives, and a region whose first disconnect lies at or before its
// start reaches back to it. Room is kept for the extra clocks of old head data and the end word.
struct BrantorWalk {
    static constexpr double kStep = kStepUs;
    static constexpr bool kNormRegionDrives = true;
    static constexpr bool kMarksBackToEarlyDisconnect = true;

    std::span<std::uint32_t> out;
    std::int32_t capacity;
    std::int32_t extra; // clocks old head data gets after the pulse
    double vppFactor;
    double vssFactor;
    std::int32_t made = 0;
    std::int32_t clocks = 0;

    std::uint32_t& at(std::int32_t j) { return out[static_cast<std::size_t>(j)]; }
    bool roomFor(std::int32_t i) const { return extra < capacity - 1 && i + extra < capacity - 1; }
    static bool pastDisconnect(double t, double regionStart, double disconnect) { return t - regionStart > disconnect; }
    static bool beforeFirstDisconnect(double t, double regionStart, double first)
    {
        return (t + kStepUs) - regionStart <= first;
    }
    static bool knotsAtOneTime(double) { return true; }
    static void missingDelays(int region, double) { refuseMissingDelays(region); }

    // The region's first disconnect lies at or before its start: the instructions back to it join the region,
    // giving up their clocks for those of the disconnects passed. Returns the clock instruction i itself gets.
    ClockMark markBackToEarlyDisconnect(std::int32_t i, const NormTable& disconnects, NormWalk& norm)
    {
        const int back = static_cast<int>(0.5 - disconnects[0] / kStepUs);
        const std::int32_t j0 = std::max(0, i - back - 1);
        std::uint32_t flag = 0;
        for (std::int32_t j = j0; j <= i; ++j) {
            if (j < i && hasClock(at(j))) {
                at(j) &= ~(kClock | kRequired);
                --clocks;
            }
            flag = 0;
            if (!norm.inNorm) {
                norm.inNorm = true;
                ++clocks;
                flag = kClock | kRequired;
            } else if (norm.step > kNormSteps - 1) {
                // Every disconnect of the table is passed: as on the way forward, a plain clock.
                ++clocks;
                flag = kClock;
            } else if (j * kStepUs - norm.regionStart > disconnects[static_cast<std::size_t>(norm.step)]) {
                ++norm.step;
                ++clocks;
                flag = kClock | kRequired;
            }
            if (j < i)
                at(j) |= kNorm | flag;
        }
        // Instruction i's clock is counted when it is put.
        if (hasClock(flag))
            --clocks;
        if (!hasClock(flag))
            return ClockMark::none;
        return (flag & kRequired) != 0 ? ClockMark::required : ClockMark::clock;
    }

    bool put(const Instruction& x)
    {
        const std::uint32_t word = kLayout.word(x);
        at(x.index) = word;
        if (hasClock(word))
            ++clocks;
        made = x.index + 1;
        return true;
    }
};

// Fill clocks until the head has its clocks and the pulse has died away; one line printed for each.
void fillClocks(BrantorWalk& table)
{
    std::int32_t& i = table.made;
    while (i < table.capacity - 1) {
        const std::uint32_t twoBack = i < 2 ? 0 : table.at(i - 2);
        if (table.clocks >= kTargetClocks && (twoBack & kActive) == 0)
            break;
        table.at(i++) = kFillClock;
        ++table.clocks;
        std::printf("....................+15nS.....................\n");
    }
}

// Clocks the head need not see go where the control lines stay as they were, from the start, until the table
// has the family's count. The required marks served this trimming only and go wherever it passes.
void trimToTargetClocks(BrantorWalk& table)
{
    constexpr std::uint32_t kLines = kConnect | kActive | kNorm;
    for (std::int32_t j = 0; j < table.made && table.clocks > kTargetClocks; ++j) {
        const bool required = (table.at(j) & kRequired) != 0;
        table.at(j) &= ~kRequired;
        if (j > 0 && (table.at(j) & kLines) == (table.at(j - 1) & kLines) && !required && hasClock(table.at(j))) {
            table.at(j) &= ~kClock;
            --table.clocks;
        }
    }
}

} // namespace

BrantorFormatted formatBrantorWave(const WaveShape& shape, const BrantorFormatting& how, std::span<std::uint32_t> out)
{
    BrantorFormatted result;
    const std::int32_t capacity = std::min<std::int32_t>(how.capacity, static_cast<std::int32_t>(out.size()) - 1);

    // Knot table in microseconds: a start entry, one entry per segment, an end entry.
    Knots knots = buildKnots(shape, TimeUnit{1e6, [](double ns) { return ns / 1000.0; }, kStepUs});
    if (knots.missingRegion >= 0) {
        refuseMissingDelays(knots.missingRegion);
        result.status = -1;
        return result;
    }
    for (NormTable& table : knots.norms)
        for (double& entry : table)
            entry += kTableLiftUs;

    const std::int32_t extra = how.oldHeadData ? kOldDataExtraClocks : 0;
    BrantorWalk table{out, capacity, extra, how.vppFactor, how.vssFactor};
    if (!walkInstructions(knots, table)) {
        result.status = -1;
        return result;
    }
    std::int32_t& i = table.made;
    if (extra > 0 && extra < capacity - 1) {
        for (std::int32_t x = 0; x < extra; ++x)
            table.at(i++) = kOldDataClock;
        table.clocks += extra;
    }
    fillClocks(table);
    table.at(i) = kEndWord;
    if (i % 2 == 0)
        table.at(i + 1) = 0;
    trimToTargetClocks(table);
    result.tooLong = i >= capacity - 1;
    if (result.tooLong)
        std::fprintf(stderr, "\n###### Waveform is too long. ######\n");
    if (table.clocks > kTargetClocks)
        std::fprintf(stderr, "\n###### Waveform error - high clock count: %ld ######\n",
                     static_cast<long>(table.clocks));
    result.count = i + 1;
    result.clocks = table.clocks;
    return result;
}

} // namespace tolm
