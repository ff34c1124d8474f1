#pragma once
// A model whose waveform section is the real one and whose other sections are stand-ins, so waveforms and the
// family classes can be tested (and fuzzed) through the image codec on their own.

#include "FakeSections.h"
#include "headNv/sections/NvWaveSection.h"

namespace tolm::test {

// Printer variables reduced to what the family classes read: the setting bytes and the disabled-jet bitmaps.
class FakePrinterVars : public NvSectionOf<NvCollection> {
public:
    explicit FakePrinterVars(NvCollection* root) : NvSectionOf<NvCollection>(root, "PrinterVars") {}

    std::size_t decode(HeadNvram46& model, int format, std::span<const std::uint8_t> stream) override;
    std::size_t encode(HeadNvram46& model, int format, NvStreamWriter& out) override;
    void sizeFromCounts(HeadNvram46& model, NvSizingStage stage) override;

    NvScalarArr<std::uint8_t> disabledJetsRef{this, "disabledJetsRef"};
    NvScalarArr<std::uint8_t> disabledJets{this, "disabledJets"};
    NvScalarArr<std::uint8_t> reserved{this, "reserved", 8};
};

const NvSectionCatalog& realWaveCatalog();

NvWaveSection& waves(HeadNvram46& model);

} // namespace tolm::test
