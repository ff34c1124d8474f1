// Thermal control channel records, formats 45 and 46, and the channel's formatted print.
#include "NvControl46.h"

#include "headNv/items/NvSectionCodec.h"
#include "headNv/codec/headNvCommon.h"

#include <cstdio>

namespace tolm {

namespace {

constexpr const char* kDecode = "NvControl46::decode";
constexpr const char* kEncode = "NvControl46::encode";

// Converts a raw temperature in sixteenths of a degree, so 800 gives 50.000. The model keeps the
// raw integer and only print() converts it.
double degrees(int sixteenths)
{
    return sixteenths * 0.0625;
}

} // namespace

NvControl46::NvControl46(NvCollection* parent, const char* name) : NvCollection(parent, name, 19)
{
}

NvControl46::~NvControl46() = default;

// Reads the 32 bytes that open a record in both formats. The order here is the stream layout,
// which differs from the member order in the class, and writeFixed() must keep the same order and
// widths. Nothing is checked here; decode() tests the reader for failure afterwards.
void NvControl46::readFixed(NvStreamReader& in)
{
    stableHigh.value = in.u16();
    stableLow.value = in.u16();
    PIDStart.value = in.u16();
    timeUntilStable.value = in.u16();
    timeUntilStableFromStandby.value = in.u16();
    warmupRateLimit.value = in.u8();
    inkFreezeTemp.value = in.u16();
    purgeStableHigh.value = in.u16();
    purgeStableLow.value = in.u16();
    purgeTimeUntilStable.value = in.u8();
    P.value = in.f32();
    I.value = in.f32();
    D.value = in.f32();
    maxWindup.value = in.u8();
    minWindup.value = in.u8();
}

void NvControl46::writeFixed(NvStreamWriter& out) const
{
    out.u16(stableHigh.value);
    out.u16(stableLow.value);
    out.u16(PIDStart.value);
    out.u16(timeUntilStable.value);
    out.u16(timeUntilStableFromStandby.value);
    out.u8(warmupRateLimit.value);
    out.u16(inkFreezeTemp.value);
    out.u16(purgeStableHigh.value);
    out.u16(purgeStableLow.value);
    out.u8(purgeTimeUntilStable.value);
    out.f32(P.value);
    out.f32(I.value);
    out.f32(D.value);
    out.u8(maxWindup.value);
    out.u8(minWindup.value);
}

// Reads the common fields, then the sensor block, whose kind depends on the control type. Format
// 46 carries that type in the record; format 45 relies on a setControlType() call made beforehand.
// The sensor block starts after 40 bytes in format 45 (32 + 8) and after 49 in format 46 (32 + 6 +
// 8 + 1 + 2).
std::size_t NvControl46::decode(int format, std::span<const std::uint8_t> bytes)
{
    NvStreamReader in(bytes, kDecode);
    readFixed(in);
    if (format != 45)
        nvReadFixed(in, setpoints, kSetpoints);
    nvReadFixed(in, reserved, kReservedBytes);
    if (format != 45) {
        const std::uint8_t type = in.u8();
        controlTypeSize.value = in.u16();
        // Checked before the type is used, because setControlType() discards or empties the sensor
        // block the channel already has.
        if (in.failed())
            return 0;
        if (!setControlType(type)) {
            if (headNvVerbose()) {
                hexDumpBytes(bytes.data(), static_cast<int>(in.position()));
                print();
            }
            return 0;
        }
    }
    if (in.failed())
        return 0;
    // After a format 46 record one block exists by now, so this catches a format 45 decode for
    // which no valid type was set first.
    if (!curve_ && !thermistor_) {
        std::printf("%s:%d Therm Control(%d) setControlType(%d) didn't set up storage\n", kDecode, 1871,
                    channelNumber(), static_cast<int>(controlType.value));
        return 0;
    }
    const std::size_t sensorBytes = decodeSensor(in);
    if (sensorBytes == 0)
        return 0;
    // Format 45 stores no size, so the item takes the length just decoded. Format 46 keeps the
    // size it read from the record.
    if (format == 45)
        controlTypeSize.value = static_cast<std::uint16_t>(sensorBytes);
    return in.position();
}

// One of the two blocks must exist, which decode() checks before calling. The same holds for
// encodeSensor() and encode().
std::size_t NvControl46::decodeSensor(NvStreamReader& in)
{
    return curve_ ? curve_->decode(in) : thermistor_->decode(in);
}

std::size_t NvControl46::encodeSensor(int format, NvStreamWriter& out)
{
    return curve_ ? curve_->encode(out) : thermistor_->encode(format, out);
}

// Mirrors decode() and answers the bytes written by this call, not the writer's total. When the
// sensor block fails, the answer is 0 but the bytes already put out are not taken back here.
std::size_t NvControl46::encode(int format, NvStreamWriter& out)
{
    if (!curve_ && !thermistor_) {
        std::printf("%s:%d Therm Control(%d) doesn't have controlTypeData of t(%d)\n", kEncode, 1886, channelNumber(),
                    static_cast<int>(controlType.value));
        return 0;
    }
    const std::size_t start = out.position();
    writeFixed(out);
    if (format != 45)
        nvWriteFixed(out, setpoints, kSetpoints);
    nvWriteFixed(out, reserved, kReservedBytes);
    if (format == 45)
        return encodeSensor(format, out) == 0 ? 0 : out.position() - start;

    // The type byte must describe the block that follows; a table is always written with its points stored.
    out.u8(curve_ ? static_cast<std::uint8_t>(THERMAL_CONTROL_TYPES::TH_COEFF)
                  : static_cast<std::uint8_t>(THERMAL_CONTROL_TYPES::TH_LOOKUP_46));
    // The true size is known only after the sensor block is written, so the field's place is
    // remembered for the patch below.
    const std::size_t sizeField = out.position();
    out.u16(controlTypeSize.value);
    const std::size_t sensorBytes = encodeSensor(format, out);
    if (sensorBytes == 0)
        return 0;
    // The bytes written win over the item. With a stored size of 40 and a block of 44 bytes, a
    // warning is printed and the field becomes 44, while controlTypeSize in the model stays 40.
    if (sensorBytes != controlTypeSize.value) {
        std::printf("%s: WARN encodeCTSize(%d) != controlTypeSize(%d)\n", kEncode, static_cast<int>(sensorBytes),
                    controlTypeSize.value);
        out.patchU16(sizeField, static_cast<std::uint16_t>(sensorBytes));
    }
    return out.position() - start;
}

// Keeps at most one sensor block alive, which the curve-first choice in decodeSensor() and
// encodeSensor() rests on. Setting the current type again still empties the block. An illegal type
// is stored in the item and answered with false, and the existing block is left as it was.
bool NvControl46::setControlType(std::uint32_t type)
{
    controlType.value = static_cast<THERMAL_CONTROL_TYPES>(type);
    if (type == 0) {
        thermistor_.reset();
        if (!curve_)
            curve_ = std::make_unique<NvThermalCurve46>(this);
        curve_->clear();
        return true;
    }
    if (type == 1 || type == 2) {
        curve_.reset();
        if (!thermistor_)
            thermistor_ = std::make_unique<NvThermalRs46>(this, type);
        thermistor_->clear(type);
        return true;
    }
    std::printf("%s:%d Therm Control(%d) has illegal control type (%d)\n", "NvControl46::setControlType", 1965,
                channelNumber(), static_cast<int>(type));
    return false;
}

bool NvControl46::import(const NvCollection* other)
{
    // The cast gives null both for a null argument and for a collection of another class, so
    // either one ends the import with nothing changed.
    const auto* source = dynamic_cast<const NvControl46*>(other);
    if (!source)
        return false;
    // The type goes first so that the block matching the source's control type exists before
    // importCollections() runs.
    setControlType(static_cast<std::uint32_t>(source->controlType.value));
    if (!importItems(source))
        return false;
    return importCollections(source);
}

void NvControl46::print() const
{
    std::printf("  %-9dStable high \t ( %.3f C )\n", stableHigh.value, degrees(stableHigh.value));
    std::printf("  %-9dStable low \t ( %.3f C )\n", stableLow.value, degrees(stableLow.value));
    std::printf("  %-9dPID Start \t ( %.3f C )\n", PIDStart.value, degrees(PIDStart.value));
    std::printf("  %-9dTime until stable \t ( in seconds )\n", timeUntilStable.value);
    std::printf("  %-9dTime until stable from standby \t ( in seconds )\n", timeUntilStableFromStandby.value);
    std::printf("  %-9dPurge stable high:\t ( %.3f C )\n", purgeStableHigh.value, degrees(purgeStableHigh.value));
    std::printf("  %-9dPurge stable low \t ( %.3f C )\n", purgeStableLow.value, degrees(purgeStableLow.value));
    std::printf("  %-9dPurge time until stable\t ( %d seconds )\n", purgeTimeUntilStable.value,
                purgeTimeUntilStable.value);
    std::printf("  %-9dWarmup rate limit \t ( %d C/min )\n", warmupRateLimit.value, warmupRateLimit.value);
    std::printf("  %-9dInk Freeze Temp: \t ( %.3f C )\n", inkFreezeTemp.value, degrees(inkFreezeTemp.value));
    std::printf("  %-9.4fProportional control coefficient\n", static_cast<double>(P.value));
    std::printf("  %-9.4fIntegral control coefficient\n", static_cast<double>(I.value));
    std::printf("  %-9.4fDerivative control coefficient\n", static_cast<double>(D.value));
    std::printf("  %-9dmaxWindup percent\n", maxWindup.value);
    std::printf("  %-9dminWindup percent\n", minWindup.value);
    std::printf("  %-9dcontrolType \n", static_cast<int>(controlType.value));
    // The thermistor rows run to the stored tablePoints, whereas the curve loop below uses the
    // coefficient array's own count.
    if (thermistor_) {
        const NvThermalRs46& table = *thermistor_;
        std::printf("  Thermal resistance data:\n");
        for (std::size_t i = 0; i < table.tablePoints.value; ++i)
            std::printf("    Thermistor resistance at %d (%.3f C) = %-9.4f\n", table.tblTemps.at(i),
                        degrees(table.tblTemps.at(i)), static_cast<double>(table.tblResistance.at(i)));
        std::printf("    Pullup Resistance = %d\n", static_cast<int>(table.pullupResistance.value));
        std::printf("    %-9d Thermal Offset \t ( %.3f C )\n", table.thermalOffset.value,
                    degrees(table.thermalOffset.value));
    }
    if (curve_) {
        std::printf("\n  Thermal curve data:\n");
        for (std::size_t i = 0; i < curve_->Coefficient.count(); ++i)
            std::printf("    Coefficient %d = %e\n", static_cast<int>(i),
                        static_cast<double>(curve_->Coefficient.values()[i]));
        std::printf("    Min = %d\n", static_cast<int>(curve_->Min.value));
        std::printf("    Max = %d\n\n", static_cast<int>(curve_->Max.value));
    }
}

} // namespace tolm
