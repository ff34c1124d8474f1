/*
 * Runs a background thread that appends a line of board temperatures to a CSV file about once a
 * second until it is told to stop. The controlling side joins that thread before it closes the
 * stream or changes the board range, so neither needs a lock. A stop sets a flag and signals the
 * event, which cuts the pause between lines short.
 */
#include "board/TempLog.h"

#include "board/BoardRegisters.h"
#include "board/CTolmArray.h"
#include "board/HeadReadings.h"
#include "board/TraceLog.h"

#include <cinttypes>

namespace tolm {

namespace {
constexpr const char* kTempLogName = "tempLog.csv";
constexpr std::uint32_t kHeadTemperatureWord = 0x1004F;
constexpr std::int64_t kPeriodMs = 1000;
} // namespace

TempLogControl& TempLogControl::instance()
{
    static TempLogControl control;
    return control;
}

void TempLogControl::stop()
{
    stopRequest_.store(true);
    wake_.set();
    if (thread_.joinable())
        thread_.join();
    running_.store(false);
    if (stream_) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
}

void TempLogControl::restart(int lastBoard, const std::string& formattedTime)
{
    stop();
    // Opened for reading first because append mode would create the file, and its existence is
    // what enables the log.
    std::FILE* probe = std::fopen(kTempLogName, "r");
    if (!probe)
        return;
    std::fclose(probe);
    std::FILE* stream = std::fopen(kTempLogName, "a+");
    if (!stream) {
        std::printf("Error opening temperture log file: %s\n", kTempLogName);
        return;
    }
    std::fprintf(stream, "%s\n", formattedTime.c_str());
    firstBoard_ = 1;
    lastBoard_ = lastBoard;
    stream_ = stream;
    // Flags and event must be set before the thread starts: run() would end at once if running_
    // were still false.
    stopRequest_.store(false);
    wake_.reset();
    running_.store(true);
    thread_ = std::thread([this] { run(); });
}

void TempLogControl::writeLine()
{
    std::fprintf(stream_, "%" PRId64, TraceLog::instance().elapsed());
    for (int number = firstBoard_; number <= lastBoard_; ++number) {
        if (CTolm* board = lookupBoard(number)) {
            std::uint32_t headWord = 0, waveAmp = 0;
            // A failed read keeps the previous value, so the line still gets its two columns for
            // this board.
            if (board->readHead(kHeadTemperatureWord, &headWord, 1, "tolmReadHead") == tolmSuccess)
                lastHeadPercent_ = percentOfFullRange(headWord);
            if (board->readRegs(reg::kWaveAmpTemperature, &waveAmp, 1, "tolmReadTolm") == tolmSuccess)
                lastWaveAmpDegrees_ = low18Signed(waveAmp) / 512.0;
        }
        std::fprintf(stream_, " , %.2f, %.2f", lastHeadPercent_, lastWaveAmpDegrees_);
    }
    std::fprintf(stream_, "\n");
    std::fflush(stream_);
}

void TempLogControl::run()
{
    while (running_.load()) {
        writeLine();
        if (stopRequest_.load())
            break;
        wake_.wait(kPeriodMs);
    }
    std::printf("tempLogThread() Done\n");
    running_.store(false);
}

} // namespace tolm
