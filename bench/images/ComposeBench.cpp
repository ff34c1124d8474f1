// Packing the composer's colour buffers for a print bar and gathering them into a head's stream, each beside
// memcpy of the same source bytes in the same run: the ratio is what counts. Source bytes are the buffer bytes
// the operation reads (colours x columns x lines).

#include "FakeHead.h"
#include "images/CPrintBar.h"
#include "images/Gather.h"

#include "BenchRatio.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <unistd.h>
#include <vector>

using namespace tolm;

namespace {

constexpr int kWidth = 5654;
constexpr int kLines = 4000;

void fill(Gather& g, int colours, int width, int lines, int xRes)
{
    std::mt19937 random(11);
    std::vector<std::uint8_t> levels(static_cast<std::size_t>(width) * static_cast<std::size_t>(lines));
    for (auto& v : levels)
        v = static_cast<std::uint8_t>(random() & 3);
    for (int c = 1; c <= colours; ++c) {
        g.createImageBuffer(c, width, lines, xRes, 600);
        g.loadImage(c, 0, 0, width, lines, levels.data(), 1);
    }
}

// Packing and gathering report on standard output; the benchmark's own table must stay readable.
class QuietStdout {
public:
    QuietStdout() : saved_(dup(1)), null_(open("/dev/null", O_WRONLY))
    {
        std::fflush(stdout);
        dup2(null_, 1);
    }
    ~QuietStdout()
    {
        std::fflush(stdout);
        dup2(saved_, 1);
        close(saved_);
        close(null_);
    }

private:
    int saved_, null_;
};

void BM_PackImage(benchmark::State& state)
{
    const int bits = static_cast<int>(state.range(0));
    const int yRes = static_cast<int>(state.range(1));
    static Gather g;
    static bool ready = false;
    if (!ready) {
        fill(g, 2, kWidth, kLines, 300);
        ready = true;
    }
    for (auto _ : state) {
        PackedImageRecord record;
        record.colourCount = 2;
        record.bitsPerPixel = static_cast<u32>(bits);
        QuietStdout quiet;
        benchmark::DoNotOptimize(CPrintBar::packImage(g, yRes, false, record));
    }
    // Halving the resolution reads every second line.
    state.SetBytesProcessed(state.iterations() * 2LL * kWidth * kLines / (yRes == 600 ? 1 : 2));
}
// bits, target y resolution (600 = the buffers' own, 300 = every second line)
BENCHMARK(BM_PackImage)->Args({1, 600})->Args({2, 600})->Args({1, 300})->Args({2, 300})->Unit(benchmark::kMillisecond);

// A head for gathering: the machine's two-row layout, rows 1439 um apart, drop sizes of every kind.
class BenchHead : public test::FakeHead {
public:
    BenchHead(int jetsPerRow, int rowDpi, int bits) : FakeHead(jetsPerRow, rowDpi)
    {
        misc.rowSpacingCount = 2;
        misc.bitsPerPixel = bits;
    }
    TolmStatus getHcdRowOrder(int* length, const std::int32_t** list) override
    {
        *length = 2;
        *list = order_;
        return tolmSuccess;
    }
    TolmStatus getHcdRowSpacingList(int, std::int32_t* list) override
    {
        list[0] = 0;
        list[1] = 1439;
        return tolmSuccess;
    }
    TolmStatus getJetDropSize(std::int32_t count, std::uint32_t* sizes) override
    {
        for (std::int32_t s = 0; s < count; ++s)
            sizes[s] = static_cast<std::uint32_t>(s % 3);
        return tolmSuccess;
    }

private:
    std::int32_t order_[2] = {1, 2};
};

void BM_GatherImage(benchmark::State& state)
{
    const bool twoBit = state.range(0) == 2;
    const int jetsPerRow = twoBit ? 2772 : 440;
    BenchHead head(jetsPerRow, twoBit ? 300 : 150, twoBit ? 2 : 1);
    Gather g;
    fill(g, 2, jetsPerRow, kLines, twoBit ? 300 : 150);
    for (auto _ : state) {
        benchmark::DoNotOptimize(g.gatherImage(&head, 0, 0, 0, 0, 600, false));
        benchmark::DoNotOptimize(g.takeGatheredImage());
    }
    state.SetBytesProcessed(state.iterations() * 2LL * jetsPerRow * kLines);
}
// 1: the machine's 880-jet head, one bit; 2: a 5544-jet grey-scale head
BENCHMARK(BM_GatherImage)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_Memcpy(benchmark::State& state)
{
    const std::size_t bytes = static_cast<std::size_t>(state.range(0));
    std::vector<std::uint8_t> from(bytes, 1), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}
// The bytes each pack and gather above reads.
BENCHMARK(BM_Memcpy)
    ->Arg(2LL * kWidth * kLines)
    ->Arg(1LL * kWidth * kLines)
    ->Arg(2LL * 440 * kLines)
    ->Arg(2LL * 2772 * kLines)
    ->Unit(benchmark::kMillisecond);

// Each run beside memcpy of the bytes it reads.
const bool kRatios = benchratio::compare("BM_PackImage/1/600", "BM_Memcpy/45232000", ">= 0.25") &&
                     benchratio::compare("BM_PackImage/2/600", "BM_Memcpy/45232000", ">= 0.25") &&
                     benchratio::compare("BM_PackImage/1/300", "BM_Memcpy/22616000", ">= 0.25") &&
                     benchratio::compare("BM_PackImage/2/300", "BM_Memcpy/22616000", ">= 0.25") &&
                     benchratio::compare("BM_GatherImage/1", "BM_Memcpy/3520000", ">= 0.1") &&
                     benchratio::compare("BM_GatherImage/2", "BM_Memcpy/22176000", ">= 0.1");

} // namespace
