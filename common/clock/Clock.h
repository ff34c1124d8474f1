#pragma once
// The one clock behind every sleep, time-out and time stamp of the printer software and its simulators.
//
// Running (the default): simulated time = real time since start-up x scale + offset. On a machine the scale is
// 1 and the offset 0. Simulated runs raise the scale (procedures that take minutes finish in milliseconds); the
// scale comes from the environment variable WAX_CLOCK_SCALE at first use and can be changed at any time.
// Calendar time (wallNow and the rest) is not scaled while the clock runs: a fast simulated printer still stamps
// its logs, queue and history with the time of day on the wall. It moves with advance() like the simulated time,
// so under a manual clock stamps follow the test's steps.
//
// Manual: simulated time stands still and moves only by advance(), so a test decides exactly when a time-out or
// a timer comes due, however busy the machine is. advance() wakes every sleeper and waiter whose time has come.
// Sleeps either wait for advance() like everything else (ManualSleeps::Wait), or are themselves the way time
// moves (ManualSleeps::Jump): a sleep of 30 ms advances the clock by 30 ms and returns at once, which lets code
// under test that sleeps between steps run straight through on one thread while waits for events (answers,
// completions) still end only on their event or on an advance().

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace wax {

class Clock {
public:
    using Duration = std::chrono::nanoseconds;
    using SteadyPoint = std::chrono::steady_clock::time_point;
    using WallPoint = std::chrono::system_clock::time_point;

    enum class ManualSleeps { Wait, Jump };

    // A manual clock has no real-time equivalent: what must still be bounded in real time (a thread of the
    // operating system that has to answer) gets this much.
    static constexpr Duration kManualRealLimit = std::chrono::seconds(30);

    static Clock& instance();

    // Monotonic simulated time.
    SteadyPoint now() const;
    // Calendar time on the simulated clock.
    WallPoint wallNow() const;
    // Calendar time in whole seconds since 1970.
    std::int64_t wallSeconds() const;
    // Calendar time in milliseconds since 1970.
    std::int64_t wallMilliseconds() const;
    // Milliseconds since start-up on the simulated clock (the multimedia-timer style millisecond count).
    std::uint32_t milliseconds() const;

    void sleepFor(Duration simulated) const;
    void sleepMs(std::int64_t ms) const { sleepFor(std::chrono::milliseconds(ms)); }
    // A sleep on a running clock that a stop ends, waiting in the kernel on the stop's word alone: bit 0 of `stop`
    // says stopped (whoever sets it calls wakeWord), the rest counts wakes. True at `deadline`, false once stopped;
    // nullopt when the clock is or becomes manual first (the caller then waits on its condition as on a manual
    // clock, which a stop also notifies).
    std::optional<bool> sleepUntilOnWord(SteadyPoint deadline, std::atomic<std::uint32_t>& stop) const;
    // Wakes every thread waiting on `word` in the kernel.
    static void wakeWord(std::atomic<std::uint32_t>& word);

    // Real time that a simulated span takes at the present scale (kManualRealLimit while manual).
    Duration toReal(Duration simulated) const;

    // Waits on a condition variable for at most `simulated` time (negative: without limit).
    // Returns the predicate's value at the end, like std::condition_variable::wait_for. Whoever makes the
    // predicate true notifies `cv` as usual; the clock notifies it when its limit comes, when a wait without
    // a limit sees time move (advance), and at a change of scale or mode.
    template <class Predicate>
    bool waitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, Duration simulated,
                 Predicate predicate) const
    {
        if (predicate())
            return true;
        if (simulated == Duration::zero())
            return false;
        return waitLimited(cv, lock,
                           simulated < Duration::zero() ? std::nullopt : std::optional<SteadyPoint>(now() + simulated),
                           predicate);
    }
    // Waits like waitFor until a point of simulated time. A loop that waits for the rest of a span up to a
    // deadline of its own uses this: the rest worked out beforehand would end late by however far time moved in
    // between, and on a manual clock that waiter would miss the advance that was meant to end it.
    template <class Predicate>
    bool waitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, SteadyPoint deadline,
                   Predicate predicate) const
    {
        return waitLimited(cv, lock, deadline, predicate);
    }
    // Waits like waitUntil, but the end is not counted among the deadlines (nextDeadline, timedWaiters): a manual
    // clock is never moved to it for this wait's sake, and the wait ends there only once time has passed it. With
    // SteadyPoint::max() the wait has no end, and (unlike a wait without a limit) no move of the clock wakes it: only
    // its condition's notification or a change of the clock's mode or scale.
    template <class Predicate>
    bool waitUntilUncounted(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, SteadyPoint deadline,
                            Predicate predicate) const
    {
        return waitLimited(cv, lock, deadline, predicate, false);
    }
    template <class Predicate>
    bool waitForMs(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, std::int64_t ms,
                   Predicate predicate) const
    {
        return waitFor(cv, lock, ms < 0 ? Duration(-1) : Duration(std::chrono::milliseconds(ms)), predicate);
    }

    double scale() const;
    // Sets the running scale; a manual clock keeps standing still and runs at this scale when it resumes.
    void setScale(double scale);

    // Stops simulated time where it is (ManualSleeps says what a sleep does meanwhile), or lets it run again
    // from there at the present scale.
    void setManual(ManualSleeps sleeps = ManualSleeps::Wait);
    void setRunning();
    bool isManual() const;
    ManualSleeps manualSleeps() const;

    // Moves simulated time forward at once and wakes every sleeper and waiter whose time has come.
    void advance(Duration by);
    // Threads asleep or waiting on the clock with a time limit: how many, and the earliest end among them.
    int timedWaiters() const;
    std::optional<SteadyPoint> nextDeadline() const;
    // The earliest end of a timed sleep or wait of one thread: whether the thread under test waits for time, while
    // threads of their own (a repeating timer) always do.
    std::optional<SteadyPoint> nextDeadlineOf(std::thread::id thread) const;
    // Advances to the earliest end of a timed sleep or wait. Without one, waits up to `realLimit` of real time for
    // one to begin (the thread under test may be on its way). False when none began.
    bool advanceToNextDeadline(Duration realLimit = std::chrono::seconds(20));

