#include "machine/AxisWait.h"

#include "clock/Clock.h"
#include "machine/MachineRequest.h"
#include "machine/WaitCancel.h"

AxisWaitOutcome waitForAxisStop(const AxisWaitRules& rules, const std::function<int(int timeoutMs)>& poll,
                                const WaitCancel* cancel)
{
    const auto& clock = wax::Clock::instance();
    const auto deadline = clock.now() + rules.limit;
    AxisWaitOutcome outcome;

    // The span decides whether another poll starts; a poll that starts keeps the bus's whole time-out. A
    // shorter one would give up on answers that are merely slow, and such an answer, arriving after the next
    // poll went out, would pass for that poll's report.
    auto pollWithinDeadline = [&](int* result) {
        if (clock.now() >= deadline)
            return false;
        *result = poll(kMachineExchangeTimeoutMs);
        if (*result == kAxisBusGone) {
            outcome.busGone = true;
            return false;
        }
        return true;
    };
    auto countMoving = [&] {
        ++outcome.movingReports;
        return outcome.movingReports < rules.giveUpCount;
    };
    auto sleep = [&](int ms) {
        if (sleepUnlessCancelled(cancel, ms))
            return true;
        outcome.cancelled = true;
        return false;
    };

    int status = 0;
    for (;;) {
        if (isCancelled(cancel)) {
            outcome.cancelled = true;
            return outcome;
        }
        if (!pollWithinDeadline(&status))
            return outcome;
        if (status != 0) {
            if (!countMoving() || !sleep(rules.pollPeriodMs))
                return outcome;
            continue;
        }
        if (!sleep(rules.confirmDelayMs) || !pollWithinDeadline(&status))
            return outcome;
        if (status == 0) {
            outcome.stopped = true;
            return outcome;
        }
        if (rules.failedConfirmationCounts && !countMoving())
            return outcome;
        if (!sleep(rules.pollPeriodMs))
            return outcome;
    }
}
