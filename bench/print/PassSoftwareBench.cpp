// The time one pass takes from its layer read to the first image write each of the three simulated boards receives,
// on the real board library, beside the settle pauses the boards must get and the pass's print time, at three page
// widths. A pass: on its layer's first pass the layer read (both files decoded and flipped at once, as the printer
// reads a layer), cutting the pass's two line images, the transfer set-up, the enable call, and the transfer
// threads up to their first writes. The drop count of a layer's images comes before the next layer's read, as on
// the printer, and is measured on its own.
//
// Enabling printing readies the boards one after the other, and each board must settle: 5 + 1 ms after its wave
// generator is cleared, 5 + 1 ms after it is set, and 5 ms after the head word that follows: 17 ms a board, 51 ms
// for three. Nothing may shorten or overlap them; the goal is that the rest of the pass stays within 5 ms.
//
// Each width runs twice:
// - on the running clock: the pauses are real sleeps, so the figure also holds how late the system wakes a
//   sleeper (on a busy machine that alone can pass the 5 ms);
// - on the manual clock whose sleeps move it (a pause costs no real time): the figure is the real time of the
//   software plus the simulated time the pauses took, which also shows that exactly the prescribed pauses were
//   slept.
// Print time: the width at 600 dpi while X moves at "XMoveSpeed" 1200.5 x machine-sim's 50 counts per unit and
// second, 25400 counts per inch.

#include "print/DotCounting.h"
#include "print/LayerDecoding.h"
#include "print/PassRows.h"
#include "print/SideWorker.h"

#include "GeneratedLayer.h"

#include "clock/Clock.h"
#include "port/BoardDriverPort.h"
#include "sim/SimBoardDriver.h"
#include "tolmapi.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

using namespace benchlayer;

constexpr double kDpiX = 600.0;
constexpr double kCountsPerInch = 25400.0;
constexpr double kXMoveSpeed = 1200.5;
constexpr double kCountsPerSpeedUnit = 50.0;
constexpr int kBoards = 3;
constexpr double kPrescribedPausesMs = kBoards * (5 + 1 + 5 + 1 + 5);
constexpr double kAllowanceMs = 5.0;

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

// The simulated boards, telling when each board took the first image write of a pass: the moment the write
// returned, taken on the writing thread, so that how late a watcher would wake does not count.
class WatchedDriver : public tolm::sim::SimBoardDriver {
public:
    using SimBoardDriver::SimBoardDriver;
    using Moment = std::chrono::steady_clock::time_point;

    tolm::port::IoResult writeImageData(tolm::port::DeviceHandle handle, const void* data, std::uint32_t bytes) override
    {
        tolm::port::IoResult result = SimBoardDriver::writeImageData(handle, data, bytes);
        const Moment now = std::chrono::steady_clock::now();
        std::lock_guard lock(mutex_);
        if (std::find(written_.begin(), written_.end(), handle) == written_.end()) {
            written_.push_back(handle);
            last_ = now;
            changed_.notify_all();
        }
        return result;
    }
    // Forgets the writes so far: the next pass starts.
    void startPass()
    {
        std::lock_guard lock(mutex_);
        written_.clear();
    }
    // Waits until `boards` boards have had a write in this pass; the moment the last of them had its first.
    Moment waitForFirstWrites(std::size_t boards)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return written_.size() >= boards; });
        return last_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<tolm::port::DeviceHandle> written_;
    Moment last_;
};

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
        driver_ = std::make_shared<WatchedDriver>(std::move(*description));
        tolm::port::installDriverPort(driver_);
        u32 boards = 0;
        ready_ = tolmInitAllBoards(&boards, true) == tolmSuccess && boards == kBoards;
        const int firstPbCol[kBoards] = {1, 443, 881}, firstHdCol[kBoards] = {1, 5, 5};
        for (int head = 1; ready_ && head <= kBoards; ++head)
            ready_ = tolmAddHeadToPrintBar(1, head, head, 1, 1, 0) == tolmSuccess &&
                     tolmConfigPrintBarHead(1, head, firstPbCol[head - 1], firstHdCol[head - 1], 0) == tolmSuccess;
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
    WatchedDriver& driver() { return *driver_; }

private:
    std::shared_ptr<WatchedDriver> driver_;
    bool ready_ = false;
};

