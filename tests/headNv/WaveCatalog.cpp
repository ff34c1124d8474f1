/*
 * Builds the section catalog used by the waveform tests and gives access to a model's waveform
 * section. The waveform section is real, the printer variables are a reduced class and the
 * remaining slots hold fake blobs. The catalog is a static built at the first call and shared
 * afterwards. Only the reserved bytes of the printer variables are stored; their jet bitmaps are
 * sized from the header instead.
 */
#include "WaveCatalog.h"

namespace tolm::test {

namespace {
template <NvSectionSlot Slot>
std::unique_ptr<NvSection> makeBlob(NvCollection& root)
{
    return std::make_unique<FakeBlobSection>(&root, Slot);
}
} // namespace

std::size_t FakePrinterVars::decode(HeadNvram46&, int, std::span<const std::uint8_t> stream)
{
    NvStreamReader in(stream, "FakePrinterVars::decode");
    in.copy(reserved.values());
    return in.consumed();
}

std::size_t FakePrinterVars::encode(HeadNvram46&, int, NvStreamWriter& out)
{
    out.bytes(reserved.values());
    return reserved.count();
}

void FakePrinterVars::sizeFromCounts(HeadNvram46& model, NvSizingStage stage)
{
    // A format-45 head keeps the bitmap its disabled-jet partition gave it.
    const auto bytes = static_cast<std::uint32_t>((model.header().jetCount.value + 7) / 8);
    // The bitmaps hold one bit per jet, rounded up to whole bytes, so 9 jets take 2.
    if (stage == NvSizingStage::CountVariables && (model.header().format.value != 45 || disabledJets.count() == 0)) {
        disabledJets.resize(bytes);
        disabledJetsRef.resize(bytes);
    }
}

const NvSectionCatalog& realWaveCatalog()
{
    static const NvSectionCatalog catalog{{
        makeBlob<NvSectionSlot::Ink>,
        makeBlob<NvSectionSlot::Thermal>,
        makeBlob<NvSectionSlot::Power>,
        nvMakeSection<FakePrinterVars>,
        nvMakeSection<NvWaveSection>,
        makeBlob<NvSectionSlot::Annex>,
        makeBlob<NvSectionSlot::Reserved>,
    }};
    return catalog;
}

NvWaveSection& waves(HeadNvram46& model)
{
    return *model.sectionAs<NvWaveSection>(NvSectionSlot::Waves);
}

} // namespace tolm::test
