#include "machine/AxisWait.h"

#include "clock/Clock.h"
#include "machine/MachineRequest.h"
#include "machine/WaitCancel.h"

#include <algorithm>

AxisWaitOutcome waitForAxisStop(const AxisWaitRules& rules, const std::function<int(int timeoutMs)>& poll,
                                const WaitCancel* cancel)
{
    const auto& clock = wax::Clock::instance();
    const auto deadline = clock.now() + rules.limit;
    AxisWaitOutcome outcome;

    // Each poll may take two of its time-outs; never let one run past the deadline.
    auto pollWithinDeadline = [&](int* result) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock.now()).count();
        if (left <= 0)
            return false;
        const int timeout = static_cast<int>(std::clamp<std::int64_t>(left / 2, 1, kMachineExchangeTimeoutMs));
        *result = poll(timeout);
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
