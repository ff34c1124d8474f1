#pragma once
// Ink information section: the kind of ink head, the colour of each jet-stack and reservoir channel (packed two
// bits per channel), the first jet row of each ink channel, and one ink level sense parameter set whose kind the
// section names.

#include "InkLevelSense.h"
#include "NvSection.h"
#include "headNv/items/headNvTemplates.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace tolm {

class NvInkInfo46 : public NvSectionOf<NvCollection> {
public:
    static constexpr std::size_t kChannels = 4;
    static constexpr std::size_t kReservedBytes = 8;
    static constexpr std::uint8_t kHighestSenseType = 2;

    explicit NvInkInfo46(NvCollection* parent);
    ~NvInkInfo46() override;

    // The section's codec in the given format (45 or 46). Answers the bytes consumed or written, 0 on failure.
    std::size_t decode(int format, std::span<const std::uint8_t> bytes);
    std::size_t encode(int format, NvStreamWriter& out);

    // Stores the type and replaces the parameter set by a new, zeroed one of that kind (0, 1 or 2).
    bool setInkLevelSenseType(std::uint8_t type);
    // Derives the two channel-to-colour arrays and fills default row indices.
    bool mapNvInkChnlsToProduct();

    bool import(const NvCollection* other) override;

    using NvCollection::print;
    void print() const;

    // Colour name of a two-bit colour code.
    static const char* colorName(std::uint8_t code);

    InkLevelSenseT1* ilsT1() const { return ilsT1_.get(); }
    InkLevelSenseT2* ilsT2() const { return ilsT2_.get(); }

    NvItem<NvInk_t> inkType{this, "inkType"};
    NvItem<std::uint8_t> jetstackChnlColors{this, "jetstackChnlColors"};
    NvItem<std::uint8_t> reservoirChnlColors{this, "reservoirChnlColors"};
    NvScalarArr<std::uint8_t> rowColorNdx{this, "rowColorNdx"};
    NvItem<std::uint8_t> rowColorOffset{this, "rowColorOffset"};
    NvScalarArr<std::uint8_t> reserved{this, "reserved", kReservedBytes};
    NvItem<std::uint8_t> inkLevelSenseType{this, "inkLevelSenseType"};
    NvItem<std::uint16_t> inkLevelSenseSize{this, "inkLevelSenseSize"};
    NvScalarArr<std::uint8_t> jetStackChnlToColor{this, "jetStackChnlToColor", kChannels};
    NvScalarArr<std::uint8_t> inkReservoirChnlToColor{this, "inkReservoirChnlToColor", kChannels};

    // While set, decoding keeps the colour bytes held now (the header names a single-colour head).
    bool chnlColorsFixed = false;

    // NvSection
    std::size_t decode(HeadNvram46& model, int format, std::span<const std::uint8_t> stream) override;
    std::size_t encode(HeadNvram46& model, int format, NvStreamWriter& out) override;
    void sizeFromCounts(HeadNvram46& model, NvSizingStage stage) override;
    void printReport(const HeadNvram46& model) const override;
    void printReserved(const HeadNvram46& model) const override;

private:
    // The set matches the stored type byte, so the image can be read back.
    bool setMatchesType() const;

    std::unique_ptr<InkLevelSenseT1> ilsT1_;
    std::unique_ptr<InkLevelSenseT2> ilsT2_;
};

} // namespace tolm
