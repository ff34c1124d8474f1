// Turning a waveform into wave-generator instructions, for each family's encoder, beside memcpy of the table the
// encoder fills in the same run: the ratio is what counts. A head's waveform is encoded at every load, wave
// calibration step and voltage change, so this is a per-load cost, not a per-pixel one.

#include "heads/BrantorWaveFormat.h"
#include "heads/QuarlinWaveEncoder.h"

#include "BenchRatio.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

using namespace tolm;

namespace {

WaveSegment knot(double us, float volts, std::uint8_t drive, std::uint8_t connect, std::uint8_t region = 255)
{
    return {static_cast<float>(us * 1e-6), volts, drive, connect, region};
}

// A firing pulse of about 10 us: up on VPP, a held level whose jets disconnect one after another (a norm region
// with its 64 steps), a swing to VSS and back.
WaveShape firingPulse()
{
    WaveShape shape;
    shape.segments = {knot(0.6, 24.0F, 0, 0),    knot(2.4, 24.0F, 0, 0), knot(3.0, 28.0F, 0, 0, 0),
                      knot(5.5, 28.0F, 0, 0, 0), knot(6.2, 18.0F, 1, 1), knot(8.0, 18.0F, 1, 1),
                      knot(8.6, 0.0F, 1, 0),     knot(10.0, 0.0F, 0, 0)};
    shape.normSegments = {{45.0, {30.0}}};
    return shape;
}

void BM_QuarlinEncode(benchmark::State& state)
{
    const WaveShape shape = firingPulse();
    std::vector<std::uint32_t> table(8192);
    std::int32_t count = 0;
    for (auto _ : state) {
        if (convertWave(shape, WaveEncoding{}, table, count) != 0)
            state.SkipWithError("the waveform does not convert");
        benchmark::DoNotOptimize(table.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * table.size() * 4));
}
BENCHMARK(BM_QuarlinEncode)->Unit(benchmark::kMicrosecond);

void BM_BrantorFormat(benchmark::State& state)
{
    const WaveShape shape = firingPulse();
    const BrantorFormatting how;
    std::vector<std::uint32_t> table(static_cast<std::size_t>(how.capacity) + 1);
    for (auto _ : state) {
        if (formatBrantorWave(shape, how, table).status != 0)
            state.SkipWithError("the waveform does not format");
        benchmark::DoNotOptimize(table.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * table.size() * 4));
}
BENCHMARK(BM_BrantorFormat)->Unit(benchmark::kMicrosecond);

// memcpy of each encoder's whole table.
void BM_MemcpyTable(benchmark::State& state)
{
    const auto words = static_cast<std::size_t>(state.range(0));
    std::vector<std::uint32_t> source(words, 1), target(words);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), words * 4);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * words * 4));
}
BENCHMARK(BM_MemcpyTable)->Unit(benchmark::kMicrosecond)->Arg(8192)->Arg(4097);

const bool kRatios = benchratio::compare("BM_QuarlinEncode", "BM_MemcpyTable/8192") &&
                     benchratio::compare("BM_BrantorFormat", "BM_MemcpyTable/4097");

} // namespace
