// Norm segments: their stored forms and their listing.
#include "NvNormSegment46.h"

#include "headNv/codec/NvFixedPoint.h"
#include "headNv/codec/NvTextOut.h"

#include <cstdint>
#include <cstdio>

namespace tolm {

namespace {

constexpr double kHeadClockMHz = 66.5024;

} // namespace

NvNormSegment46::NvNormSegment46(NvCollection* parent, const char* name)
    : NvCollection(parent, name ? name : "NormSeg", 4)
{
}

std::size_t NvNormSegment46::storedBytes(std::uint16_t unit, std::uint8_t packing)
{
    if (unit == 0)
        return 4;
    return packing == kNibblePacking ? 1 + (kDelays - 1) / 2 : 1 + kDelays;
}

std::size_t NvNormSegment46::decode(NvStreamReader& in, std::uint16_t unit, std::uint8_t packing)
{
    const std::size_t size = storedBytes(unit, packing);
    if (!in.need(size))
        return 0;
    if (delay.count() != kDelays)
        delay.resize(kDelays);
    auto delays = delay.values();
    if (unit == 0) {
        // Legacy: one delay for the whole region, stored in picoseconds.
        delay0.value = in.i16();
        const float d = static_cast<float>(in.u16()) / 1000.0f;
        for (float& v : delays)
            v = d;
        return size;
    }
    const float step = unit;
    // delay[0] is kept in 16 bits: a count of steps whose span does not fit is a damaged segment, refused, never
    // wrapped into another delay (which the next encode would store as yet another).
    const auto delay0Fits = [&](int count) {
        const int span = count * int{unit};
        if (span >= INT16_MIN && span <= INT16_MAX) {
            delay0.value = static_cast<std::int16_t>(span);
            return true;
        }
        std::printf("NvNormSegment46::decode - delay[0] of %d steps of %u does not fit its 16 bits\n", count,
                    static_cast<unsigned>(unit));
        return false;
    };
    if (packing == kNibblePacking) {
        const std::uint8_t first = in.u8();
        if (!delay0Fits(first & 0xF))
            return 0;
        delays[0] = static_cast<float>(first >> 4) * step;
        for (std::uint32_t k = 1; k + 1 < kDelays; k += 2) {
            const std::uint8_t b = in.u8();
            delays[k] = static_cast<float>(b & 0xF) * step;
            delays[k + 1] = static_cast<float>(b >> 4) * step;
        }
        return size;
    }
    if (!delay0Fits(in.i8()))
        return 0;
    for (float& v : delays)
        v = static_cast<float>(in.u8()) * step;
    return size;
}

std::size_t NvNormSegment46::encode(NvStreamWriter& out, std::uint16_t unit, std::uint8_t packing) const
{
    if (unit == 0) {
        out.i16(delay0.value);
        // Rounded, not truncated: a delay read as ps / 1000 in single precision lies just below its value, and
        // truncating it would take a picosecond off at every decode and encode.
        out.u16(nvRound<std::uint16_t>(static_cast<double>(delay.at(0)) * 1000.0));
        return 4;
    }
    // delay0 is divided in integer steps (toward zero), the delays are rounded to the nearest step.
    const int steps0 = delay0.value / unit;
    const auto steps = [&](std::uint32_t i) { return static_cast<double>(delay.at(i)) / unit; };
    if (packing == kNibblePacking) {
        const auto nibble = [](double v) { return static_cast<std::uint8_t>(nvRound<std::uint8_t>(v) & 0xF); };
        out.u8(static_cast<std::uint8_t>((steps0 & 0xF) | (nibble(steps(0)) << 4)));
        for (std::uint32_t k = 1; k + 1 < kDelays; k += 2)
            out.u8(static_cast<std::uint8_t>(nibble(steps(k)) | (nibble(steps(k + 1)) << 4)));
        return storedBytes(unit, packing);
    }
    out.i8(nvTruncate<std::int8_t>(steps0));
    for (std::uint32_t i = 0; i < kDelays; ++i)
        out.u8(nvRound<std::uint8_t>(steps(i)));
    return storedBytes(unit, packing);
}

void NvNormSegment46::printSegment() const
{
    if (beginSeg.value == 0 && endSeg.value == 0)
        return;
    nvPrintLine("   Begin Seg = %d    End Seg = %d    delay[0] = %d ( %.3f clks )\n", beginSeg.value, endSeg.value,
                delay0.value, delay0.value * kHeadClockMHz / 1000.0);
    double sum = 0;
    for (const float d : delay.values())
        sum += d;
    nvPrintLine("      delay[1-63]: ( %.3fus = %d head clocks )\n         ", sum / 1000.0,
                nvRound<int>(sum * kHeadClockMHz / 1000.0));
    const auto delays = delay.values();
    for (std::size_t i = 0; i < delays.size(); ++i)
        nvPrintLine("%2.3f%s", static_cast<double>(delays[i]), (i + 2) % 8 == 0 ? ",\n         " : ", ");
}

} // namespace tolm
