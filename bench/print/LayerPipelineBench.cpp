// One layer of the largest model the machine takes (8192 x 5280 pixels, two files): decode both files, flip them,
// count their dots, cut the four passes of passCnt 4; beside memcpy of the same 10.8 MB in the same run. The ratio
// is what counts. Argument: the inflater (0 zlib, 1 libdeflate, the one printing uses).

#include "print/DotCounting.h"
#include "print/LayerDecoding.h"
#include "print/PassRows.h"

#include "GeneratedLayer.h"

#include "BenchRatio.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

using namespace benchlayer;

struct Pipeline {
    LayerBody files[2];
    std::vector<std::uint8_t> images[2], scratch, lines[2];
    Pipeline()
    {
        std::vector<std::uint8_t> model, support;
        makeLayer(model, support);
        files[0] = encode(model);
        files[1] = encode(support);
        for (auto& image : images)
            image.assign(kImageBytes, 0);
        for (auto& line : lines)
            line.assign(kBytesPerLine * kLineRows, 0);
    }
    std::uint64_t run(InflateEngine engine)
    {
        std::uint64_t dots = 0;
        for (int f = 0; f < 2; ++f) {
            // As a layer read does: the image is blank beyond the data.
            const LayerDecodeResult result = decodeLayerBody(engine, files[f].bytes.data(), files[f].bytes.size(),
                                                             files[f].midLen, images[f].data(), kImageBytes, scratch);
            std::memset(images[f].data() + result.produced, 0, kImageBytes - result.produced);
            flipRowsInPlace(images[f].data(), kBytesPerLine, kRows);
            for (std::uint64_t band : countBands(images[f].data(), kBytesPerLine, kRows))
                dots += band;
        }
        const int bands[4] = {0, 2, 1, 3};
        for (int pass = 0; pass < 4; ++pass)
            for (int f = 0; f < 2; ++f) {
                cutPassRows(images[f].data(), kRows, lines[f].data(), kLineRows, kBytesPerLine,
                            {4, bands[pass], 4, pass % 2 == 1});
            }
        return dots;
    }
};

void BM_LayerPipeline(benchmark::State& state)
{
    static Pipeline pipeline;
    const auto engine = static_cast<InflateEngine>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(pipeline.run(engine));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * 2 * kImageBytes));
    state.counters["compressedKiB"] = double(pipeline.files[0].bytes.size() + pipeline.files[1].bytes.size()) / 1024;
}
BENCHMARK(BM_LayerPipeline)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Only the double inflate of one file, per inflater.
void BM_DoubleInflate(benchmark::State& state)
{
    static Pipeline pipeline;
    const auto engine = static_cast<InflateEngine>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(decodeLayerBody(engine, pipeline.files[0].bytes.data(), pipeline.files[0].bytes.size(),
                                                 pipeline.files[0].midLen, pipeline.images[0].data(), kImageBytes,
                                                 pipeline.scratch));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kImageBytes));
}
BENCHMARK(BM_DoubleInflate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_MemcpyLayerPair(benchmark::State& state)
{
    std::vector<std::uint8_t> from(2 * kImageBytes, 1), to(2 * kImageBytes, 0);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * from.size()));
}
BENCHMARK(BM_MemcpyLayerPair)->Unit(benchmark::kMillisecond);

// Both inflaters, beside memcpy of the two decoded layer images.
const bool kRatios = benchratio::compare("BM_LayerPipeline/0", "BM_MemcpyLayerPair") &&
                     benchratio::compare("BM_LayerPipeline/1", "BM_MemcpyLayerPair", ">= 0.125") &&
                     benchratio::compare("BM_DoubleInflate/0", "BM_MemcpyLayerPair") &&
                     benchratio::compare("BM_DoubleInflate/1", "BM_MemcpyLayerPair");

} // namespace
