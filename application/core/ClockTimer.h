#pragma once
// A repeating timer on the shared clock: calls a function on a Qt object's thread once per period of simulated
// time (real time on a machine; a manual clock's advances in a test), like a QTimer that follows the clock.
// Ticks whose time passed during a jump of the clock are not made up one by one: one goes out late, and the next
// is the first one not yet past.

#include <clock/Clock.h>

#include <QObject>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class ClockTimer {
public:
    using Duration = wax::Clock::Duration;
    // What `untilDue` answers when the ticks have nothing to do until wake() is called.
    static constexpr Duration kUntilWoken = Duration::max();

    // `untilDue`, when given, is asked on the timer's own thread when a tick comes: how long from now until a tick
    // has something to do (zero or less: this one). The ticks before then are slept through, neither posted nor
    // woken for, and the next one asked is the first of the period's ticks not before then; kUntilWoken sleeps
    // until wake(). Without it every tick is posted.
    ClockTimer(QObject* context, std::chrono::milliseconds period, std::function<void()> onTick,
               std::function<Duration()> untilDue = {});
    // Stops the timer; ticks already posted to the context are dropped with it if it goes first.
    ~ClockTimer();
    // Ends the ticks for good (also when the application quits, before Qt goes); waits for the timer's thread.
    void stop();
    // The ticks may have something to do again: a timer asleep until woken asks at its next tick. Cheap when it
    // is not asleep so: no thread is woken then.
    void wake();
    // True while the timer's thread sleeps with nothing left to do: its next tick's time has not come, or it waits
    // to be woken. A test that moved a manual clock waits for this before it looks at what the ticks did.
    bool caughtUp() const;
    ClockTimer(const ClockTimer&) = delete;
    ClockTimer& operator=(const ClockTimer&) = delete;

    // The simulated time a span of calendar time takes: the calendar keeps to the wall while the clock runs,
    // scaled or not, and moves with the simulated time while it is manual.
    static Duration simulatedSpanOf(std::chrono::milliseconds calendar);

private:
    void run();
    // The first of the period's ticks from `tick` on (tick + k periods, k >= 0) that is not before `from`.
    std::chrono::steady_clock::time_point tickFrom(std::chrono::steady_clock::time_point tick,
                                                   std::chrono::steady_clock::time_point from) const;

    QObject* context_;
    std::chrono::milliseconds period_;
    std::function<void()> onTick_;
    std::function<Duration()> untilDue_;
    mutable std::mutex mutex_;
    std::chrono::steady_clock::time_point next_; // with mutex_: the next tick, on the shared clock
    std::condition_variable stop_;
    bool stopping_ = false;
    bool asleepUntilWoken_ = false; // with mutex_
    bool woken_ = false;            // with mutex_
    bool waiting_ = false;          // with mutex_: the thread sleeps
    std::thread thread_;
};
