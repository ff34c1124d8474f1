#pragma once
// Makes one board's encoder input follow the machine's X: a thread reads X from the machine simulator's link file
// and hands each change, in counts and either way, to the board's encoder. While X moves it reads every
// millisecond of clock time; at rest it sleeps until the machine publishes something new (or, for a writer that
// does not wake it, until a quarter of a second of real time has passed).

#include "sim/MachineLink.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace tolm::sim {

class SimEncoderFollower {
public:
    SimEncoderFollower(const std::string& linkPath, std::function<void(std::int64_t counts)> advance);
    ~SimEncoderFollower();
    SimEncoderFollower(const SimEncoderFollower&) = delete;
    SimEncoderFollower& operator=(const SimEncoderFollower&) = delete;

private:
    void follow();
    // Waits for the next look; true when the follower is to stop.
    bool waitForNextLook(const std::optional<MachineLink::Record>& record, bool moved);

    MachineLink link_;
    std::function<void(std::int64_t)> advance_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::optional<MachineLink::Record> start_;
    std::thread thread_;
};

} // namespace tolm::sim
