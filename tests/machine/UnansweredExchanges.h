#pragma once
// Ends, on the manual clock, the machine-bus exchange that the machine's stand-in has decided to leave unanswered:
// the clock moves exactly to that exchange's own time-out, never to another thread's earlier timer (a worker's
// timer, or one an earlier test left behind), so a silent machine costs no real time and cannot end the wrong wait.

#include <atomic>
#include <cstdint>

class UnansweredExchanges {
public:
    // For one request reported unanswered: waits (a real-time safety net only) until the bus's exchange newer than
    // the last one ended here has recorded its time-out, then advances the clock to it. Returns at once when the
    // clock runs, the bus closes or `stopping` is set.
    void endNext(const std::atomic<bool>& stopping);

private:
    std::uint64_t lastEnded_ = 0;
};
