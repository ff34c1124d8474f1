/*
 * Turns a waveform into the knot table the instruction walk steps through, and interpolates one
 * rail's level from it. buildKnots converts times to the caller's unit, gathers the disconnect
 * tables and frames the knots with a start and an end entry. railLevel relies on that frame: the
 * start entry carries both rails, so its backward search has somewhere to stop.
 */
#include "heads/WaveKnots.h"

#include <algorithm>
#include <cstdint>

namespace tolm::waveknots {

namespace {

constexpr int kMaxSegments = 255;
constexpr int kMaxRegions = 9;
constexpr double kEndMark = -999.0;

// Each disconnect time is the sum of the delays before it. With delay0 100 and delays {10, 20} the
// table runs 100, 110, 130, and then goes on by 10 each time, because steps past the list reuse
// element 0.
NormTable normTable(const NormDelays& norm, double (*fromNs)(double))
{
    NormTable table{};
    table[0] = fromNs(norm.delay0);
    for (int k = 1; k < kNormSteps; ++k) {
        const auto i = static_cast<std::size_t>(k - 1);
        const double step = i < norm.delays.size() ? norm.delays[i] : norm.delays.empty() ? 0.0 : norm.delays[0];
        table[static_cast<std::size_t>(k)] = table[static_cast<std::size_t>(k - 1)] + fromNs(step);
    }
    return table;
}

} // namespace

Knots buildKnots(const WaveShape& shape, const TimeUnit& unit)
{
    Knots knots;
    int n = static_cast<std::uint8_t>(std::min<std::size_t>(shape.segments.size(), kMaxSegments));
    std::vector<Entry>& e = knots.entries;
    e.resize(static_cast<std::size_t>(n) + 2);
    for (int j = 1; j <= n; ++j) {
        const WaveSegment& seg = shape.segments[static_cast<std::size_t>(j - 1)];
        const double time = static_cast<double>(seg.time) * unit.secondsScale;
        // The mark is compared after scaling, so it is -999 in the caller's unit, not in seconds.
        // The table keeps its larger size and n alone says where the knots end.
        if (time == kEndMark) {
            n = j - 1;
            break;
        }
        Entry& entry = e[static_cast<std::size_t>(j)];
        entry.time = time;
        entry.volts = seg.volts;
        entry.rails = seg.drive == 0 ? kVpp : kVss;
        entry.connectVpp = seg.connect == 0;
        entry.region = seg.normRegion == 255 ? -1 : seg.normRegion;
        // Regions get their delays in the order they are first used: 0, 1, 2 ...
        if (entry.region == static_cast<int>(knots.norms.size()) && entry.region < kMaxRegions) {
            if (static_cast<std::size_t>(entry.region) < shape.normSegments.size())
                knots.norms.push_back(
                    normTable(shape.normSegments[static_cast<std::size_t>(entry.region)], unit.fromNs));
            else if (knots.missingRegion < 0)
                knots.missingRegion = entry.region;
        }
    }
    // With no knots, e[1] is the end entry, hence the test of n before it is read.
    e[0] = Entry{0, 0, kVpp | kVss, n >= 1 && e[1].connectVpp, -1};
    e[static_cast<std::size_t>(n) + 1] = Entry{e[static_cast<std::size_t>(n)].time + unit.step, 0, kVpp | kVss, false,
                                               -1};
    knots.n = n;
    return knots;
}

bool railLevel(const std::vector<Entry>& e, int s, int n, unsigned rail, double t, double& level)
{
    // The line runs from the rail's last knot at or before s to its next one after s. If there is
    // none before knot n, knot n closes the line whichever rail it drives.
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
    // Two knots at one time would make the division below one by zero. Otherwise, between 0 V at
    // 10 and 30 V at 20, time 15 gives (5 * 0 + 5 * 30) / 10 = 15 V.
    if (b.time == a.time) {
        level = a.volts;
        return false;
    }
    level = ((b.time - t) * a.volts + (t - a.time) * b.volts) / (b.time - a.time);
    return true;
}

} // namespace tolm::waveknots
