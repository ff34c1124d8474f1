#pragma once
// The machine-bus exchanges that the machine's stand-in has reported it leaves unanswered.
//
// On a manual clock such an exchange ends exactly at its own time-out, never by moving another thread's earlier
// timer (a worker's timer, or one an earlier test left behind); a clock pump holds time still while an exchange
// waits for an answer that is still to come and lets it run on once the exchange is reported unanswered. So a
// silent machine costs no real time and a slow answer never times out, however busy the computer is.
//
// An exchange of several readings ends only once every request no answer has reached is reported: the answers of
// the others may still be on their way when the first report comes.

#include "machine/Usb2Can.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>

class UnansweredExchanges {
public:
    // For one report: the bus's exchange that is waiting for answers, newer than the last one reported, once as
    // many of its requests were reported as it still misses (the report can overtake its exchange's start by a
    // moment, and the other answers of a set of readings can be on their way). Nothing when the report only adds
    // to the count (`moreQueued` says another report is there), when the bus closes or `stopping` is set first, or
    // after a real-time safety net. One thread calls it, the one that reads the reports.
    std::optional<Usb2Can::PendingAnswer> next(const std::atomic<bool>& stopping,
                                               const std::function<bool()>& moreQueued);
    // next(), then, on a manual clock, moves the clock to that exchange's time-out.
    void endNext(const std::atomic<bool>& stopping, const std::function<bool()>& moreQueued);

    // For a clock pump: waits while the bus's exchange waits for an answer that was not reported missing. False
    // when the real-time safety net ran out first (the machine neither answered nor said it would not).
    bool awaitAnswerOrSilence(const std::atomic<bool>& stopping) const;
    // For a clock pump that looks without waiting: the bus's exchange waits for answers the machine reported it
    // leaves unsent, so only time can end it.
    bool silenceReported() const;

private:
    std::atomic<std::uint64_t> lastReported_{0};
    std::uint64_t counting_ = 0; // the exchange the reports so far were counted for
    std::size_t reports_ = 0;
};
