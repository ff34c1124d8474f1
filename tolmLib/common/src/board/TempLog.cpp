#include "board/TempLog.h"

#include "board/CTolmArray.h"
#include "board/TraceLog.h"

#include <cinttypes>

namespace tolm {

namespace {
constexpr const char* kTempLogName = "tempLog.csv";
constexpr std::uint32_t kHeadTemperatureWord = 0x1004F;
constexpr std::uint32_t kWaveAmpTemperature = 0x481D4;
constexpr std::int64_t kPeriodMs = 1000;

// The low 18 bits as a two's-complement number.
std::int32_t signed18(std::uint32_t value)
{
    std::int32_t v = static_cast<std::int32_t>(value & 0x3FFFF);
    return v >= 0x20000 ? v - 0x40000 : v;
}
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
            if (board->readHead(kHeadTemperatureWord, &headWord, 1, "tolmReadHead") == tolmSuccess)
                lastHeadPercent_ = (signed18(headWord) + 131072) / 262144.0 * 100.0;
            if (board->readRegs(kWaveAmpTemperature, &waveAmp, 1, "tolmReadTolm") == tolmSuccess)
                lastWaveAmpDegrees_ = signed18(waveAmp) / 512.0;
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
