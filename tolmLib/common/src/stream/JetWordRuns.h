#pragma once
// The bulk of a head's data stream: every jet's whole words, taken from its packed row and written into the
// jet's own slot of each word column. Jets lie in consecutive slots, so groups of them form a block of words that
// is a plain transpose; vector registers do those blocks, the plain loop does the rest and every other platform.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tolm {

// Whole words of one jet: word k is the 32 bits from bit `shift` of source word k on (into word k + 1).
struct JetWordRun {
    std::size_t slot = 0;
    std::uint64_t column = 0; // the jet's word number of the first word
    std::uint64_t words = 0;
    const std::uint32_t* source = nullptr;
    std::uint32_t shift = 0;         // 0..31
    std::uint32_t* target = nullptr; // where the first word goes; word k lies k x stride words further
};

enum class WordKernel {
    bitwise, // no word runs: every bit through the general bit writer (the reference)
    words,   // one word at a time, any platform
    sse2,
    avx2,
};

// The kernels this machine can run, the plain ones first; the last is the fastest.
const std::vector<WordKernel>& availableWordKernels();
WordKernel fastestWordKernel();

// Writes every run; `runs` are in slot order and write disjoint words.
void copyJetWordRuns(const std::vector<JetWordRun>& runs, std::size_t stride, WordKernel kernel);

} // namespace tolm
