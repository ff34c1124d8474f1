/*
 * Compares the ink levels of each enabled head with a threshold and opens solenoids for those that
 * need ink. One background thread repeats inkLoadRound and sleeps between rounds on a condition
 * variable, so a stop request can cut the wait short. Its state is a single process-wide object
 * whose mutex guards the start and stop flags, while the settings are atomics read afresh for each
 * round.
 */
#include "console/InkLoad.h"

#include "console/Corvane.h"
#include "console/HardwareLocks.h"

#include "clock/Clock.h"
#include "heads/HeadExportFrame.h"

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

namespace tolm::console {

namespace {

constexpr double kFullScaleCounts = 103353.0;

struct InkLoadThread {
    std::mutex mutex;
    std::condition_variable wake;
    bool started = false;
    bool stopping = false;
    std::thread thread;
};

InkLoadThread& dosing()
{
    static InkLoadThread instance;
    return instance;
}

} // namespace

void inkLoadRound(Corvane& console)
{
    const std::int32_t threshold = inkFullThresholdCounts(inkLoadSettings().inkFullThresholdPercent.load());
    std::shared_lock lock(hardwareLock());
    for (int slot = 1; slot <= console.settings.numBoards && slot <= kHeadSlots; ++slot) {
        Head* head = console.headSlot(slot);
        if (!head || !head->inkLoadEnabled.load())
            continue;
        std::uint32_t levels[4] = {};
        TolmStatus status = tolmFailure;
        {
            // Held for the level query only and released before the solenoids are switched.
            std::lock_guard model(headModelLock(head->tolmNum));
            if (CHead* h = lookupHead(head->tolmNum))
                status = h->getInkLevels(&levels[0], &levels[1], &levels[2], &levels[3]);
        }
        // Without valid levels the head gets no dose in this round.
        if (status != tolmSuccess)
            continue;
        const float seconds = head->doseDurationSecs.load();
        for (int solenoid = 1; solenoid <= 4; ++solenoid) {
            if (!inkSensorNeedsDose(threshold, levels[solenoid - 1]))
                continue;
            head->setSolenoidOnTime(solenoid, seconds);
            std::printf("Activate tolm %d solenoid %d for %.2f seconds.\n", head->tolmNum, solenoid,
                        static_cast<double>(seconds));
            std::fflush(stdout);
        }
    }
}

namespace {

void inkLoadHandler(Corvane* console)
{
    std::printf("inkLoadHandler()\n");
    std::fflush(stdout);
    InkLoadThread& t = dosing();
    for (;;) {
        inkLoadRound(*console);
        const auto ms = static_cast<std::int64_t>(static_cast<double>(inkLoadSettings().doseIntervalSecs.load()) *
                                                  1000.0);
        std::unique_lock lock(t.mutex);
        // Waiting gives up the mutex, so stopInkLoadThread can set the flag. A true result means
        // stop; a timeout starts the next round.
        if (wax::Clock::instance().waitForMs(t.wake, lock, ms, [&] { return t.stopping; }))
            return;
    }
}

} // namespace

InkLoadSettings& inkLoadSettings()
{
    static InkLoadSettings settings;
    return settings;
}

std::int32_t inkFullThresholdCounts(float percent)
{
    // The default 98.2 gives 101492, and -50 gives -51676, as the cast cuts towards zero.
    return static_cast<std::int32_t>(static_cast<double>(percent) / 100.0 * kFullScaleCounts);
}

bool inkSensorFull(std::int32_t threshold, std::uint32_t level)
{
    // Widened to 64 bits so that levels from 2^31 up stay positive.
    const auto reading = static_cast<std::int64_t>(level);
    return threshold >= 0 ? reading > threshold : reading < -static_cast<std::int64_t>(threshold);
}

// A reading equal to the threshold is neither full nor dosed, and a threshold of 0 never doses. At
// -51676 a level of 60000 is dosed and 40000 is not.
bool inkSensorNeedsDose(std::int32_t threshold, std::uint32_t level)
{
    const auto reading = static_cast<std::int64_t>(level);
    if (threshold > 0)
        return reading < threshold;
    if (threshold < 0)
        return reading > -static_cast<std::int64_t>(threshold);
    return false;
}

bool startInkLoadThread(Corvane& console)
{
    InkLoadThread& t = dosing();
    std::lock_guard lock(t.mutex);
    if (t.started)
        return false;
    t.started = true;
    t.stopping = false;
    t.thread = std::thread(inkLoadHandler, &console);
    return true;
}

bool inkLoadThreadStarted()
{
    InkLoadThread& t = dosing();
    std::lock_guard lock(t.mutex);
    return t.started;
}

void stopInkLoadThread()
{
    InkLoadThread& t = dosing();
    {
        // The lock must be gone before the join: the thread needs this mutex to see the flag, and
        // joining with it held would hang.
        std::lock_guard lock(t.mutex);
        t.stopping = true;
    }
    t.wake.notify_all();
    if (t.thread.joinable())
        t.thread.join();
    std::lock_guard lock(t.mutex);
    t.started = false; // a later session starts it again
}

} // namespace tolm::console
