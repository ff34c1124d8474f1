// A head's data stream from a packed image (8192 pixels per row, 1320 rows, one bit per pixel, the machine's
// 880-jet head), beside memcpy of the same number of bytes in the same run: the ratio is what counts.
// One run per word kernel (0 bit by bit, 1 word by word, 2 SSE2, 3 AVX2); "default" marks the one printing uses.

#include "stream/HeadDataStream.h"

#include "BenchRatio.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

using namespace tolm;

namespace {

constexpr std::uint32_t kPixels = 8192;
constexpr std::uint32_t kRows = 1320;
constexpr std::uint32_t kWordsPerRow = kPixels / 32;
constexpr int kJetsPerRow = 440;
constexpr int kJetCount = 880;

struct Layer {
    std::vector<std::uint32_t> plane[2];
    std::vector<StreamJet> jets;
    StreamImage image;

    Layer()
    {
        std::mt19937 random(7);
        for (auto& p : plane) {
            p.resize(std::size_t(kRows) * kWordsPerRow);
            for (auto& w : p)
                w = random();
        }
        // Slot order of the machine's head: two columns of row 1, then the same two of row 2.
        for (int jb = 0; jb < kJetsPerRow; jb += 2)
            for (int k = 0; k < 4; ++k) {
                StreamJet jet;
                jet.row = k / 2;
                jet.column = jb + k % 2;
                jets.push_back(jet);
            }
        image.pixelCount = kPixels;
        image.rowWords = kWordsPerRow;
        for (const StreamJet& jet : jets)
            image.jetRow.push_back(plane[jet.row].data() + std::size_t(jet.column) * kWordsPerRow);
    }
};

std::size_t streamBytes(const Layer& layer, WordKernel kernel)
{
    HeadDataStream stream;
    stream.useKernel(kernel);
    stream.reset(layer.jets, kJetCount);
    AlignedWords out, rest;
    std::size_t first = 0, last = 0;
    stream.append(layer.image, out, first);
    stream.finish(rest, last);
    return (first + last) * 4;
}

// Argument: the word kernel (the default is the fastest this machine has).
void BM_HeadStreamFromPackedImage(benchmark::State& state)
{
    const auto kernel = static_cast<WordKernel>(state.range(0));
    Layer layer;
    const std::size_t bytes = streamBytes(layer, kernel);
    for (auto _ : state) {
        HeadDataStream stream;
        stream.useKernel(kernel);
        stream.reset(layer.jets, kJetCount);
        AlignedWords out, rest;
        std::size_t first = 0, last = 0;
        stream.append(layer.image, out, first);
        stream.finish(rest, last);
        benchmark::DoNotOptimize(out.data());
        benchmark::DoNotOptimize(rest.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.SetLabel(kernel == fastestWordKernel() ? "default" : "");
}
BENCHMARK(BM_HeadStreamFromPackedImage)->Unit(benchmark::kMicrosecond)->Apply([](benchmark::internal::Benchmark* b) {
    for (WordKernel kernel : availableWordKernels())
        b->Arg(static_cast<int>(kernel));
});

void BM_MemcpySameBytes(benchmark::State& state)
{
    Layer layer;
    const std::size_t bytes = streamBytes(layer, fastestWordKernel());
    std::vector<std::uint8_t> source(bytes, 1), target(bytes);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), bytes);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_MemcpySameBytes)->Unit(benchmark::kMicrosecond);

// Every kernel this machine has, beside memcpy of the same bytes.
const bool kRatios = benchratio::compare("BM_HeadStreamFromPackedImage/0", "BM_MemcpySameBytes", "reference") &&
                     benchratio::compare("BM_HeadStreamFromPackedImage/1", "BM_MemcpySameBytes") &&
                     benchratio::compare("BM_HeadStreamFromPackedImage/2", "BM_MemcpySameBytes",
                                         ">= 0.25 if default") &&
                     benchratio::compare("BM_HeadStreamFromPackedImage/3", "BM_MemcpySameBytes", ">= 0.25 if default");

} // namespace
