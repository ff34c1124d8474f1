#pragma once
// The two bytes that end a running console line, every script around it and the print sequences.
// The abort flag is raised by console commands; the stop flag stands for the operator's interrupt and is
// raised from a signal handler, so both are lock-free atomics (a plain byte could be kept in a register).

#include "clock/Clock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>

namespace tolm::console {

inline std::atomic<std::uint8_t> abortFlag{0};
inline std::atomic<std::uint8_t> stopFlag{0};

static_assert(std::atomic<std::uint8_t>::is_always_lock_free, "the stop flag is set from a signal handler");

inline bool lineMustEnd()
{
    return abortFlag.load() != 0 || stopFlag.load() != 0;
}

inline void clearLineFlags()
{
    abortFlag.store(0);
    stopFlag.store(0);
}

// Sleeps `ms` on the clock in short steps, so that the operator's interrupt (a flag a signal handler sets; it
// cannot wake a sleeper) ends a mistyped sleep of days within a step. False when the line had to end.
inline bool sleepUnlessLineEnds(std::int64_t ms)
{
    constexpr std::int64_t kStepMs = 50;
    const wax::Clock& clock = wax::Clock::instance();
    const auto end = clock.now() + std::chrono::milliseconds(ms);
    while (!lineMustEnd()) {
        const std::int64_t left = std::chrono::ceil<std::chrono::milliseconds>(end - clock.now()).count();
        if (left <= 0)
            return true;
        clock.sleepMs(std::min(left, kStepMs));
    }
    return false;
}

} // namespace tolm::console
