#pragma once
// The optional temperature log "tempLog.csv": once a second, per board, the head temperature word as a
// percentage of its range and the wave-amplifier temperature. Written only when the file already exists.

#include "Event.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>

namespace tolm {

class TempLogControl {
public:
    static TempLogControl& instance();

    // Stops a running log, then starts one for boards 1..lastBoard when "tempLog.csv" exists.
    void restart(int lastBoard, const std::string& formattedTime);
    // Stops the thread (if any) and waits for it.
    void stop();
    bool running() const { return running_.load(); }

private:
    TempLogControl() = default;
    void run();
    void writeLine();

    int firstBoard_ = 1;
    int lastBoard_ = 0;
    std::FILE* stream_ = nullptr;
    std::atomic<bool> stopRequest_{false};
    std::atomic<bool> running_{false};
    Event wake_{Event::Reset::Manual};
    std::thread thread_;
    double lastHeadPercent_ = 0;
    double lastWaveAmpDegrees_ = 0;
};

} // namespace tolm