// The library's progress lines go nowhere while measuring.
class QuietStdout {
public:
    QuietStdout()
    {
        std::fflush(stdout);
        saved_ = ::dup(STDOUT_FILENO);
        const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        ::dup2(devNull, STDOUT_FILENO);
        ::close(devNull);
    }
    ~QuietStdout()
    {
        std::fflush(stdout);
        ::dup2(saved_, STDOUT_FILENO);
        ::close(saved_);
    }
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;

private:
    int saved_ = -1;
};

struct Summary {
    int width = 0;
    bool manual = false;
    double meanMs = 0, medianMs = 0, worstMs = 0, pausesMs = 0, printMs = 0;
};
std::vector<Summary> summaries;

// Arguments: the page width in pixels, and 1 for the manual clock.
void BM_PassSoftware(benchmark::State& state)
{
    const int width = int(state.range(0));
    const bool manual = state.range(1) != 0;
    const std::size_t bytesPerLine = std::size_t(width) / 8;
    const std::size_t imageBytes = bytesPerLine * kRows;
    std::vector<std::uint8_t> model, support;
    makeLayer(model, support, width);
    const LayerBody files[2] = {encode(model), encode(support)};
    std::vector<std::uint8_t> images[2], scratch[2];
    std::vector<std::uint32_t> lines[2];
    SideWorker layerWorker; // as the printer keeps one for its layer reads
    for (auto& image : images)
        image.assign(imageBytes, 0);
    for (auto& line : lines)
        line.assign(bytesPerLine * kLineRows / 4, 0);

    Machine machine;
    if (!machine.ready()) {
        state.SkipWithError("the simulated boards did not come up");
        return;
    }
    std::optional<wax::ManualClock> manualClock;
    if (manual)
        manualClock.emplace(wax::Clock::ManualSleeps::Jump);
    const QuietStdout quiet;

    using Real = std::chrono::steady_clock;
    using Ms = std::chrono::duration<double, std::milli>;
    wax::Clock& clock = wax::Clock::instance();
    double totalMs = 0, worstMs = 0, pausesMs = 0, layerReadMs = 0, cutMs = 0, setupMs = 0, enableMs = 0, writesMs = 0,
           countMs = 0;
    std::int64_t passes = 0;
    std::vector<double> passTimes;
    const int bands[4] = {0, 2, 1, 3};
    for (auto _ : state) {
        const int pass = int(passes % 4);
        if (pass == 0) {
            // The printer counts the drops of the layer it has printed when the next layer starts, while Z moves and
            // before it reads that layer: outside the pass, but measured beside it.
            const auto countStart = Real::now();
            std::uint64_t dots = 0;
            for (int f = 0; f < 2; ++f)
                for (std::uint64_t band : countBands(images[f].data(), bytesPerLine, kRows))
                    dots += band;
            benchmark::DoNotOptimize(dots);
            countMs += Ms(Real::now() - countStart).count();
        }
        const auto started = Real::now();
        const auto simulatedStart = clock.now();
        if (pass == 0) {
            // As the printer reads a layer: both files decoded and flipped at once.
            LayerImageDecode decodes[2];
            for (int f = 0; f < 2; ++f) {
                decodes[f].body = files[f].bytes.data();
                decodes[f].bodyLength = files[f].bytes.size();
                decodes[f].midLen = files[f].midLen;
                decodes[f].image = images[f].data();
                decodes[f].bytesPerLine = bytesPerLine;
                decodes[f].rows = kRows;
                decodes[f].scratch = &scratch[f];
            }
            decodeLayerImages(InflateEngine::Libdeflate, decodes[1], decodes[0], layerWorker);
        }
        const auto readDone = Real::now();
        const bool forward = pass % 2 == 1;
        for (int f = 0; f < 2; ++f)
            cutPassRows(images[f].data(), kRows, reinterpret_cast<std::uint8_t*>(lines[f].data()), kLineRows,
                        bytesPerLine, {4, bands[pass], 0, forward});
        const auto cutDone = Real::now();
        Pass image;
        image.image.plane[0] = lines[1].data();
        image.image.plane[1] = lines[0].data();
        image.image.pixelsPerRow = u32(width);
        image.image.rows = kLineRows;
        image.image.bitsPerPixel = 1;
        image.image.xResDpi = 150;
        image.image.yResDpi = u32(kDpiX);
        image.image.reverse = forward ? 1 : 0;
        machine.driver().startPass();
        tolmSetupPackedImageTransfer(1, handOut, &image);
        tolmSetFreePackedMemoryCallback(1, giveBack, &image);
        const auto setUp = Real::now();
        tolmEnablePrintingWDelay(0, 0);
        const auto enabled = Real::now();
        const auto firstWrites = machine.driver().waitForFirstWrites(kBoards);
        // On the manual clock the pauses took no real time; they count as the boards would get them.
        const double simulatedMs = Ms(clock.now() - simulatedStart).count();
        const double passMs = Ms(firstWrites - started).count() + (manual ? simulatedMs : 0.0);
        totalMs += passMs;
        passTimes.push_back(passMs);
        worstMs = std::max(worstMs, passMs);
        pausesMs += simulatedMs;
        layerReadMs += Ms(readDone - started).count();
        cutMs += Ms(cutDone - readDone).count();
        setupMs += Ms(setUp - cutDone).count();
        enableMs += Ms(enabled - setUp).count();
        writesMs += Ms(std::max(firstWrites, enabled) - enabled).count();
        state.PauseTiming();
        for (int b = 1; b <= kBoards; ++b)
            tolmWaitForImageTransferCompleteWto(b, 10000);
        state.ResumeTiming();
        ++passes;
    }

    const double inchesPerSecond = kXMoveSpeed * kCountsPerSpeedUnit / kCountsPerInch;
    const double printMs = width / kDpiX / inchesPerSecond * 1000.0;
    const double n = double(std::max<std::int64_t>(passes, 1));
    state.counters["meanMs"] = totalMs / n;
    // On a busy machine a single pass the scheduler left waiting moves the mean; the median shows the usual pass.
    std::sort(passTimes.begin(), passTimes.end());
    const double medianMs = passTimes.empty() ? 0.0 : passTimes[passTimes.size() / 2];
    state.counters["medianMs"] = medianMs;
    state.counters["worstMs"] = worstMs;
    state.counters["goalMs"] = kPrescribedPausesMs + kAllowanceMs;
    state.counters["layerReadMs"] = layerReadMs / n;
    // Not part of the pass: the previous layer's drops counted before the layer read.
    state.counters["countMs"] = countMs / n;
    state.counters["cutMs"] = cutMs / n;
    state.counters["setupMs"] = setupMs / n;
    state.counters["enableRealMs"] = enableMs / n;
    // The transfer threads' own share: from the enable call's return to the last board's first write.
    state.counters["writesAfterEnableMs"] = writesMs / n;
    state.counters["sharePct"] = 100.0 * totalMs / n / printMs;
    summaries.push_back({width, manual, totalMs / n, medianMs, worstMs, manual ? pausesMs / n : 0.0, printMs});
}
BENCHMARK(BM_PassSoftware)
    ->ArgsProduct({{256, 2048, 8192}, {0, 1}})
    ->ArgNames({"width", "manual"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40);

void printSummary()
{
    std::printf(
        "\nper pass, layer read to every board's first write; prescribed settle pauses %.0f ms, goal <= %.0f ms\n",
        kPrescribedPausesMs, kPrescribedPausesMs + kAllowanceMs);
    std::printf("%7s  %-8s %9s %9s %9s %10s %12s %8s  %s\n", "width", "clock", "mean ms", "median ms", "worst ms",
                "pauses ms", "beyond (ms)", "print %", "goal");
    for (const Summary& s : summaries) {
        const bool met = s.worstMs <= kPrescribedPausesMs + kAllowanceMs;
        char pauses[16] = "-";
        if (s.manual)
            std::snprintf(pauses, sizeof pauses, "%.1f", s.pausesMs);
        std::printf("%7d  %-8s %9.1f %9.1f %9.1f %10s %5.1f/%5.1f %8.2f  %s\n", s.width,
                    s.manual ? "manual" : "running", s.meanMs, s.medianMs, s.worstMs, pauses,
                    s.meanMs - kPrescribedPausesMs, s.worstMs - kPrescribedPausesMs, 100.0 * s.meanMs / s.printMs,
                    met ? "met" : "not met");
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    printSummary();
    benchmark::Shutdown();
    return 0;
}
