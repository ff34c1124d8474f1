#pragma once
// A repeating timer on the shared clock: calls a function on a Qt object's thread once per period of simulated
// time (real time on a machine; a manual clock's advances in a test), like a QTimer that follows the clock.
// Ticks whose time passed during a jump of the clock are not made up one by one: one goes out late, and the next
// is the first one not yet past.

#include <QObject>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class ClockTimer {
public:
    // `due`, when given, is asked on the timer's own thread at each tick: a tick it says is not due is not posted, so
    // the context's thread is not woken for a tick that has nothing to do.
    ClockTimer(QObject* context, std::chrono::milliseconds period, std::function<void()> onTick,
               std::function<bool()> due = {});
    // Stops the timer; ticks already posted to the context are dropped with it if it goes first.
    ~ClockTimer();
    // Ends the ticks for good (also when the application quits, before Qt goes); waits for the timer's thread.
    void stop();
    ClockTimer(const ClockTimer&) = delete;
    ClockTimer& operator=(const ClockTimer&) = delete;

private:
    void run();

    QObject* context_;
    std::chrono::milliseconds period_;
    std::function<void()> onTick_;
    std::function<bool()> due_;
    std::chrono::steady_clock::time_point next_; // on the shared clock; set before the thread starts
    std::mutex mutex_;
    std::condition_variable stop_;
    bool stopping_ = false;
    std::thread thread_;
};
