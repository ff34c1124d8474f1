// The simulator's own framing: the encoder's bytes for a worked example and the decoder's verdict on each kind of
// broken input.

#include "AdapterFraming.h"

#include <gtest/gtest.h>

using namespace machinesim;

namespace {
// The shared good frame: id 0x42 in the low byte of bytes 0 to 3, the command in byte 4 and the
// data length 8 in byte 12. The decoder cases compare every decoded frame with it.
CanFrame statusRequest()
{
    CanFrame f;
    f.setId(0x42);
    f.bytes[4] = 0x70;
    f.bytes[12] = 8;
    return f;
}

std::vector<std::uint8_t> concat(std::initializer_list<std::vector<std::uint8_t>> parts)
{
    std::vector<std::uint8_t> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}
} // namespace

TEST(AdapterFraming, EncodesHeaderEscapesChecksumAndTail)
{
    // The checksum is the sum of the 16 data bytes: 0x42 + 0x70 + 0x08 = 0xBA. None of them is a
    // special byte, so the wire holds 2 + 16 + 1 + 2 = 21 bytes.
    EXPECT_EQ(framing::encode(statusRequest()),
              (std::vector<std::uint8_t>{0xAA, 0xAA, 0x42, 0, 0, 0, 0x70, 0,    0,    0,   0,
                                         0,    0,    0,    8, 0, 0, 0,    0xBA, 0x55, 0x55}));
    // 0xA5 + 0xB0 = 0x55: the data byte and the checksum are both escaped.
    const std::uint8_t bytes[] = {0xA5, 0xB0};
    // The sum is taken before escaping and keeps its low eight bits: 0x155 becomes 0x55.
    EXPECT_EQ(framing::encode(bytes, 2),
              (std::vector<std::uint8_t>{0xAA, 0xAA, 0xA5, 0xA5, 0xB0, 0xA5, 0x55, 0x55, 0x55}));
}

TEST(AdapterFraming, DecoderTakesGoodFramesAndNamesWhyOthersAreDropped)
{
    const auto good = framing::encode(statusRequest());
    // A host that forgot to escape a 0x55 in its data.
    CanFrame withTail = statusRequest();
    withTail.bytes[5] = 0x55;
    auto lone = framing::encode(withTail);
    // Index 7 holds the 0xA5 put before the 0x55: two header bytes, four id bytes and the command
    // come first. Without it the 0x55 stands alone, followed by 0x00 and not by a second tail
    // byte.
    lone.erase(lone.begin() + 7);
    ASSERT_EQ(lone[7], 0x55);
    std::vector<std::uint8_t> longRun{0xAA, 0xAA};
    // No tail follows, so the decoder has to give up on length alone, and the bytes left over must
    // not count as a second error.
    longRun.insert(longRun.end(), 70, 0x01);
    const std::uint8_t fifteen[15] = {0x42};
    struct Case {
        const char* what;
        std::vector<std::uint8_t> input;
        int frames;
        std::string lastError;
    };
    const Case cases[] = {
        {"good", good, 1, ""},
        {"stray bytes around", concat({{0x00, 0x55, 0xA5, 0xAA, 0x13}, good, {0x55, 0x01}}), 1, ""},
        {"three header bytes", concat({{0xAA}, good}), 1, ""},
        {"glued", concat({good, good}), 2, ""},
        {"bad checksum", framing::encode(statusRequest(), 1), 0, "bad checksum"},
        {"cut off by a header", concat({{0xAA, 0xAA, 0x42, 0x00}, good}), 1, "broken off by a new header"},
        {"lone tail byte", lone, 0, "unescaped special byte"},
        {"15 bytes", framing::encode(fifteen, 15), 0, "length 15 instead of 16"},
        {"too long", longRun, 0, "frame too long"},
    };
    for (const Case& c : cases) {
        // A new decoder for each case keeps a half-read frame or an error count from reaching the
        // next one.
        AdapterDecoder decoder;
        int frames = 0;
        std::string lastError;
        for (std::uint8_t b : c.input) {
            const auto result = decoder.push(b);
            if (result == AdapterDecoder::Result::Frame) {
                ++frames;
                EXPECT_EQ(decoder.frame().bytes, statusRequest().bytes) << c.what;
            } else if (result == AdapterDecoder::Result::Error) {
                lastError = decoder.error();
            }
        }
        EXPECT_EQ(frames, c.frames) << c.what;
        EXPECT_EQ(lastError, c.lastError) << c.what;
        // An empty lastError also stands for a count of zero, so a case can expect one error at
        // most.
        EXPECT_EQ(decoder.frameErrors(), c.lastError.empty() ? 0u : 1u) << c.what;
    }
}
