// Head memory decoding (run once per head at every start) against the machine's memcpy bandwidth, measured in the
// same run: "rel_memcpy" is the share of memcpy speed a decode reaches over the same bytes.
#include "FakeSections.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace {

using namespace tolm;

constexpr std::size_t kImageBytes = kNvMaxPages * kNvPageBytes;

// A full-size image (4096 pages) of the stand-in sections: the page layer and compaction do all the work.
const std::vector<std::uint8_t>& fullImage()
{
    static const std::vector<std::uint8_t> image = [] {
        HeadNvram46 model(test::fakeSectionCatalog());
        test::fillValidModel(model, 46, 0);
        std::size_t base = 0;
        std::vector<std::uint8_t> scratch(kImageBytes);
        model.headCompact(scratch, &base);
        test::blobSection(model, NvSectionSlot::Ink)
            .blob.resize(static_cast<std::uint32_t>((kNvMaxPages - 1) * kNvPageDataBytes - base));
        return test::encodeImage(model);
    }();
    return image;
}

double memcpyBytesPerSecond()
{
    static const double rate = [] {
        std::vector<std::uint8_t> from(kImageBytes, 1), to(kImageBytes);
        const auto start = std::chrono::steady_clock::now();
        std::size_t rounds = 0;
        while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(200)) {
            for (int i = 0; i < 64; ++i) {
                std::memcpy(to.data(), from.data(), to.size());
                benchmark::DoNotOptimize(to.data());
                benchmark::ClobberMemory();
            }
            rounds += 64;
        }
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        return static_cast<double>(rounds * kImageBytes) / elapsed.count();
    }();
    return rate;
}

void report(benchmark::State& state, std::size_t bytesPerIteration)
{
    const double bytes = static_cast<double>(state.iterations() * bytesPerIteration);
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.counters["rel_memcpy"] = benchmark::Counter(bytes / memcpyBytesPerSecond(), benchmark::Counter::kIsRate);
}

void BM_Memcpy(benchmark::State& state)
{
    std::vector<std::uint8_t> from(kImageBytes, 1), to(kImageBytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), to.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    report(state, kImageBytes);
}
BENCHMARK(BM_Memcpy);

void BM_CheckValue(benchmark::State& state)
{
    const auto& image = fullImage();
    for (auto _ : state)
        benchmark::DoNotOptimize(headNvCheckValue(image));
    report(state, image.size());
}
BENCHMARK(BM_CheckValue);

// Decoding works in place, so each round starts from a fresh copy; the copy is part of the measured time.
void BM_CheckAndCompact(benchmark::State& state)
{
    const auto& image = fullImage();
    std::vector<std::uint8_t> work(image.size());
    for (auto _ : state) {
        std::memcpy(work.data(), image.data(), image.size());
        benchmark::DoNotOptimize(checkAndCompactImage(work));
    }
    report(state, image.size());
}
BENCHMARK(BM_CheckAndCompact);

void BM_DecodeImage(benchmark::State& state)
{
    const auto& image = fullImage();
    std::vector<std::uint8_t> work(image.size());
    HeadNvram46 model(test::fakeSectionCatalog());
    for (auto _ : state) {
        std::memcpy(work.data(), image.data(), image.size());
        if (model.Decode(work) != kNvDecoded)
            state.SkipWithError("image did not decode");
    }
    report(state, image.size());
}
BENCHMARK(BM_DecodeImage);

} // namespace
