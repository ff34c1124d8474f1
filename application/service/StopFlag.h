#pragma once
// Ends the service's loops: every sleep of the service and its workers waits on this flag, so a stop is seen at
// once instead of after the sleep.

#include "clock/Clock.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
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
            word_.fetch_or(1u, std::memory_order_release);
        }
        changed_.notify_all();
        wax::Clock::wakeWord(word_);
    }
    void reset()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopped_ = false;
        mirror_ = false;
        word_.fetch_and(~1u, std::memory_order_release);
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
        const wax::Clock& clock = wax::Clock::instance();
        // On a running clock the sleep waits on the word alone, without the lock the service's loops share.
        if (ms >= 0) {
            const wax::Clock::SteadyPoint deadline = clock.now() + std::chrono::milliseconds(ms);
            if (const std::optional<bool> reached = clock.sleepUntilOnWord(deadline, word_))
                return *reached;
            std::unique_lock<std::mutex> lock(mutex_);
            return !clock.waitUntil(changed_, lock, deadline, [this] { return stopped_; });
        }
        std::unique_lock<std::mutex> lock(mutex_);
        return !clock.waitForMs(changed_, lock, ms, [this] { return stopped_; });
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool stopped_ = false;
    std::atomic<bool> mirror_{false};
    // Bit 0: stopped; the clock counts its wakes of the sleeps on it in the rest.
    std::atomic<std::uint32_t> word_{0};
};
