// The head's data stream: where each jet's pixels land, how it is cut into buffers, and what carries over.

#include "stream/HeadDataStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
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

StreamImage imageOf(const std::vector<std::uint32_t>& row, std::uint32_t pixels, std::size_t slots,
                    bool reverse = false)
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

// ---- every word kernel against the bit-by-bit writer ----

namespace {

struct RandomPass {
    std::vector<std::vector<std::uint32_t>> rows; // one packed row per slot; empty: the slot prints blank
    std::vector<std::vector<std::uint32_t>> nonFire;
    StreamImage image;
};

// A sequence of passes over random rows of odd sizes, with odd windows, blanks, offsets, masked jets,
// blank slots, non-fire patterns and turns of direction.
struct RandomJob {
    std::vector<StreamJet> jets;
    std::uint32_t stride = 0;
    std::vector<RandomPass> passes;

    explicit RandomJob(std::uint32_t seed)
    {
        std::mt19937 random(seed);
        auto pick = [&random](std::uint32_t lo, std::uint32_t hi) {
            return std::uniform_int_distribution<std::uint32_t>(lo, hi)(random);
        };
        const std::size_t slots = pick(1, 70);
        stride = static_cast<std::uint32_t>(slots) + pick(0, 3);
        const std::int32_t offsetRange = static_cast<std::int32_t>(pick(0, 90));
        for (std::size_t s = 0; s < slots; ++s) {
            StreamJet jet;
            for (int d = 0; d < 2; ++d) {
                jet.offset[d] = static_cast<std::int32_t>(pick(0, 2 * offsetRange)) - offsetRange;
                jet.masked[d] = pick(0, 19) == 0;
            }
            // Most jets of a row share their offsets, as on a head.
            if (s > 0 && pick(0, 3) != 0) {
                jet.offset[0] = jets.back().offset[0];
                jet.offset[1] = jets.back().offset[1];
            }
            jets.push_back(jet);
        }
        const std::uint32_t bpp = pick(0, 1) ? 2 : 1;
        const std::uint32_t passCount = pick(1, 4);
        bool reverse = pick(0, 1) != 0;
        passes.resize(passCount);
        for (RandomPass& pass : passes) {
            const std::uint32_t pixelsPerRow = pick(1, 1500);
            const std::uint32_t rowWords = (pixelsPerRow * bpp + 31) / 32;
            StreamImage& image = pass.image;
            image.bitsPerPixel = bpp;
            image.rowWords = rowWords;
            image.firstPixel = pick(0, pixelsPerRow - 1);
            image.pixelCount = pick(1, pixelsPerRow - image.firstPixel);
            image.blankBefore = pick(0, 3) ? 0 : pick(1, 100);
            image.blankAfter = pick(0, 3) ? 0 : pick(1, 100);
            image.spreadPixels = static_cast<std::uint32_t>(offsetRange);
            image.reverse = reverse;
            reverse = pick(0, 2) == 0 ? reverse : !reverse;
            pass.rows.resize(slots);
            for (auto& row : pass.rows) {
                if (pick(0, 15) == 0)
                    continue;
                row.resize(rowWords);
                for (auto& word : row)
                    word = static_cast<std::uint32_t>(random());
            }
            for (const auto& row : pass.rows)
                image.jetRow.push_back(row.empty() ? nullptr : row.data());
            if (pick(0, 2) == 0) {
                image.nonFireWords = pick(1, 9);
                pass.nonFire.assign(slots, std::vector<std::uint32_t>(image.nonFireWords));
                for (auto& pattern : pass.nonFire)
                    for (auto& word : pattern)
                        word = static_cast<std::uint32_t>(random());
                for (const auto& pattern : pass.nonFire)
                    image.nonFire.push_back(pattern.data());
            }
        }
    }

    // Every word the stream hands out, buffer after buffer, then the rest. With `reusedMemory` the stream is
    // given memory full of old words before every pass, and gets every buffer back once it has been read.
    std::vector<std::uint32_t> stream(WordKernel kernel, bool reusedMemory = false) const
    {
        HeadDataStream stream;
        stream.useKernel(kernel);
        stream.reset(jets, stride);
        std::vector<std::uint32_t> words;
        AlignedWords out;
        std::size_t count = 0;
        for (const RandomPass& pass : passes) {
            if (reusedMemory) {
                AlignedWords old = AlignedWords::uncleared(std::size_t(1) << 16);
                std::fill(old.data(), old.data() + old.size(), 0xDEADBEEFu);
                stream.reuse(std::move(old));
            }
            EXPECT_TRUE(stream.append(pass.image, out, count));
            words.insert(words.end(), out.data(), out.data() + count);
            if (reusedMemory && count > 0) {
                std::fill(out.data(), out.data() + out.size(), 0x5A5A5A5Au);
                stream.reuse(std::move(out));
            }
        }
        EXPECT_TRUE(stream.finish(out, count));
        words.insert(words.end(), out.data(), out.data() + count);
        return words;
    }
};

TEST(HeadDataStream, EveryWordKernelWritesTheSameStreamAsTheBitWriter)
{
    ASSERT_GE(availableWordKernels().size(), 2u);
    for (std::uint32_t seed = 1; seed <= 300; ++seed) {
        const RandomJob job(seed);
        const std::vector<std::uint32_t> reference = job.stream(WordKernel::bitwise);
        for (WordKernel kernel : availableWordKernels()) {
            if (kernel == WordKernel::bitwise)
                continue;
            const std::vector<std::uint32_t> words = job.stream(kernel);
            ASSERT_EQ(words.size(), reference.size()) << "seed " << seed << " kernel " << int(kernel);
            for (std::size_t i = 0; i < words.size(); ++i)
                ASSERT_EQ(words[i], reference[i]) << "seed " << seed << " kernel " << int(kernel) << " word " << i;
        }
    }
}

// A buffer the board is done with may serve the next pass: what it held before never shows in the stream.
TEST(HeadDataStream, MemoryGivenBackForReuseWritesTheSameStream)
{
    for (std::uint32_t seed = 1; seed <= 100; ++seed) {
        const RandomJob job(seed);
        ASSERT_EQ(job.stream(fastestWordKernel(), true), job.stream(fastestWordKernel())) << "seed " << seed;
    }
}

// Eight jets in a row with whole words from a word boundary: the vector path carries nearly everything.
TEST(HeadDataStream, WideAlignedImageMatchesTheBitWriter)
{
    std::vector<std::vector<std::uint32_t>> rows(64, std::vector<std::uint32_t>(37));
    std::mt19937 random(5);
    for (auto& row : rows)
        for (auto& word : row)
            word = static_cast<std::uint32_t>(random());
    StreamImage image;
    image.pixelCount = 37 * 32;
    image.rowWords = 37;
    for (const auto& row : rows)
        image.jetRow.push_back(row.data());
    auto streamOf = [&](WordKernel kernel) {
        HeadDataStream stream;
        stream.useKernel(kernel);
        stream.reset(jets(64), 64);
        AlignedWords out;
        std::size_t words = 0;
        EXPECT_TRUE(stream.append(image, out, words));
        EXPECT_TRUE(stream.finish(out, words));
        return std::vector<std::uint32_t>(out.data(), out.data() + words);
    };
    const std::vector<std::uint32_t> reference = streamOf(WordKernel::bitwise);
    ASSERT_EQ(reference[64 * 36 + 63], rows[63][36]);
    for (WordKernel kernel : availableWordKernels())
        EXPECT_EQ(streamOf(kernel), reference) << int(kernel);
}

} // namespace
