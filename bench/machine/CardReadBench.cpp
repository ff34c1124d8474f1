// Where the time of reading the four material cards goes (every start and every close of the ink-box door). The
// card library's fixed waits are counted on a clock whose sleeps only move simulated time, so the real time that
// passes is everything else: the library's own code, the serial line and machine-sim's reader board. A reader
// board on a real line adds the bytes' time on the wire at 9600 baud, estimated here from the frames sent.
#include "clock/Clock.h"
#include "machine/card/CardPort.h"
#include "machine/card/CardRecord.h"
#include "machine/card/CpuCard.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

constexpr char kKey[] = "00112233445566778899AABBCCDDEEFF";
// A byte on the wire at 9600 baud: start bit, 8 data bits, stop bit.
constexpr double kByteSeconds = 10.0 / 9600.0;
// The bottle service waits this long before each card (a door close reads four).
constexpr double kServicePauseSeconds = 0.5;

// Counts what goes over the line: frames are the writes, bytes both ways.
class CountingPort : public CardPort {
public:
    explicit CountingPort(std::unique_ptr<CardPort> port) : port_(std::move(port)) {}
    int read(std::uint8_t* buffer, int count) override
    {
        const int n = port_->read(buffer, count);
        bytes += n > 0 ? std::uint64_t(n) : 0;
        return n;
    }
    int write(const std::uint8_t* data, int count) override
    {
        ++frames;
        bytes += std::uint64_t(count);
        return port_->write(data, count);
    }
    std::uint64_t frames = 0;
    std::uint64_t bytes = 0;

private:
    std::unique_ptr<CardPort> port_;
};

// machine-sim with its card reader in a scratch folder that is also the working folder (the key file is read there).
class ReaderBoard {
public:
    ReaderBoard()
    {
        folder_ = std::filesystem::temp_directory_path() / ("bench-cards-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
        std::filesystem::current_path(folder_);
        {
            std::ofstream key("CardKey");
            key << kKey << "\n";
        }
        ::chmod("CardKey", 0600);
        const std::string adapter = (folder_ / "adapter").string();
        const std::string cards = (folder_ / "cards").string();
        const std::string keyFile = (folder_ / "CardKey").string();
        const char* argv[] = {MACHINE_SIM_PROGRAM, "--adapter-link", adapter.c_str(), "--card-link",
                              cards.c_str(),       "--card-key",     keyFile.c_str(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        if (::posix_spawn(&pid_, MACHINE_SIM_PROGRAM, &actions, nullptr, const_cast<char**>(argv), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        for (int i = 0; i < 500 && pid_ > 0 && !std::filesystem::exists(cards); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ::setenv("WAX_SERIAL_COM5", cards.c_str(), 1);
    }
    bool started() const { return pid_ > 0 && std::filesystem::exists(folder_ / "cards"); }
    ~ReaderBoard()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        std::error_code ignored;
        std::filesystem::current_path(std::filesystem::temp_directory_path(), ignored);
        std::filesystem::remove_all(folder_, ignored);
    }

private:
    std::filesystem::path folder_;
    pid_t pid_ = -1;
};

// Reads channels 1 to 4 `state.iterations()` times. With a manual clock the library's waits pass at once and are
// counted; with a running clock they are slept at `scale` times real speed, so the real time beyond them is what
// sleeping itself costs besides the rest (a late wake-up after every 20 ms wait).
// Standard output goes nowhere while it lives (the card library traces every step there).
class QuietStdout {
public:
    QuietStdout()
    {
        std::fflush(stdout);
        saved_ = ::dup(STDOUT_FILENO);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        ::dup2(null, STDOUT_FILENO);
        ::close(null);
    }
    ~QuietStdout()
    {
        std::fflush(stdout);
        ::dup2(saved_, STDOUT_FILENO);
        ::close(saved_);
    }

private:
    int saved_;
};

// The library's waits in one read of the four cards, counted on a clock whose sleeps only move simulated time.
double countedWaits(CpuCard& reader)
{
    wax::ManualClock clock(wax::Clock::ManualSleeps::Jump);
    const auto start = wax::Clock::instance().now();
    for (int channel = 1; channel <= 4; ++channel) {
        CardRecord record{};
        reader.readCard(channel, &record);
    }
    return std::chrono::duration<double>(wax::Clock::instance().now() - start).count();
}

void readFourCards(benchmark::State& state, bool manual, double scale)
{
    ReaderBoard board;
    if (!board.started()) {
        state.SkipWithError("machine-sim did not start");
        return;
    }
    std::optional<QuietStdout> quiet(std::in_place);
    CpuCard reader(1);
    auto port = std::make_unique<CountingPort>(openComPort("COM5", 9600));
    CountingPort* counted = port.get();
    reader.attachPort(std::move(port));
    const double libraryWaits = countedWaits(reader);
    counted->frames = counted->bytes = 0;

    std::unique_ptr<wax::ManualClock> manualClock;
    const double scaleBefore = wax::Clock::instance().scale();
    if (manual)
        manualClock = std::make_unique<wax::ManualClock>(wax::Clock::ManualSleeps::Jump);
    else
        wax::Clock::instance().setScale(scale);
    double real = 0;
    int failed = 0;
    for (auto _ : state) {
        const auto realStart = std::chrono::steady_clock::now();
        for (int channel = 1; channel <= 4; ++channel) {
            CardRecord record{};
            failed += reader.readCard(channel, &record) != 0;
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - realStart).count();
        real += seconds;
        state.SetIterationTime(seconds);
    }
    quiet.reset();
    manualClock.reset();
    wax::Clock::instance().setScale(scaleBefore);
    if (failed) {
        state.SkipWithError("a card could not be read");
        return;
    }
    const double reads = double(state.iterations());
    const double frames = double(counted->frames) / reads;
    // What is not the library's waits, at real speed.
    const double other = real / reads - (manual ? 0 : libraryWaits / scale);
    state.counters["frames"] = frames;
    state.counters["library_waits_s"] = libraryWaits;
    state.counters["other_s"] = other;
    state.counters["other_us_per_frame"] = other / frames * 1e6;
    state.counters["other_over_waits"] = other / libraryWaits;
    if (manual) {
        const double wire = double(counted->bytes) / reads * kByteSeconds;
        state.counters["wire_9600_s"] = wire;
        state.counters["door_close_s"] = libraryWaits + other + 4 * kServicePauseSeconds;
        state.counters["door_close_9600_s"] = libraryWaits + wire + other + 4 * kServicePauseSeconds;
    }
}

// The library's waits counted, not slept: the real time is the library's code, the line and the simulator.
void BM_ReadFourCards(benchmark::State& state)
{
    readFourCards(state, true, 1);
}
BENCHMARK(BM_ReadFourCards)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// The waits slept on the running clock at 20 times real speed: the wake-ups' lateness adds to the rest.
void BM_ReadFourCardsSleeping(benchmark::State& state)
{
    readFourCards(state, false, 20);
}
BENCHMARK(BM_ReadFourCardsSleeping)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
