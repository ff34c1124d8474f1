#include "heads/BrantorWaveFormat.h"
#include "heads/DriveVoltageCodes.h"
#include "heads/WaveKnots.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace tolm {

using namespace brantorwave;

namespace {

using namespace waveknots;

constexpr double kStepUs = 0.015;
// Lifts every disconnect time just past the instruction boundary it would otherwise sit on.
constexpr double kTableLiftUs = 1e-6;

double railLevelOrStep(const std::vector<Entry>& e, int s, int n, unsigned rail, double t)
{
    double level = 0;
    railLevel(e, s, n, rail, t, level); // knots at one time: the earlier knot's level until the step
    return level;
}

bool hasClock(std::uint32_t w) { return (w & kClock) != 0; }

} // namespace

BrantorFormatted formatBrantorWave(const WaveShape& shape, const BrantorFormatting& how, std::span<std::uint32_t> out)
{
    BrantorFormatted result;
    const double fp = how.vppFactor;
    const double fs = how.vssFactor;
    const std::int32_t cap = std::min<std::int32_t>(how.capacity, static_cast<std::int32_t>(out.size()) - 1);

    // Knot table in microseconds: a start entry, one entry per segment, an end entry.
    Knots knots = buildKnots(shape, TimeUnit{1e6, [](double ns) { return ns / 1000.0; }, kStepUs});
    if (knots.missingRegion >= 0) {
        std::printf("%s():error: ...........normSeg %d delays invalid.\n", "CBrantor::formatWaveformForHW",
                    knots.missingRegion);
        result.status = -1;
        return result;
    }
    const std::vector<Entry>& e = knots.entries;
    const int n = knots.n;
    std::vector<NormTable>& norms = knots.norms;
    for (NormTable& table : norms)
        for (double& entry : table)
            entry += kTableLiftUs;

    const std::int32_t extra = how.oldHeadData ? kOldDataExtraClocks : 0;
    std::int32_t i = 0;
    std::int32_t c = 0;
    bool inNorm = false;
    int step = 0, k = 0;
    double regionStart = 0;
    int s = 0;
    auto at = [&out](std::int32_t j) -> std::uint32_t& { return out[static_cast<std::size_t>(j)]; };
    while (extra < cap - 1 && i + extra < cap - 1) {
        const double t = i * kStepUs;
        while (s < n && t > e[static_cast<std::size_t>(s) + 1].time)
            ++s;
        if (s == n)
            break;
        const double vpp = railLevelOrStep(e, s, n, kVpp, t) * fp;
        const double vss = -railLevelOrStep(e, s, n, kVss, t) * fs;
        bool active = false;
        for (int j = s; j <= n - 1 && !active; ++j)
            active = e[static_cast<std::size_t>(j)].volts != 0;
        const Entry& next = e[static_cast<std::size_t>(s) + 1];
        std::uint32_t control = 0;
        const int r = next.region;
        if (r == -1) {
            inNorm = false;
            step = k = 0;
            control = kClock;
        } else {
            if (r >= static_cast<int>(norms.size())) {
                std::printf("%s():error: ...........normSeg %d delays invalid.\n", "CBrantor::formatWaveformForHW", r);
                result.status = -1;
                return result;
            }
            const NormTable& T = norms[static_cast<std::size_t>(r)];
            if (e[static_cast<std::size_t>(s)].region == -1)
                regionStart = e[static_cast<std::size_t>(s)].time;
            if (step > kNormSteps - 1) {
                control = kClock;
            } else if (inNorm && t - regionStart > T[static_cast<std::size_t>(k)]) {
                ++step;
                ++k;
                control = kClock | kRequired;
            } else if ((t + kStepUs) - regionStart <= T[0]) {
                control = kClock;
            } else if (!inNorm && T[0] <= 0) {
                // The region's first disconnect lies at or before its start: mark the instructions back to it.
                const int back = static_cast<int>(0.5 - T[0] / kStepUs);
                const std::int32_t j0 = std::max(0, i - back - 1);
                for (std::int32_t j = j0; j <= i; ++j) {
                    if (j < i && hasClock(at(j))) {
                        at(j) &= ~(kClock | kRequired);
                        --c;
                    }
                    std::uint32_t flag = 0;
                    if (!inNorm) {
                        inNorm = true;
                        ++c;
                        flag = kClock | kRequired;
                    } else if (j * kStepUs - regionStart > T[static_cast<std::size_t>(k)]) {
                        ++step;
                        ++k;
                        ++c;
                        flag = kClock | kRequired;
                    }
                    if (j < i) {
                        at(j) |= kNorm | flag;
                    } else {
                        if (hasClock(flag))
                            --c;
                        control = flag;
                    }
                }
            } else {
                control = inNorm ? 0 : kClock | kRequired;
                inNorm = true;
            }
            if (inNorm)
                active = true;
        }
        const std::uint32_t word = (vssCode(vss) << 8) | vppCode(vpp) | (next.connectVpp ? kConnect : 0) |
                                   (active ? kActive : 0) | (inNorm ? kNorm : 0) | control;
        at(i) = word;
        if (hasClock(word))
            ++c;
        ++i;
    }
    if (extra > 0 && extra < cap - 1) {
        for (std::int32_t x = 0; x < extra; ++x)
            at(i++) = kOldDataClock;
        c += extra;
    }
    // Fill clocks until the head has its clocks and the pulse has died away.
    while (i < cap - 1) {
        const std::uint32_t twoBack = i < 2 ? 0 : at(i - 2);
        if (c >= kTargetClocks && (twoBack & kActive) == 0)
            break;
        at(i++) = kFillClock;
        ++c;
        std::printf("....................+15nS.....................\n");
    }
    at(i) = kEndWord;
    if (i % 2 == 0)
        at(i + 1) = 0;
    // Trim clocks the head does not need where the control lines stay as they were.
    for (std::int32_t j = 0; j < i && c > kTargetClocks; ++j) {
        const bool required = (at(j) & kRequired) != 0;
        at(j) &= ~kRequired;
        constexpr std::uint32_t kLines = kConnect | kActive | kNorm;
        if (j > 0 && (at(j) & kLines) == (at(j - 1) & kLines) && !required && hasClock(at(j))) {
            at(j) &= ~kClock;
            --c;
        }
    }
    result.tooLong = i >= cap - 1;
    if (result.tooLong)
        std::fprintf(stderr, "\n###### Waveform is too long. ######\n");
    if (c > kTargetClocks)
        std::fprintf(stderr, "\n###### Waveform error - high clock count: %ld ######\n", static_cast<long>(c));
    result.count = i + 1;
    result.clocks = c;
    return result;
}

} // namespace tolm
