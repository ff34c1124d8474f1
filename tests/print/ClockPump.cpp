#include "ClockPump.h"

#include "ThreadsAsleep.h"
#include "clock/Clock.h"

#include <unistd.h>

#include <cstdio>

ClockPump::ClockPump(Gate gate, std::function<bool()> step) : gate_(std::move(gate)), step_(std::move(step))
{
    thread_ = std::thread([this] {
        while (awaitTimeWanted() && step_()) {}
    });
}

ClockPump::~ClockPump()
{
    stop();
}

void ClockPump::stop()
{
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
}

bool ClockPump::awaitTimeWanted()
{
    const auto& clock = wax::Clock::instance();
    // Kept for the pump's thread's life: its files are opened and its ids asked once, not at every step.
    thread_local const pid_t self = gettid();
    thread_local const pid_t mainThread = getpid();
    thread_local testsupport::ThreadStates threads;
    const auto othersAsleep = [&] { return threads.othersAsleep({self, mainThread}); };
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        if (stop_)
            return false;
        // A sleeper that was woken still counts until it runs again: only a deadline still ahead is a wait for
        // time. A request's time-out is such a deadline too, so the earliest one is read on both sides of the looks
        // at the bus and at the threads: a request or a wait that began or ended in between changes it.
        const auto realNow = std::chrono::steady_clock::now();
        const std::thread::id thread = gate_.threadUnderTest();
        const auto nextOf = [&] {
            return thread == std::thread::id() ? clock.nextDeadline() : clock.nextDeadlineOf(thread);
        };
        const auto next = nextOf();
        if (next && *next > clock.now() && (realNow - start >= gate_.grace || !gate_.awaitingAnswer()) &&
            othersAsleep() && nextOf() == next && othersAsleep())
            return true;
        if (realNow - start >= wax::Clock::kManualRealLimit) {
            std::fprintf(stderr, "nothing waited for the test's clock for %lld s: it moves on\n",
                         static_cast<long long>(
                             std::chrono::duration_cast<std::chrono::seconds>(wax::Clock::kManualRealLimit).count()));
            return true;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}
