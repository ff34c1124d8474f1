#pragma once
// Steps the sleeps of code that polls the machine bus, on the manual clock with waiting sleeps: the clock moves
// only while that code sleeps, never while one of its requests waits for its answer, so an answer however slow
// never times out and each sleep ends exactly when the test says.

#include "clock/Clock.h"

#include <atomic>
#include <functional>
#include <optional>

// The end of the sleep under way, once the code under test sleeps. Nothing when `done` is set first or the real-time
// guard (only there against a hung test) runs out.
std::optional<wax::Clock::SteadyPoint> awaitSleep(const std::atomic<bool>* done = nullptr);

// What runUntilSpanEnds saw.
struct SpanRun {
    int result = 0;
    int sleepsStepped = 0;       // sleeps ended by their own length
    bool spanReached = false;    // a sleep began after them, and the clock was moved by the span there
    int sleepsAfterSpan = 0;     // sleeps that began after that
    wax::Clock::Duration took{}; // clock time from the call to its return
};

// Runs `call` on a thread of its own: ends its first `sleeps` sleeps by their own length, moves the clock on by
// `span` at the next one, then ends every further sleep by its own length until the call returns. The clock's
// sleeps wait for the test meanwhile; the kind of sleeps the clock had is restored afterwards.
SpanRun runUntilSpanEnds(const std::function<int()>& call, int sleeps, wax::Clock::Duration span);
