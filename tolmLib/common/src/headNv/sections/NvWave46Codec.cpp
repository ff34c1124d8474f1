// Waveforms: the stored forms (header, SINGLE, SINGLE_V2 and YNORM bodies, the Y-norm part, segments, norm
// segments, drop-mass figures and the drift compensation block) for image formats 45 and 46.
#include "NvWave46.h"

#include "HeadNvram46.h"
#include "headNv/codec/NvBitPacking.h"
#include "headNv/codec/NvFixedPoint.h"
#include "headNv/codec/headNvCommon.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <vector>

namespace tolm {

namespace {

constexpr const char* kDecode = "NvWave46::decode";
constexpr const char* kEncode = "NvWave46::encode";
constexpr const char* kNotSingle = "%s:%d : Type (%d) is not WaveType Single.  Use setWaveType first.\n";
// Bytes that decode reads before the body: 2 + 2 + 8 + 1 + 2 = 15 in format 46. Format 45 has no
// size field, so 1 + 2 + 2 + 8 = 13.
constexpr std::size_t kHeaderBytes46 = 15;
constexpr std::size_t kHeaderBytes45 = 13;
constexpr std::size_t kReservedBytes = 8;
constexpr std::uint16_t kFullDropMassBin = 25600;

// The result of each step, in verbose mode.
std::size_t traced(const char* step, std::size_t result)
{
    if (headNvVerbose())
        std::printf("%s returns 0x%x\n", step, static_cast<unsigned>(result));
    return result;
}

// Lets a yes-or-no step share the trace, printing 1 or 0. With both overloads a bare 0 would be
// ambiguous, which is why callers write std::size_t{0}.
bool traced(const char* step, bool ok)
{
    return traced(step, std::size_t{ok}) != 0;
}

// Called before the width is used to size or unpack a field, so a bad width byte ends the decode
// there.
bool widthFits(std::uint8_t width, const char* what)
{
    if (width <= kNvMaxPackedWidth)
        return true;
    std::printf("%s - %s width %d is more than %d bits\n", kDecode, what, width, kNvMaxPackedWidth);
    return false;
}

// Smallest width from 1 to 8 that holds every value as two's complement; 0 when there is none.
std::uint8_t signedWidth(std::span<const std::int8_t> values)
{
    // An empty list has no extremes to dereference and answers 0. Otherwise the loop widens until
    // both extremes fit: for -3 and 2, width 2 covers -2 to 1 and width 3 covers -4 to 3, so the
    // result is 3.
    if (values.empty())
        return 0;
    const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
    std::uint8_t width = 1;
    while (width < 8 && (*lo < -(1 << (width - 1)) || *hi > (1 << (width - 1)) - 1))
        ++width;
    return width;
}

// The buffer has exactly nvPackedBytes(width, count) bytes, the size the decoder takes from the
// stream, so the next field starts where the reader expects it.
template <typename T>
void writePacked(NvStreamWriter& out, std::span<const T> values, unsigned width)
{
    std::vector<std::uint8_t> packed(nvPackedBytes(width, values.size()), 0);
    nvPackValues(values, width, std::span(packed));
    out.bytes(packed);
}

// Segment times are whole nanoseconds in the image and seconds in memory: 2500 becomes 2.5e-6.
float fromNanoseconds(std::uint16_t ns)
{
    return static_cast<float>(ns * 1e-9);
}
// Computed in double and rounded, because a float such as 2.5e-6 is not exact and cutting off the
// fraction could give 2499 instead of 2500.
std::uint16_t toNanoseconds(float seconds)
{
    return nvRound<std::uint16_t>(static_cast<double>(seconds) * 1e9);
}
// Voltages are stored in steps of 1/256 volt: 6784 becomes 26.5.
float fromVolts256(std::uint16_t v)
{
    return static_cast<float>(v) / 256.0f;
}
std::uint16_t toVolts256(float volts)
{
    return nvRound<std::uint16_t>(static_cast<double>(volts) * 256.0);
}

} // namespace

// ---------------------------------------------------------------------------------------------------- decoding

std::size_t NvWave46::decode(HeadNvram46* model, int format, std::span<const std::uint8_t> stream)
{
    // Drops the drift objects and links of an earlier decode. The new model has to be in place
    // before setWaveType and the body decoders, which size their arrays from its header.
    clearDriftCompensation();
    headNv = model;
    NvStreamReader in(stream, kDecode);
    std::size_t headerBytes = kHeaderBytes46;
    reserved1.resize(kReservedBytes);
    // Format 45 puts the type first and stores no body size; format 46 puts type and size behind
    // the reserved bytes. A size of 0 turns off the comparison further down.
    if (format == 45) {
        headerBytes = kHeaderBytes45;
        waveType.value = in.u8();
        normResX.value = in.u16();
        normResY.value = in.u16();
        in.copy(reserved1.values());
        waveTypeSize.value = 0;
    } else {
        normResX.value = in.u16();
        normResY.value = in.u16();
        in.copy(reserved1.values());
        waveType.value = in.u8();
        waveTypeSize.value = in.u16();
    }
    if (in.failed() || !setWaveType(waveType.value))
        return 0;

    // The type is noted here and changed only after the body, since decodeWaveSegs refuses a
    // waveform whose type is not SINGLE.
    const bool wasSingle = waveType.value == static_cast<std::uint8_t>(NvWaveType::SINGLE);
    const std::size_t body = decodeBody(format, in);
    if (body == 0)
        return traced(kDecode, std::size_t{0});
    if (format == 46 && wasSingle) {
        // Format 46 keeps its single waveforms in the version-2 form.
        waveType.value = static_cast<std::uint8_t>(NvWaveType::SINGLE_V2);
        // The SINGLE layout does not carry these values, but encodeSingleV2 needs them. One norm
        // set is enough because decodeSingle put the same values in both.
        normDelayUnit = kV2NormDelayUnit;
        UNK.value = kV2Packing;
        jetNormPrecision.value = 8;
        jetNormCount.value = 1;
    }
    // The stored size covers the body without the header. A mismatch refuses the waveform,
    // although its members already hold the decoded values.
    if (waveTypeSize.value != 0 && waveTypeSize.value != body) {
        std::printf("%s:%d : WaveType (%s) decoded size = (%d) vs predicted (%d).\n", kDecode, 3518,
                    waveTypeName(waveType.value), static_cast<int>(body), waveTypeSize.value);
        return 0;
    }
    return traced(kDecode, headerBytes + body);
}

std::size_t NvWave46::decodeBody(int format, NvStreamReader& in)
{
    switch (static_cast<NvWaveType>(waveType.value)) {
    case NvWaveType::SINGLE: return traced("decodeWaveformSingle", decodeSingle(format, in));
    case NvWaveType::YNORM: return traced("decodeWaveformYnorm", decodeYnorm(in));
    case NvWaveType::SINGLE_V2: return traced("decodeWaveformSingleV2", decodeSingleV2(format, in));
    default: return 0;
    }
}

// The order of reading matters beyond the layout: jetFreq must be known before decodeYNormPart,
// which derives the shift scales from it, and the wave segments before the norm segments, which
// look up their regions in them.
std::size_t NvWave46::decodeSingle(int format, NvStreamReader& in)
{
    const std::size_t start = in.position();
    const std::uint8_t width = in.u8();
    jetNormPrecision.value = width;
    if (in.failed() || !widthFits(width, "jet norm"))
        return 0;
    const std::uint32_t jets = jetCount();
    const auto packed = in.take(nvPackedBytes(width, jets));
    if (in.failed())
        return 0;
    jetNorm.resize(jets);
    jetNorm2.resize(jets);
    // This layout has a single norm set, so both sets in memory receive the same value and
    // getJetNormValue answers alike for either.
    for (std::uint32_t j = 0; j < jets; ++j) {
        const std::uint8_t v = nvUnpackValue(packed, width, j, false);
        jetNorm.set(j, v);
        jetNorm2.set(j, v);
    }
    readySP.resize(channelCount());
    for (auto& sp : readySP.values())
        sp = in.u16();
    jetFreq.value = in.u32();
    if (in.failed() || !decodeYNormPart(in, true) || !traced("decodeWaveSegs", decodeWaveSegs(in)))
        return 0;
    const std::uint8_t norms = in.u8();
    if (in.failed())
        return 0;
    if (norms > kMaxNormSegments) {
        std::printf("%s : unreasonable %s count value %d)\n", "NvWave46::decodeWaveformSingle", "normSegCnt", norms);
        return 0;
    }
    normSegCnt.value = norms;
    if (!decodeNormSegs(in, 0, 0, "NvNormSegment46::decode") || !decodeDropMassTail(format, in))
        return 0;
    return in.position() - start;
}

// Differs from decodeSingle in its whole-byte norms, an optional second norm set, the absence of
// row_info, and a delay unit stored behind the norm segment count. UNK is kept because the norm
// segments take it as their packing.
std::size_t NvWave46::decodeSingleV2(int format, NvStreamReader& in)
{
    const std::size_t start = in.position();
    UNK.value = in.u8();
    jetNormCount.value = in.u8();
    const std::uint32_t jets = jetCount();
    if (in.failed() || !in.need(jets))
        return 0;
    jetNormPrecision.value = 8;
    jetNorm.resize(jets);
    jetNorm2.resize(jets);
    in.copy(jetNorm.values());
    // With fewer than two stored sets the second one mirrors the first, so readers of jetNorm2
    // need no special case.
    if (jetNormCount.value >= 2)
        in.copy(jetNorm2.values());
    else
        std::copy(jetNorm.values().begin(), jetNorm.values().end(), jetNorm2.values().begin());
    readySP.resize(channelCount());
    for (auto& sp : readySP.values())
        sp = in.u16();
    jetFreq.value = in.u32();
    if (in.failed() || !decodeYNormPart(in, false) || !traced("decodeWaveSegsV2", decodeWaveSegsV2(in)))
        return 0;
    const std::uint8_t norms = in.u8();
    normDelayUnit = in.u16();
    if (in.failed())
        return 0;
    if (norms > kMaxNormSegments) {
        std::printf("%s : unreasonable %s count value %d)\n", "NvWave46::decodeWaveformSingleV2", "normSegCnt", norms);
        return 0;
    }
    normSegCnt.value = norms;
    if (!decodeNormSegs(in, normDelayUnit, UNK.value, "NvNormSegment46::decode") || !decodeDropMassTail(format, in))
        return 0;
    return in.position() - start;
}

// The body holds only the source index and the Y-norm part. The source's values are copied in
// between, because jetFreq is not stored here and decodeYNormPart needs it for the scales.
std::size_t NvWave46::decodeYnorm(NvStreamReader& in)
{
    const std::size_t start = in.position();
    waveSource.value = in.u8();
    sourceWave = nullptr;
    if (in.failed() || !validateWaveSource())
        return 0;
    if (sourceWave)
        copyFromSource();
    if (!decodeYNormPart(in, true))
        return 0;
    return in.position() - start;
}

void NvWave46::copyFromSource()
{
    // The values stand as they are now: a source later in the list gives what it held before its own decode.
    const NvWave46& s = *sourceWave;
    // Only plain values are copied. Segments, jet norms, set points and drift objects stay with
    // the source and are reached through sourceWave. The frequency matters at once, as the Y-norm
    // part is decoded next.
    jetFreq.value = s.jetFreq.value;
    waveformID.value = s.waveformID.value;
    maxVoltage.value = s.maxVoltage.value;
    maxNormValue.value = s.maxNormValue.value;
    dropMass.value = s.dropMass.value;
    driftCompType.value = s.driftCompType.value;
    dropMassPctHigh.value = s.dropMassPctHigh.value;
    dropMassPctLow.value = s.dropMassPctLow.value;
    for (std::size_t i = 0; i < dropMassPctSize.count(); ++i)
        dropMassPctSize.set(i, s.dropMassPctSize.at(i));
}

// The stream holds no row or jet count, so the header's counts decide how much is read. Without
// row information row_info still gets its size, but nothing is read into it.
bool NvWave46::decodeYNormPart(NvStreamReader& in, bool withRowInfo)
{
    const std::uint32_t rows = rowCount();
    const std::uint32_t jets = jetCount();
    yNormReserved1.value = in.u8();
    row_info.resize(rows);
    row_delay.resize(rows);
    jet_delay.resize(jets);
    if (withRowInfo)
        for (auto& v : row_info.values())
            v = in.u16();
    for (auto& v : row_delay.values())
        v = in.i8();
    reserved2.value = in.u8();
    const std::uint8_t width = in.u8();
    yNormPrecision.value = width;
    if (in.failed() || !widthFits(width, "jet Y shift"))
        return false;
    const auto packed = in.take(nvPackedBytes(width, jets));
    if (in.failed())
        return false;
    // The last argument asks for signed values, since a shift can be negative; the jet norms are
    // unpacked with false.
    for (std::uint32_t j = 0; j < jets; ++j)
        jet_delay.set(j, static_cast<std::int8_t>(nvUnpackValue(packed, width, j, true)));
    // The scale is minus the reciprocal of the jet frequency: 20000 gives -0.00005. A frequency of
    // 0 gives a scale of 0 instead of a division by zero.
    const float scale = jetFreq.value ? -(1.0f / static_cast<float>(jetFreq.value)) : 0.0f;
    rowShiftScale = scale;
    jetShiftScale = scale;
    return true;
}

bool NvWave46::decodeWaveSegs(NvStreamReader& in)
{
    if (waveType.value != static_cast<std::uint8_t>(NvWaveType::SINGLE)) {
        std::printf(kNotSingle, "NvWave46::decodeWaveSegs", 3643, waveType.value);
        return false;
    }
    waveformID.value = in.u32();
    const std::uint8_t n = in.u8();
    if (in.failed())
        return false;
    if (n > kMaxSingleSegments) {
        std::printf("%s - %d segments, the single layout holds at most %d\n", "NvWave46::decodeWaveSegs", n,
                    kMaxSingleSegments);
        return false;
    }
    // Tests everything behind the count at once, before segments are allocated: 4 bytes of time
    // and voltage per segment, 12 bytes of masks, the reference byte and one region byte per
    // segment. For 8 segments that is 32 + 13 + 8 = 53.
    if (!in.need(4u * n + 13u + n))
        return false;
    // The loops below dereference getWaveSeg, which reads through root(). That is this waveform,
    // because setWaveType removed the source of a single type.
    setWaveSegCount(n);
    for (std::uint8_t i = 0; i < n; ++i) {
        NvWaveSegment46& s = *getWaveSeg(i);
        s.time.value = fromNanoseconds(in.u16());
        s.volt.value = fromVolts256(in.u16());
    }
    const std::uint32_t drive = in.u32();
    const std::uint32_t connect = in.u32();
    const std::uint32_t scalable = in.u32();
    // The masks follow the complete time and voltage list, so the flags need a second pass.
    // Segment i owns bit i: a drive mask of 0x5 sets the drive bit of segments 0 and 2.
    for (std::uint8_t i = 0; i < n; ++i) {
        NvWaveSegment46& s = *getWaveSeg(i);
        s.drive.value = static_cast<NvSignal_t>((drive >> i) & 1u);
        s.connect.value = static_cast<NvSignal_t>((connect >> i) & 1u);
        s.scalable.value = static_cast<NvScaleable_t>((scalable >> i) & 1u);
    }
    const std::uint8_t reference = in.u8();
    refVKnot.value = reference > n ? 0 : reference;
    for (std::uint8_t i = 0; i < n; ++i)
        getWaveSeg(i)->normRegion.value = in.u8();
    return !in.failed();
}

bool NvWave46::decodeWaveSegsV2(NvStreamReader& in)
{
    if (waveType.value != static_cast<std::uint8_t>(NvWaveType::SINGLE_V2)) {
        std::printf(kNotSingle, "NvWave46::decodeWaveSegsV2", 3692, waveType.value);
        return false;
    }
    waveformID.value = in.u32();
    const std::uint8_t n = in.u8();
    // Each segment takes 5 bytes in this form, and the reference byte follows: 8 segments need 41
    // bytes.
    if (in.failed() || !in.need(5u * n + 1u))
        return false;
    setWaveSegCount(n);
    for (std::uint8_t i = 0; i < n; ++i) {
        NvWaveSegment46& s = *getWaveSeg(i);
        s.time.value = fromNanoseconds(in.u16());
        s.volt.value = fromVolts256(in.u16());
        // One byte holds what the SINGLE layout spreads over three masks and a region list: 0x62
        // means drive 1, connect 1, scalable 0 and region 2.
        const std::uint8_t flags = in.u8();
        s.drive.value = static_cast<NvSignal_t>((flags >> 6) & 1u);
        s.connect.value = static_cast<NvSignal_t>((flags >> 5) & 1u);
        s.scalable.value = static_cast<NvScaleable_t>((flags >> 4) & 1u);
        // Only four bits are left for the region, and 15 is the mark for none, so it is translated
        // to kNoRegion.
        const std::uint8_t region = flags & 0xF;
        s.normRegion.value = region == 0xF ? NvWaveSegment46::kNoRegion : region;
    }
    const std::uint8_t reference = in.u8();
    refVKnot.value = reference > n ? 0 : reference;
    return !in.failed();
}

bool NvWave46::decodeNormSegs(NvStreamReader& in, std::uint16_t unit, std::uint8_t packing, const char* operation)
{
    // normSegCnt was just read; only the array is rebuilt.
    normSeg.allocate(normSegCnt.value, false);
    // The loop ends at the first segment that reads nothing, since the next one would start at the
    // wrong position. unit and packing are zero for SINGLE and come from the stream for SINGLE_V2.
    for (std::uint8_t k = 0; k < normSegCnt.value; ++k) {
        NvNormSegment46& segment = *normSeg.elementAs<NvNormSegment46>(k);
        // Works out the span of region k from the wave segments, which therefore have to be
        // decoded before the norm segments.
        findRegionSegments(segment, k, *this);
        const std::size_t size = segment.decode(in, unit, packing);
        if (headNvVerbose())
            std::printf("%s(%d) returns 0x%x\n", operation, k, static_cast<unsigned>(size));
        if (size == 0)
            return false;
    }
    return true;
}

// The drift block lies between the drop mass and the percentages in format 45, and at the very end
// in format 46. encodeDropMassTail follows the same order.
bool NvWave46::decodeDropMassTail(int format, NvStreamReader& in)
{
    maxVoltage.value = fromVolts256(in.u16());
    maxNormValue.value = in.u8();
    dropMass.value = in.u16();
    if (in.failed())
        return false;
    if (format == 45 && !decodeDriftCompensation(format, in))
        return false;
    dropMassPctHigh.value = in.u16();
    dropMassPctLow.value = in.u16();
    const std::size_t bins = dropMassPctSize.count();
    // Written as i + 1 < bins because bins - 1 would wrap around for an empty array. With four
    // bins, three are read.
    for (std::size_t i = 0; i + 1 < bins; ++i)
        dropMassPctSize.set(i, in.u16());
    // The last bin is not stored: it is always the whole drop.
    if (bins > 0)
        dropMassPctSize.set(bins - 1, kFullDropMassBin);
    if (in.failed())
        return false;
    return format == 45 || decodeDriftCompensation(format, in);
}

bool NvWave46::decodeDriftCompensation(int format, NvStreamReader& in)
{
    constexpr const char* kOperation = "NvWave46::decodeDriftCompensation";
    if (!isSingleType()) {
        std::printf(kNotSingle, kOperation, 4283, waveType.value);
        return false;
    }
    const std::uint8_t kind = in.u8();
    if (format != 45)
        in.u16(); // the stored body size; the body itself says how long it is
    // The object has to exist before the body can be read: kinds 0 and 2 get a plot, kind 1 gets a
    // YDPComp46 and kind 3 gets neither.
    if (in.failed() || !setDriftComensationType(kind, kOperation))
        return false;
    std::size_t body = 0;
    if (driftPlot)
        body = traced("_pPlot decode", driftPlot->decode(kind, in));
    else if (ydpComp)
        body = traced("_pYdpComp decode", ydpComp->decode(in));
    // A size of zero means failure except for kind 3, which has no body.
    if (body == 0 && kind != 3)
        return traced("decodeDriftCompensation decode", false);
    // Keeps the size actually read, which encodeDriftCompensation later writes as its prediction.
    driftCompSize.value = static_cast<std::uint16_t>(body);
    return true;
}

// ---------------------------------------------------------------------------------------------------- encoding

bool NvWave46::checkStorable() const
{
    // The decoder reads every per-jet, per-row and per-channel field by the header's counts: an array that
    // disagrees (after an import from another head, say) would shift everything behind it.
    const auto agrees = [](const char* name, std::size_t entries, std::size_t count) {
        if (entries == count)
            return true;
        std::printf("%s - %s holds %d entries for a count of %d\n", kEncode, name, static_cast<int>(entries),
                    static_cast<int>(count));
        return false;
    };
    const auto type = static_cast<NvWaveType>(waveType.value);
    const bool single = type == NvWaveType::SINGLE || type == NvWaveType::SINGLE_V2;
    // Only what the type writes is tested. SINGLE_V2 stores no row_info, and YNORM is done after
    // the row and jet shifts because its norms, set points and segments belong to the source.
    if (type != NvWaveType::SINGLE_V2 && !agrees("row_info", row_info.count(), rowCount()))
        return false;
    if (!agrees("row_delay", row_delay.count(), rowCount()) || !agrees("jet_delay", jet_delay.count(), jetCount()))
        return false;
    if (yNormPrecision.value > kNvMaxPackedWidth) {
        std::printf("%s - yNormPrecision %d is more than %d bits\n", kEncode, yNormPrecision.value, kNvMaxPackedWidth);
        return false;
    }
    if (!single)
        return true;
    // The segment counts are items of their own, separate from the arrays, and the encoders loop
    // by the count while dereferencing elements. A count above the array's length must therefore
    // stop here.
    if (!agrees("jetNorm", jetNorm.count(), jetCount()) || !agrees("readySP", readySP.count(), channelCount()) ||
        !agrees("dropMassPctSize", dropMassPctSize.count(), 4) ||
        !agrees("waveSeg", waveSeg.elementCount(), waveSegCnt.value) ||
        !agrees("normSeg", normSeg.elementCount(), normSegCnt.value))
        return false;
    if (type == NvWaveType::SINGLE_V2 && jetNormCount.value >= 2 && !agrees("jetNorm2", jetNorm2.count(), jetCount()))
        return false;
    if (normSegCnt.value > kMaxNormSegments || (type == NvWaveType::SINGLE && waveSegCnt.value > kMaxSingleSegments)) {
        std::printf("%s - %d wave segments and %d norm segments cannot be stored\n", kEncode, waveSegCnt.value,
                    normSegCnt.value);
        return false;
    }
    return true;
}

std::size_t NvWave46::encode(int format, NvStreamWriter& out)
{
    // Comes before the first byte, so a refusal adds nothing to the stream. A failure later on
    // returns 0 with part of the waveform already written.
    if (!checkStorable())
        return 0;
    const std::size_t start = out.position();
    std::size_t sizeAt = 0;
    if (format == 45) {
        out.u8(waveType.value);
        out.u16(normResX.value);
        out.u16(normResY.value);
        // Eight bytes go out whatever the array holds, because the header length is fixed; missing
        // entries become zeros.
        for (std::size_t i = 0; i < kReservedBytes; ++i)
            out.u8(i < reserved1.count() ? reserved1.values()[i] : 0);
        waveTypeSize.value = 0;
    } else {
        out.u16(normResX.value);
        out.u16(normResY.value);
        for (std::size_t i = 0; i < kReservedBytes; ++i)
            out.u8(i < reserved1.count() ? reserved1.values()[i] : 0);
        out.u8(waveType.value);
        // The body size is known only after encoding, so two zero bytes hold its place until
        // patchU16 fills them in.
        sizeAt = out.position();
        out.u16(0);
    }
    const std::size_t headerBytes = out.position() - start;
    const std::size_t body = encodeBody(format, out);
    if (body == 0)
        return traced(kEncode, std::size_t{0});
    if (format != 45) {
        if (waveTypeSize.value != 0 && waveTypeSize.value != body)
            std::printf("%s:%d : Correcting WaveType (%s) to encoded size = (%d) vs predicted (%d).\n", kEncode, 4233,
                        waveTypeName(waveType.value), static_cast<int>(body), waveTypeSize.value);
        out.patchU16(sizeAt, static_cast<std::uint16_t>(body));
    }
    return traced(kEncode, headerBytes + body);
}

// Success is tracked apart from the length, since a step that fails may already have moved the
// position. The YNORM source index is written here, as encodeYNormPart is shared with the SINGLE
// types.
std::size_t NvWave46::encodeBody(int format, NvStreamWriter& out)
{
    const std::size_t start = out.position();
    bool ok = false;
    switch (static_cast<NvWaveType>(waveType.value)) {
    case NvWaveType::SINGLE: ok = traced("encodeWaveformSingle", encodeSingle(format, out)); break;
    case NvWaveType::YNORM:
        out.u8(waveSource.value);
        ok = traced("encodeWaveformYnorm", encodeYNormPart(out, true));
        break;
    case NvWaveType::SINGLE_V2: ok = traced("encodeWaveformSingleV2", encodeSingleV2(format, out)); break;
    default: break;
    }
    return ok ? out.position() - start : 0;
}

bool NvWave46::encodeSingle(int format, NvStreamWriter& out)
{
    const auto norms = jetNorm.values();
    // The width comes from the largest norm and not from jetNormPrecision: a largest value of 5
    // needs 3 bits, 200 needs 8. With no jets or only zeros the width is 0.
    const std::uint8_t largest = norms.empty() ? 0 : *std::max_element(norms.begin(), norms.end());
    const auto width = static_cast<unsigned>(std::bit_width(largest));
    out.u8(static_cast<std::uint8_t>(width));
    writePacked(out, std::span<const std::uint8_t>(norms), width);
    for (const auto sp : readySP.values())
        out.u16(sp);
    out.u32(jetFreq.value);
    if (!encodeYNormPart(out, true) || !traced("encodeWaveSegs", encodeWaveSegs(out)))
        return false;
    out.u8(normSegCnt.value);
    return encodeNormSegs(out, 0, 0) && encodeDropMassTail(format, out);
}

// UNK and normDelayUnit are stored and also passed to encodeNormSegs, so the decoder reads the
// norm segments with the pair they were written with.
bool NvWave46::encodeSingleV2(int format, NvStreamWriter& out)
{
    out.u8(UNK.value);
    out.u8(jetNormCount.value);
    out.bytes(jetNorm.values());
    if (jetNormCount.value >= 2)
        out.bytes(jetNorm2.values());
    for (const auto sp : readySP.values())
        out.u16(sp);
    out.u32(jetFreq.value);
    if (!encodeYNormPart(out, false) || !traced("encodeWaveSegsV2", encodeWaveSegsV2(out)))
        return false;
    out.u8(normSegCnt.value);
    out.u16(normDelayUnit);
    return encodeNormSegs(out, normDelayUnit, UNK.value) && encodeDropMassTail(format, out);
}

bool NvWave46::encodeYNormPart(NvStreamWriter& out, bool withRowInfo)
{
    out.u8(yNormReserved1.value);
    if (withRowInfo)
        for (const auto v : row_info.values())
            out.u16(v);
    for (const auto v : row_delay.values())
        out.i8(v);
    out.u8(reserved2.value);
    // A precision of 0 asks for the smallest width that holds the shifts. The result stays in the
    // member, so encoding can change the waveform.
    if (yNormPrecision.value == 0)
        yNormPrecision.value = signedWidth(jet_delay.values());
    out.u8(yNormPrecision.value);
    writePacked(out, std::span<const std::int8_t>(jet_delay.values()), yNormPrecision.value);
    return true;
}

bool NvWave46::encodeWaveSegs(NvStreamWriter& out)
{
    if (waveType.value != static_cast<std::uint8_t>(NvWaveType::SINGLE)) {
        std::printf(kNotSingle, "NvWave46::encodeWaveSegs", 4055, waveType.value);
        return false;
    }
    const std::uint8_t n = waveSegCnt.value;
    out.u32(waveformID.value);
    out.u8(n);
    std::uint32_t drive = 0;
    std::uint32_t connect = 0;
    std::uint32_t scalable = 0;
    for (std::uint8_t i = 0; i < n; ++i) {
        const NvWaveSegment46& s = *getWaveSeg(i);
        out.u16(toNanoseconds(s.time.value));
        out.u16(toVolts256(s.volt.value));
        // The flag is widened to 32 unsigned bits before the shift, so segment 31 can use the top
        // bit. The shift stays below 32 because checkStorable limits a SINGLE waveform to 32
        // segments.
        drive |= std::uint32_t{s.drive.value == NvSignal_t::VSS} << i;
        connect |= std::uint32_t{s.connect.value == NvSignal_t::VSS} << i;
        scalable |= std::uint32_t{s.scalable.value == NvScaleable_t::SCALE} << i;
    }
    out.u32(drive);
    out.u32(connect);
    out.u32(scalable);
    out.u8(refVKnot.value);
    for (std::uint8_t i = 0; i < n; ++i)
        out.u8(getWaveSeg(i)->normRegion.value);
    return true;
}

bool NvWave46::encodeWaveSegsV2(NvStreamWriter& out)
{
    if (waveType.value != static_cast<std::uint8_t>(NvWaveType::SINGLE_V2)) {
        std::printf(kNotSingle, "NvWave46::encodeWaveSegsV2", 4105, waveType.value);
        return false;
    }
    const std::uint8_t n = waveSegCnt.value;
    out.u32(waveformID.value);
    out.u8(n);
    for (std::uint8_t i = 0; i < n; ++i) {
        const NvWaveSegment46& s = *getWaveSeg(i);
        out.u16(toNanoseconds(s.time.value));
        out.u16(toVolts256(s.volt.value));
        // Uses the bit positions decodeWaveSegsV2 reads: drive 6, connect 5, scalable 4. The mask
        // keeps the region from spilling into the flag bits.
        out.u8(static_cast<std::uint8_t>((std::uint8_t{s.drive.value == NvSignal_t::VSS} << 6) |
                                         (std::uint8_t{s.connect.value == NvSignal_t::VSS} << 5) |
                                         (std::uint8_t{s.scalable.value == NvScaleable_t::SCALE} << 4) |
                                         (s.normRegion.value & 0xF)));
    }
    out.u8(refVKnot.value);
    return true;
}

bool NvWave46::encodeNormSegs(NvStreamWriter& out, std::uint16_t unit, std::uint8_t packing)
{
    for (std::uint8_t k = 0; k < normSegCnt.value; ++k) {
        // The element is dereferenced without a test because checkStorable has matched normSegCnt
        // to the array's length.
        const std::size_t size = normSeg.elementAs<NvNormSegment46>(k)->encode(out, unit, packing);
        if (headNvVerbose())
            std::printf("NvNormSegment46::encode(%d) returns 0x%x\n", k, static_cast<unsigned>(size));
        if (size == 0)
            return false;
    }
    return true;
}

bool NvWave46::encodeDropMassTail(int format, NvStreamWriter& out)
{
    out.u16(toVolts256(maxVoltage.value));
    out.u8(maxNormValue.value);
    out.u16(dropMass.value);
    if (format == 45 && !encodeDriftCompensation(format, out))
        return false;
    out.u16(dropMassPctHigh.value);
    out.u16(dropMassPctLow.value);
    const auto bins = dropMassPctSize.values();
    // The last bin is left out because the decoder sets it to kFullDropMassBin itself; four bins
    // write three values.
    for (std::size_t i = 0; i + 1 < bins.size(); ++i)
        out.u16(bins[i]);
    return format == 45 || encodeDriftCompensation(format, out);
}

bool NvWave46::encodeDriftCompensation(int format, NvStreamWriter& out)
{
    constexpr const char* kOperation = "NvWave46::encodeDriftCompensation";
    if (!isSingleType()) {
        std::printf(kNotSingle, kOperation, 3819, waveType.value);
        return false;
    }
    const int kind = static_cast<int>(driftCompType.value);
    out.u8(static_cast<std::uint8_t>(kind));
    const std::size_t sizeAt = out.position();
    // The size in memory goes out as a prediction and is patched below when the body turns out
    // different. Format 45 has no such field.
    if (format != 45)
        out.u16(driftCompSize.value);
    std::size_t body = 0;
    // The object must match the kind. A kind of 0, 1 or 2 without its object leaves body at 0 and
    // fails the encode, while kind 3 passes with an empty body.
    if ((kind == 0 || kind == 2) && driftPlot)
        body = traced("_pPlot encode", driftPlot->encode(kind, out));
    else if (kind == 1 && ydpComp)
        body = traced("_pYdpComp encode", ydpComp->encode(out));
    if (body == 0 && kind != 3)
        return traced("encodeDriftCompensation", false);
    if (format != 45 && body != driftCompSize.value) {
        std::printf("%s: driftComp (%s) encoded size = (%d) vs predicted (%d).\n", kOperation, driftCompTypeName(kind),
                    static_cast<int>(body), driftCompSize.value);
        out.patchU16(sizeAt, static_cast<std::uint16_t>(body));
    }
    return true;
}

} // namespace tolm