private:
    Clock();

    template <class Predicate>
    bool waitLimited(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                     const std::optional<SteadyPoint>& deadline, Predicate& predicate, bool counted = true) const
    {
        WaiterRegistration registration(*this, cv, deadline, counted);
        for (;;) {
            if (predicate())
                return true;
            const std::optional<Duration> slice = waitSlice(deadline);
            if (slice && *slice <= Duration::zero())
                return predicate();
            if (slice)
                cv.wait_for(lock, *slice);
            else
                cv.wait(lock);
        }
    }
    Duration simulatedSinceStart() const;
    Duration simulatedSinceStartLocked() const;
    Duration calendarSinceStartLocked() const;

    // How long a waiter waits in real time before it looks at the clock again: nullopt without limit, zero or
    // less when the deadline has passed.
    std::optional<Duration> waitSlice(const std::optional<SteadyPoint>& deadline) const;

    // Every waiter is known while it waits, so that advance() and changes of scale or mode can wake it.
    class WaiterRegistration {
    public:
        WaiterRegistration(const Clock& clock, std::condition_variable& cv, std::optional<SteadyPoint> deadline,
                           bool counted);
        ~WaiterRegistration();
        WaiterRegistration(const WaiterRegistration&) = delete;
        WaiterRegistration& operator=(const WaiterRegistration&) = delete;

    private:
        const Clock& clock_;
        std::condition_variable& cv_;
        std::optional<SteadyPoint> deadline_;
        bool counted_;
    };
    // Wakes the sleepers and waiters whose end has come by `reached`, and the waiters without an end (they may look
    // at the time in their condition): after a move of a manual clock the others would only look and sleep again.
    // Without `reached`, every one (a change of scale or mode, or any move of a running clock: each works out its
    // real wait again).
    void wake(const std::optional<SteadyPoint>& reached = std::nullopt) const;
    void addDeadlineLocked(SteadyPoint deadline) const;
    void removeDeadlineLocked(SteadyPoint deadline) const;
    struct SleepSignal;
    // A sleep under way, known by its end (a deadline) and woken through its signal.
    void addSleeperLocked(SteadyPoint deadline, SleepSignal& signal) const;
    void removeSleeperLocked(SteadyPoint deadline, const SleepSignal& signal) const;
    // On a running clock, with mutex_ held by `lock`: lets it go for one wait in the kernel on `word` while it holds
    // `seen`, for `left` of simulated time at the present scale, and takes it back.
    void waitOnWordUnlocked(std::unique_lock<std::mutex>& lock, std::atomic<std::uint32_t>& word, std::uint32_t seen,
                            Duration left) const;
    SteadyPoint nowLocked() const;

    mutable std::mutex mutex_;
    // How a sleep under way is woken: on a manual clock by its condition; on a running clock its thread waits in
    // the kernel on its word alone, which a wake moves (one system call a sleep instead of a wait and a wake of the
    // clock's lock as it is taken back).
    struct SleepSignal {
        std::condition_variable cv;
        std::atomic<std::uint32_t> ownWord{0};
        std::atomic<std::uint32_t>* word = &ownWord; // the word its thread waits on: its own or a stop's
        bool onWord = false;                         // with mutex_
    };
    // Each sleep under way, its end and how to wake it.
    struct Sleeper {
        SteadyPoint deadline;
        SleepSignal* signal;
    };
    mutable std::vector<Sleeper> sleepers_; // with mutex_
    std::chrono::steady_clock::time_point realStart_;
    std::chrono::system_clock::time_point wallStart_;
    // Simulated time accumulated before the last change of scale or mode, and the real instant of that change.
    Duration simulatedBase_{0};
    std::chrono::steady_clock::time_point realBase_;
    // Calendar time since start-up accumulated the same way, but at real speed.
    Duration calendarBase_{0};
    double scale_ = 1.0;
    bool manual_ = false;
    ManualSleeps manualSleeps_ = ManualSleeps::Wait;

    mutable std::mutex waitersMutex_;
    struct Waiter {
        std::condition_variable* cv;
        std::optional<SteadyPoint> deadline;
    };
    mutable std::vector<Waiter> waiters_; // with waitersMutex_
    // The end of a timed sleep or wait and the thread that waits.
    struct TimedWait {
        SteadyPoint deadline;
        std::thread::id thread;
    };
    mutable std::vector<TimedWait> deadlines_;         // with mutex_: ends of timed sleeps and waits
    mutable std::condition_variable deadlinesChanged_; // with mutex_
};

// Holds the clock manual for a scope (a test), then restores the mode and scale it found.
class ManualClock {
public:
    explicit ManualClock(Clock::ManualSleeps sleeps = Clock::ManualSleeps::Wait);
    ~ManualClock();
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    void advance(Clock::Duration by) { Clock::instance().advance(by); }
    void advanceMs(std::int64_t ms) { advance(std::chrono::milliseconds(ms)); }

private:
    bool wasManual_;
    Clock::ManualSleeps sleeps_;
    double scale_;
};

} // namespace wax
