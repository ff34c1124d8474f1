#pragma once
// The plug-in point of the head memory codec. Every section after the header (ink, thermal, power, printer
// variables, waveforms, annex, reserved structures) is one NvSection: a collection in the model's tree plus its
// codec. HeadNvram46 drives them in stream order and never needs to know their layout; a section reaches the
// counts it depends on through the model's header.

#include "headNv/codec/NvByteStream.h"
#include "headNv/items/NvCollection.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

namespace tolm {

class HeadNvram46;

// One slot per section, in the order the sections are attached to the model (and printed and imported).
enum class NvSectionSlot : std::size_t { Ink, Thermal, Power, PrinterVars, Waves, Annex, Reserved };
inline constexpr std::size_t kNvSectionSlots = 7;

// The names the sections carry in the tree.
const char* nvSectionName(NvSectionSlot slot);

// When a section sizes its count-dependent arrays: once the header's identification and channel counts are known,
// and once the count variables (waveforms, jets, rows) are known.
enum class NvSizingStage { HeaderCounts, CountVariables };

class NvSection {
public:
    virtual ~NvSection() = default;

    virtual NvCollection& collection() = 0;
    virtual const NvCollection& collection() const = 0;

    // Parses the section at the start of stream (which runs to the end of the compacted image) in the given format.
    // Answers the bytes consumed, 0 on failure after printing what failed.
    virtual std::size_t decode(HeadNvram46& model, int format, std::span<const std::uint8_t> stream) = 0;
    // Appends the section in the given format. Answers the bytes written, 0 on failure.
    virtual std::size_t encode(HeadNvram46& model, int format, NvStreamWriter& out) = 0;
    // Sizes the arrays that depend on the header's counts.
    virtual void sizeFromCounts(HeadNvram46& /*model*/, NvSizingStage /*stage*/) {}
    // The section's part of the text report (also printed after its decode in verbose mode).
    virtual void printReport(const HeadNvram46& /*model*/) const {}
    // Its labelled reserved arrays.
    virtual void printReserved(const HeadNvram46& /*model*/) const {}
};

// A section built on a collection class (NvCollection or NvCollectionArray).
template <typename CollectionBase>
class NvSectionOf : public CollectionBase, public NvSection {
public:
    template <typename... Args>
    explicit NvSectionOf(Args&&... args) : CollectionBase(std::forward<Args>(args)...)
    {
    }

    NvCollection& collection() override { return *this; }
    const NvCollection& collection() const override { return *this; }
};

} // namespace tolm
