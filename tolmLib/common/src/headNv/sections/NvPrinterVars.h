#pragma once
// Printer variables section: how the head sits in the printer (norm drum, position, flags), the bitmap of
// disabled jets (format 46 only) with its reference copy, and eight reserved bytes of which the first six carry
// the grey-scale mode and waveforms, a feature version, the number of colours and the waveform bias.

#include "NvSection.h"
#include "headNv/items/headNvTemplates.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace tolm {

class NvPrinterVars : public NvSectionOf<NvCollection> {
public:
    static constexpr std::size_t kReservedBytes = 8;

    // Named bytes of "reserved".
    enum ReservedByte : std::size_t {
        GrayscaleMode = 0,         // 0 binary, 1 large drop on waveform 2 only, 2 large drop on waveforms 1 and 2
        GrayscaleSmallDropWfm = 1, // from 0
        GrayscaleLargeDropWfm = 2, // from 0
        FeatureVersion = 3,
        NumColors = 4,
        WaveformBias = 5, // tenths of a volt, applied as a negative voltage
    };

    explicit NvPrinterVars(NvCollection* parent);

    // Format 46 carries the bitmap, as long as "disabledJets" is; format 45 none. Answer the bytes read or written.
    std::size_t decode(int format, std::span<const std::uint8_t> bytes);
    std::size_t encode(int format, NvStreamWriter& out) const;

    using NvCollection::print;
    void print(int format) const;

    std::uint8_t reservedByte(ReservedByte which) const { return reserved.at(which); }
    void setReservedByte(ReservedByte which, std::uint8_t value) { reserved.set(which, value); }

    // Bytes of a bitmap of jetCount jets: jet j is bit j mod 8 of byte j / 8, set when disabled.
    static std::uint32_t bitmapBytes(std::uint32_t jetCount) { return (jetCount + 7) / 8; }
    bool jetDisabled(std::size_t jet) const;
    void setJetDisabled(std::size_t jet, bool disabled);

    NvItem<float> drumDiameter{this, "drumDiameter"};
    NvItem<std::uint8_t> drumPos{this, "drumPos"};
    NvItem<std::uint8_t> flags{this, "flags"};
    NvScalarArr<std::uint8_t> disabledJets{this, "disabledJets"};
    NvScalarArr<std::uint8_t> disabledJetsRef{this, "disabledJetsRef"};
    NvScalarArr<std::uint8_t> reserved{this, "reserved", kReservedBytes};

    // NvSection
    std::size_t decode(HeadNvram46& model, int format, std::span<const std::uint8_t> stream) override;
    std::size_t encode(HeadNvram46& model, int format, NvStreamWriter& out) override;
    void sizeFromCounts(HeadNvram46& model, NvSizingStage stage) override;
    void printReport(const HeadNvram46& model) const override;
    void printReserved(const HeadNvram46& model) const override;
};

} // namespace tolm
