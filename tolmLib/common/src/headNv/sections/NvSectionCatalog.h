#pragma once
// Which class serves each section slot. A model is built from a catalog: the standard one for heads, others in
// tests. Adding a section's codec means adding its maker to the standard catalog, nothing else.

#include "NvSection.h"

#include <array>
#include <memory>

namespace tolm {

// Builds a section attached to the model's root collection.
using NvSectionMaker = std::unique_ptr<NvSection> (*)(NvCollection& root);

struct NvSectionCatalog {
    std::array<NvSectionMaker, kNvSectionSlots> makers{};

    NvSectionMaker maker(NvSectionSlot slot) const { return makers[static_cast<std::size_t>(slot)]; }
};

template <typename Section>
std::unique_ptr<NvSection> nvMakeSection(NvCollection& root)
{
    return std::make_unique<Section>(&root);
}

// A slot whose codec is not there: it keeps the section's place and name in the tree and refuses to decode or
// encode, so an image is never half-read or half-written without saying so.
class NvMissingSection final : public NvSectionOf<NvCollection> {
public:
    NvMissingSection(NvCollection* root, NvSectionSlot slot) : NvSectionOf<NvCollection>(root, nvSectionName(slot)) {}

    std::size_t decode(HeadNvram46& model, int format, std::span<const std::uint8_t> stream) override;
    std::size_t encode(HeadNvram46& model, int format, NvStreamWriter& out) override;
};

template <NvSectionSlot Slot>
std::unique_ptr<NvSection> nvMakeMissingSection(NvCollection& root)
{
    return std::make_unique<NvMissingSection>(&root, Slot);
}

const NvSectionCatalog& standardSectionCatalog();

} // namespace tolm
