#pragma once
// Stand-in sections for testing the codec framework on its own: each stores a length-prefixed blob (the waveform
// slot a counted array of records), so images of any shape can be built and decoded through the real plug-in point.

#include "headNv/sections/HeadNvram46.h"
#include "headNv/items/NvCollectionArray.h"
#include "headNv/items/NvCollectionFactory.h"
#include "headNv/sections/NvSectionCatalog.h"
#include "headNv/items/headNvTemplates.h"

#include <cstdint>
#include <span>
#include <vector>

namespace tolm::test {

class FakeBlobSection : public NvSectionOf<NvCollection> {
public:
    FakeBlobSection(NvCollection* root, NvSectionSlot slot) : NvSectionOf<NvCollection>(root, nvSectionName(slot)) {}

    std::size_t decode(HeadNvram46& model, int format, std::span<const std::uint8_t> stream) override;
    std::size_t encode(HeadNvram46& model, int format, NvStreamWriter& out) override;
    void sizeFromCounts(HeadNvram46& model, NvSizingStage stage) override;

    NvScalarArr<std::uint8_t> blob{this, "blob"};
    int headerSizings = 0;
    int countSizings = 0;
};

// One waveform-like record per waveform of the header.
class FakeWave : public NvCollection {
public:
    FakeWave(NvCollection* parent, const char* name) : NvCollection(parent, name) {}
    NvItem<std::uint16_t> level{this, "level"};
};

class FakeWaveSection : public NvSectionOf<NvCollectionArray> {
public:
    explicit FakeWaveSection(NvCollection* root)
        : NvSectionOf<NvCollectionArray>(root, "Wave", NvSharedFactory<FakeWave>::instance())
    {
    }

    std::size_t decode(HeadNvram46& model, int format, std::span<const std::uint8_t> stream) override;
    std::size_t encode(HeadNvram46& model, int format, NvStreamWriter& out) override;
    void sizeFromCounts(HeadNvram46& model, NvSizingStage stage) override;
};

const NvSectionCatalog& fakeSectionCatalog();

FakeBlobSection& blobSection(HeadNvram46& model, NvSectionSlot slot);
FakeWaveSection& waveSection(HeadNvram46& model);

// A decodable model: format 46 or 45, one waveform, two jet rows, the given blob size in every blob section.
void fillValidModel(HeadNvram46& model, int format, std::size_t blobBytes = 3);

// Encodes the model and answers exactly its image bytes (empty when encoding failed).
std::vector<std::uint8_t> encodeImage(HeadNvram46& model);

} // namespace tolm::test
