#pragma once
// Makes one board's encoder input follow the machine's X: a thread reads X from the machine simulator's link file
// every millisecond of clock time and hands each change, in counts and either way, to the board's encoder.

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

    MachineLink link_;
    std::function<void(std::int64_t)> advance_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::optional<std::int64_t> start_;
    std::thread thread_;
};

} // namespace tolm::sim
