#include "heads/QuarlinWaveEncoder.h"
#include "heads/DriveVoltageCodes.h"
#include "heads/WaveKnots.h"

#include "headNv/sections/NvWave46.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace tolm {

using namespace wavegen;
using namespace waveknots;

namespace {

// Two steps ahead of a region's first disconnect; this exact double keeps clocks where the hardware expects them.
constexpr double kTwoStepsAhead = 3.000000000000001e-8;

bool hasClock(std::uint32_t w) { return (w & kClock) != 0; }
bool isRequired(std::uint32_t w) { return (w & kRequired) != 0; }
bool isActive(std::uint32_t w) { return (w & kActive) != 0; }

class TableBuilder {
public:
    TableBuilder(std::span<std::uint32_t> out, std::int32_t capacity) : out_(out), capacity_(capacity) {}

    std::int32_t size() const { return size_; }
    bool full() const { return size_ >= capacity_; }
    std::uint32_t& operator[](std::int32_t j) { return out_[static_cast<std::size_t>(j)]; }
    void setSize(std::int32_t n) { size_ = n; }
    void append(std::uint32_t word)
    {
        if (!full())
            out_[static_cast<std::size_t>(size_++)] = word;
    }

private:
    std::span<std::uint32_t> out_;
    std::int32_t capacity_;
    std::int32_t size_ = 0;
};

int fail(std::int32_t& count)
{
    count = 0;
    return -1;
}

} // namespace

WaveShape waveShapeOf(const NvWave46& wave)
{
    WaveShape shape;
    const auto segments = static_cast<std::uint8_t>(wave.getWaveSegCount());
    for (std::uint8_t i = 0; i < segments; ++i) {
        const NvWaveSegment46* seg = wave.getWaveSeg(i);
        if (!seg)
            break;
        shape.segments.push_back({seg->time.value, seg->volt.value, static_cast<std::uint8_t>(seg->drive.value),
                                  static_cast<std::uint8_t>(seg->connect.value), seg->normRegion.value});
    }
    for (std::uint8_t r = 0; r < wave.getNormSegCount(); ++r) {
        const NvNormSegment46* norm = wave.getNormSeg(r);
        if (!norm)
            break;
        NormDelays delays{static_cast<double>(norm->delay0.value), {}};
        for (float d : norm->delay.values())
            delays.delays.push_back(static_cast<double>(d));
        shape.normSegments.push_back(std::move(delays));
    }
    return shape;
}

