#pragma once
// The norm delays of one norm region of a waveform, and the three stored forms they take: the legacy 4-byte form,
// and the byte and nibble forms counted in steps of the waveform's norm delay unit.

#include "headNv/codec/NvByteStream.h"
#include "headNv/items/NvCollection.h"
#include "headNv/items/headNvTemplates.h"

#include <cstddef>
#include <cstdint>

namespace tolm {

class NvNormSegment46 : public NvCollection {
public:
    static constexpr std::uint32_t kDelays = 63;
    static constexpr std::uint8_t kNibblePacking = 1;

    explicit NvNormSegment46(NvCollection* parent = nullptr, const char* name = nullptr);

    // Stored size of one segment for a norm delay unit (0: the legacy form) and packing code.
    static std::size_t storedBytes(std::uint16_t unit, std::uint8_t packing);

    // unit 0 selects the legacy form. Answer the bytes consumed or written, 0 on failure.
    std::size_t decode(NvStreamReader& in, std::uint16_t unit, std::uint8_t packing);
    std::size_t encode(NvStreamWriter& out, std::uint16_t unit, std::uint8_t packing) const;

    // The region's listing in the waveform report; nothing when the region names no segment.
    void printSegment() const;

    NvItem<std::int16_t> delay0{this, "delay0"};
    NvScalarArr<float> delay{this, "delay", kDelays};
    NvItem<std::uint8_t> beginSeg{this, "beginSeg"};
    NvItem<std::uint8_t> endSeg{this, "endSeg"};
};

} // namespace tolm
