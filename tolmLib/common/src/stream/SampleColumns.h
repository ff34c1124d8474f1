#pragma once
// Lines of drop levels (one byte per sample, as the composer keeps them) turned into columns of packed bits:
// word w of a column holds the samples of lines w*n .. w*n+n-1 of that column, the first line in the lowest
// bits (n = 32 one-bit or 16 two-bit samples); lines past the last read as 0. It is a transpose, so vector
// registers take 16 or 32 columns of a line at once; the plain loop does the rest and every other platform.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tolm {

// What a sample's bits are.
enum class SampleBits : std::uint8_t {
    lowBit,  // one bit: the level's lowest bit
    anyDrop, // one bit: set for any level 1..3
    level,   // two bits: the level 0..3
};

constexpr std::size_t samplesPerWord(SampleBits bits)
{
    return bits == SampleBits::level ? 16 : 32;
}

constexpr std::size_t wordsForLines(std::size_t lines, SampleBits bits)
{
    return (lines + samplesPerWord(bits) - 1) / samplesPerWord(bits);
}

enum class ColumnKernel {
    plain, // one column at a time, any platform (the reference)
    sse2,
    avx2,
};

// The kernels this machine can run, the plain one first; the last is the fastest.
const std::vector<ColumnKernel>& availableColumnKernels();
ColumnKernel fastestColumnKernel();

struct ColumnPacking {
    const std::uint8_t* const* lines = nullptr; // per line, its sample of column 0; `columns` samples follow
    std::size_t lineCount = 0;
    std::size_t columns = 0;
    SampleBits bits = SampleBits::lowBit;
    std::uint32_t* out = nullptr; // word w of column c goes to out[c * columnStride + w * wordStride]
    std::size_t columnStride = 0;
    std::size_t wordStride = 0;
};

// Writes every word of every column: wordsForLines(lineCount, bits) per column.
void packColumns(const ColumnPacking& job, ColumnKernel kernel = fastestColumnKernel());

} // namespace tolm
