#include "ClockPumpGate.h"

#include "clock/Clock.h"

#include <cstdio>
#include <thread>

bool awaitTimeWanted(BoardClockBridge& bridge, const std::atomic<bool>& stop,
                     const std::function<bool()>& awaitingAnswer, std::chrono::steady_clock::duration grace,
                     const std::function<std::thread::id()>& threadUnderTest)
{
    const auto& clock = wax::Clock::instance();
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        if (stop)
            return false;
        if (bridge.takeLook())
            return true;
        // A sleeper that was woken still counts until it runs again: only a deadline still ahead is a wait for
        // time. A request's time-out is such a deadline too, so the earliest one is read on both sides of the look
        // at the bus: a request that began or ended in between changes it.
        const auto realNow = std::chrono::steady_clock::now();
        const std::thread::id thread = threadUnderTest();
        const auto nextOf = [&] {
            return thread == std::thread::id() ? clock.nextDeadline() : clock.nextDeadlineOf(thread);
        };
        const auto next = nextOf();
        if (next && *next > clock.now() && (realNow - start >= grace || !awaitingAnswer()) && nextOf() == next)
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