int convertWave(const WaveShape& shape, const WaveEncoding& encoding, std::span<std::uint32_t> out,
                std::int32_t& count)
{
    count = 0;
    const double fp = encoding.vppFactor;
    const double fs = encoding.vssFactor;
    const std::int32_t cap = std::min<std::int32_t>(encoding.capacity, static_cast<std::int32_t>(out.size()));
    const std::int32_t m = encoding.minClocks;

    // Knot table in seconds: a start entry, one entry per segment, an end entry.
    const Knots knots = buildKnots(shape, TimeUnit{1.0, [](double ns) { return ns * 1e-9; }, kStepSeconds});
    const std::vector<Entry>& e = knots.entries;
    const int n = knots.n;
    const std::vector<NormTable>& norms = knots.norms;

    std::fill(out.begin(), out.end(), 0);
    TableBuilder table(out, cap);
    bool inNorm = false;
    int step = 0, k = 0;
    double regionStart = 0;
    std::int32_t c = 0;
    int s = 0;
    for (std::int32_t i = 0; i < cap; ++i) {
        const double t = i * kStepSeconds;
        while (s < n && t > e[static_cast<std::size_t>(s) + 1].time)
            ++s;
        if (s == n)
            break;
        double vpp = 0, vss = 0;
        if (!railLevel(e, s, n, kVpp, t, vpp) || !railLevel(e, s, n, kVss, t, vss)) {
            std::printf("\n###  Waveform error - knots at the same time at time %g.  ###\n\n", t * 1e6);
            return fail(count);
        }
        vpp *= fp;
        vss = -vss * fs;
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
                std::printf("\n###  Waveform error - norm region %d has no delays at time %g.  ###\n\n", r, t * 1e6);
                return fail(count);
            }
            const NormTable& T = norms[static_cast<std::size_t>(r)];
            if (e[static_cast<std::size_t>(s)].region == -1)
                regionStart = e[static_cast<std::size_t>(s)].time;
            if (step > kNormSteps - 1) {
                control = kClock;
            } else if (inNorm && t > regionStart + T[static_cast<std::size_t>(k)]) {
                ++step;
                ++k;
                control = kClock | kRequired;
            } else if (t + kTwoStepsAhead < regionStart + T[0]) {
                control = kClock;
            } else {
                control = inNorm ? 0 : kClock | kRequired;
                inNorm = true;
            }
        }
        table.append((vssCode(vss) << 8) | vppCode(vpp) | control | (active ? kActive : 0) |
                     (next.connectVpp ? kConnect : 0) | (inNorm ? kNorm : 0));
        if (control != 0)
            ++c;

        const double us = t * 1e6;
        if (vss < -50.0) {
            std::printf("\n###  Waveform error - excess VSS:  %g at time %g.  ###\n\n", vss, us);
            return fail(count);
        }
        if (vpp > 50.0) {
            std::printf("\n###  Waveform error - excess VPP:  %g at time %g.  ###\n\n", vpp, us);
            return fail(count);
        }
        if (vss > 0.0) {
            std::printf("\n###  Waveform error - positive VSS:  %g at time %g.  ###\n\n", vss, us);
            return fail(count);
        }
        if (vpp < 0.0) {
            std::printf("\n###  Waveform error - negative VPP:  %g at time %g.  ###\n\n", vpp, us);
            return fail(count);
        }
        if (vpp - vss > 60.0) {
            std::printf("\n###  Waveform error - excess VPP-VSS:  %g - %g at time %g.  ###\n\n", vpp, vss, us);
            return fail(count);
        }
    }
    const std::int32_t made = table.size();

    // Pass 1: a change of the control lines needs its own clock.
    for (std::int32_t j = 0; j < made; ++j) {
        const std::uint32_t before = j == 0 ? 0 : table[j - 1];
        if ((table[j] & kControlLines) != (before & kControlLines))
            table[j] |= kRequired;
    }
    // Pass 2: room before every required clock.
    for (std::int32_t j = 1; j < made; ++j) {
        if (!isRequired(table[j]))
            continue;
        if (isRequired(table[j - 1])) {
            std::printf("\n###  head::convert_wave: Required clocks too close at entry %d.  ###\n\n", j);
            return fail(count);
        }
        if (hasClock(table[j - 1])) {
            table[j - 1] &= ~kClock;
            --c;
        }
        if ((table[j - 1] & kControlLines) != (table[j] & kControlLines)) {
            if (j < 4) {
                std::printf("\n###  head::convert_wave: Control line change too close to start %d.  ###\n\n", j);
                return fail(count);
            }
            for (std::int32_t back : {j - 2, j - 3}) {
                if (!hasClock(table[back]))
                    continue;
                if (isRequired(table[back])) {
                    std::printf("\n###  head::convert_wave: Control changes too close at entry %d.  ###\n\n", j);
                    return fail(count);
                }
                table[back] &= ~kClock;
                --c;
            }
        }
    }
    // Pass 3: no two clocks side by side.
    for (std::int32_t j = made - 1; j >= 1; --j) {
        if (!hasClock(table[j]))
            continue;
        if (isRequired(table[j - 1])) {
            table[j] &= ~kClock;
            --c;
        } else if (hasClock(table[j - 1])) {
            table[j - 1] &= ~kClock;
            --c;
        }
    }
    // Pass 4: a pulse still active at its end gets a closing clock.
    if (table.size() > 0 && isActive(table[table.size() - 1])) {
        for (int z = 0; z < 3; ++z)
            table.append(0);
        table.append(kClock | kRequired);
        ++c;
    }
    // Pass 5: fill up to the family's clock count, then the tail.
    if (!table.full()) {
        do {
            if (table.size() > 0 && hasClock(table[table.size() - 1]))
                table.append(0);
            if (c == m - 2) {
                table.append(0);
                table.append(0);
            }
            table.append(kClock | kRequired);
            ++c;
        } while (c < m && !table.full());
        for (std::uint32_t word : {0u, 0u, 0u, kClock | kRequired, 0u, kClock | kRequired})
            table.append(word);
    }
    c += 2;
    // Pass 6.
    for (int z = 0; z < 3; ++z)
        table.append(0);
    // Pass 7: the control lines act three instructions late.
    const std::int32_t L = table.size();
    for (std::int32_t j = L - 1; j >= 3; --j)
        table[j] = (table[j] & 0xFFFF) | (table[j - 3] & 0x7FFF0000);
    for (std::int32_t j = 0; j < std::min<std::int32_t>(3, L); ++j)
        table[j] &= 0xFFFF;
    // Pass 8: trim to the clock count from the start.
    int promoted = 0;
    for (std::int32_t j = 0; j < L && c > m; ++j) {
        if (j > 0 && !isActive(table[j]) && hasClock(table[j]) && promoted < 2) {
            table[j] |= kRequired;
            ++promoted;
        }
        if (hasClock(table[j]) && !isRequired(table[j])) {
            table[j] &= ~kClock;
            --c;
        }
    }

    if (L >= cap - 1) {
        std::printf("\n###  Waveform is too long.  ###\n\n");
        return fail(count);
    }
    if (c < m) {
        std::printf("\n###  Waveform too short - low clock count:  %d.  ###\n\n", c);
        return fail(count);
    }
    table[L] = kEndWord;
    count = L + 1;
    return 0;
}

int markSerialControl(std::span<std::uint32_t> table, std::int32_t minClocks)
{
    std::int32_t sinceClock = 0;
    std::int32_t clockNumber = 0;
    for (std::size_t j = 0; j < table.size(); ++j) {
        std::uint32_t& word = table[j];
        word &= ~(kSerialBit0 | kSerialBit1);
        if (!hasClock(word)) {
            ++sinceClock;
            continue;
        }
        if (j < 3) {
            std::printf("\n###  head::send_wave error - Quarlin/Velden clock within first 3 waveform instructions.  "
                        "###\n\n");
            return -1;
        }
        ++clockNumber;
        if (sinceClock < 1) {
            std::printf("\n###  head::send_wave error - Quarlin/Velden clocks on adjacent instructions.  ###\n\n");
            return -1;
        }
        if (sinceClock >= 3) {
            table[j - 3] |= (clockNumber <= minClocks - 2 ? kSerialBit1 : 0) | ((word & kConnect) ? kSerialBit0 : 0);
            table[j - 2] |= ((word & kNorm) ? 0 : kSerialBit1) | ((word & kActive) ? kSerialBit0 : 0);
        }
        table[j - 1] |= kSerialBit0 | kSerialBit1;
        sinceClock = 0;
    }
    return 0;
}

} // namespace tolm
