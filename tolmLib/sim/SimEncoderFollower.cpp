#include "sim/SimEncoderFollower.h"

#include <clock/Clock.h>

#include <optional>

namespace tolm::sim {

SimEncoderFollower::SimEncoderFollower(const std::string& linkPath, std::function<void(std::int64_t)> advance)
    : link_(linkPath), advance_(std::move(advance)), start_(link_.xPosition()), thread_([this] { follow(); })
{
}

SimEncoderFollower::~SimEncoderFollower()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void SimEncoderFollower::follow()
{
    // X when the boards came up is where the encoder count starts.
    std::optional<std::int64_t> last = start_;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // A wait, not a sleep: under a manual clock only an advance moves this thread on.
            if (wax::Clock::instance().waitForMs(wake_, lock, 1, [this] { return stop_; }))
                return;
        }
        const std::optional<std::int64_t> x = link_.xPosition();
        if (!x)
            continue;
        if (last && *x != *last)
            advance_(*x - *last);
        last = x;
    }
}

} // namespace tolm::sim
