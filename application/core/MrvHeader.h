#pragma once
// The 84-byte header of a model file (".mrv"): little-endian, no gaps, giving offset and size of the small picture,
// the view picture and the ini text. Plain C++ so the bounds checks can be fuzzed on their own.
//
// Every section is checked against the file before anything is read or reserved for it: a negative offset or
// size, a section reaching past the end of the file, or a size beyond the section's sane limit is refused, so
// reading a model file never allocates more than the file holds.

#include <cstddef>
#include <cstdint>

constexpr std::size_t kMrvHeaderSize = 84;

struct MrvHeader {
    std::int64_t smallPictureOffset = 0;
    std::int32_t smallPictureSize = 0;
    std::int64_t viewPictureOffset = 0;
    std::int32_t viewPictureSize = 0;
    std::int64_t iniOffset = 0;
    std::int64_t iniSize = 0;
};

// Decodes the header from its 84 bytes.
MrvHeader decodeMrvHeader(const std::uint8_t (&bytes)[kMrvHeaderSize]);
// Encodes a header into 84 bytes (the unread bytes are zero); test generators use it.
void encodeMrvHeader(const MrvHeader& header, std::uint8_t (&bytes)[kMrvHeaderSize]);

enum class MrvSectionCheck {
    Fits,
    Negative, // offset or size below 0
    PastEnd,  // offset + size beyond the end of the file
    TooLarge, // larger than any section of its kind can sensibly be
};

// Largest section sizes accepted: an ini text of print parameters is a few kilobytes, a picture a few megabytes.
constexpr std::int64_t kMrvMaxIniBytes = 16 * 1024 * 1024;
constexpr std::int64_t kMrvMaxPictureBytes = 64 * 1024 * 1024;
// The largest model file the printer takes in (its geometry with the pictures and the ini text): larger models
// are refused before a byte of them is stored.
constexpr std::int64_t kMaxModelFileBytes = std::int64_t(4) * 1024 * 1024 * 1024;

MrvSectionCheck checkMrvSection(std::int64_t offset, std::int64_t size, std::int64_t fileSize, std::int64_t maxSize);
const char* mrvSectionCheckText(MrvSectionCheck check);
