#pragma once
// The poll loop behind waitXStop and waitYzStop: ask the motion status until two reports in a row say
// stopped, or give up after a number of moving reports or a span of time, whichever comes first.
//
// The span keeps a wait on a silent bus (every poll then costs its whole time-out) as long as a wait on a
// stuck axis instead of hours. No poll starts after the span; one that started before it may end up to two
// exchange time-outs later.

#include <chrono>
#include <functional>

class WaitCancel;

struct AxisWaitRules {
    int giveUpCount;                 // moving reports that end the wait
    int pollPeriodMs;                // sleep after a moving report
    int confirmDelayMs;              // sleep between a stopped report and the report that confirms it
    bool failedConfirmationCounts;   // whether a moving report right after a stopped one counts
    std::chrono::milliseconds limit; // give up once this much time has passed
};

// Polls 30 ms apart; X confirms a stop after 20 ms and does not count failed confirmations, Y/Z after
// 30 ms and counts them. The span allows each poll 5 ms for its exchange beyond the nominal minutes.
constexpr AxisWaitRules kXWaitRules{6002, 30, 20, false, std::chrono::milliseconds(6001 * 35)};
constexpr AxisWaitRules kYzWaitRules{10002, 30, 30, true, std::chrono::milliseconds(10001 * 35)};

// A poll's answer when the machine bus itself is gone (the adapter was pulled out): no poll can be answered until
// it is back, and the machine may have missed requests meanwhile, so the wait ends at once.
constexpr int kAxisBusGone = -1;

struct AxisWaitOutcome {
    bool stopped = false;
    bool cancelled = false;
    bool busGone = false;
    int movingReports = 0;
};

// poll(timeoutMs) returns 0 for stopped, kAxisBusGone when the bus is gone, and anything else (also "no answer")
// for moving.
AxisWaitOutcome waitForAxisStop(const AxisWaitRules& rules, const std::function<int(int timeoutMs)>& poll,
                                const WaitCancel* cancel);
