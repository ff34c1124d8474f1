#include "UnansweredExchanges.h"

#include "clock/Clock.h"
#include "machine/Usb2Can.h"

#include <chrono>
#include <optional>
#include <thread>

void UnansweredExchanges::endNext(const std::atomic<bool>& stopping)
{
    // The report can overtake the bus's own bookkeeping: the request is on the wire a moment before its exchange
    // records its time-out.
    auto& clock = wax::Clock::instance();
    const auto net = std::chrono::steady_clock::now() + wax::Clock::kManualRealLimit;
    while (clock.isManual() && !stopping && machineBus().isOpen() && std::chrono::steady_clock::now() < net) {
        const std::optional<Usb2Can::PendingAnswer> pending = machineBus().pendingAnswer();
        if (pending && pending->exchange > lastEnded_) {
            lastEnded_ = pending->exchange;
            const auto left = pending->deadline - clock.now();
            if (left > wax::Clock::Duration::zero())
                clock.advance(left);
            return;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}
