// Gathering into a head's word stream, checked word for word against a reference written from the stream rules:
// the jet at stream position t prints image line t + start of its column, nothing before its start.

#include "FakeHead.h"
#include "images/Gather.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

using namespace tolm;

namespace {

// A two-row head with a row order, row spacings and drop sizes of the test's choosing.
class GatherHead : public test::FakeHead {
public:
    GatherHead(int jetsPerRow, int rowDpi, std::int32_t rowSpacing) : FakeHead(jetsPerRow, rowDpi)
    {
        // The base constructor sets one spacing. This must match the two entries of `spacing`, as
        // getHcdRowSpacingList refuses another count.
        misc.rowSpacingCount = 2;
        spacing = {0, rowSpacing};
    }
    TolmStatus getHcdRowOrder(int* length, const std::int32_t** list) override
    {
        *length = 2;
        *list = order;
        return tolmSuccess;
    }
    TolmStatus getHcdRowSpacingList(int count, std::int32_t* list) override
    {
        if (count != 2)
            return tolmFailure;
        list[0] = spacing[0];
        list[1] = spacing[1];
        return tolmSuccess;
    }
    // Sizes repeat 0, 1, 2 by slot. The reference picks its code table by slot % 3 and must stay
    // in step with this.
    TolmStatus getJetDropSize(std::int32_t count, std::uint32_t* sizes) override
    {
        for (std::int32_t s = 0; s < count; ++s)
            sizes[s] = static_cast<std::uint32_t>(s % 3);
        return tolmSuccess;
    }
    // Row numbers count from 1. getHcdRowOrder hands out a pointer to this array, so the head must
    // outlive its use.
    std::int32_t order[2] = {1, 2};
    std::vector<std::int32_t> spacing;
};

// The expected fields are written out by hand rather than computed from the others, so the
// reference does not repeat the gather's own arithmetic for starts, steps and lengths.
struct Case {
    const char* name;
    int jetsPerRow, rowDpi, spacing, bits;
    int bufferWidth, bufferHeight, bufferXRes, bufferYRes;
    int yOffset, colOffset;
    int expectedWordsPerJet;
    int expectedStartRow0, expectedStartRow1; // jet start positions (negative: leading blanks)
    int expectedXStep;
};

// Gives levels 0 to 3, for example (7 + 6 + 2) % 4 = 3 at x = 1, y = 2. The product term keeps the
// pattern from being a plain slope, on which some shifts would go unseen. Both the loaded buffer
// and the reference use it.
std::uint8_t levelAt(int x, int y)
{
    return static_cast<std::uint8_t>((x * 7 + y * 3 + (x * y) % 5) % 4);
}

// The reference: slots in visiting order (jb, jb+1 of row 0, then of row 1), every word column after the other.
std::vector<std::uint32_t> reference(const Case& c, const GatherHead& head, const Gather& g,
                                     std::uint32_t (&counts)[4][4])
{
    std::memset(counts, 0, sizeof counts);
    const int jetCount = 2 * c.jetsPerRow;
    // A word holds 32 samples at one bit and 16 at two bits.
    const int samples = 32 / c.bits;
    const GatherColourBuffer& b = *g.colourBuffer(1);
    // Starts at zero because jets whose column lies outside the buffer are skipped below and must
    // read as blank words.
    std::vector<std::uint32_t> words(static_cast<std::size_t>(c.expectedWordsPerJet * jetCount), 0);
    std::uint8_t codes[3][4];
    const std::uint8_t identity[4] = {0, 1, 2, 3};
    for (auto& t : codes)
        std::memcpy(t, identity, 4);
    // The tables are indexed by drop size, then level. Size 0 prints nothing, size 1 gives code 1
    // where bit 0 of the level is set (levels 1 and 3), and size 2 gives code 3 where bit 1 is set
    // (levels 2 and 3). Otherwise the level is its own code.
    if (c.bits == 2 && head.misc.greyScaleMode == 0 && head.misc.firstWaveDropSize == 1) {
        const std::uint8_t t0[4] = {0, 0, 0, 0}, t1[4] = {0, 1, 0, 1}, t2[4] = {0, 0, 3, 3};
        std::memcpy(codes[0], t0, 4);
        std::memcpy(codes[1], t1, 4);
        std::memcpy(codes[2], t2, 4);
    }
    int slot = 0;
    // Steps by two because a group of four slots covers two jets of each row: jb = 2 with k = 3 is
    // slot 7, jet 3 of row 1.
    for (int jb = 0; jb < c.jetsPerRow; jb += 2) {
        for (int k = 0; k < 4; ++k, ++slot) {
            const int row = k / 2;
            const int jet = jb + k % 2;
            const int start = row == 0 ? c.expectedStartRow0 : c.expectedStartRow1;
            const int x = jet * c.expectedXStep + c.colOffset;
            // A skipped jet adds nothing to the counts either. With column offset 3 and a width of
            // 8, jets 5 to 7 would read columns 8 to 10 and stay blank.
            if (x < 0 || x >= b.width)
                continue;
            for (int w = 0; w < c.expectedWordsPerJet; ++w) {
                std::uint32_t word = 0;
                for (int s = 0; s < samples; ++s) {
                    const int line = w * samples + s + start;
                    if (line < 0 || line >= b.height)
                        continue;
                    const std::uint8_t level = levelAt(x, line);
                    // At one bit any level other than 0 prints, and the drop size plays no part.
                    const std::uint32_t code = c.bits == 1 ? (level != 0) : codes[slot % 3][level];
                    // The earliest sample goes into the lowest bits.
                    word |= code << (s * c.bits);
                    // Code 0 is counted as well, but just for lines inside the buffer; blanks
                    // before or after the image are not.
                    ++counts[row][code];
                }
                // The stream holds word w of every slot side by side, then word w + 1, so
                // neighbouring words of one jet are jetCount apart.
                words[static_cast<std::size_t>(w * jetCount + slot)] = word;
            }
        }
    }
    return words;
}

} // namespace

