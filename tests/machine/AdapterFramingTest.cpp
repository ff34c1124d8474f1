// The adapter's byte framing, both ways, with the serial bytes written out by hand.
#include "machine/AdapterFraming.h"
#include "machine/CanFrame.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
std::vector<std::uint8_t> bytesOf(const QByteArray& a)
{
    return {a.begin(), a.end()};
}

// Feeds bytes to a decoder and returns the good frames it produced.
std::vector<std::vector<std::uint8_t>> decodeAll(AdapterFrameDecoder& decoder, const std::vector<std::uint8_t>& in)
{
    std::vector<std::vector<std::uint8_t>> frames;
    for (std::uint8_t b : in)
        if (decoder.decodeByte(b))
            frames.emplace_back(decoder.frame(), decoder.frame() + decoder.frameLength());
    return frames;
}

struct Vector {
    const char* name;
    std::vector<std::uint8_t> frame;
    std::vector<std::uint8_t> serial;
};

// A status request to node 2, a request whose data and checksum need escapes, and an answer.
const Vector kVectors[] = {
    {"plain",
     {0x42, 0, 0, 0, 0x70, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0},
     {0xAA, 0xAA, 0x42, 0, 0, 0, 0x70, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0xBA, 0x55, 0x55}},
    {"escaped data",
     {0x45, 0, 0, 0, 0xAA, 0x55, 0xA5, 0, 0, 0, 0, 0, 8, 0, 0, 0},
     {0xAA, 0xAA, 0x45, 0, 0, 0, 0xA5, 0xAA, 0xA5, 0x55, 0xA5, 0xA5, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0xF1, 0x55, 0x55}},
    {"escaped checksum",
     {0x42, 0, 0, 0, 0x13, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
     {0xAA, 0xAA, 0x42, 0, 0, 0, 0x13, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xA5, 0x55, 0x55, 0x55}},
    {"every byte escaped", std::vector<std::uint8_t>(16, 0xAA),
     [] {
         std::vector<std::uint8_t> s{0xAA, 0xAA};
         for (int i = 0; i < 16; ++i) {
             s.push_back(0xA5);
             s.push_back(0xAA);
         }
         s.push_back(0xA0); // 16 * 0xAA mod 256
         s.push_back(0x55);
         s.push_back(0x55);
         return s;
     }()},
};
} // namespace

TEST(AdapterFraming, EncodesAndDecodesTheVectors)
{
    for (const Vector& v : kVectors) {
        SCOPED_TRACE(v.name);
        EXPECT_EQ(bytesOf(encodeAdapterFrame(v.frame.data(), v.frame.size())), v.serial);
        AdapterFrameDecoder decoder;
        const auto frames = decodeAll(decoder, v.serial);
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0], v.frame);
        EXPECT_EQ(decoder.frameErrors(), 0u);
    }
}

TEST(AdapterFraming, SplitGluedAndGarbageSeparatedFramesAllArrive)
{
    std::vector<std::uint8_t> stream;
    const std::vector<std::uint8_t> garbage{0x00, 0x55, 0xA5, 0xAA, 0x13, 0x55, 0x37};
    for (const Vector& v : kVectors) {
        stream.insert(stream.end(), v.serial.begin(), v.serial.end()); // glued to the one before
        stream.insert(stream.end(), garbage.begin(), garbage.end());
    }
    // Byte by byte is the hardest split; the decoder keeps no state outside itself.
    AdapterFrameDecoder decoder;
    const auto frames = decodeAll(decoder, stream);
    ASSERT_EQ(frames.size(), std::size(kVectors));
    for (std::size_t i = 0; i < frames.size(); ++i)
        EXPECT_EQ(frames[i], kVectors[i].frame) << kVectors[i].name;
    EXPECT_EQ(decoder.frameErrors(), 0u);
}

TEST(AdapterFraming, HeaderPairInsideAFrameRestartsItAndCountsTheBrokenOne)
{
    const Vector& good = kVectors[0];
    std::vector<std::uint8_t> stream{0xAA, 0xAA, 0x42, 0x01, 0x02}; // broken off after 3 bytes
    stream.insert(stream.end(), good.serial.begin(), good.serial.end());
    AdapterFrameDecoder decoder;
    const auto frames = decodeAll(decoder, stream);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], good.frame); // checksum over its own bytes only
    EXPECT_EQ(decoder.frameErrors(), 1u);
}

TEST(AdapterFraming, EscapedMarkersNeverPairUp)
{
    // An escaped 0xAA followed by 0xAA, and an escaped 0x55 followed by 0x55, are data.
    const std::vector<std::uint8_t> frame{0x45, 0, 0, 0, 0xAA, 0xAA, 0x55, 0x55, 0, 0, 0, 0, 8, 0, 0, 0};
    const auto serial = bytesOf(encodeAdapterFrame(frame.data(), frame.size()));
    AdapterFrameDecoder decoder;
    const auto frames = decodeAll(decoder, serial);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], frame);
}

TEST(AdapterFraming, BadChecksumAndTooLongFramesAreDropped)
{
    auto bad = kVectors[0].serial;
    bad[bad.size() - 3] ^= 0x01; // the checksum byte
    AdapterFrameDecoder decoder;
    EXPECT_TRUE(decodeAll(decoder, bad).empty());
    EXPECT_EQ(decoder.frameErrors(), 1u);

    // A stream with no tail never runs past the buffer; the next good frame still decodes.
    AdapterFrameDecoder small(32);
    std::vector<std::uint8_t> endless{0xAA, 0xAA};
    endless.insert(endless.end(), 100, 0x11);
    endless.insert(endless.end(), kVectors[1].serial.begin(), kVectors[1].serial.end());
    const auto frames = decodeAll(small, endless);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], kVectors[1].frame);
}

TEST(AdapterFraming, TailPairRightAfterTheHeaderIsAnErrorNotAFrame)
{
    AdapterFrameDecoder decoder;
    EXPECT_TRUE(decodeAll(decoder, {0xAA, 0xAA, 0x55, 0x55}).empty());
    EXPECT_EQ(decoder.frameErrors(), 1u);
}

TEST(CanFrame, BytesRoundTripLittleEndian)
{
    CanFrame frame;
    frame.nodeId = 0x01020342;
    frame.data = {0x86, 1, 2, 3, 0x78, 0x56, 0x34, 0x12};
    frame.length = 8;
    frame.flag = 0xFF;
    frame.byte14 = 0x0E;
    frame.byte15 = 0x0F;
    const auto bytes = frame.toBytes();
    const std::array<std::uint8_t, 16> expected{0x42, 0x03, 0x02, 0x01, 0x86, 1,    2,    3,
                                                0x78, 0x56, 0x34, 0x12, 8,    0xFF, 0x0E, 0x0F};
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(CanFrame::fromBytes(bytes.data()), frame);
    EXPECT_EQ(exchangeLogText(frame, CanFrame{}),
              QStringLiteral("42-03-02-01-86-01-02-03-78-56-34-12 00-00-00-00-00-00-00-00"));
}
