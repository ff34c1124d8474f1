// Lines of drop levels into columns of packed bits: every kernel this machine runs against a sample-by-sample
// reference, over random levels, widths and line counts that fill no whole vector or word, lines read in any
// order from odd addresses, both output layouts.

#include "stream/SampleColumns.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace tolm;

namespace {

const char* nameOf(ColumnKernel kernel)
{
    switch (kernel) {
    case ColumnKernel::plain: return "plain";
    case ColumnKernel::sse2: return "sse2";
    case ColumnKernel::avx2: return "avx2";
    }
    return "?";
}

std::uint32_t referenceBits(std::uint8_t level, SampleBits bits)
{
    switch (bits) {
    case SampleBits::lowBit: return level & 1u;
    case SampleBits::anyDrop: return (level & 3u) != 0 ? 1u : 0u;
    case SampleBits::level: return level & 3u;
    }
    return 0;
}

} // namespace

TEST(SampleColumns, EveryKernelWritesTheWordsOfTheSampleBySampleReference)
{
    ASSERT_FALSE(availableColumnKernels().empty());
    EXPECT_EQ(availableColumnKernels().front(), ColumnKernel::plain);
    std::mt19937 random(7);
    struct Shape {
        std::size_t columns, lines;
    };
    // Columns around the 16 and 32 of a vector and past the kernels' block of columns; lines around a word.
    const Shape shapes[] = {{1, 1},   {15, 31}, {16, 32},   {17, 33},  {31, 15},   {32, 16},  {33, 17},
                            {47, 64}, {64, 1},  {100, 100}, {129, 47}, {8200, 35}, {8193, 16}};
    for (const Shape& shape : shapes) {
        // Levels of every byte value, so bits above the level's two must not leak in.
        const std::size_t stride = shape.columns + 3;
        std::vector<std::uint8_t> buffer(1 + stride * (shape.lines + 2));
        for (auto& v : buffer)
            v = static_cast<std::uint8_t>(random());
        // Lines from odd addresses, in an order of their own, some read twice.
        std::vector<const std::uint8_t*> lines(shape.lines);
        for (std::size_t k = 0; k < shape.lines; ++k)
            lines[k] = buffer.data() + 1 + stride * (random() % (shape.lines + 2));
        for (SampleBits bits : {SampleBits::lowBit, SampleBits::anyDrop, SampleBits::level}) {
            const std::size_t words = wordsForLines(shape.lines, bits);
            const std::size_t per = samplesPerWord(bits);
            std::vector<std::uint32_t> expected(shape.columns * words);
            for (std::size_t c = 0; c < shape.columns; ++c)
                for (std::size_t k = 0; k < shape.lines; ++k)
                    expected[c * words + k / per] |= referenceBits(lines[k][c], bits) << (k % per * (32 / per));
            for (ColumnKernel kernel : availableColumnKernels()) {
                for (bool byColumn : {true, false}) {
                    SCOPED_TRACE(testing::Message() << nameOf(kernel) << " columns " << shape.columns << " lines "
                                                    << shape.lines << " bits " << static_cast<int>(bits)
                                                    << (byColumn ? " column after column" : " word after word"));
                    std::vector<std::uint32_t> out(expected.size(), 0xA5A5A5A5u);
                    ColumnPacking job;
                    job.lines = lines.data();
                    job.lineCount = shape.lines;
                    job.columns = shape.columns;
                    job.bits = bits;
                    job.out = out.data();
                    job.columnStride = byColumn ? words : 1;
                    job.wordStride = byColumn ? 1 : shape.columns;
                    packColumns(job, kernel);
                    for (std::size_t c = 0; c < shape.columns; ++c)
                        for (std::size_t w = 0; w < words; ++w)
                            ASSERT_EQ(out[c * job.columnStride + w * job.wordStride], expected[c * words + w])
                                << "column " << c << " word " << w;
                }
            }
        }
    }
}
