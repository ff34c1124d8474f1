#pragma once
// One image gathered for a head: the words of its data stream, where it came from and what it prints.

#include "stream/AlignedWords.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tolm {

struct GatheredImage {
    AlignedWords block;              // the stream words, on a 4096-byte boundary
    std::optional<std::string> name; // the source files joined with ", ", when any had a name
    std::uint32_t colOffset = 0;
    std::uint32_t size = 0;             // bytes
    std::uint32_t dotCounts[4][4] = {}; // per jet row and printed code
    std::int32_t rowCount = 0;
    std::int32_t bitsPerPixel = 0;

    const std::uint8_t* bytes() const { return reinterpret_cast<const std::uint8_t*>(block.data()); }
};

} // namespace tolm
