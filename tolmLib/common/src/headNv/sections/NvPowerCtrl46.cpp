// Power control section: stored layout and formatted print.
#include "NvPowerCtrl46.h"

#include "headNv/items/NvSectionCodec.h"
#include "headNv/codec/headNvCommon.h"

#include <cstdio>

namespace tolm {

namespace {

// Moves the power section between its stored bytes and its fields, and prints it. The layout has a
// fixed lead ending in the segment count, and that count sizes the four reservoir arrays behind
// it. Decoding therefore checks the count before it reads further, and encoding first checks that
// the arrays still agree with it. Both directions ask the same helper whether the reservoir knee
// temperature is present.
constexpr const char* kDecode = "NvPowerCtrl46::decode";
// Three 16-bit values, two limit bytes, eight reserved bytes and the count: 6 + 2 + 8 + 1 = 17.
constexpr std::size_t kLeadBytes = 17; // up to and including the segment count

// The reservoir knee temperature is stored when there are segments, and always in format 45.
bool storesReservoirKnee(int format, std::uint8_t segments)
{
    // Decode and encode must share this rule, or everything after the count shifts by two bytes.
    // With no segments, format 46 takes 17 + 8 = 25 bytes and format 45 takes 27.
    return segments != 0 || format == 45;
}

} // namespace

NvPowerCtrl46::NvPowerCtrl46(NvCollection* parent) : NvSectionOf<NvCollection>(parent, "NvPowerCtrl", 13)
{
}

std::size_t NvPowerCtrl46::decode(int format, std::span<const std::uint8_t> bytes)
{
    NvStreamReader in(bytes, kDecode);
    if (!in.need(kLeadBytes))
        return 0;
    jetstackPower.value = in.u16();
    jetstackVolts.value = in.u16();
    jsLimitKneeTemp.value = in.u16();
    jsPowerLimitBelowKnee.value = in.u8();
    jsPowerLimitAboveKnee.value = in.u8();
    nvReadFixed(in, reserved1, kReservedBytes);
    const std::uint8_t segments = in.u8();
    reservoirSegments.value = segments;
    // Refused before the count is used to size any array. The dump stays within the lead bytes,
    // which need() has already found present.
    if (segments > kMaxSegments) {
        std::printf("%s : unreasonable %s count value %d)\n", kDecode, "reservoirSegments", segments);
        hexDumpBytes(bytes.data(), static_cast<int>(kLeadBytes));
        return 0;
    }
    // When the value is not stored, the field keeps what it held before.
    if (storesReservoirKnee(format, segments))
        resLimitKneeTemp.value = in.u16();
    // The arrays lie one after another, not segment by segment: all powers, all volts, then the
    // two limit arrays. Two segments take 4 + 4 + 2 + 2 = 12 bytes. The loops are separate because
    // the element types differ.
    for (auto* array : {&resPower, &resVolts})
        nvReadFixed(in, *array, segments);
    for (auto* array : {&resPowerLimitBelowKnee, &resPowerLimitAboveKnee})
        nvReadFixed(in, *array, segments);
    nvReadFixed(in, reserved2, kReservedBytes);
    return in.consumed();
}

bool NvPowerCtrl46::segmentsStorable() const
{
    const std::uint8_t segments = reservoirSegments.value;
    // Encode writes each array at its own length, so one entry too many or too few would make the
    // decoder misread all that follows.
    if (segments <= kMaxSegments && resPower.count() == segments && resVolts.count() == segments &&
        resPowerLimitBelowKnee.count() == segments && resPowerLimitAboveKnee.count() == segments)
        return true;
    std::printf("%s - Reservoir Segments (%d, at most %d) does not match the segment arrays (%d, %d, %d, %d)\n",
                "NvPowerCtrl46::encode", segments, kMaxSegments, static_cast<int>(resPower.count()),
                static_cast<int>(resVolts.count()), static_cast<int>(resPowerLimitBelowKnee.count()),
                static_cast<int>(resPowerLimitAboveKnee.count()));
    return false;
}

std::size_t NvPowerCtrl46::encode(int format, NvStreamWriter& out) const
{
    if (!segmentsStorable())
        return 0;
    const std::size_t start = out.position();
    out.u16(jetstackPower.value);
    out.u16(jetstackVolts.value);
    out.u16(jsLimitKneeTemp.value);
    out.u8(jsPowerLimitBelowKnee.value);
    out.u8(jsPowerLimitAboveKnee.value);
    nvWriteFixed(out, reserved1, kReservedBytes);
    out.u8(reservoirSegments.value);
    // Tested with the count just written, the same value the decoder will test.
    if (storesReservoirKnee(format, reservoirSegments.value))
        out.u16(resLimitKneeTemp.value);
    nvWriteAll(out, resPower);
    nvWriteAll(out, resVolts);
    nvWriteAll(out, resPowerLimitBelowKnee);
    nvWriteAll(out, resPowerLimitAboveKnee);
    nvWriteFixed(out, reserved2, kReservedBytes);
    return out.position() - start;
}

void NvPowerCtrl46::print() const
{
    const auto knee = [](const NvItem<std::uint16_t>& item) {
        // Knee temperatures are held in sixteenths of a degree: 880 prints as 55.0C.
        std::printf("\t%d\t(%.1fC)\t\t%s\n", item.value, item.value / 16.0, item.getName());
    };
    const auto limit = [](int value, const char* name) { std::printf("\t%d\t%% power\t\t%s\n", value, name); };

    std::printf("\nPower control parameters:\n\n");
    std::printf("\t%d\twatts  \tjetstack power\n", jetstackPower.value);
    std::printf("\t%d\t             \tjetstack volts\n", jetstackVolts.value);
    knee(jsLimitKneeTemp);
    limit(jsPowerLimitBelowKnee.value, jsPowerLimitBelowKnee.getName());
    limit(jsPowerLimitAboveKnee.value, jsPowerLimitAboveKnee.getName());
    std::printf("\t%d\t\t\tTotal Reservoir cartridge heater segments\n", reservoirSegments.value);
    knee(resLimitKneeTemp);
    // The stored count drives the loop, so the four arrays must be at least that long, as decode
    // leaves them.
    for (std::size_t i = 0; i < reservoirSegments.value; ++i) {
        std::printf("Reservoir segment #%d\n", static_cast<int>(i));
        std::printf("\t%d\twatts \tReservoir power\n", resPower.at(i));
        std::printf("\t%d\t              \t%s\n", resVolts.at(i), resVolts.getName());
        limit(resPowerLimitBelowKnee.at(i), resPowerLimitBelowKnee.getName());
        limit(resPowerLimitAboveKnee.at(i), resPowerLimitAboveKnee.getName());
    }
    std::printf("\n");
    reserved1.print(0, 1);
    reserved2.print(0, 1);
    std::printf("Power control parameters complete\n");
}

// The model is not needed, as the section carries its own segment count; dropping that argument
// selects the two-argument overload.
std::size_t NvPowerCtrl46::decode(HeadNvram46&, int format, std::span<const std::uint8_t> stream)
{
    return decode(format, stream);
}

std::size_t NvPowerCtrl46::encode(HeadNvram46&, int format, NvStreamWriter& out)
{
    return encode(format, out);
}

void NvPowerCtrl46::printReport(const HeadNvram46&) const
{
    print();
}

void NvPowerCtrl46::printReserved(const HeadNvram46&) const
{
    std::printf("pwrReserved1: ");
    reserved1.print(0, 0);
    std::printf("pwrReserved2: ");
    reserved2.print(0, 0);
}

} // namespace tolm
