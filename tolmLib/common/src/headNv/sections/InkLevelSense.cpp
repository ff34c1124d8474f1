// Ink level sense parameter sets: stored layouts, threshold codes and formatted prints.
#include "InkLevelSense.h"

#include "NvInkInfo46.h"
#include "headNv/items/NvSectionCodec.h"
#include "headNv/codec/headNvCommon.h"

#include <cstdio>

namespace tolm {

namespace {

// Moves ink level sense settings between their stored bytes and named items, and prints them for
// reports. InkLevelSenseT2 holds one of two layouts, chosen by the kind given at construction:
// that kind steers encode and print, while the caller picks decodeF43 or decodeF46 itself.
// InkLevelSenseT1 has a single fixed layout, and one shared walk over its arrays keeps decode and
// encode in the same order. Decoders check the fixed length before storing anything, and a return
// of 0 means failure in both directions.
constexpr const char* kDecodeF43 = "InkLevelSenseT2::decodeF43";
constexpr const char* kDecodeF46 = "InkLevelSenseT2::decodeF46";
constexpr const char* kEncodeT2 = "InkLevelSenseT2::encode";
constexpr const char* kDecodeT1 = "InkLevelSenseT1::decode";
// 2 + 2 + 4 + 2 + 1 bytes: two temperatures, the full count, the dwell time and the point count.
constexpr std::size_t kF46FixedBytes = 11; // up to and including the point count

// Temperatures are held in 1/16 degree C.
double degrees(int sixteenths)
{
    // A stored 400 gives 25.0, and the smallest step is 0.0625 degree.
    return sixteenths * 0.0625;
}

} // namespace

float inkThresholdPercent(std::uint16_t code)
{
    // The largest product, 65535 x 100 = 6553500, is below 2^24, so a float holds it exactly and
    // only the division rounds. Code 13107 gives 20 percent.
    const float product = static_cast<float>(code) * 100.0f;
    return product / 65535.0f;
}

// Inverse of inkThresholdPercent: 20 percent becomes 20 x 65535 / 100 = 13107.
std::uint16_t inkThresholdCode(float percent)
{
    return nvRoundedCode(percent * 65535.0f / 100.0f);
}

// Kind 0 starts with both threshold arrays at four entries, so a set that was never decoded can
// still be filled and encoded. Kind 2 leaves them empty, as its layout carries no thresholds.
InkLevelSenseT2::InkLevelSenseT2(std::uint8_t kind, NvCollection* parent)
    : NvCollection(parent, "InkLevelSenseT2", 10), senseType_(kind)
{
    if (kind == 0) {
        inkThresh.resize(kThresholds);
        HIDThresh.resize(kThresholds);
    }
}

// Reads four ink codes, four HID codes and two temperatures: 8 + 8 + 4 = 20 bytes. The length is
// tested first, so a short stream leaves the items as they were.
std::size_t InkLevelSenseT2::decodeF43(std::span<const std::uint8_t> bytes)
{
    NvStreamReader in(bytes, kDecodeF43);
    if (!in.need(kF43Bytes))
        return 0;
    for (NvScalarArr<float>* thresholds : {&inkThresh, &HIDThresh}) {
        // A set built as kind 2 has empty arrays here, and the loop below reads one code per
        // existing entry, so the size must be right before it runs.
        if (thresholds->count() != kThresholds)
            thresholds->resize(kThresholds);
        for (float& percent : thresholds->values())
            percent = inkThresholdPercent(in.u16());
    }
    inkResrvrTempThresh.value = in.i16();
    inkResrvrTempOverdrive.value = in.i16();
    return in.consumed();
}

// The length depends on the point count: with 6 points it is 11 fixed bytes, 12 of temperatures,
// 24 of resistances and 8 reserved, 55 in all. Only the first 11 can be checked before the count
// is known.
std::size_t InkLevelSenseT2::decodeF46(std::span<const std::uint8_t> bytes)
{
    NvStreamReader in(bytes, kDecodeF46);
    if (!in.need(kF46FixedBytes))
        return 0;
    inkResrvrTempThresh.value = in.i16();
    inkResrvrTempOverdrive.value = in.i16();
    fullCount.value = in.u32();
    dwellTime.value = in.u16();
    thermTblPoints.value = in.u8();
    // The arrays must be sized before the table is read, because their counts decide how many
    // bytes are taken. A count above 6 ends the decode with 0.
    if (!setThermTblPoints(thermTblPoints.value)) {
        if (headNvVerbose())
            hexDumpBytes(bytes.data(), static_cast<int>(kF46FixedBytes));
        return 0;
    }
    nvReadAll(in, temps);
    // Resistances are stored as big-endian 4-byte floats, so 3 points take 12 bytes. An empty
    // result, as for a table without points, skips the conversion.
    if (const auto raw = in.take(4 * resistances.count()); !raw.empty())
        resistances.decodeFloatsBE(raw);
    nvReadFixed(in, reserved, kReservedBytes);
    return in.consumed();
}

bool InkLevelSenseT2::setThermTblPoints(std::uint8_t points)
{
    // Tested before any assignment, so a refused count changes neither the count item nor the
    // arrays. Zero is accepted and empties the table.
    if (points > kMaxTablePoints) {
        std::printf("%s : unreasonable %s count value %d)\n", "InkLevelSenseT2::setThermTblPoints",
                    "ILS::thermTablePoints", points);
        return false;
    }
    thermTblPoints.value = points;
    temps.resize(points);
    resistances.resize(points);
    return true;
}

// Kind 0 selects the F43 layout and kind 2 the F46 layout. Another kind is reported and writes
// nothing.
std::size_t InkLevelSenseT2::encode(NvStreamWriter& out) const
{
    if (senseType_ == 0)
        return encodeF43(out);
    if (senseType_ == 2)
        return encodeF46(out);
    std::printf("%s:%d - Cannot encode if type not set\n", kEncodeT2, 858);
    return 0;
}

std::size_t InkLevelSenseT2::encodeF43(NvStreamWriter& out) const
{
    const std::size_t start = out.position();
    for (const NvScalarArr<float>* thresholds : {&inkThresh, &HIDThresh})
        for (std::size_t i = 0; i < kThresholds; ++i)
            out.u16(inkThresholdCode(i < thresholds->count() ? thresholds->values()[i] : 0.0f));
    out.i16(inkResrvrTempThresh.value);
    out.i16(inkResrvrTempOverdrive.value);
    return out.position() - start;
}

std::size_t InkLevelSenseT2::encodeF46(NvStreamWriter& out) const
{
    // The count byte tells the decoder how many values follow: a table whose arrays disagree with it, or that
    // is larger than the decoder accepts, would make the rest of the image unreadable.
    const std::uint8_t points = thermTblPoints.value;
    // All three counts are compared before the first write, so a refusal leaves the output stream
    // untouched. Changing the count through setThermTblPoints keeps them equal.
    if (points > kMaxTablePoints || temps.count() != points || resistances.count() != points) {
        std::printf("%s - thermTblPoints (%d) does not match temps (%d) and resistances (%d), at most %d\n",
                    "InkLevelSenseT2::encodeF46", points, static_cast<int>(temps.count()),
                    static_cast<int>(resistances.count()), kMaxTablePoints);
        return 0;
    }
    const std::size_t start = out.position();
    out.i16(inkResrvrTempThresh.value);
    out.i16(inkResrvrTempOverdrive.value);
    out.u32(fullCount.value);
    out.u16(dwellTime.value);
    out.u8(points);
    nvWriteAll(out, temps);
    nvWriteAll(out, resistances);
    nvWriteFixed(out, reserved, kReservedBytes);
    return out.position() - start;
}

void InkLevelSenseT2::printThresholds(const char* title, const NvScalarArr<float>& thresholds) const
{
    std::printf("%s\n", title);
    for (std::size_t i = 0; i < thresholds.count(); ++i) {
        const float percent = thresholds.values()[i];
        // Recomputes the stored code in double precision, where adding 0.5 before truncation
        // rounds to nearest: 20 percent gives 13107.5, then 13107, shown as 0x3333.
        const std::uint16_t code = nvLow16OfTrunc(static_cast<double>(percent) / 100.0 * 65535.0 + 0.5);
        std::printf("   Ink Reservoir Channel %d (x): = %6.2f (0x%04x)\n", static_cast<int>(i + 1),
                    static_cast<double>(percent), code);
    }
}

void InkLevelSenseT2::print() const
{
    std::printf("============ F%s Ink Level Sense ============\n", senseType_ != 0 ? "46" : "43");
    reserved.print(0, 0);
    if (senseType_ != 0) {
        fullCount.print(0, 1);
        dwellTime.print(0, 1);
        // The table loop runs on the count item rather than the array sizes, so both arrays must
        // hold at least that many entries. An empty table prints just the count item.
        if (thermTblPoints.value != 0) {
            std::printf(" Point\tTemps\t\tresistances\n");
            for (std::size_t i = 0; i < thermTblPoints.value; ++i)
                std::printf("   %d\t%-9d (%.3f C)\t%-9.4f\n", static_cast<int>(i + 1), temps.at(i),
                            degrees(temps.at(i)), static_cast<double>(resistances.at(i)));
        } else {
            thermTblPoints.print(0, 1);
        }
    } else if (dynamic_cast<const NvInkInfo46*>(parent())) {
        printThresholds("Ink Thresholds", inkThresh);
        printThresholds("HID Thresholds", HIDThresh);
    } else {
        inkThresh.print(0, 1);
        HIDThresh.print(0, 1);
    }
    std::printf("Ink Reservoir Temp Threshold   %d (%.3f C)\n", inkResrvrTempThresh.value,
                degrees(inkResrvrTempThresh.value));
    std::printf("Ink Reservoir Temp Overdrive   %d (%.3f C)\n", inkResrvrTempOverdrive.value,
                degrees(inkResrvrTempOverdrive.value));
}

InkLevelSenseT1::InkLevelSenseT1(NvCollection* parent) : NvCollection(parent, "InkLevelSenseT1", 18)
{
}

// Self is a template parameter so that decode can pass a mutable object and encode a const one.
// The sequence of calls is the stored layout: moving a line shifts the bytes of the arrays between
// its old and new place.
template <typename Self, typename F>
void InkLevelSenseT1::forEachArray(Self& self, F&& f)
{
    f(self.noiseCalThreshold);
    f(self.noiseLvlThresh);
    f(self.shortedCalThresh);
    f(self.shortedLvlThresh);
    f(self.openCalThresh);
    f(self.openLvlThresh);
    f(self.massSens);
    f(self.pixelCountVolume);
    f(self.noPrintThresh);
    f(self.noPurgeThresh);
    f(self.fillThresh);
    f(self.debounceFactor);
    f(self.overfillThresh);
    f(self.undefWordThresh);
    f(self.undefByteThresh);
}

std::size_t InkLevelSenseT1::decode(std::span<const std::uint8_t> bytes)
{
    NvStreamReader in(bytes, kDecodeT1);
    // 118 is three 2-byte values, 13 two-byte arrays of four rows and 2 one-byte arrays of four
    // rows: 6 + 104 + 8. An array added to forEachArray must be counted in kBytes too.
    if (!in.need(kBytes))
        return 0;
    inkReservoirTempThresh.value = in.i16();
    warmupTimeCold.value = in.i16();
    warmupTimeStandby.value = in.i16();
    forEachArray(*this, [&](auto& array) { nvReadFixed(in, array, kRows); });
    return in.consumed();
}

std::size_t InkLevelSenseT1::encode(NvStreamWriter& out) const
{
    const std::size_t start = out.position();
    out.i16(inkReservoirTempThresh.value);
    out.i16(warmupTimeCold.value);
    out.i16(warmupTimeStandby.value);
    forEachArray(*this, [&](const auto& array) { nvWriteFixed(out, array, kRows); });
    return out.position() - start;
}

void InkLevelSenseT1::print() const
{
    std::printf("=============== Vorshan Ink Level Sense =================\n");
    // Whole degrees only: integer division drops the sixteenths, so 410 prints as 25.
    std::printf("ink Reservoir Temp Thresh   %d \n", inkReservoirTempThresh.value / 16);
    std::printf("Warmup Time Cold %3.4f \n", static_cast<double>(warmupTimeCold.value));
    std::printf("Warmup Time Standby %3.4f \n", static_cast<double>(warmupTimeStandby.value));

    // The divisor sets the value shown for a full-scale 65535: 655.35 gives 100, 131.07 gives 500
    // and 327675 gives 0.2.
    const auto scaled = [](const NvScalarArr<std::uint16_t>& array, std::size_t row, float divisor) {
        return static_cast<double>(static_cast<float>(array.at(row)) / divisor);
    };
    std::printf("\n    Noise \t Noise    \t Short    \t Short    \t Open       \t Open  \n");
    std::printf("    Cal   \t Level    \t Cal      \t Level    \t Cal        \t Level   \n");
    for (std::size_t i = 0; i < kRows; ++i) {
        std::printf("%d: ", static_cast<int>(i));
        std::printf("%3.4f  \t %3.4f \t %3.4f   \t %3.4f    \t %d    \t %d    \n",
                    scaled(noiseCalThreshold, i, 655.35f), scaled(noiseLvlThresh, i, 655.35f),
                    scaled(shortedCalThresh, i, 655.35f), scaled(shortedLvlThresh, i, 655.35f), openCalThresh.at(i),
                    openLvlThresh.at(i));
    }
    std::printf("\n   Mass         PixelCount  \t Overfill  \n");
    std::printf("   Sensitivity  Volume      \t Threshold \n");
    for (std::size_t i = 0; i < kRows; ++i) {
        std::printf("%d: ", static_cast<int>(i));
        // pixelCountVolume is a single byte, so it has its own divisor: 255 / 31.875 = 8.
        std::printf("%3.4f \t %3.4f \t %3.4f   \n", scaled(massSens, i, 327675.0f),
                    static_cast<double>(static_cast<float>(pixelCountVolume.at(i)) / 31.875f),
                    scaled(overfillThresh, i, 131.07f));
    }
    std::printf("\n    NoPrint \t NoPurge \t Fill   \t Debounce \t Undef \t Undef \n");
    std::printf("    Thres   \t Thresh  \t Thresh \t Factor   \t Word  \t Byte \n");
    for (std::size_t i = 0; i < kRows; ++i) {
        std::printf("%d: ", static_cast<int>(i));
        std::printf("%3.4f   \t %3.4f   \t %3.4f  \t %3.4f    \t %d   \t %d  \n", scaled(noPrintThresh, i, 131.07f),
                    scaled(noPurgeThresh, i, 131.07f), scaled(fillThresh, i, 131.07f),
                    scaled(debounceFactor, i, 131.07f), undefWordThresh.at(i), undefByteThresh.at(i));
    }
}

} // namespace tolm
