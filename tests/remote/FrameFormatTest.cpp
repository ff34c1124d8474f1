/*
 * Pins down the remote protocol's byte layout: how a frame header is written, what cutFrame
 * decides about the front of a receive buffer, and the values crc32 gives. The helpers build bare
 * headers, and the cutting test pads or trims them to the buffer size a case needs, so a header
 * may announce far more than is there. The checksum test first uses well-known values, then
 * compares with a plain bit loop.
 */
#include "remote/FrameFormat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using remote::Cut;

namespace {

std::vector<std::uint8_t> frameHeader(std::uint32_t length, std::uint8_t type = 0xFF, std::uint8_t subType = 0xFF)
{
    std::vector<std::uint8_t> bytes(8);
    // Type and subtype travel as one 16-bit value with the type in the high byte: 0xAA and 0x02
    // become 0xAA02.
    remote::writeFrameHeader(bytes.data(), 0x0102, length, std::uint16_t(type << 8 | subType));
    return bytes;
}

std::vector<std::uint8_t> chunkHeader(std::uint32_t length)
{
    std::vector<std::uint8_t> bytes(14, 0);
    bytes[0] = 0xA5;
    bytes[1] = 0x5A;
    // memcpy stores the length in the host's byte order, which gives the low byte first only on a
    // little-endian machine. The eight bytes after it stay zero.
    std::memcpy(bytes.data() + 2, &length, 4);
    return bytes;
}

std::uint32_t crcOf(const std::string& text)
{
    return remote::crc32(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

} // namespace

// Neighbouring bytes of each value differ, so a swapped order shows up in the comparison.
TEST(FrameFormat, HeaderIsBigEndianCodeLittleEndianLengthThenTypeAndSubType)
{
    std::uint8_t header[8];
    remote::writeFrameHeader(header, 0x5AA5, 0x01020304, 0xAA02);
    const std::uint8_t expected[8] = {0x5A, 0xA5, 0x04, 0x03, 0x02, 0x01, 0xAA, 0x02};
    EXPECT_EQ(0, std::memcmp(header, expected, 8));
    EXPECT_EQ(0x5AA5, remote::readU16BigEndian(header));
    EXPECT_EQ(0x01020304u, remote::readU32LittleEndian(header + 2));
}

TEST(FrameFormat, CutsByBufferSizeAndAnnouncedLength)
{
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        Cut kind;
        // Header plus announced length, or 0 where no size is expected.
        std::uint64_t size;
    };
    auto frameWith = [](std::uint32_t length, std::size_t have) {
        auto bytes = frameHeader(length);
        // resize works both ways: 13 adds five filler bytes to the header, while 6 cuts it off
        // right after the length field.
        bytes.resize(have, 'x');
        return bytes;
    };
    auto chunkWith = [](std::uint32_t length, std::size_t have) {
        auto bytes = chunkHeader(length);
        bytes.resize(have, 'x');
        return bytes;
    };
    // Frames add 8 bytes to the announced length and chunks 14, so 5 gives 13 and 9 gives 23. Both
    // accept 16 MiB as a length they can size, but a frame above 256 KiB is already TooLarge. The
    // last values guard the sum: 0xFFFFFFF2 + 14 would be 0 in 32 bits and look like a tiny chunk.
    const std::vector<Case> cases = {
        {"empty", {}, Cut::ShortBuffer, 0},
        {"two bytes", {0x00, 0x01}, Cut::ShortBuffer, 0},
        {"three bytes of a frame", {0x00, 0x01, 0x00}, Cut::ShortHeader, 0},
        {"five bytes of a frame", {0x00, 0x01, 0x02, 0x00, 0x00}, Cut::ShortHeader, 0},
        {"three bytes of a chunk", {0xA5, 0x5A, 0x00}, Cut::Incomplete, 0},
        {"header only", frameWith(5, 8), Cut::Incomplete, 13},
        {"payload one byte short", frameWith(5, 12), Cut::Incomplete, 13},
        {"whole frame", frameWith(5, 13), Cut::Frame, 13},
        {"frame with bytes behind it", frameWith(5, 40), Cut::Frame, 13},
        {"empty payload", frameWith(0, 8), Cut::Frame, 8},
        {"largest request announced", frameWith(256u << 10, 8), Cut::Incomplete, (256u << 10) + 8},
        {"request one byte over its limit", frameWith((256u << 10) + 1, 6), Cut::TooLarge, (256u << 10) + 9},
        {"whole request over its limit", frameWith((256u << 10) + 1, (256u << 10) + 9), Cut::TooLarge,
         (256u << 10) + 9},
        {"largest payload announced", frameWith(16u << 20, 8), Cut::TooLarge, (16u << 20) + 8},
        {"one byte over the limit", frameWith((16u << 20) + 1, 8), Cut::Oversized, 0},
        {"length that would wrap 32 bits", frameWith(0xFFFFFFFFu, 8), Cut::Oversized, 0},
        {"chunk header only", chunkWith(9, 14), Cut::Incomplete, 23},
        {"whole chunk", chunkWith(9, 23), Cut::Chunk, 23},
        {"empty chunk", chunkWith(0, 14), Cut::Chunk, 14},
        {"largest chunk announced", chunkWith(16u << 20, 14), Cut::Incomplete, (16u << 20) + 14},
        {"chunk length that would wrap 32 bits", chunkWith(0xFFFFFFF2u, 14), Cut::Oversized, 0},
    };
    for (const Case& c : cases) {
        const remote::CutResult cut = remote::cutFrame(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(int(c.kind), int(cut.kind)) << c.what;
        EXPECT_EQ(c.size, cut.bytes) << c.what;
    }
}

TEST(FrameFormat, Crc32KnownValuesAndSameAsBitwise)
{
    EXPECT_EQ(0x00000000u, crcOf(""));
    EXPECT_EQ(0xCBF43926u, crcOf("123456789"));
    // Built by count, because a "\0" literal would convert to an empty string.
    EXPECT_EQ(0xD202EF8Du, crcOf(std::string(1, '\0')));
    EXPECT_EQ(0xE8B7BE43u, crcOf("a"));
    EXPECT_EQ(0x414FA339u, crcOf("The quick brown fox jumps over the lazy dog"));
    // The library folds wide blocks and treats unaligned heads and short tails apart: every start offset within a
    // vector and lengths around each block size, up to a whole 64 KiB chunk, must match a bit at a time.
    std::vector<std::uint8_t> bytes(65536 + 64);
    // i * 37 alone repeats every 256 bytes; the i >> 9 term shifts the pattern every 512, so
    // blocks mixed up by the folding don't go unnoticed.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = std::uint8_t(i * 37 + 11 + (i >> 9));
    auto bitwise = [](const std::uint8_t* data, std::size_t size) {
        std::uint32_t c = 0xFFFFFFFFu;
        for (std::size_t i = 0; i < size; ++i) {
            c ^= data[i];
            // 0u - (c & 1u) is all ones when the low bit is set and zero otherwise, so the
            // polynomial is applied only for a set bit, without a branch.
            for (int bit = 0; bit < 8; ++bit)
                c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
        }
        return ~c;
    };
    // Offsets run 0, 3, up to 30; the longest read ends at 30 + 65536, within the 64 spare bytes.
    for (std::size_t offset = 0; offset < 32; offset += 3)
        for (std::size_t size :
             {0, 1, 7, 8, 15, 16, 17, 31, 32, 63, 64, 65, 127, 128, 255, 256, 257, 1023, 4096, 65536})
            EXPECT_EQ(bitwise(bytes.data() + offset, size), remote::crc32(bytes.data() + offset, size))
                << offset << " " << size;
}