TEST(GatherHeadStream, WordsEqualTheReferenceGather)
{
    // 1439 um between the rows is 17 print positions at 300 dpi; the span adds 16 positions to every jet.
    const Case cases[] = {
        {"one bit, no span: 64 lines give 2 words", 8, 150, 0, 1, 8, 64, 150, 300, 0, 0, 2, 0, 0, 1},
        {"one bit, starts -3 and -20", 8, 150, 1439, 1, 8, 64, 150, 300, -3, 0, 3, -3, -20, 1},
        {"one bit, positive start drops lines", 8, 150, 0, 1, 8, 40, 150, 300, 5, 0, 2, 5, 5, 1},
        {"rowDpi 37 at 300 dpi steps 8 columns", 6, 37, 0, 1, 48, 33, 300, 300, 0, 0, 2, 0, 0, 8},
        {"column offset past the buffer leaves jets blank", 8, 150, 0, 1, 8, 64, 150, 300, 0, 3, 2, 0, 0, 1},
        {"two bits, grey levels", 8, 150, 0, 2, 8, 40, 150, 300, -3, 0, 4, -3, -3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GatherHead head(c.jetsPerRow, c.rowDpi, c.spacing);
        head.misc.bitsPerPixel = c.bits;
        // Together with the grey mode left at 0, this selects the drop size tables in the
        // reference.
        if (c.bits == 2)
            head.misc.firstWaveDropSize = 1;
        Gather g;
        ASSERT_EQ(g.createImageBuffer(1, c.bufferWidth, c.bufferHeight, c.bufferXRes, c.bufferYRes), 0);
        std::vector<std::uint8_t> levels(static_cast<std::size_t>(c.bufferWidth * c.bufferHeight));
        for (int y = 0; y < c.bufferHeight; ++y)
            for (int x = 0; x < c.bufferWidth; ++x)
                levels[static_cast<std::size_t>(y * c.bufferWidth + x)] = levelAt(x, y);
        g.loadImage(1, 0, 0, c.bufferWidth, c.bufferHeight, levels.data(), 1);
        ASSERT_EQ(g.gatherImage(&head, c.colOffset, 0, 0, c.yOffset, 300, false), 0);
        std::uint32_t counts[4][4];
        const std::vector<std::uint32_t> expected = reference(c, head, g, counts);
        for (int r = 0; r < 2; ++r)
            for (int code = 0; code < 4; ++code)
                EXPECT_EQ(g.dotCounts[r][code], counts[r][code]) << "row " << r << " code " << code;
        // Must hold before the loop below reads the block, which would otherwise run past a
        // shorter image.
        ASSERT_EQ(g.imageBytes, static_cast<std::int32_t>(expected.size() * 4));
        const std::uint32_t* words = g.imageBlock.data();
        // Stops at the first wrong word, as one shifted start would otherwise report nearly the
        // whole stream.
        for (std::size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ(words[i], expected[i])
                << "word column " << i / (2 * c.jetsPerRow) << " slot " << i % (2 * c.jetsPerRow);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(words) % 4096, 0u);
    }
}

TEST(GatherHeadStream, NonFireInsertWords)
{
    struct InsertCase {
        std::int32_t bits;
        std::vector<std::uint32_t> words;
    };
    // The pattern rotated by 12 bits; n = 32 keeps 12 bits of the last word and adds no zero word, n = 52 adds one.
    const InsertCase cases[] = {{32, {0, 0xFE35C000u, 0xFFFFF000u, 0x00000FFFu}},
                                {52, {0, 0xFE35C000u, 0xFFFFF000u, 0xFFFFFFFFu, 0}}};
    for (const InsertCase& c : cases) {
        GatherHead head(8, 150, 0);
        Gather g;
        g.createImageBuffer(1, 8, 600, 150, 300);
        // The insert is a shared instance that gatherImage reads, so it has to be set before the
        // gather.
        NonFireInsert::instance() = NonFireInsert{c.bits, 0xFFFFFFFFu, 64};
        const int status = g.gatherImage(&head, 0, 1, 6, 0, 300, false); // jets 7 and 8 of each row stay blank
        // Reset before the status is asserted: a failing ASSERT leaves the test at once, and the
        // insert would then stay on for later tests.
        NonFireInsert::instance() = NonFireInsert{};
        ASSERT_EQ(status, 0);
        const std::size_t jets = 16, length = c.words.size();
        const std::uint32_t* words = g.imageBlock.data();
        for (std::size_t i = 0; i < length; ++i) {
            for (std::size_t gq = 0; gq < jets; gq += 4) {
                // Slot 12 is jet 7 of row 0, never used: its group carries no insert.
                const std::uint32_t v = gq == 12 ? 0 : c.words[i];
                // Row 0 carries its insert from word column 2 and row 1 begins where that run
                // ends. With four words these are columns 2 to 5 and 6 to 9, so group 4 at i = 1
                // is read at 3 * 16 + 4 = 52 and 7 * 16 + 4 = 116.
                const std::size_t first = (2 + i) * jets + gq, second = (2 + length + i) * jets + gq;
                EXPECT_EQ(words[first], v) << c.bits << " word " << i << " group " << gq;
                EXPECT_EQ(words[first + 1], v);
                // The runs must not overlap: while one row carries its insert, the slots looked at
                // in the other row are zero.
                EXPECT_EQ(words[first + 2], 0u);
                EXPECT_EQ(words[second], 0u);
                EXPECT_EQ(words[second + 2], v);
                EXPECT_EQ(words[second + 3], v);
            }
        }
    }
}

TEST(GatherHeadStream, RefusedHeadsAndMissingBuffers)
{
    GatherHead head(8, 150, 0);
    // Has no colour buffer at all, which is refused with a message even though the head is good.
    Gather empty;
    testing::internal::CaptureStdout();
    EXPECT_EQ(empty.gatherImage(&head, 0, 0, 0, 0, 300, false), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Gather::gatherImage:error.....no image buffer to gather from\n");

    Gather g;
    // A usable buffer, so that the two refusals below come from the head.
    g.createImageBuffer(1, 8, 64, 150, 300);
    head.misc.jetCount = 15; // the slots number 16
    EXPECT_EQ(g.gatherImage(&head, 0, 0, 0, 0, 300, false), -1);
    EXPECT_EQ(g.gatherImage(nullptr, 0, 0, 0, 0, 300, false), -1);
}

namespace {

// Any head layout: the slot layouts of the head families, rows and jets of the case's choosing, a physical row
// order that may alternate within a row, per-jet start corrections and drop sizes drawn at random, every 13th
// jet masked.
class AnyHead : public test::FakeHead {
public:
    // Draws four random numbers for each jet in a fixed order. The digest at the end of the packed
    // words test depends on that order, so an added or moved draw changes its result.
    AnyHead(int rows, int jetsPerRow, int rowDpi, const std::int32_t (&slotRow)[4], const std::int32_t (&offset)[4],
            std::vector<std::int32_t> rowOrder, std::vector<std::int32_t> spacing, std::mt19937& random)
        : FakeHead(jetsPerRow, rowDpi), order(std::move(rowOrder)), spacingList(std::move(spacing))
    {
        misc.rowCount = rows;
        // Replaces the base constructor's two-row count, which would be wrong for one or four
        // rows.
        misc.jetCount = rows * jetsPerRow;
        misc.rowSpacingCount = static_cast<std::int32_t>(spacingList.size());
        // Matches the two delay lists and the waveform numbers 0 and 1 drawn below.
        misc.waveformCount = 2;
        std::copy(std::begin(slotRow), std::end(slotRow), misc.slotRow);
        std::copy(std::begin(offset), std::end(offset), misc.slotJetOffset);
        for (int j = 0; j < misc.jetCount; ++j) {
            // Corrections run from -20 to 20 and are stored as signed bytes in unsigned ones, so
            // -20 is held as 0xEC.
            delays[0].push_back(static_cast<std::uint8_t>(static_cast<std::int8_t>(random() % 41 - 20)));
            delays[1].push_back(static_cast<std::uint8_t>(static_cast<std::int8_t>(random() % 41 - 20)));
            waves.push_back(static_cast<std::int32_t>(random() % 2));
            drops.push_back(static_cast<std::uint32_t>(random() % 4));
        }
    }
    TolmStatus getHcdRowOrder(int* length, const std::int32_t** list) override
    {
        *length = static_cast<int>(order.size());
        *list = order.data();
        return tolmSuccess;
    }
    TolmStatus getHcdRowSpacingList(int count, std::int32_t* list) override
    {
        // The caller must ask for exactly as many spacings as misc.rowSpacingCount announces.
        if (count != static_cast<int>(spacingList.size()))
            return tolmFailure;
        std::copy(spacingList.begin(), spacingList.end(), list);
        return tolmSuccess;
    }
    TolmStatus getYdelays(int wave, int count, std::uint8_t* list) override
    {
        // Copies no more than the head has, so a longer list keeps its old values at the end.
        std::copy_n(delays[wave].begin(), std::min<std::size_t>(static_cast<std::size_t>(count), delays[wave].size()),
                    list);
        return tolmSuccess;
    }
    TolmStatus getJetWfmMap(std::int32_t* map) override
    {
        // Takes no count, so the caller's map must have room for every jet of the head.
        std::copy(waves.begin(), waves.end(), map);
        return tolmSuccess;
    }
    TolmStatus getHcdJetMaskList(int count, std::int32_t* list) override
    {
        // Masks jets 5, 18, 31 and so on.
        for (int j = 0; j < count; ++j)
            list[j] = j % 13 == 5 ? 1 : 0;
        return tolmSuccess;
    }
    TolmStatus getJetDropSize(std::int32_t count, std::uint32_t* sizes) override
    {
        std::copy_n(drops.begin(), std::min<std::size_t>(static_cast<std::size_t>(count), drops.size()), sizes);
        return tolmSuccess;
    }

    // getHcdRowOrder gives out the storage of `order`, so it must not be resized while a gather
    // uses it.
    std::vector<std::int32_t> order, spacingList, waves;
    std::vector<std::uint8_t> delays[2];
    std::vector<std::uint32_t> drops;
};

// FNV-1a over the bytes given.
class ByteDigest {
public:
    // Continues from the value so far, so the order of the calls matters but the way the bytes are
    // split between them does not. Words go in as they lie in memory, which ties the result to the
    // byte order of the machine.
    void add(const void* data, std::size_t size)
    {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i)
            value_ = (value_ ^ bytes[i]) * 0x100000001B3ull;
    }
    std::uint64_t value() const { return value_; }

private:
    std::uint64_t value_ = 0xCBF29CE484222325ull;
};

// Entry k of slotRow and offset gives the row and the jet offset of slot k within a group of four.
struct Layout {
    const char* name;
    int rows;
    std::int32_t slotRow[4], offset[4];
};

} // namespace

// Whole words come from packed buffer columns; gathering every word sample by sample is the reference. Every
// slot layout, one and two bits at every grey mode, both directions, odd offsets and sizes, a second colour of
// its own size, resolutions equal (packed words) and not (sampled only), corrected and uncorrected starts.
TEST(GatherHeadStream, PackedWordsEqualTheSampledWords)
{
    const Layout layouts[] = {
        {"one row, slots 0 2 1 3", 1, {0, 0, 0, 0}, {0, 2, 1, 3}},
        {"one colour, slots 0 1 2 3", 1, {0, 0, 0, 0}, {0, 1, 2, 3}},
        {"two rows", 2, {0, 0, 1, 1}, {0, 1, 0, 1}},
        {"two colours, second row first", 2, {1, 0, 1, 0}, {0, 0, 1, 1}},
        {"four rows", 4, {0, 1, 2, 3}, {0, 0, 0, 0}},
    };
    struct Setting {
        int bits, grey, firstDrop, corrections;
        int jetsPerRow, rowDpi, xRes, yRes, printRes;
        int width, height, width2, height2;
        int colOffset, firstCol, lastCol, yOffset;
    };
    const Setting settings[] = {
        // One bit, equal resolutions: columns 1:1 and 1:2, corrected starts, odd heights and offsets.
        {1, 0, 1, 1, 77, 150, 150, 300, 300, 83, 997, 79, 1001, 3, 0, 0, -37},
        {1, 0, 1, 0, 61, 150, 300, 300, 300, 130, 333, 131, 64, -5, 2, 59, 11},
        // Two bits at every grey mode and small drop first or not.
        {2, 0, 1, 0, 45, 150, 150, 600, 600, 47, 515, 50, 300, 1, 0, 0, -9},
        {2, 0, 2, 1, 45, 150, 150, 600, 600, 47, 515, 50, 300, 0, 0, 0, 5},
        {2, 1, 1, 1, 38, 150, 150, 600, 600, 41, 257, 41, 257, 2, 3, 0, -16},
        {2, 1, 2, 0, 38, 150, 150, 600, 600, 41, 257, 41, 257, 2, 3, 0, -17},
        {2, 2, 1, 1, 70, 150, 150, 600, 600, 70, 129, 70, 129, 0, 0, 0, 0},
        {2, 3, 1, 0, 70, 150, 150, 600, 600, 70, 129, 70, 129, -3, 0, 0, 100},
        // Other print resolutions: every word sampled, the packed columns unused.
        {1, 0, 1, 0, 40, 150, 150, 600, 300, 45, 200, 45, 200, 0, 0, 0, -3},
        {2, 3, 1, 0, 40, 37, 300, 300, 600, 330, 100, 330, 100, 0, 0, 0, 0},
    };
    // A fixed seed, and std::mt19937 gives the same sequence on every platform. Heads and image
    // levels draw from this one generator in turn, so adding, removing or moving a layout or
    // setting changes the data of those after it and the digest.
    std::mt19937 random(2024);
    ByteDigest digest;
    for (const Layout& layout : layouts) {
        for (const Setting& s : settings) {
            std::vector<std::int32_t> order, spacing;
            for (int r = 0; r < layout.rows; ++r) {
                order.push_back(r + 1);
                // Rows lie 1439 um apart, so a fourth row is at 4317.
                spacing.push_back(r * 1439);
            }
            if (layout.rows == 2) {
                // Jets of a row alternate between two physical rows, so their starts differ by jet.
                order = {1, 2, 3, 4};
                spacing = {0, 1439, 85, 1524};
            }
            AnyHead head(layout.rows, s.jetsPerRow, s.rowDpi, layout.slotRow, layout.offset, order, spacing, random);
            head.misc.bitsPerPixel = s.bits;
            head.misc.greyScaleMode = s.grey;
            head.misc.firstWaveDropSize = s.firstDrop;
            head.misc.usesJetCorrections = s.corrections;
            Gather g;
            ASSERT_EQ(g.createImageBuffer(1, s.width, s.height, s.xRes, s.yRes), 0);
            ASSERT_EQ(g.createImageBuffer(2, s.width2, s.height2, s.xRes, s.yRes), 0);
            for (int c = 1; c <= 2; ++c) {
                const GatherColourBuffer& b = *g.colourBuffer(c);
                std::vector<std::uint8_t> levels(static_cast<std::size_t>(b.width) *
                                                 static_cast<std::size_t>(b.height));
                // Fills whole bytes, so the gather has to mask the level itself.
                for (auto& v : levels)
                    v = static_cast<std::uint8_t>(random()); // bits above the level's two are ignored
                g.loadImage(c, 0, 0, b.width, b.height, levels.data(), 1);
            }
            for (bool reverse : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << layout.name << ", " << s.bits << " bits, grey " << s.grey << ", jets " << s.jetsPerRow
                             << ", buffer " << s.width << " x " << s.height << (reverse ? ", reverse" : ""));
                // Without a kernel the words are gathered sample by sample. The reset is needed on
                // the second pass, since the loop below leaves its last kernel set.
                g.columnKernel.reset();
                ASSERT_EQ(g.gatherImage(&head, s.colOffset, s.firstCol, s.lastCol, s.yOffset, s.printRes, reverse), 0);
                // Copied, as the next gather on the same object writes its own image and counts.
                const std::vector<std::uint32_t> expected(g.imageBlock.data(), g.imageBlock.data() + g.imageBytes / 4);
                std::uint32_t expectedCounts[4][4];
                std::memcpy(expectedCounts, g.dotCounts, sizeof expectedCounts);
                // The digest takes the sampled result once per direction and nothing from the
                // kernel runs, so it does not depend on which kernels the machine offers.
                digest.add(expected.data(), expected.size() * 4);
                digest.add(expectedCounts, sizeof expectedCounts);
                const std::int32_t columns[2] = {g.firstImageCol, g.lastImageCol};
                digest.add(columns, sizeof columns);
                // Each kernel repeats the gather with the same arguments, so a difference in words
                // or counts comes from the kernel alone.
                for (ColumnKernel kernel : availableColumnKernels()) {
                    SCOPED_TRACE(static_cast<int>(kernel));
                    g.columnKernel = kernel;
                    ASSERT_EQ(g.gatherImage(&head, s.colOffset, s.firstCol, s.lastCol, s.yOffset, s.printRes, reverse),
                              0);
                    ASSERT_EQ(g.imageBytes / 4, static_cast<std::int32_t>(expected.size()));
                    for (std::size_t i = 0; i < expected.size(); ++i)
                        ASSERT_EQ(g.imageBlock.data()[i], expected[i]) << "word " << i;
                    EXPECT_EQ(std::memcmp(g.dotCounts, expectedCounts, sizeof expectedCounts), 0);
                }
            }
        }
    }
    // And the words, counts and image columns of every case are those this gather has always given.
    EXPECT_EQ(digest.value(), 0x37CDAC24A1FA3EB6ULL) << std::hex << digest.value();
}
