#pragma once
// Annex section: a short versioned block carrying a counted run of bytes, the skip list.

#include "NvSection.h"
#include "headNv/items/headNvTemplates.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace tolm {

class NvAnnex : public NvSectionOf<NvCollection> {
public:
    explicit NvAnnex(NvCollection* parent);

    // Answers the bytes read (4 + skip count), 0 when the stream is shorter.
    std::size_t decode(std::span<const std::uint8_t> bytes);
    // Writes version 0 (and sets the item to 0), the count and the skip bytes. 0 when count and list disagree.
    std::size_t encode(NvStreamWriter& out);

    using NvCollection::print;
    void print() const;

    NvItem<std::uint16_t> version{this, "version"};
    NvItem<std::uint16_t> skipCount{this, "skipCount"};
    NvScalarArr<std::uint8_t> skip{this, "skip"};

    // NvSection
    std::size_t decode(HeadNvram46& model, int format, std::span<const std::uint8_t> stream) override;
    std::size_t encode(HeadNvram46& model, int format, NvStreamWriter& out) override;
    void printReport(const HeadNvram46& model) const override;
};

} // namespace tolm
