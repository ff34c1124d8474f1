#include "UnansweredExchanges.h"

#include "clock/Clock.h"

#include <chrono>
#include <thread>

namespace {
constexpr auto kPoll = std::chrono::microseconds(200);
}

std::optional<Usb2Can::PendingAnswer> UnansweredExchanges::next(const std::atomic<bool>& stopping)
{
    const auto net = std::chrono::steady_clock::now() + wax::Clock::kManualRealLimit;
    while (!stopping && machineBus().isOpen() && std::chrono::steady_clock::now() < net) {
        const std::optional<Usb2Can::PendingAnswer> pending = machineBus().pendingAnswer();
        if (pending && pending->exchange > lastReported_) {
            lastReported_ = pending->exchange;
            return pending;
        }
        std::this_thread::sleep_for(kPoll);
    }
    return std::nullopt;
}

void UnansweredExchanges::endNext(const std::atomic<bool>& stopping)
{
    const std::optional<Usb2Can::PendingAnswer> pending = next(stopping);
    auto& clock = wax::Clock::instance();
    if (!pending || !clock.isManual())
        return;
    const auto left = pending->deadline - clock.now();
    if (left > wax::Clock::Duration::zero())
        clock.advance(left);
}

bool UnansweredExchanges::awaitAnswerOrSilence(const std::atomic<bool>& stopping) const
{
    const auto net = std::chrono::steady_clock::now() + wax::Clock::kManualRealLimit;
    for (;;) {
        const std::optional<Usb2Can::PendingAnswer> pending = machineBus().pendingAnswer();
        if (!pending || pending->exchange <= lastReported_ || stopping)
            return true;
        if (std::chrono::steady_clock::now() >= net)
            return false;
        std::this_thread::sleep_for(kPoll);
    }
}
