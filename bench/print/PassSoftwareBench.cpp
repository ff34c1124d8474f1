// The software time of one pass of the largest layer (8192 x 5280 pixels, passCnt 4) beside its print time, in one
// run. Software: a quarter of the layer read (both files decoded, flipped and counted once a layer), cutting the
// pass's two line images, and the transfer set-up on the real board library up to the first image write each of
// the three simulated boards receives. Print time: 8192 pixels at 600 dpi while X moves at "XMoveSpeed" 1200.5 x
// machine-sim's 50 counts per unit and second, 25400 counts per inch. Target: software at most 1% of print time.

#include "print/DotCounting.h"
#include "print/LayerDecoding.h"
#include "print/PassRows.h"

#include "GeneratedLayer.h"

#include "port/BoardDriverPort.h"
#include "sim/SimBoardDriver.h"
#include "tolmapi.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

using namespace benchlayer;

constexpr double kDpiX = 600.0;
constexpr double kCountsPerInch = 25400.0;
constexpr double kXMoveSpeed = 1200.5;
constexpr double kCountsPerSpeedUnit = 50.0;

struct Pass {
    PackedImage image{};
    bool handedOut = false;
};

int handOut(int32_t, PackedImage* out, void* user)
{
    auto& pass = *static_cast<Pass*>(user);
    if (pass.handedOut)
        return 0;
    pass.handedOut = true;
    *out = pass.image;
    return 0;
}

int giveBack(int32_t, PackedImage*, void*)
{
    return 0;
}

class Machine {
public:
    Machine()
    {
        std::string error;
        auto description = tolm::sim::SimDescription::load(WAX_SOURCE_DIR "/tolmLib/sim/configs/default.sim", error);
        if (!description) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return;
        }
        driver_ = std::make_shared<tolm::sim::SimBoardDriver>(std::move(*description));
        tolm::port::installDriverPort(driver_);
        u32 boards = 0;
        ready_ = tolmInitAllBoards(&boards, true) == tolmSuccess && boards == 3;
        const int firstPbCol[3] = {1, 443, 881}, firstHdCol[3] = {1, 5, 5};
        for (int head = 1; ready_ && head <= 3; ++head)
            ready_ = tolmAddHeadToPrintBar(1, head, head, 1, 1, 0) == tolmSuccess
                     && tolmConfigPrintBarHead(1, head, firstPbCol[head - 1], firstHdCol[head - 1], 0) == tolmSuccess;
        DotClockConfig clock{};
        clock.type = 3;
        clock.fAutofireFreqHz = 5000.0f;
        clock.bAutoFireFromMasterTolm = 1;
        clock.fEncoderResolution = float(kCountsPerInch * 0.25);
        clock.uPrintResDpi = u32(kDpiX);
        clock.bEnablePageStart = 1;
        clock.bWaveAmpPresent = 1;
        ready_ = ready_ && tolmSetupAllDotclocks(&clock) == tolmSuccess;
    }
    ~Machine()
    {
        tolmCloseAllBoards();
        tolm::port::installDriverPort(nullptr);
    }
    bool ready() const { return ready_; }
    std::uint64_t received(int board) const { return driver_->imageBytesReceived(board); }

private:
    std::shared_ptr<tolm::sim::SimBoardDriver> driver_;
    bool ready_ = false;
};

