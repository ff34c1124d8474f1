// Fuzz target for the model-file header: the input is a whole model file. Every section the checks accept must lie
// inside the file; copying it out lets the address sanitizer catch any section that does not.
#include "../../application/core/MrvHeader.h"

#include <cstring>
#include <vector>

namespace {
void copySection(const std::uint8_t* file, std::size_t fileSize, std::int64_t offset, std::int64_t size,
                 std::int64_t maxSize)
{
    if (checkMrvSection(offset, size, static_cast<std::int64_t>(fileSize), maxSize) != MrvSectionCheck::Fits)
        return;
    if (offset < 0 || size < 0 || static_cast<std::uint64_t>(offset) + static_cast<std::uint64_t>(size) > fileSize ||
        size > maxSize)
        __builtin_trap();
    std::vector<std::uint8_t> section(static_cast<std::size_t>(size));
    if (size > 0)
        std::memcpy(section.data(), file + offset, section.size());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < kMrvHeaderSize)
        return 0;
    std::uint8_t raw[kMrvHeaderSize];
    std::memcpy(raw, data, kMrvHeaderSize);
    const MrvHeader header = decodeMrvHeader(raw);
    copySection(data, size, header.smallPictureOffset, header.smallPictureSize, kMrvMaxPictureBytes);
    copySection(data, size, header.viewPictureOffset, header.viewPictureSize, kMrvMaxPictureBytes);
    copySection(data, size, header.iniOffset, header.iniSize, kMrvMaxIniBytes);

    std::uint8_t again[kMrvHeaderSize];
    encodeMrvHeader(header, again);
    const MrvHeader back = decodeMrvHeader(again);
    if (back.iniOffset != header.iniOffset || back.iniSize != header.iniSize ||
        back.smallPictureSize != header.smallPictureSize || back.viewPictureOffset != header.viewPictureOffset)
        __builtin_trap();
    return 0;
}
