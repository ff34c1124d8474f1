#include "SleepStepping.h"

#include "machine/Usb2Can.h"

#include <chrono>
#include <thread>

std::optional<wax::Clock::SteadyPoint> awaitSleep(const std::atomic<bool>* done)
{
    auto& clock = wax::Clock::instance();
    const auto guard = std::chrono::steady_clock::now() + wax::Clock::kManualRealLimit;
    for (;;) {
        if (done && *done)
            return std::nullopt;
        // A sleeper that was just woken still counts until it runs again: only a deadline still ahead is a sleep.
        // A request's time-out is one too, so the earliest deadline is read on both sides of the look at the bus:
        // a request that began or ended in between changes it.
        const auto next = clock.nextDeadline();
        if (next && *next > clock.now() && !machineBus().awaitingAnswer() && clock.nextDeadline() == next)
            return next;
        if (std::chrono::steady_clock::now() > guard)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}

SpanRun runUntilSpanEnds(const std::function<int()>& call, int sleeps, wax::Clock::Duration span)
{
    auto& clock = wax::Clock::instance();
    const wax::Clock::ManualSleeps previous = clock.manualSleeps();
    clock.setManual(wax::Clock::ManualSleeps::Wait);

    SpanRun run;
    std::atomic<bool> done{false};
    const auto start = clock.now();
    std::thread caller([&] {
        run.result = call();
        run.took = clock.now() - start;
        done = true;
    });
    auto stepToEnd = [&clock](wax::Clock::SteadyPoint end) { clock.advance(end - clock.now()); };
    while (run.sleepsStepped < sleeps) {
        const auto end = awaitSleep(&done);
        if (!end)
            break;
        stepToEnd(*end);
        ++run.sleepsStepped;
    }
    if (run.sleepsStepped == sleeps && awaitSleep(&done)) {
        clock.advance(span);
        run.spanReached = true;
    }
    while (const auto end = awaitSleep(&done)) {
        stepToEnd(*end);
        ++run.sleepsAfterSpan;
    }
    // Should the guard have run out, the call's sleeps move the clock themselves again, so it still ends.
    clock.setManual(wax::Clock::ManualSleeps::Jump);
    caller.join();
    clock.setManual(previous);
    return run;
}