void BM_PassSoftwareBesidePrintTime(benchmark::State& state)
{
    std::vector<std::uint8_t> model, support;
    makeLayer(model, support);
    const LayerBody files[2] = {encode(model), encode(support)};
    std::vector<std::uint8_t> images[2], scratch;
    std::vector<std::uint32_t> lines[2];
    for (auto& image : images)
        image.assign(kImageBytes, 0);
    for (auto& line : lines)
        line.assign(kBytesPerLine * kLineRows / 4, 0);

    Machine machine;
    if (!machine.ready()) {
        state.SkipWithError("the simulated boards did not come up");
        return;
    }
    // The library's progress lines go nowhere while measuring.
    std::fflush(stdout);
    const int savedStdout = ::dup(STDOUT_FILENO);
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ::dup2(devNull, STDOUT_FILENO);

    using Clock = std::chrono::steady_clock;
    Clock::duration software{}, layerRead{}, cut{}, handOver{}, setupTime{}, enableTime{};
    std::int64_t passes = 0;
    const int bands[4] = {0, 2, 1, 3};
    for (auto _ : state) {
        const int pass = int(passes % 4);
        const auto started = Clock::now();
        if (pass == 0) {
            std::uint64_t dots = 0;
            for (int f = 0; f < 2; ++f) {
                const LayerDecodeResult result = decodeLayerBody(InflateEngine::Libdeflate, files[f].bytes.data(),
                                                                 files[f].bytes.size(), files[f].midLen,
                                                                 images[f].data(), kImageBytes, scratch);
                std::memset(images[f].data() + result.produced, 0, kImageBytes - result.produced);
                flipRowsInPlace(images[f].data(), kBytesPerLine, kRows);
                for (std::uint64_t band : countBands(images[f].data(), kBytesPerLine, kRows))
                    dots += band;
            }
            benchmark::DoNotOptimize(dots);
        }
        const auto readDone = Clock::now();
        layerRead += readDone - started;
        const bool forward = pass % 2 == 1;
        for (int f = 0; f < 2; ++f)
            cutPassRows(images[f].data(), kRows, reinterpret_cast<std::uint8_t*>(lines[f].data()), kLineRows,
                        kBytesPerLine, {4, bands[pass], 0, forward});
        const auto cutDone = Clock::now();
        cut += cutDone - readDone;
        Pass image;
        image.image.plane[0] = lines[1].data();
        image.image.plane[1] = lines[0].data();
        image.image.pixelsPerRow = kWidth;
        image.image.rows = kLineRows;
        image.image.bitsPerPixel = 1;
        image.image.xResDpi = 150;
        image.image.yResDpi = u32(kDpiX);
        image.image.reverse = forward ? 1 : 0;
        std::uint64_t before[3];
        for (int b = 0; b < 3; ++b)
            before[b] = machine.received(b);
        const auto t0 = Clock::now();
        tolmSetupPackedImageTransfer(1, handOut, &image);
        tolmSetFreePackedMemoryCallback(1, giveBack, &image);
        const auto t1 = Clock::now();
        tolmEnablePrintingWDelay(0, 0);
        const auto t2 = Clock::now();
        setupTime += t1 - t0;
        enableTime += t2 - t1;
        for (int b = 0; b < 3; ++b)
            while (machine.received(b) == before[b])
                std::this_thread::yield();
        const auto firstWrites = Clock::now();
        handOver += firstWrites - cutDone;
        software += firstWrites - started;
        state.PauseTiming();
        for (int b = 1; b <= 3; ++b)
            tolmWaitForImageTransferCompleteWto(b, 10000);
        state.ResumeTiming();
        ++passes;
    }
    std::fflush(stdout);
    ::dup2(savedStdout, STDOUT_FILENO);
    ::close(savedStdout);
    ::close(devNull);

    const double softwareMs = std::chrono::duration<double, std::milli>(software).count() / double(passes);
    const double inchesPerSecond = kXMoveSpeed * kCountsPerSpeedUnit / kCountsPerInch;
    const double printMs = kWidth / kDpiX / inchesPerSecond * 1000.0;
    const auto perPassMs = [&](Clock::duration d) {
        return std::chrono::duration<double, std::milli>(d).count() / double(passes);
    };
    state.counters["layerReadMs"] = perPassMs(layerRead);
    state.counters["cutMs"] = perPassMs(cut);
    state.counters["setupMs"] = perPassMs(setupTime);
    state.counters["enableMs"] = perPassMs(enableTime);
    state.counters["toFirstWritesMs"] = perPassMs(handOver);
    state.counters["softwareMs"] = softwareMs;
    state.counters["printMs"] = printMs;
    state.counters["sharePct"] = 100.0 * softwareMs / printMs;
}
BENCHMARK(BM_PassSoftwareBesidePrintTime)->Unit(benchmark::kMillisecond)->Iterations(40);

} // namespace
