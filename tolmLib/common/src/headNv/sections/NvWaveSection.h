#pragma once
// The model's "Wave" array: one NvWave46 per waveform of the head, decoded and encoded in index order.

#include "headNv/items/NvCollectionArray.h"
#include "NvSection.h"
#include "NvWave46.h"

namespace tolm {

class NvWaveSection : public NvSectionOf<NvCollectionArray> {
public:
    explicit NvWaveSection(NvCollection* root);

    NvWave46* wave(std::size_t i) const { return elementAs<NvWave46>(i); }

    std::size_t decode(HeadNvram46& model, int format, std::span<const std::uint8_t> stream) override;
    std::size_t encode(HeadNvram46& model, int format, NvStreamWriter& out) override;
    void sizeFromCounts(HeadNvram46& model, NvSizingStage stage) override;
    void printReport(const HeadNvram46& model) const override;
    void printReserved(const HeadNvram46& model) const override;
};

} // namespace tolm
