#include "heads/QuarlinWaveEncoder.h"
#include "heads/WaveInstructionWalk.h"

#include "headNv/sections/NvWave46.h"

#include <algorithm>
#include <cstdio>

namespace tolm {

using namespace wavegen;
using namespace waveknots;

namespace {

// Two steps ahead of a region's first disconnect; this exact double keeps clocks where the hardware expects them.
constexpr double kTwoStepsAhead = 3.000000000000001e-8;
constexpr WordLayout kLayout{kConnect, kActive, kNorm, kClock, kRequired};

bool hasClock(std::uint32_t w)
{
    return (w & kClock) != 0;
}
bool isRequired(std::uint32_t w)
{
    return (w & kRequired) != 0;
}
bool isActive(std::uint32_t w)
{
    return (w & kActive) != 0;
}

// The instructions made so far, and how many clocks the head will see in them.
class InstructionTable {
public:
    InstructionTable(std::span<std::uint32_t> out, std::int32_t capacity) : out_(out), capacity_(capacity) {}

    std::int32_t size() const { return size_; }
    bool full() const { return size_ >= capacity_; }
    std::uint32_t& operator[](std::int32_t j) { return out_[static_cast<std::size_t>(j)]; }
    void append(std::uint32_t word)
    {
        if (!full())
            out_[static_cast<std::size_t>(size_++)] = word;
    }
    // The clock of instruction j goes.
    void dropClock(std::int32_t j)
    {
        (*this)[j] &= ~kClock;
        --clocks;
    }

    std::int32_t clocks = 0;

private:
    std::span<std::uint32_t> out_;
    std::int32_t capacity_;
    std::int32_t size_ = 0;
};

// How this family walks the knots: time in seconds, a step in the knots is a fault, and every instruction is
// held to the rails' limits.
struct QuarlinWalk {
    static constexpr double kStep = kStepSeconds;
    static constexpr bool kNormRegionDrives = false;
    static constexpr bool kMarksBackToEarlyDisconnect = false;

    InstructionTable& table;
    std::int32_t capacity;
    double vppFactor;
    double vssFactor;

    bool roomFor(std::int32_t i) const { return i < capacity; }
    static bool pastDisconnect(double t, double regionStart, double disconnect) { return t > regionStart + disconnect; }
    static bool beforeFirstDisconnect(double t, double regionStart, double first)
    {
        return t + kTwoStepsAhead < regionStart + first;
    }
    static bool knotsAtOneTime(double t)
    {
        std::printf("\n###  Waveform error - knots at the same time at time %g.  ###\n\n", t * 1e6);
        return false;
    }
    static void missingDelays(int region, double t)
    {
        std::printf("\n###  Waveform error - norm region %d has no delays at time %g.  ###\n\n", region, t * 1e6);
    }
    bool put(const Instruction& x)
    {
        table.append(kLayout.word(x));
        if (x.clock != ClockMark::none)
            ++table.clocks;
        return withinRails(x);
    }

