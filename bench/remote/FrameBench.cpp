// The receive path of one model chunk: cut it out of the buffer and check its CRC-32 (64 KiB, the size clients
// send), beside memcpy and the crc32 of both linked compression libraries over the same bytes.
#include "remote/FrameFormat.h"

#include "BenchRatio.h"

#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zlib.h>

#include <cstring>
#include <vector>

namespace {

constexpr std::size_t kChunkData = 64 * 1024;

// The pattern fills the whole chunk first, so the marks and the length must be written after it.
// Header bytes not set here keep the pattern, and the length counts the data alone, 65536.
std::vector<std::uint8_t> makeChunk()
{
    std::vector<std::uint8_t> chunk(remote::kChunkHeaderSize + kChunkData);
    for (std::size_t i = 0; i < chunk.size(); ++i)
        chunk[i] = std::uint8_t(i * 131 + 7);
    chunk[0] = remote::kChunkMark0;
    chunk[1] = remote::kChunkMark1;
    const std::uint32_t length = kChunkData;
    std::memcpy(chunk.data() + 2, &length, 4);
    return chunk;
}

void BM_Memcpy(benchmark::State& state)
{
    const auto chunk = makeChunk();
    std::vector<std::uint8_t> copy(chunk.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), chunk.data(), chunk.size());
        benchmark::DoNotOptimize(copy.data());
        // Makes the compiler treat the copied bytes as read, so it cannot drop the copy as unused.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(chunk.size()));
}
BENCHMARK(BM_Memcpy);

void BM_CutAndCheckChunk(benchmark::State& state)
{
    const auto chunk = makeChunk();
    for (auto _ : state) {
        const remote::CutResult cut = remote::cutFrame(chunk.data(), chunk.size());
        // The cut's byte count includes the header, so taking that off leaves the data length. The
        // chunk must cut whole: a count below the header size would wrap round in the unsigned
        // subtraction.
        const std::size_t dataLength = std::size_t(cut.bytes) - remote::kChunkHeaderSize;
        const std::uint32_t crc = remote::crc32(chunk.data() + remote::kChunkHeaderSize, dataLength);
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(chunk.size()));
}
BENCHMARK(BM_CutAndCheckChunk);

void BM_ZlibCrc32(benchmark::State& state)
{
    const auto chunk = makeChunk();
    for (auto _ : state) {
        // Unqualified, this is zlib's crc32, not the one in remote. It covers the data without the
        // header, the same range as the other two checks.
        const uLong crc = crc32(0L, chunk.data() + remote::kChunkHeaderSize, uInt(kChunkData));
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(chunk.size()));
}
BENCHMARK(BM_ZlibCrc32);

void BM_LibdeflateCrc32(benchmark::State& state)
{
    const auto chunk = makeChunk();
    for (auto _ : state) {
        const std::uint32_t crc = libdeflate_crc32(0, chunk.data() + remote::kChunkHeaderSize, kChunkData);
        benchmark::DoNotOptimize(crc);
    }
    // Counts the header as well, although the CRC skips it, so the reported rates of all four
    // chunk benchmarks rest on the same byte count.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(chunk.size()));
}
BENCHMARK(BM_LibdeflateCrc32);

// Initialising this constant is what makes the compare calls, and the chain stops at the first one
// that returns false. Only the libdeflate comparison passes a bound.
const bool kRatios = benchratio::compare("BM_CutAndCheckChunk", "BM_LibdeflateCrc32", ">= 0.9") &&
                     benchratio::compare("BM_CutAndCheckChunk", "BM_ZlibCrc32") &&
                     benchratio::compare("BM_CutAndCheckChunk", "BM_Memcpy");

void BM_CutFrameHeader(benchmark::State& state)
{
    // A small JSON request: the cut alone, which every readable event pays.
    std::vector<std::uint8_t> frame(8 + 64, ' ');
    // The length passed is the 64 payload bytes, not the 72 of the whole frame; the payload stays
    // spaces.
    remote::writeFrameHeader(frame.data(), 1, 64, remote::kJsonTypeSub);
    for (auto _ : state) {
        const remote::CutResult cut = remote::cutFrame(frame.data(), frame.size());
        benchmark::DoNotOptimize(cut);
    }
}
BENCHMARK(BM_CutFrameHeader);

} // namespace
