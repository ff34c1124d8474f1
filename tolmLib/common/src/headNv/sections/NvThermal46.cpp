// Thermal section: both layouts, the heater lookup and the formatted print.
#include "NvThermal46.h"

#include "HeadNvram46.h"
#include "headNv/items/NvSectionCodec.h"
#include "headNv/codec/headNvCommon.h"

#include <cstdio>

namespace tolm {

namespace {

// Reads and writes the thermal section in two layouts, with decode and encode choosing by format.
// Layout 46 stores each channel whole, then the head-wide values. Layout 45 stores the setpoints
// of all channels first, then the drift factors and one shared type byte, then the channel blocks
// and the track values. The channels must exist beforehand: sizeFromCounts allocates them from the
// header's count, and decode refuses to run with none. decode also remembers the model, whose
// heater map getControlForHeater needs.
constexpr const char* kDecode = "NvThermal46::decode";
constexpr const char* kDecode45 = "NvThermal46::decode45";
constexpr const char* kDecode46 = "NvThermal46::decode46";
constexpr const char* kEncode = "NvThermal46::encode";

// Temperatures are held in sixteenths of a degree: 800 is 50.0 C.
double degrees(int sixteenths)
{
    return sixteenths * 0.0625;
}

// Drift compensation factors are stored in format 46 as codes of 1/65535.
float factorOfCode(std::uint16_t code)
{
    // Code 65535 is a factor of exactly 1.0, the largest this form can hold.
    return static_cast<float>(code) / 65535.0f;
}
std::uint16_t codeOfFactor(float factor)
{
    // Inverse of factorOfCode: 0.5 scales to 32767.5 before it is turned into a code.
    return nvRoundedCode(factor * 65535.0f);
}

// Callers pass the position reached, so the dump ends where decoding stopped. It appears only in
// verbose mode.
void dumpBefore(std::span<const std::uint8_t> bytes, std::size_t n)
{
    if (headNvVerbose())
        hexDumpBytes(bytes.data(), static_cast<int>(n));
}

} // namespace

NvThermal46::NvThermal46(NvCollection* parent) : NvSectionOf<NvCollection>(parent, "Therm", 9)
{
}

// Both formats share this run of fields. The order of the reads is the stream layout and must stay
// in step with writeTrackValues.
void NvThermal46::readTrackValues(NvStreamReader& in)
{
    jsLowerTrack.value = in.u16();
    jsUpperTrack.value = in.u16();
    kickReservoirTemp.value = in.u16();
    warmupTime.value = in.u16();
    thermalFuseTemp.value = in.u16();
    nvReadFixed(in, reserved1, kReservedBytes);
}

void NvThermal46::writeTrackValues(NvStreamWriter& out) const
{
    out.u16(jsLowerTrack.value);
    out.u16(jsUpperTrack.value);
    out.u16(kickReservoirTemp.value);
    out.u16(warmupTime.value);
    out.u16(thermalFuseTemp.value);
    nvWriteFixed(out, reserved1, kReservedBytes);
}

std::size_t NvThermal46::decode46(std::span<const std::uint8_t> bytes)
{
    std::size_t position = 0;
    for (std::size_t i = 0; i < channelCount(); ++i) {
        // Each channel reads from its own start and answers its length, so the next start is known
        // only once this one has decoded.
        const std::size_t record = control(i)->decode(46, bytes.subspan(position));
        if (record == 0) {
            dumpBefore(bytes, position);
            return 0;
        }
        position += record;
    }
    NvStreamReader in(bytes.subspan(position), kDecode46);
    readTrackValues(in);
    // In this layout the factors follow the first reserved block and are 16-bit codes; format 45
    // keeps them as floats ahead of the channel blocks.
    DCstandby1TimeFactor.value = factorOfCode(in.u16());
    DCstandby2TimeFactor.value = factorOfCode(in.u16());
    nvReadFixed(in, reserved2, kReservedBytes);
    // One check covers all the head-wide reads above. The reader started after the channels, so
    // their bytes are added to its position.
    return in.failed() ? 0 : position + in.position();
}

std::size_t NvThermal46::decode45(std::span<const std::uint8_t> bytes)
{
    const std::size_t channels = channelCount();
    NvStreamReader in(bytes, kDecode45);
    // Setpoints are grouped by kind, not by channel: with three channels the first three values
    // are standby1 for channels 0, 1 and 2, and the next three are standby2.
    for (std::size_t kind = 0; kind < NvControl46::kSetpoints; ++kind)
        for (std::size_t i = 0; i < channels; ++i) {
            NvControl46& channel = *control(i);
            // A channel may arrive with another number of setpoints, and set needs the slot to
            // exist.
            if (channel.setpoints.count() != NvControl46::kSetpoints)
                channel.setpoints.resize(NvControl46::kSetpoints);
            channel.setpoints.set(kind, in.u16());
        }
    DCstandby1TimeFactor.value = in.f32();
    DCstandby2TimeFactor.value = in.f32();
    ctrlChnlType = in.u8();
    if (in.failed())
        return 0;
    // The byte picks the sensor block of every channel, so an unknown value leaves no way to read
    // what follows.
    if (ctrlChnlType > 1) {
        std::printf("%s:%d Therm Control Chnl Type(%d) out of range: valid(0-1)\n", kDecode45, 2151, ctrlChnlType);
        dumpBefore(bytes, in.position());
        return 0;
    }
    std::size_t position = in.position();
    for (std::size_t i = 0; i < channels; ++i) {
        NvControl46& channel = *control(i);
        // The type has to be set before the channel decodes, since a format-45 block does not
        // carry its own. A type the channel refuses is handled like a failed decode.
        const std::size_t record = channel.setControlType(ctrlChnlType) ? channel.decode(45, bytes.subspan(position))
                                                                        : 0;
        if (record == 0) {
            dumpBefore(bytes, position);
            return 0;
        }
        position += record;
    }
    NvStreamReader tail(bytes.subspan(position), kDecode45);
    // Format 45 ends with the track values; it has no second reserved block, so reserved2 keeps
    // what it held.
    readTrackValues(tail);
    return tail.failed() ? 0 : position + tail.position();
}

std::size_t NvThermal46::encode46(NvStreamWriter& out)
{
    const std::size_t start = out.position();
    for (std::size_t i = 0; i < channelCount(); ++i)
        if (control(i)->encode(46, out) == 0)
            return 0;
    // The write order mirrors decode46: channels, track values with reserved1, the two factor
    // codes, reserved2.
    writeTrackValues(out);
    out.u16(codeOfFactor(DCstandby1TimeFactor.value));
    out.u16(codeOfFactor(DCstandby2TimeFactor.value));
    nvWriteFixed(out, reserved2, kReservedBytes);
    return out.position() - start;
}

bool NvThermal46::channelsMatchType45() const
{
    if (ctrlChnlType > 1) {
        std::printf("%s - channel type %d cannot be stored in format 45 (0-1)\n", kEncode, ctrlChnlType);
        return false;
    }
    const bool wantsTable = ctrlChnlType == 1;
    for (std::size_t i = 0; i < channelCount(); ++i) {
        const NvControl46& channel = *control(i);
        const bool hasTable = channel.thermistor() != nullptr;
        // Type 1 needs a thermistor table in every channel; type 0 needs no table but a curve. The
        // second half of the test catches a channel with neither, which would otherwise pass as
        // type 0.
        if (hasTable != wantsTable || (!hasTable && !channel.curve())) {
            std::printf("%s - Therm Control(%d) of type %d does not match the format-45 channel type %d\n", kEncode,
                        channel.channelNumber(), static_cast<int>(channel.controlType.value), ctrlChnlType);
            return false;
        }
    }
    return true;
}

std::size_t NvThermal46::encode45(NvStreamWriter& out)
{
    // One type byte describes every channel's sensor block: a channel of another kind would be misread.
    if (!channelsMatchType45())
        return 0;
    const std::size_t start = out.position();
    for (std::size_t kind = 0; kind < NvControl46::kSetpoints; ++kind)
        for (std::size_t i = 0; i < channelCount(); ++i) {
            const auto& setpoints = control(i)->setpoints;
            // A channel with fewer setpoints writes 0 for the missing ones, because the reader
            // expects one value per kind and channel and would misplace everything after a gap.
            out.u16(kind < setpoints.count() ? setpoints.values()[kind] : 0);
        }
    out.f32(DCstandby1TimeFactor.value);
    out.f32(DCstandby2TimeFactor.value);
    out.u8(ctrlChnlType);
    for (std::size_t i = 0; i < channelCount(); ++i)
        if (control(i)->encode(45, out) == 0)
            return 0;
    writeTrackValues(out);
    return out.position() - start;
}

NvControl46* NvThermal46::getControlForHeater(int heater) const
{
    // No model is known until setOwner or a first decode, so the lookup answers null until then.
    if (!owner_)
        return nullptr;
    const int channel = owner_->heaterMap(heater);
    // A negative map entry means this head has no channel for the heater. It is reported and must
    // not reach the cast below, which would turn it into a huge index.
    if (channel < 0) {
        std::printf("%s:%d - Head Does not support heater(%d:%s)\n", "HeadNvram46::htrIndexToControlChannelIndex", 5534,
                    heater, heaterName(heater));
        return nullptr;
    }
    return control(static_cast<std::size_t>(channel));
}

void NvThermal46::print(const NvHdrInfo46& header) const
{
    std::printf("%d \t Jetstack lower track \t ( %.3f C )\n", jsLowerTrack.value, degrees(jsLowerTrack.value));
    std::printf("%d \t Jetstack Upper track \t ( %.3f C )\n", jsUpperTrack.value, degrees(jsUpperTrack.value));
    std::printf("%d \t Kick reservoir temp \t ( %.3f C )\n", kickReservoirTemp.value, degrees(kickReservoirTemp.value));
    std::printf("%d \t Warm up time\n", warmupTime.value);
    std::printf("%d \t Thermal Fuse Temperature\t ( %.3f C )\n\n", thermalFuseTemp.value,
                degrees(thermalFuseTemp.value));

    const auto channelName = [&](std::size_t i) {
        // A channel beyond the header's type list is named through heaterName(-1) instead of
        // reading past the list.
        return heaterName(i < header.controlChnlTypes.count() ? header.controlChnlTypes.values()[i] : -1);
    };
    const auto printSetpoints = [&](const char* title, std::size_t kind) {
        std::printf("%s", title);
        for (std::size_t i = 0; i < channelCount(); ++i) {
            // The kind numbers used below (0 standby1, 1 standby2, 2 purge ready) are also the
            // order in which decode45 fills the setpoints.
            const int value = control(i)->setpoints.at(kind);
            std::printf("  %-14s %5d,   %.3f degrees C\n", channelName(i), value, degrees(value));
        }
    };
    printSetpoints("Thermal setpoints for standby1 mode:\n", 0);
    std::printf("  Drift Compensation Scale factor = %f\n\n", static_cast<double>(DCstandby1TimeFactor.value));
    printSetpoints("Thermal setpoints for standby2 mode:\n", 1);
    std::printf("  Drift Compensation Scale factor = %f\n\n", static_cast<double>(DCstandby2TimeFactor.value));
    printSetpoints("Thermal setpoints for purge ready:\n", 2);
    std::printf("\nThermal ");
    reserved1.print(0, 1);
    for (std::size_t i = 0; i < channelCount(); ++i) {
        std::printf("\nControl Parameters for %s:\n", channelName(i));
        control(i)->print();
    }
    std::printf(" Thermal ");
    reserved2.print(0, 0);
}

std::size_t NvThermal46::decode(HeadNvram46& model, int format, std::span<const std::uint8_t> stream)
{
    // Set before the checks, so the owner is known even when this decode fails. The pointer is not
    // owned: the model must outlive its use in getControlForHeater.
    setOwner(&model);
    if (channelCount() == 0) {
        std::printf("%s:%d Thermals Count of ControlChannels is uninitialized\n", kDecode, 2088);
        return 0;
    }
    return format == 46 ? decode46(stream) : decode45(stream);
}

std::size_t NvThermal46::encode(HeadNvram46& model, int format, NvStreamWriter& out)
{
    // The decoder makes as many channels as the header gives (three in format 45) and refuses none at all.
    const std::size_t expected = format == 45 ? kFormat45Channels : model.header().thCtrlChnlCount.value;
    // Format 45 does not consult the header: four channels are refused there but accepted in
    // format 46 if the header also says four. The zero test is needed because a header count of 0
    // would match an empty array.
    if (channelCount() == 0 || channelCount() != expected) {
        std::printf("%s - %d thermal control channels, the header gives %d (at least one needed)\n", kEncode,
                    static_cast<int>(channelCount()), static_cast<int>(expected));
        return 0;
    }
    return format == 46 ? encode46(out) : encode45(out);
}

void NvThermal46::sizeFromCounts(HeadNvram46& model, NvSizingStage stage)
{
    // The channel count is already known at the first stage, so the later stage changes nothing
    // here. Allocation has to come before decode, which loops over the existing channels.
    if (stage == NvSizingStage::HeaderCounts)
        controls.allocate(model.header().thCtrlChnlCount.value, false);
}

void NvThermal46::printReport(const HeadNvram46& model) const
{
    print(model.header());
}

void NvThermal46::printReserved(const HeadNvram46&) const
{
    std::printf("thermReserved: ");
    reserved1.print(0, 0);
    reserved2.print(0, 0);
    std::printf("thermControlReserved: ");
    for (std::size_t i = 0; i < channelCount(); ++i)
        control(i)->reserved.print(0, 0);
}

} // namespace tolm
