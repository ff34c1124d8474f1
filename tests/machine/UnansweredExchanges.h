#pragma once
// The machine-bus exchanges that the machine's stand-in has reported it leaves unanswered.
//
// On a manual clock such an exchange ends exactly at its own time-out, never by moving another thread's earlier
// timer (a worker's timer, or one an earlier test left behind); a clock pump holds time still while an exchange
// waits for an answer that is still to come and lets it run on once the exchange is reported unanswered. So a
// silent machine costs no real time and a slow answer never times out, however busy the computer is.

#include "machine/Usb2Can.h"

#include <atomic>
#include <cstdint>
#include <optional>

class UnansweredExchanges {
public:
    // For one report: the bus's exchange newer than the last one reported, once it has recorded its time-out (the
    // report can overtake that by a moment). Nothing when the bus closes or `stopping` is set first, or after a
    // real-time safety net. One thread calls it, the one that reads the reports.
    std::optional<Usb2Can::PendingAnswer> next(const std::atomic<bool>& stopping);
    // next(), then, on a manual clock, moves the clock to that exchange's time-out.
    void endNext(const std::atomic<bool>& stopping);

    // For a clock pump: waits while the bus's exchange waits for an answer that was not reported missing. False
    // when the real-time safety net ran out first (the machine neither answered nor said it would not).
    bool awaitAnswerOrSilence(const std::atomic<bool>& stopping) const;

private:
    std::atomic<std::uint64_t> lastReported_{0};
};
