// The head's data stream: where each jet's pixels land, how it is cut into buffers, and what carries over.

#include "heads/HeadDataStream.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tolm;

namespace {

// Two jets side by side in one word column, a stride of 880 as on the machine's heads.
std::vector<StreamJet> jets(int count, std::int32_t forwardOffset = 0, std::int32_t reverseOffset = 0)
{
    std::vector<StreamJet> result(static_cast<std::size_t>(count));
    for (int s = 0; s < count; ++s) {
        result[static_cast<std::size_t>(s)].column = s;
        result[static_cast<std::size_t>(s)].offset[0] = forwardOffset;
        result[static_cast<std::size_t>(s)].offset[1] = reverseOffset;
    }
    return result;
}

StreamImage imageOf(const std::vector<std::uint32_t>& row, std::uint32_t pixels, std::size_t slots, bool reverse = false)
{
    StreamImage image;
    image.jetRow.assign(slots, row.data());
    image.pixelCount = pixels;
    image.rowWords = static_cast<std::uint32_t>(row.size());
    image.reverse = reverse;
    return image;
}

TEST(HeadDataStream, HandsOutWholeBlocksAndKeepsTheReserve)
{
    HeadDataStream stream;
    stream.reset(jets(880), 880);
    std::vector<std::uint32_t> row(32, 0xFFFFFFFF);
    AlignedWords out;
    std::size_t words = 0;
    ASSERT_TRUE(stream.append(imageOf(row, 1024, 880), out, words));
    EXPECT_EQ(words, 24576u) << "(28160 / 1024 - 3) x 1024";
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(out.data()) % 4096, 0u);
    EXPECT_EQ(stream.carriedWords(), 880u * 1044 / 32 + 880 - 24576);
    for (std::size_t i = 0; i < words; ++i)
        ASSERT_EQ(out.data()[i], 0xFFFFFFFFu) << i;
    AlignedWords rest;
    ASSERT_TRUE(stream.finish(rest, words));
    EXPECT_EQ(words, 5014u);
    EXPECT_EQ(rest.data()[32 * 880 - 24576 - 1], 0xFFFFFFFFu) << "last word of the last jet";
    EXPECT_EQ(rest.data()[32 * 880 - 24576], 0u);
}

TEST(HeadDataStream, ImagesTooShortForABufferAreGatheredNotLost)
{
    HeadDataStream stream;
    stream.reset(jets(880), 880);
    std::vector<std::uint32_t> row(2, 0xA5A5A5A5);
    AlignedWords out;
    std::size_t words = 1;
    ASSERT_TRUE(stream.append(imageOf(row, 64, 880), out, words));
    EXPECT_EQ(words, 0u) << "nothing complete enough to hand out yet";
    ASSERT_TRUE(stream.finish(out, words));
    ASSERT_GE(words, 2u * 880);
    for (std::size_t i = 0; i < 2 * 880; ++i)
        ASSERT_EQ(out.data()[i], 0xA5A5A5A5u) << i;
}

TEST(HeadDataStream, JetsStartAtTheirOffsetsAndMoveWhenTheDirectionTurns)
{
    HeadDataStream stream;
    // Jet 0 starts 3 pixels late going forward, jet 1 skips its first 2 pixels; reversed, jet 0 starts at once.
    std::vector<StreamJet> two = jets(2);
    two[0].offset[0] = -3;
    two[1].offset[0] = 2;
    two[0].offset[1] = 0;
    two[1].offset[1] = 2;
    stream.reset(two, 2);
    std::vector<std::uint32_t> row(1, 0x0000000F); // four dots, then 4 blank pixels
    AlignedWords out;
    std::size_t words = 0;
    ASSERT_TRUE(stream.append(imageOf(row, 8, 2), out, words));
    ASSERT_TRUE(stream.append(imageOf(row, 8, 2, true), out, words));
    ASSERT_TRUE(stream.finish(out, words));
    ASSERT_GE(words, 2u);
    // Jet 0: 3 blank, 8 pixels, then turning round moves it back by 3: the second image starts at bit 8.
    EXPECT_EQ(out.data()[0], 0xF78u) << std::hex << out.data()[0];
    // Jet 1: 6 pixels of the first image (2 dropped), then 8 of the second.
    EXPECT_EQ(out.data()[1], 0x03C3u) << std::hex << out.data()[1];
}

} // namespace
