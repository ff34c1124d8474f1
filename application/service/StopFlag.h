#pragma once
// Ends the service's loops: every sleep of the service and its workers waits on this flag, so a stop is seen at
// once instead of after the sleep.

#include "clock/Clock.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

class StopFlag {
public:
    void stop()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopped_ = true;
            mirror_ = true;
        }
        changed_.notify_all();
    }
    void reset()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopped_ = false;
        mirror_ = false;
    }
    // The same state for loops that poll an atomic flag.
    const std::atomic<bool>* atomicFlag() const { return &mirror_; }
    bool stopped() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return stopped_;
    }
    // Sleeps on the shared clock; false when the stop came (before or during the sleep).
    bool sleepMs(std::int64_t ms)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return !wax::Clock::instance().waitForMs(changed_, lock, ms, [this] { return stopped_; });
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool stopped_ = false;
    std::atomic<bool> mirror_{false};
};
