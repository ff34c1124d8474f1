#pragma once
// The poll loop behind waitXStop and waitYzStop: ask the motion status until two reports in a row say
// stopped, or give up after a number of moving reports or a span of time, whichever comes first.
//
// The span keeps a wait on a silent bus (every poll then costs its whole time-out) as long as a wait on a
// stuck axis instead of hours; each poll is given at most the time that is left.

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

struct AxisWaitOutcome {
    bool stopped = false;
    bool cancelled = false;
    int movingReports = 0;
};

// poll(timeoutMs) returns 0 for stopped and anything else (also "no answer") for moving.
AxisWaitOutcome waitForAxisStop(const AxisWaitRules& rules, const std::function<int(int timeoutMs)>& poll,
                                const WaitCancel* cancel);
