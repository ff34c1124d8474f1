/*
 * Translates between the header's bytes and its struct at fixed offsets, one byte at a time, so
 * neither the machine's byte order nor struct padding matters. Decoding judges nothing: offsets
 * and sizes come out as stored, and `checkMrvSection` has to compare them with the real file size
 * before they are used for reading.
 */
#include "MrvHeader.h"

namespace {

// Gathers the bytes unsigned, lowest first: 54 01 00 00 gives 0x154, which is 340. The final cast
// restores the sign, so FF FF FF FF read as 32 bits becomes -1.
template <class T>
T readLittleEndian(const std::uint8_t* bytes)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        value |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
    return static_cast<T>(value);
}

template <class T>
void writeLittleEndian(std::uint8_t* bytes, T value)
{
    // Widening a negative 32-bit value fills the upper half with ones, but only the low
    // `sizeof(T)` bytes are written, so it reads back unchanged.
    auto raw = static_cast<std::uint64_t>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i)
        bytes[i] = static_cast<std::uint8_t>(raw >> (8 * i));
}

// Field offsets within the header.
constexpr std::size_t kSmallPictureOffsetAt = 16;
constexpr std::size_t kSmallPictureSizeAt = 24;
constexpr std::size_t kViewPictureOffsetAt = 28;
constexpr std::size_t kViewPictureSizeAt = 36;
// Bytes 40 to 51, between the view picture's size and this offset, are not decoded.
constexpr std::size_t kIniOffsetAt = 52;
constexpr std::size_t kIniSizeAt = 60;

} // namespace

MrvHeader decodeMrvHeader(const std::uint8_t (&bytes)[kMrvHeaderSize])
{
    MrvHeader header;
    header.smallPictureOffset = readLittleEndian<std::int64_t>(bytes + kSmallPictureOffsetAt);
    header.smallPictureSize = readLittleEndian<std::int32_t>(bytes + kSmallPictureSizeAt);
    header.viewPictureOffset = readLittleEndian<std::int64_t>(bytes + kViewPictureOffsetAt);
    header.viewPictureSize = readLittleEndian<std::int32_t>(bytes + kViewPictureSizeAt);
    header.iniOffset = readLittleEndian<std::int64_t>(bytes + kIniOffsetAt);
    header.iniSize = readLittleEndian<std::int64_t>(bytes + kIniSizeAt);
    return header;
}

void encodeMrvHeader(const MrvHeader& header, std::uint8_t (&bytes)[kMrvHeaderSize])
{
    for (auto& byte : bytes)
        byte = 0;
    writeLittleEndian(bytes + kSmallPictureOffsetAt, header.smallPictureOffset);
    writeLittleEndian(bytes + kSmallPictureSizeAt, header.smallPictureSize);
    writeLittleEndian(bytes + kViewPictureOffsetAt, header.viewPictureOffset);
    writeLittleEndian(bytes + kViewPictureSizeAt, header.viewPictureSize);
    writeLittleEndian(bytes + kIniOffsetAt, header.iniOffset);
    writeLittleEndian(bytes + kIniSizeAt, header.iniSize);
}

MrvSectionCheck checkMrvSection(std::int64_t offset, std::int64_t size, std::int64_t fileSize, std::int64_t maxSize)
{
    // Goes first, so that the subtraction below works on non-negative numbers.
    if (offset < 0 || size < 0)
        return MrvSectionCheck::Negative;
    // Compared without adding, so huge values cannot overflow.
    if (offset > fileSize || size > fileSize - offset)
        return MrvSectionCheck::PastEnd;
    // Reached only by sections inside the file; one beyond both bounds is reported as `PastEnd`.
    // In a file of 100 bytes, offset 90 allows a size up to 10 and offset 100 only 0.
    if (size > maxSize)
        return MrvSectionCheck::TooLarge;
    return MrvSectionCheck::Fits;
}

const char* mrvSectionCheckText(MrvSectionCheck check)
{
    switch (check) {
    case MrvSectionCheck::Fits: return "fits";
    case MrvSectionCheck::Negative: return "negative offset or size";
    case MrvSectionCheck::PastEnd: return "reaches past the end of the file";
    case MrvSectionCheck::TooLarge: return "larger than allowed";
    }
    return "unknown";
}
