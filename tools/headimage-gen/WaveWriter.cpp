// Waveforms in their stored layout, from the recipe's values.
#include "WaveWriter.h"

#include <algorithm>
#include <bit>
#include <vector>

namespace tolm::gen {

namespace {

using namespace wave_rules;

// These are the eight bytes the wave header and the compact plot both hold back; in the header the
// first of them carries the grey scale value.
constexpr std::size_t kReservedBytes = 8;
constexpr unsigned kNormDelays = 63;

// Adding half before the cast truncates rounds to the nearest step: 2.5 V gives 640 and 40 V gives
// 10240. The voltage must be non-negative and below 256 V for the result to fit 16 bits.
std::uint16_t in256ths(float v)
{
    return static_cast<std::uint16_t>(v * 256.0f + 0.5f);
}
// Rounds in the same way, for values from 0 to 1: 0.5 becomes 32767.5 + 0.5 = 32768, and 1.0 still
// ends at 65535.
std::uint16_t in65535ths(float v)
{
    return static_cast<std::uint16_t>(v * 65535.0f + 0.5f);
}
// Starts from the same integer that the compact plot stores, so both forms describe the same
// slope. Seed 1 and interval 0 give 656 / 65535, about 0.01.
float slope(std::uint8_t seed, unsigned i)
{
    return static_cast<float>(plotSlope65535(seed, i)) / 65535.0f;
}

// The 24-byte plot: time factor, three interval starts, three slopes, largest change.
void writePlot24(StoredBytes& out, std::uint8_t seed)
{
    out.f32(kPlotTimeFactor);
    for (unsigned i = 0; i < 3; ++i)
        out.u16(plotTimeStart(seed, i));
    for (unsigned i = 0; i < 3; ++i)
        out.f32(slope(seed, i));
    out.u16(in256ths(kPlotMaxDeltaV));
}

// The compact plot of two points: slopes and time factor in 1/65535, then 8 reserved bytes.
void writePlot46(StoredBytes& out, std::uint8_t seed)
{
    // The count goes out first because the arrays after it depend on it. With two points the body
    // is 1 + 4 + 4 + 2 + 2 + 8 = 21 bytes.
    constexpr unsigned kPoints = 2;
    out.u8(kPoints);
    for (unsigned i = 0; i < kPoints; ++i)
        out.u16(plotTimeStart(seed, i));
    for (unsigned i = 0; i < kPoints; ++i)
        out.u16(plotSlope65535(seed, i));
    out.u16(in65535ths(kPlotTimeFactor));
    out.u16(in256ths(kPlotMaxDeltaV));
    out.zeros(kReservedBytes);
}

// Two 24-byte plots enclose the equation table and one voltage, and eight floats close the block:
// 24 + 1 + 2 * 13 + 2 + 24 + 32 = 109 bytes. The second plot takes the next seed, so that the two
// plots differ.
void writeYdp(StoredBytes& out, std::uint8_t seed)
{
    writePlot24(out, seed);
    out.u8(kYdpEquations);
    for (unsigned e = 0; e < kYdpEquations; ++e) {
        out.u8(static_cast<std::uint8_t>(e + 1)); // row
        out.f32(0.25f * static_cast<float>(e + 1));
        out.f32(-1.5f);
        out.f32(30.0f);
    }
    out.u16(in256ths(1.5f));
    writePlot24(out, static_cast<std::uint8_t>(seed + 1));
    for (unsigned i = 0; i < 4; ++i)
        out.f32(0.5f * static_cast<float>(i));
    for (unsigned i = 0; i < 4; ++i)
        out.f32(0.125f * static_cast<float>(i + 1));
}

// Kind, (format 46) the body's size, the body.
void writeDrift(StoredBytes& out, const WaveRecipe& r, int format)
{
    out.u8(static_cast<std::uint8_t>(r.drift));
    // The body's size is known only once the body is written, so a zero holds its place and is
    // patched at the end. The size leaves out the kind byte and the size field itself: 21 for the
    // compact plot, 0 for no drift.
    const std::size_t sizeAt = out.size();
    if (format == 46)
        out.u16(0);
    const std::size_t start = out.size();
    switch (r.drift) {
    case DriftKind::TimeAtTemp: writePlot24(out, r.seed); break;
    case DriftKind::Ydp: writeYdp(out, r.seed); break;
    case DriftKind::TimeAtTemp46: writePlot46(out, r.seed); break;
    case DriftKind::None: break;
    }
    if (format == 46)
        out.patchU16(sizeAt, static_cast<std::uint16_t>(out.size() - start));
}

// All three body types share this part; the version-2 single asks for it without the row info
// words.
void writeYNormPart(StoredBytes& out, const WaveRecipe& r, const WaveHead& h, bool withRowInfo)
{
    out.u8(static_cast<std::uint8_t>(0x40 + r.seed));
    if (withRowInfo)
        for (unsigned i = 0; i < h.rows; ++i)
            out.u16(rowInfo(r, i));
    for (unsigned i = 0; i < h.rows; ++i)
        out.i8(rowDelay(i));
    out.u8(r.seed); // reserved
    out.u8(kJetDelayBits);
    std::vector<std::int8_t> delays(h.jets);
    for (unsigned j = 0; j < h.jets; ++j)
        delays[j] = jetDelay(r, j);
    // Four bits suffice because jetDelay stays within -8 to 7. With seed 1, jet 0 gets -7 and jet
    // 3 gets -8.
    packBits(out, std::span<const std::int8_t>(delays), kJetDelayBits);
}

// The knots' flags are gathered into three 32-bit masks, bit i for knot i, and follow the knot
// list. A recipe may therefore have at most 32 knots. Six knots give drive and connect 0x38 (knots
// 3 to 5) and scalable 0x12 (knots 1 and 4).
void writeSegments(StoredBytes& out, const WaveRecipe& r)
{
    out.u32(r.waveformID);
    out.u8(r.segments);
    std::uint32_t drive = 0, connect = 0, scalable = 0;
    for (unsigned i = 0; i < r.segments; ++i) {
        out.u16(segmentNanoseconds(r, i));
        out.u16(segmentVolts256(r, i));
        drive |= std::uint32_t{segmentDrivesVss(i)} << i;
        connect |= std::uint32_t{segmentConnectsVss(i)} << i;
        scalable |= std::uint32_t{segmentScalable(i)} << i;
    }
    out.u32(drive);
    out.u32(connect);
    out.u32(scalable);
    // Knot 1 is the peak of the first pulse; a waveform with a single knot has only index 0 to
    // refer to.
    out.u8(r.segments > 1 ? 1 : 0); // reference knot
    // Six knots with two norm regions give 255, 0, 0, 255, 1, 1.
    for (unsigned i = 0; i < r.segments; ++i)
        out.u8(segmentRegion(r, i));
}

// Each knot carries its flags in its own byte instead of in masks: drive in bit 6, connection in
// bit 5, scalable in bit 4, region in the low four bits. Knot 4 of the default recipe gives 0x40 +
// 0x20 + 0x10 + 1 = 0x71. The mask turns kNoRegion (255) into 15, so real region numbers must stay
// below 15.
void writeSegmentsV2(StoredBytes& out, const WaveRecipe& r)
{
    out.u32(r.waveformID);
    out.u8(r.segments);
    for (unsigned i = 0; i < r.segments; ++i) {
        out.u16(segmentNanoseconds(r, i));
        out.u16(segmentVolts256(r, i));
        out.u8(static_cast<std::uint8_t>(segmentDrivesVss(i) << 6 | segmentConnectsVss(i) << 5 |
                                         segmentScalable(i) << 4 | (segmentRegion(r, i) & 0xF)));
    }
    out.u8(r.segments > 1 ? 1 : 0);
}

void writeLegacyNormRegions(StoredBytes& out, const WaveRecipe& r)
{
    // The default recipe gives 60 ns and 30000 ps for region 0, then 120 ns and 33000 ps for
    // region 1. The step is stored in 16 bits, so it has to stay at or below 65535 ps.
    for (unsigned k = 0; k < r.normSegments; ++k) {
        out.i16(static_cast<std::int16_t>(r.legacyNormDelay0 * static_cast<int>(k + 1)));
        out.u16(static_cast<std::uint16_t>(legacyNormDelayPs(r, k)));
    }
}

// Version-2 norm regions in steps of the unit: a byte per delay, or (packing 1) two delays to a byte, low first.
void writeNormRegionsV2(StoredBytes& out, const WaveRecipe& r)
{
    for (unsigned k = 0; k < r.normSegments; ++k) {
        const auto first = static_cast<std::uint8_t>(normFirstDelaySteps(k));
        if (r.normPacking == 1) {
            // The region's first delay shares a byte with delay 0, which leaves 62 delays for 31
            // full pairs: 32 bytes per region against 64 unpacked. Region 0 with seed 1 starts
            // 0x33, 0x34, as delay 1 is the one with four steps there.
            out.u8(static_cast<std::uint8_t>((first & 0xF) | normDelaySteps(r, k, 0) << 4));
            for (unsigned i = 1; i + 1 < kNormDelays; i += 2)
                out.u8(static_cast<std::uint8_t>(normDelaySteps(r, k, i) | normDelaySteps(r, k, i + 1) << 4));
        } else {
            out.u8(first);
            for (unsigned i = 0; i < kNormDelays; ++i)
                out.u8(static_cast<std::uint8_t>(normDelaySteps(r, k, i)));
        }
    }
}

void writeSetpoints(StoredBytes& out, const WaveHead& h)
{
    for (unsigned c = 0; c < h.channels; ++c)
        out.u16(readySetpoint(c));
}

// Largest voltage, largest norm, drop mass, (format 45) drift, drop mass limits and all size bins but the last,
// (format 46) drift.
void writeDropMassTail(StoredBytes& out, const WaveRecipe& r, int format)
{
    out.u16(in256ths(r.maxVoltage));
    // jetNorm works modulo 64, so 63 is the largest norm a jet can get.
    out.u8(63);
    out.u16(static_cast<std::uint16_t>(20 * 256 + r.seed));
    // The drift block's place depends on the format, and exactly one of the two calls runs for
    // format 45 or 46.
    if (format == 45)
        writeDrift(out, r, format);
    out.u16(110 * 256);
    out.u16(90 * 256);
    for (unsigned i = 0; i < 3; ++i)
        out.u16(static_cast<std::uint16_t>(25 * 256 * (i + 1)));
    if (format == 46)
        writeDrift(out, r, format);
}

void writeSingleBody(StoredBytes& out, const WaveRecipe& r, const WaveHead& h)
{
    std::vector<std::uint8_t> norms(h.jets);
    for (unsigned j = 0; j < h.jets; ++j)
        norms[j] = jetNorm(r, j);
    // The width is the fewest bits that hold the largest norm, and it is stored ahead of the
    // packed norms. Two jets with seed 1 have norms 1 and 14, so the width is 4. A head without
    // jets gets width 0.
    const std::uint8_t largest = norms.empty() ? 0 : *std::max_element(norms.begin(), norms.end());
    const auto width = static_cast<unsigned>(std::bit_width(largest));
    out.u8(static_cast<std::uint8_t>(width));
    packBits(out, std::span<const std::uint8_t>(norms), width);
    writeSetpoints(out, h);
    out.u32(r.jetFreq);
    writeYNormPart(out, r, h, true);
    writeSegments(out, r);
    out.u8(r.normSegments);
    writeLegacyNormRegions(out, r);
    writeDropMassTail(out, r, h.format);
}

void writeSingleV2Body(StoredBytes& out, const WaveRecipe& r, const WaveHead& h)
{
    out.u8(r.normPacking);
    out.u8(r.jetNormSets);
    for (unsigned j = 0; j < h.jets; ++j)
        out.u8(jetNorm(r, j));
    // The second set mirrors the first: with seed 1, jet 0 has 1 in the first set and 62 in the
    // second.
    if (r.jetNormSets >= 2)
        for (unsigned j = 0; j < h.jets; ++j)
            out.u8(jetNorm2(r, j));
    writeSetpoints(out, h);
    out.u32(r.jetFreq);
    writeYNormPart(out, r, h, false);
    writeSegmentsV2(out, r);
    out.u8(r.normSegments);
    out.u16(r.normDelayUnit);
    // Delays counted in steps need a unit, so a unit of 0 marks the legacy form, which stores its
    // delays in ns and ps.
    if (r.normDelayUnit == 0)
        writeLegacyNormRegions(out, r);
    else
        writeNormRegionsV2(out, r);
    writeDropMassTail(out, r, h.format);
}

} // namespace

void writeWave(StoredBytes& out, const WaveRecipe& r, const WaveHead& h)
{
    // Both formats hold the same header fields in a different order, so the shared groups are
    // written by lambdas.
    const auto resolution = [&] {
        out.u16(600);
        out.u16(300);
    };
    const auto reserved = [&] {
        out.u8(r.greyScale);
        out.zeros(kReservedBytes - 1);
    };
    std::size_t sizeAt = 0;
    if (h.format == 45) {
        out.u8(static_cast<std::uint8_t>(r.type));
        resolution();
        reserved();
    } else {
        resolution();
        reserved();
        out.u8(static_cast<std::uint8_t>(r.type));
        sizeAt = out.size();
        out.u16(0);
    }
    // Taken after the size field, so the patched size counts the body alone. A drift block inside
    // the body has already patched its own size by then.
    const std::size_t start = out.size();
    switch (r.type) {
    case WaveType::Single: writeSingleBody(out, r, h); break;
    case WaveType::YNorm:
        // A derived waveform names its source and adds only its Y-norm part; it stores no knots,
        // norms or drift of its own.
        out.u8(r.source);
        writeYNormPart(out, r, h, true);
        break;
    case WaveType::SingleV2: writeSingleV2Body(out, r, h); break;
    }
    if (h.format == 46)
        out.patchU16(sizeAt, static_cast<std::uint16_t>(out.size() - start));
}

} // namespace tolm::gen
