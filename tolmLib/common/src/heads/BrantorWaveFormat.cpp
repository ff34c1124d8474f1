#include "heads/BrantorWaveFormat.h"
#include "heads/DriveVoltageCodes.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

namespace tolm {

using namespace brantorwave;

namespace {

constexpr int kMaxSegments = 255;
constexpr int kNormSteps = 64;
constexpr int kMaxRegions = 9;
constexpr double kStepUs = 0.015;
constexpr double kEndMarkUs = -999.0;
// Lifts every disconnect time just past the instruction boundary it would otherwise sit on.
constexpr double kTableLiftUs = 1e-6;

enum Rail : unsigned { kVpp = 1, kVss = 2 };

struct Entry {
    double time = 0; // microseconds
    double volts = 0;
    unsigned rails = kVpp | kVss;
    bool connectVpp = false;
    int region = -1;
};

using NormTable = std::array<double, kNormSteps>;

NormTable normTableUs(const NormDelays& norm)
{
    NormTable table{};
    table[0] = norm.delay0 / 1000.0;
    for (int k = 1; k < kNormSteps; ++k) {
        const auto i = static_cast<std::size_t>(k - 1);
        const double step = i < norm.delays.size() ? norm.delays[i] : norm.delays.empty() ? 0.0 : norm.delays[0];
        table[static_cast<std::size_t>(k)] = table[static_cast<std::size_t>(k - 1)] + step / 1000.0;
    }
    return table;
}

// The level on one rail at time t: the line between the rail's knots around segment s.
double railLevel(const std::vector<Entry>& e, int s, int n, unsigned rail, double t)
{
    int lo = s;
    while (lo > 0 && !(e[static_cast<std::size_t>(lo)].rails & rail))
        --lo;
    int hi = n;
    for (int j = s + 1; j <= n - 1; ++j) {
        if (e[static_cast<std::size_t>(j)].rails & rail) {
            hi = j;
            break;
        }
    }
    const Entry& a = e[static_cast<std::size_t>(lo)];
    const Entry& b = e[static_cast<std::size_t>(hi)];
    // Knots at one time give a step; the level is the earlier knot's until the step.
    if (b.time == a.time)
        return a.volts;
    return ((b.time - t) * a.volts + (t - a.time) * b.volts) / (b.time - a.time);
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
    int n = static_cast<std::uint8_t>(std::min<std::size_t>(shape.segments.size(), kMaxSegments));
    std::vector<Entry> e(static_cast<std::size_t>(n) + 2);
    std::vector<NormTable> norms;
    for (int j = 1; j <= n; ++j) {
        const WaveSegment& seg = shape.segments[static_cast<std::size_t>(j - 1)];
        const double us = static_cast<double>(seg.time) * 1e6;
        if (us == kEndMarkUs) {
            n = j - 1;
            break;
        }
        Entry& entry = e[static_cast<std::size_t>(j)];
        entry.time = us;
        entry.volts = seg.volts;
        entry.rails = seg.drive == 0 ? kVpp : kVss;
        entry.connectVpp = seg.connect == 0;
        entry.region = seg.normRegion == 255 ? -1 : seg.normRegion;
        // Regions get their delays in the order they are first used: 0, 1, 2 ...
        if (entry.region == static_cast<int>(norms.size()) && entry.region < kMaxRegions) {
            if (static_cast<std::size_t>(entry.region) >= shape.normSegments.size()) {
                std::printf("%s():error: ...........normSeg %d delays invalid.\n", "CBrantor::formatWaveformForHW",
                            entry.region);
                result.status = -1;
                return result;
            }
            norms.push_back(normTableUs(shape.normSegments[static_cast<std::size_t>(entry.region)]));
        }
    }
    e[0] = Entry{0, 0, kVpp | kVss, n >= 1 && e[1].connectVpp, -1};
    e[static_cast<std::size_t>(n) + 1] = Entry{e[static_cast<std::size_t>(n)].time + kStepUs, 0, kVpp | kVss, false, -1};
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
        const double vpp = railLevel(e, s, n, kVpp, t) * fp;
        const double vss = -railLevel(e, s, n, kVss, t) * fs;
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
