/*
 * Matches the machine's reports of unanswered requests with the exchange the bus is waiting on.
 * next() counts reports and publishes a fully reported exchange in lastReported_; endNext() then
 * moves a manual clock to its deadline. The const queries read that atomic from other threads,
 * relying on exchange numbers that rise, so anything up to lastReported_ counts as reported.
 */
#include "UnansweredExchanges.h"

#include "clock/Clock.h"

#include <chrono>
#include <thread>

namespace {
constexpr auto kPoll = std::chrono::microseconds(200);
}

std::optional<Usb2Can::PendingAnswer> UnansweredExchanges::next(const std::atomic<bool>& stopping,
                                                                const std::function<bool()>& moreQueued)
{
    const auto net = std::chrono::steady_clock::now() + wax::Clock::kManualRealLimit;
    // Keeps this call's one report from being added again on every poll.
    bool counted = false;
    while (!stopping && machineBus().isOpen() && std::chrono::steady_clock::now() < net) {
        const std::optional<Usb2Can::PendingAnswer> pending = machineBus().pendingAnswer();
        if (pending && pending->exchange > lastReported_ && pending->missing > 0) {
            if (pending->exchange != counting_) {
                counting_ = pending->exchange;
                reports_ = 0;
                counted = false;
            }
            if (!counted) {
                ++reports_;
                counted = true;
            }
            // With three readings out and two of them silent, the first report gives 1 against up
            // to 3 missing; the one answer lowers missing to 2, and the second report brings the
            // count to 2, which ends the wait.
            if (reports_ >= pending->missing) {
                lastReported_ = pending->exchange;
                return pending;
            }
            // The count stays in reports_, so the call for the queued report builds on it; waiting
            // here instead would keep that report from being read.
            if (moreQueued && moreQueued())
                return std::nullopt;
        } else if (counted) {
            // The exchange it was counted for got its answers after all: the report is of a later one.
            --reports_;
            counted = false;
        }
        std::this_thread::sleep_for(kPoll);
    }
    return std::nullopt;
}

void UnansweredExchanges::endNext(const std::atomic<bool>& stopping, const std::function<bool()>& moreQueued)
{
    const std::optional<Usb2Can::PendingAnswer> pending = next(stopping, moreQueued);
    auto& clock = wax::Clock::instance();
    if (!pending || !clock.isManual())
        return;
    // A deadline already passed leaves nothing to add, and the clock is never moved back.
    const auto left = pending->deadline - clock.now();
    if (left > wax::Clock::Duration::zero())
        clock.advance(left);
}

bool UnansweredExchanges::awaitAnswerOrSilence(const std::atomic<bool>& stopping) const
{
    const auto net = std::chrono::steady_clock::now() + wax::Clock::kManualRealLimit;
    for (;;) {
        const std::optional<Usb2Can::PendingAnswer> pending = machineBus().pendingAnswer();
        // True also covers no exchange at all and a stop, so it means the pump may go on, not that
        // an answer came.
        if (!pending || pending->exchange <= lastReported_ || stopping)
            return true;
        if (std::chrono::steady_clock::now() >= net)
            return false;
        std::this_thread::sleep_for(kPoll);
    }
}

bool UnansweredExchanges::silenceReported() const
{
    const std::optional<Usb2Can::PendingAnswer> pending = machineBus().pendingAnswer();
    return pending && pending->exchange <= lastReported_;
}
