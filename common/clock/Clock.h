#pragma once
// The one clock behind every sleep, time-out and time stamp of the printer software and its simulators.
//
// Simulated time = real time since start-up x scale + offset. On a machine the scale is 1 and the offset 0.
// Tests and simulated runs raise the scale (procedures that take minutes finish in milliseconds) or push the
// offset forward (a trace five seconds later, without waiting five seconds). The scale comes from the
// environment variable WAX_CLOCK_SCALE at first use and can be changed by tests at any time.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace wax {

class Clock {
public:
    using Duration = std::chrono::nanoseconds;
    using SteadyPoint = std::chrono::steady_clock::time_point;
    using WallPoint = std::chrono::system_clock::time_point;

    static Clock& instance();

    // Monotonic simulated time.
    SteadyPoint now() const;
    // Calendar time on the simulated clock.
    WallPoint wallNow() const;
    // Calendar time in whole seconds since 1970.
    std::int64_t wallSeconds() const;
    // Milliseconds since start-up on the simulated clock (the multimedia-timer style millisecond count).
    std::uint32_t milliseconds() const;

    void sleepFor(Duration simulated) const;
    void sleepMs(std::int64_t ms) const { sleepFor(std::chrono::milliseconds(ms)); }

    // Real time that a simulated span takes at the present scale.
    Duration toReal(Duration simulated) const;

    // Waits on a condition variable for at most `simulated` time (negative: without limit).
    // Returns the predicate's value at the end, like std::condition_variable::wait_for.
    template <class Predicate>
    bool waitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, Duration simulated,
                 Predicate predicate) const
    {
        if (simulated < Duration::zero()) {
            cv.wait(lock, predicate);
            return true;
        }
        return cv.wait_for(lock, toReal(simulated), predicate);
    }
    template <class Predicate>
    bool waitForMs(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, std::int64_t ms,
                   Predicate predicate) const
    {
        return waitFor(cv, lock, ms < 0 ? Duration(-1) : Duration(std::chrono::milliseconds(ms)), predicate);
    }

    double scale() const;
    void setScale(double scale);
    // Moves simulated time forward at once (sleepers already asleep are not woken early).
    void advance(Duration by);
    // While on, a sleep moves simulated time forward by its length and returns at once: with time otherwise
    // held still, a procedure that sleeps for hours runs in its caller's real time, and every step it takes
    // lands at an exact simulated instant.
    void setSleepsAdvance(bool on);
    bool sleepsAdvance() const;

private:
    Clock();
    Duration simulatedSinceStart() const;

    mutable std::mutex mutex_;
    std::chrono::steady_clock::time_point realStart_;
    std::chrono::system_clock::time_point wallStart_;
    // Simulated time accumulated before the last scale change, and the real instant of that change.
    mutable Duration simulatedBase_{0}; // sleeps that advance time move it
    std::chrono::steady_clock::time_point realBase_;
    double scale_ = 1.0;
    bool sleepsAdvance_ = false;
};

} // namespace wax
