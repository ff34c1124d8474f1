// Printer variables section: stored layout, disabled-jet bitmap and formatted print.
#include "NvPrinterVars.h"

#include "HeadNvram46.h"
#include "headNv/items/NvSectionCodec.h"

#include <algorithm>
#include <cstdio>

namespace tolm {

namespace {

// Stores and prints the printer variables and gives access to single bits of the disabled-jet
// bitmap. The bitmap's length is not stored in the section: it follows from the header's jet
// count, so the overloads that take the model set or check the array length before the plain codec
// runs. Decoding fills a working copy and a reference copy, while jet changes and encoding touch
// the working copy alone.
constexpr const char* kDecode = "NvPrinterVars::decode";
constexpr const char* kEncode = "NvPrinterVars::encode";

} // namespace

NvPrinterVars::NvPrinterVars(NvCollection* parent) : NvSectionOf<NvCollection>(parent, "PrinterVars", 6)
{
}

// Called directly, this needs disabledJets already sized, since the array's length is the number
// of bitmap bytes taken. Format 45 leaves both bitmaps as they were.
std::size_t NvPrinterVars::decode(int format, std::span<const std::uint8_t> bytes)
{
    NvStreamReader in(bytes, kDecode);
    drumDiameter.value = in.f32();
    drumPos.value = in.u8();
    flags.value = in.u8();
    if (format != 45) {
        // One stored bitmap fills both the working copy and the reference copy.
        in.copy(disabledJets.values());
        // The copy below needs a destination at least as long as the source.
        if (disabledJetsRef.count() != disabledJets.count())
            disabledJetsRef.resize(disabledJets.count());
        std::copy(disabledJets.values().begin(), disabledJets.values().end(), disabledJetsRef.values().begin());
    }
    nvReadFixed(in, reserved, kReservedBytes);
    return in.consumed();
}

std::size_t NvPrinterVars::encode(int format, NvStreamWriter& out) const
{
    const std::size_t start = out.position();
    out.f32(drumDiameter.value);
    out.u8(drumPos.value);
    out.u8(flags.value);
    // Without the bitmap the section is 4 + 1 + 1 + 8 = 14 bytes; 600 jets add 75 more in format
    // 46.
    if (format != 45)
        nvWriteAll(out, disabledJets);
    nvWriteFixed(out, reserved, kReservedBytes);
    return out.position() - start;
}

bool NvPrinterVars::jetDisabled(std::size_t jet) const
{
    // Jet 10 is bit 2 of byte 1. The range test comes first, so a jet beyond the bitmap reads as
    // enabled and no byte outside it is touched.
    return jet / 8 < disabledJets.count() && (disabledJets.values()[jet / 8] >> (jet % 8)) & 1;
}

void NvPrinterVars::setJetDisabled(std::size_t jet, bool disabled)
{
    // A jet beyond the bitmap is ignored; the array is not grown, because its length must keep
    // matching the header.
    if (jet / 8 >= disabledJets.count())
        return;
    std::uint8_t& bits = disabledJets.values()[jet / 8];
    const auto mask = static_cast<std::uint8_t>(1u << (jet % 8));
    // For jet 10 the mask is 4: disabling sets that bit, enabling clears it, and the other seven
    // jets of the byte keep their state.
    bits = static_cast<std::uint8_t>(disabled ? bits | mask : bits & ~mask);
}

void NvPrinterVars::print(int format) const
{
    std::printf("%s:\n", "Printer Vars ");
    std::printf("Drum Diameter of Norm platform = %6.2fmm\n", static_cast<double>(drumDiameter.value));
    std::printf("Drum Position of head on Norm platform = %d\n", drumPos.value);
    // Bit 0 of the flags is the direction, bit 1 the banding roll, bit 2 the zero NC setting;
    // flags of 5 print REVERSE, 0 and 1.
    std::printf("Y axis values valid for '%s' drum direction\n", (flags.value & 1) ? "REVERSE" : "FORWARD");
    std::printf("High Freq Banding Roll = %d\n", (flags.value >> 1) & 1);
    std::printf("Disable Zero NC Jets = %d\n", (flags.value >> 2) & 1);
    disabledJets.print(0, 1);
    std::printf("Printer Vars ");
    reserved.print(0, 1);
    // The named meanings of the reserved bytes are printed for format 46 alone.
    if (format != 46)
        return;
    const int mode = reservedByte(GrayscaleMode);
    std::printf("GrayscaleMode = %d ", mode);
    std::printf("(0: binary, 1: gs largeDropWfm2Only, 2: gs largeDropWfm1andWfm2)\n");
    if (mode != 0) {
        // Waveforms are stored from 0 but shown from 1, so a stored 1 prints as 2.
        std::printf("GrayscaleSmallDropWfm = %d\n", reservedByte(GrayscaleSmallDropWfm) + 1);
        std::printf("GrayscaleLargeDropWfm = %d\n", reservedByte(GrayscaleLargeDropWfm) + 1);
    }
    std::printf("FeatureVersion (devel use only) = %d\n", reservedByte(FeatureVersion));
    std::printf("NumColors = %d\n", reservedByte(NumColors));
    // Tenths of a volt: a stored 25 prints as -2.5 Volts.
    std::printf("WaveformBias = -%.1f Volts\n", reservedByte(WaveformBias) / 10.0);
}

std::size_t NvPrinterVars::decode(HeadNvram46& model, int format, std::span<const std::uint8_t> stream)
{
    // The stored bitmap is as long as the header's jets say, whatever the arrays were given before.
    if (format != 45) {
        // Rounded up to whole bytes: 10 jets need (10 + 7) / 8 = 2.
        const std::uint32_t bytes = bitmapBytes(model.header().jetCount.value);
        if (disabledJets.count() != bytes)
            disabledJets.resize(bytes);
    }
    return decode(format, stream);
}

std::size_t NvPrinterVars::encode(HeadNvram46& model, int format, NvStreamWriter& out)
{
    const std::uint32_t bytes = bitmapBytes(model.header().jetCount.value);
    // Refused rather than resized: the decoder takes its length from the header, so a bitmap of
    // another size would shift the reserved bytes behind it.
    if (format != 45 && disabledJets.count() != bytes) {
        std::printf("%s - disabledJets holds %d bytes, %d jets need %d\n", kEncode,
                    static_cast<int>(disabledJets.count()), model.header().jetCount.value, static_cast<int>(bytes));
        return 0;
    }
    return encode(format, out);
}

void NvPrinterVars::sizeFromCounts(HeadNvram46& model, NvSizingStage stage)
{
    if (stage != NvSizingStage::CountVariables)
        return;
    // A format-45 head keeps a bitmap it already holds (read from its own partition).
    if (model.header().format.value != 45 || disabledJets.count() == 0) {
        // Both copies get the same length, so they can be compared byte by byte.
        const std::uint32_t bytes = bitmapBytes(model.header().jetCount.value);
        disabledJets.resize(bytes);
        disabledJetsRef.resize(bytes);
    }
}

void NvPrinterVars::printReport(const HeadNvram46& model) const
{
    print(model.header().format.value);
}

void NvPrinterVars::printReserved(const HeadNvram46&) const
{
    std::printf("varReserved: ");
    reserved.print(0, 0);
}

} // namespace tolm
