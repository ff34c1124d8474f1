#pragma once
// The usage clock: keeps the running-time counters of config/UseInfo.json. The first pass runs at once, then one
// every 10 minutes; each pass writes the whole file, carrying every counter other parts changed in memory since.

#include <condition_variable>
#include <mutex>

class UsageClock {
public:
    static constexpr long long kPeriodMs = 600000;
    // The totals the end of a run could not write to config/UseInfo.json, for the next start to count in. In the
    // working folder, not beside the counters: a config folder that refused them refuses a new file as well.
    static constexpr const char* kUnsavedTotalsFile = "UseInfo.json.unsaved";
    static constexpr const char* kTotals[] = {"PrintingTotalLayer", "PrintTotalTime", "SystemTotalRunTime"};

    UsageClock() = default;
    ~UsageClock();
    UsageClock(const UsageClock&) = delete;
    UsageClock& operator=(const UsageClock&) = delete;

    // Starts the task once on Qt's global thread pool.
    void start();
    // Ends the task, waits for it (at the end of the run, so the thread pool can wind down) and saves the
    // counters, so what was counted since the last pass is not lost with the process; when the file cannot take
    // them, the totals go to kUnsavedTotalsFile and the log keeps their figures. Once: a later call does nothing.
    void stop();

    // Writes every counter held in memory to config/UseInfo.json (the end of each print job, the end of the run);
    // false when the file could not be written (the counters stay in memory, the operator sees the file named).
    static bool saveCounters();

    // One pass of the counters; public for the first-pass checks.
    static void countPeriod();

private:
    void usageClockTask();
    // Counts in what the last run's end left in kUnsavedTotalsFile, and removes the file once the counters hold it.
    static void countUnsavedTotals();

    std::mutex mutex_;
    std::condition_variable wake_;
    bool started_ = false;
    bool running_ = false;
    bool stopping_ = false;
};