    // The drive amplifiers' limits, checked where each instruction is made.
    static bool withinRails(const Instruction& x)
    {
        const double vpp = x.vpp, vss = x.vss;
        auto us = [&x] { return x.index * kStepSeconds * 1e6; };
        if (vss < -50.0) {
            std::printf("\n###  Waveform error - excess VSS:  %g at time %g.  ###\n\n", vss, us());
            return false;
        }
        if (vpp > 50.0) {
            std::printf("\n###  Waveform error - excess VPP:  %g at time %g.  ###\n\n", vpp, us());
            return false;
        }
        if (vss > 0.0) {
            std::printf("\n###  Waveform error - positive VSS:  %g at time %g.  ###\n\n", vss, us());
            return false;
        }
        if (vpp < 0.0) {
            std::printf("\n###  Waveform error - negative VPP:  %g at time %g.  ###\n\n", vpp, us());
            return false;
        }
        if (vpp - vss > 60.0) {
            std::printf("\n###  Waveform error - excess VPP-VSS:  %g - %g at time %g.  ###\n\n", vpp, vss, us());
            return false;
        }
        return true;
    }
};

// A change of the control lines needs a clock of its own.
void requireClocksAtControlChanges(InstructionTable& table, std::int32_t made)
{
    for (std::int32_t j = 0; j < made; ++j) {
        const std::uint32_t before = j == 0 ? 0 : table[j - 1];
        if ((table[j] & kControlLines) != (before & kControlLines))
            table[j] |= kRequired;
    }
}

// Room before every required clock: the instruction before it gives up its clock, and where the control lines
// change, so do the two before that. False, with one message, where there is no room.
bool clearBeforeRequiredClocks(InstructionTable& table, std::int32_t made)
{
    for (std::int32_t j = 1; j < made; ++j) {
        if (!isRequired(table[j]))
            continue;
        if (isRequired(table[j - 1])) {
            std::printf("\n###  head::convert_wave: Required clocks too close at entry %d.  ###\n\n", j);
            return false;
        }
        if (hasClock(table[j - 1]))
            table.dropClock(j - 1);
        if ((table[j - 1] & kControlLines) == (table[j] & kControlLines))
            continue;
        if (j < 4) {
            std::printf("\n###  head::convert_wave: Control line change too close to start %d.  ###\n\n", j);
            return false;
        }
        for (std::int32_t back : {j - 2, j - 3}) {
            if (!hasClock(table[back]))
                continue;
            if (isRequired(table[back])) {
                std::printf("\n###  head::convert_wave: Control changes too close at entry %d.  ###\n\n", j);
                return false;
            }
            table.dropClock(back);
        }
    }
    return true;
}

// No two clocks side by side: a clock right after a required one goes, otherwise the earlier of the two.
void separateNeighbouringClocks(InstructionTable& table, std::int32_t made)
{
    for (std::int32_t j = made - 1; j >= 1; --j) {
        if (!hasClock(table[j]))
            continue;
        if (isRequired(table[j - 1]))
            table.dropClock(j);
        else if (hasClock(table[j - 1]))
            table.dropClock(j - 1);
    }
}

// A pulse still active at its end gets a closing clock.
void closeActivePulse(InstructionTable& table)
{
    if (table.size() == 0 || !isActive(table[table.size() - 1]))
        return;
    for (int z = 0; z < 3; ++z)
        table.append(0);
    table.append(kClock | kRequired);
    ++table.clocks;
}

// Clocks up to the family's count, a spacer before the last two, then the tail the head ends on (its two clocks
// are counted even where the table has no room left for them) and three empty instructions.
void fillToClockCount(InstructionTable& table, std::int32_t minClocks)
{
    if (!table.full()) {
        do {
            if (table.size() > 0 && hasClock(table[table.size() - 1]))
                table.append(0);
            if (table.clocks == minClocks - 2) {
                table.append(0);
                table.append(0);
            }
            table.append(kClock | kRequired);
            ++table.clocks;
        } while (table.clocks < minClocks && !table.full());
        for (std::uint32_t word : {0u, 0u, 0u, kClock | kRequired, 0u, kClock | kRequired})
            table.append(word);
    }
    table.clocks += 2;
    for (int z = 0; z < 3; ++z)
        table.append(0);
}

// The control lines act three instructions late: they move three words on, the drive levels stay.
void delayControlLines(InstructionTable& table)
{
    const std::int32_t length = table.size();
    for (std::int32_t j = length - 1; j >= 3; --j)
        table[j] = (table[j] & 0xFFFF) | (table[j - 3] & 0x7FFF0000);
    for (std::int32_t j = 0; j < std::min<std::int32_t>(3, length); ++j)
        table[j] &= 0xFFFF;
}

// Clocks the head need not see go, from the start, until the table has the family's count; the first two
// clocks met outside the pulse are kept.
void trimToClockCount(InstructionTable& table, std::int32_t minClocks)
{
    int promoted = 0;
    for (std::int32_t j = 0; j < table.size() && table.clocks > minClocks; ++j) {
        if (j > 0 && !isActive(table[j]) && hasClock(table[j]) && promoted < 2) {
            table[j] |= kRequired;
            ++promoted;
        }
        if (hasClock(table[j]) && !isRequired(table[j]))
            table.dropClock(j);
    }
}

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

int convertWave(const WaveShape& shape, const WaveEncoding& encoding, std::span<std::uint32_t> out, std::int32_t& count)
{
    count = 0;
    const std::int32_t capacity = std::min<std::int32_t>(encoding.capacity, static_cast<std::int32_t>(out.size()));
    const std::int32_t minClocks = encoding.minClocks;

    // Knot table in seconds: a start entry, one entry per segment, an end entry.
    const Knots knots = buildKnots(shape, TimeUnit{1.0, [](double ns) { return ns * 1e-9; }, kStepSeconds});

    std::fill(out.begin(), out.end(), 0);
    InstructionTable table(out, capacity);
    QuarlinWalk walk{table, capacity, encoding.vppFactor, encoding.vssFactor};
    if (!walkInstructions(knots, walk))
        return fail(count);
    const std::int32_t made = table.size();
    requireClocksAtControlChanges(table, made);
    if (!clearBeforeRequiredClocks(table, made))
        return fail(count);
    separateNeighbouringClocks(table, made);
    closeActivePulse(table);
    fillToClockCount(table, minClocks);
    delayControlLines(table);
    trimToClockCount(table, minClocks);

    const std::int32_t length = table.size();
    if (length >= capacity - 1) {
        std::printf("\n###  Waveform is too long.  ###\n\n");
        return fail(count);
    }
    if (table.clocks < minClocks) {
        std::printf("\n###  Waveform too short - low clock count:  %d.  ###\n\n", table.clocks);
        return fail(count);
    }
    table[length] = kEndWord;
    count = length + 1;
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
