// The shared clock in its manual mode: time stands still, advance() wakes exactly the sleepers and waiters whose
// time has come, sleeps can be what moves time, and a running clock's sleepers are woken by advance() too.
#include "clock/Clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;
using wax::Clock;

namespace {
// Generous real-time net: a thread the clock should have woken is given this long before the test fails.
constexpr auto kSafetyNet = 20s;

void waitForTimedWaiters(int count)
{
    const auto giveUp = std::chrono::steady_clock::now() + kSafetyNet;
    while (Clock::instance().timedWaiters() < count && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(1ms);
    ASSERT_EQ(Clock::instance().timedWaiters(), count);
}
} // namespace

TEST(ClockTest, ManualTimeStandsStillAndAdvanceWakesOnlySleepersWhoseTimeHasCome)
{
    wax::ManualClock manual;
    auto& clock = Clock::instance();
    const auto start = clock.now();
    std::this_thread::sleep_for(2ms);
    EXPECT_EQ(clock.now(), start);

    std::atomic<int> woken{0};
    std::thread shortSleeper([&] {
        clock.sleepFor(100ms);
        ++woken;
    });
    std::thread longSleeper([&] {
        clock.sleepFor(300ms);
        ++woken;
    });
    waitForTimedWaiters(2);
    EXPECT_EQ(clock.nextDeadline(), start + 100ms);

    manual.advanceMs(99);
    EXPECT_EQ(woken, 0);
    manual.advanceMs(1);
    shortSleeper.join();
    EXPECT_EQ(woken, 1);
    waitForTimedWaiters(1);
    EXPECT_EQ(clock.now(), start + 100ms);

    EXPECT_TRUE(clock.advanceToNextDeadline());
    longSleeper.join();
    EXPECT_EQ(woken, 2);
    EXPECT_EQ(clock.now(), start + 300ms);
    EXPECT_EQ(clock.timedWaiters(), 0);
    EXPECT_FALSE(clock.advanceToNextDeadline(1ms));
}

TEST(ClockTest, EachThreadsTimedWaitsAreKnownApartEvenWithTheSameEnd)
{
    wax::ManualClock manual;
    auto& clock = Clock::instance();
    const auto start = clock.now();

    std::thread sleeper([&] { clock.sleepFor(100ms); });
    waitForTimedWaiters(1);
    // A wait of another thread that ends at the same time, then ends early on its event.
    std::mutex mutex;
    std::condition_variable cv;
    bool event = false;
    std::atomic<bool> waiterDone{false};
    std::thread waiter([&] {
        std::unique_lock<std::mutex> lock(mutex);
        clock.waitFor(cv, lock, 100ms, [&] { return event; });
        waiterDone = true;
    });
    waitForTimedWaiters(2);
    const std::thread::id sleeperId = sleeper.get_id();
    const std::thread::id waiterId = waiter.get_id();
    EXPECT_EQ(clock.nextDeadlineOf(sleeperId), start + 100ms);
    EXPECT_EQ(clock.nextDeadlineOf(waiterId), start + 100ms);
    EXPECT_EQ(clock.nextDeadlineOf(std::this_thread::get_id()), std::nullopt);

    {
        std::lock_guard<std::mutex> lock(mutex);
        event = true;
    }
    cv.notify_all();
    waiter.join();
    EXPECT_TRUE(waiterDone);
    // The waiter took its own entry away, not the sleeper's.
    EXPECT_EQ(clock.nextDeadlineOf(waiterId), std::nullopt);
    EXPECT_EQ(clock.nextDeadlineOf(sleeperId), start + 100ms);
    EXPECT_EQ(clock.timedWaiters(), 1);

    manual.advanceMs(100);
    sleeper.join();
    EXPECT_EQ(clock.timedWaiters(), 0);
    EXPECT_EQ(clock.nextDeadline(), std::nullopt);
}

TEST(ClockTest, AWaitEndsOnItsEventOrWhenAdvancePassesItsLimit)
{
    wax::ManualClock manual;
    auto& clock = Clock::instance();
    std::mutex mutex;
    std::condition_variable cv;
    bool ready = false;

    // Time-out: only simulated time decides it.
    auto timedOut = std::async(std::launch::async, [&] {
        std::unique_lock<std::mutex> lock(mutex);
        return clock.waitForMs(cv, lock, 50, [&] { return ready; });
    });
    waitForTimedWaiters(1);
    EXPECT_EQ(timedOut.wait_for(20ms), std::future_status::timeout);
    manual.advanceMs(50);
    ASSERT_EQ(timedOut.wait_for(kSafetyNet), std::future_status::ready);
    EXPECT_FALSE(timedOut.get());

    // The event: the wait ends without time passing.
    const auto before = clock.now();
    auto signalled = std::async(std::launch::async, [&] {
        std::unique_lock<std::mutex> lock(mutex);
        return clock.waitForMs(cv, lock, 50, [&] { return ready; });
    });
    waitForTimedWaiters(1);
    {
        std::lock_guard<std::mutex> lock(mutex);
        ready = true;
    }
    cv.notify_all();
    ASSERT_EQ(signalled.wait_for(kSafetyNet), std::future_status::ready);
    EXPECT_TRUE(signalled.get());
    EXPECT_EQ(clock.now(), before);

    // A wait without limit is not ended by time.
    ready = false;
    std::unique_lock<std::mutex> lock(mutex);
    EXPECT_FALSE(clock.waitForMs(cv, lock, 0, [&] { return ready; }));
}

// A wait whose end is not counted among the deadlines (a simulated board's own time limit) is never the end a
// manual clock is moved to, but ends once the test's moves pass it.
TEST(ClockTest, AnUncountedEndIsNoDeadlineButEndsTheWaitOnceTimePassesIt)
{
    wax::ManualClock manual;
    auto& clock = Clock::instance();
    const auto start = clock.now();
    std::mutex mutex;
    std::condition_variable cv;
    bool waiting = false;
    auto uncounted = std::async(std::launch::async, [&] {
        std::unique_lock<std::mutex> lock(mutex);
        return clock.waitUntilUncounted(cv, lock, start + 100ms, [&] {
            waiting = true;
            return false;
        });
    });
    std::thread sleeper([&] { clock.sleepFor(300ms); });
    waitForTimedWaiters(1);
    const auto giveUp = std::chrono::steady_clock::now() + kSafetyNet;
    for (bool seen = false; !seen && std::chrono::steady_clock::now() < giveUp; std::this_thread::sleep_for(1ms)) {
        std::lock_guard<std::mutex> lock(mutex);
        seen = waiting;
    }
    EXPECT_EQ(clock.timedWaiters(), 1);
    EXPECT_EQ(clock.nextDeadline(), start + 300ms);

    manual.advanceMs(99);
    EXPECT_EQ(uncounted.wait_for(20ms), std::future_status::timeout);
    manual.advanceMs(1);
    ASSERT_EQ(uncounted.wait_for(kSafetyNet), std::future_status::ready);
    EXPECT_FALSE(uncounted.get());
    EXPECT_EQ(clock.nextDeadline(), start + 300ms);
    manual.advanceMs(200);
    sleeper.join();
}

TEST(ClockTest, AWaitUntilAPointEndsThereHoweverFarTimeMovedBeforeItBegan)
{
    wax::ManualClock manual;
    auto& clock = Clock::instance();
    std::mutex mutex;
    std::condition_variable cv;
    const auto deadline = clock.now() + 100ms;

    // Time moves between working out the deadline and the wait: the wait still ends at the deadline, not a whole
    // span after it began.
    manual.advanceMs(40);
    auto waiting = std::async(std::launch::async, [&] {
        std::unique_lock<std::mutex> lock(mutex);
        return clock.waitUntil(cv, lock, deadline, [] { return false; });
    });
    waitForTimedWaiters(1);
    EXPECT_EQ(clock.nextDeadline(), deadline);
    manual.advanceMs(60);
    ASSERT_EQ(waiting.wait_for(kSafetyNet), std::future_status::ready);
    EXPECT_FALSE(waiting.get());

    // A point already passed: over at once, with the predicate's value.
    std::unique_lock<std::mutex> lock(mutex);
    EXPECT_FALSE(clock.waitUntil(cv, lock, deadline, [] { return false; }));
    EXPECT_TRUE(clock.waitUntil(cv, lock, deadline, [] { return true; }));
    EXPECT_EQ(clock.timedWaiters(), 0);
}

TEST(ClockTest, JumpingSleepsMoveTimeAndWakeOtherWaiters)
{
    auto& clock = Clock::instance();
    // A sleep that began on the running clock ends when the clock turns manual with jumping sleeps.
    auto earlier = std::async(std::launch::async, [&] { clock.sleepFor(1h); });
    waitForTimedWaiters(1);
    wax::ManualClock manual(Clock::ManualSleeps::Jump);
    ASSERT_EQ(earlier.wait_for(kSafetyNet), std::future_status::ready);

    const auto start = clock.now();
    std::mutex mutex;
    std::condition_variable cv;
    auto waiter = std::async(std::launch::async, [&] {
        std::unique_lock<std::mutex> lock(mutex);
        return clock.waitForMs(cv, lock, 40, [] { return false; });
    });
    waitForTimedWaiters(1);
    clock.sleepMs(30);
    EXPECT_EQ(clock.now(), start + 30ms);
    EXPECT_EQ(waiter.wait_for(20ms), std::future_status::timeout);
    clock.sleepMs(10);
    ASSERT_EQ(waiter.wait_for(kSafetyNet), std::future_status::ready);
    EXPECT_FALSE(waiter.get());
    EXPECT_EQ(clock.now(), start + 40ms);
}

TEST(ClockTest, AdvanceWakesSleepersOfARunningClockAndTheScopeRestoresTheMode)
{
    auto& clock = Clock::instance();
    clock.setScale(1.0);
    ASSERT_FALSE(clock.isManual());
    auto sleeper = std::async(std::launch::async, [&] { clock.sleepFor(1h); });
    waitForTimedWaiters(1);
    clock.advance(1h);
    EXPECT_EQ(sleeper.wait_for(kSafetyNet), std::future_status::ready);

    {
        wax::ManualClock manual;
        clock.setScale(50.0);
        EXPECT_TRUE(clock.isManual());
    }
    EXPECT_FALSE(clock.isManual());
    EXPECT_EQ(clock.scale(), 1.0);

    // A waiter that began while time stood still carries on at the running scale when it resumes.
    wax::ManualClock manual;
    std::mutex mutex;
    std::condition_variable cv;
    auto waiter = std::async(std::launch::async, [&] {
        std::unique_lock<std::mutex> lock(mutex);
        return clock.waitForMs(cv, lock, 10, [] { return false; });
    });
    waitForTimedWaiters(1);
    clock.setScale(1000.0);
    clock.setRunning();
    EXPECT_EQ(waiter.wait_for(kSafetyNet), std::future_status::ready);
}

// A running clock's sleep on a stop's word ends at once on the stop, carries on through a wake of the clock (the
// stop's bit is the stop's own), and hands over to the caller's condition when the clock becomes manual.
TEST(ClockTest, ASleepOnAStopsWordEndsOnTheStopAndLeavesAManualClockToTheCaller)
{
    auto& clock = Clock::instance();
    clock.setScale(1.0);
    ASSERT_FALSE(clock.isManual());
    std::atomic<std::uint32_t> stop{0};
    auto sleeper = std::async(std::launch::async, [&] { return clock.sleepUntilOnWord(clock.now() + 1h, stop); });
    waitForTimedWaiters(1);
    clock.setScale(1.0); // a change of scale wakes the sleep, which sleeps on
    EXPECT_EQ(sleeper.wait_for(200ms), std::future_status::timeout);
    stop.fetch_or(1u);
    Clock::wakeWord(stop);
    ASSERT_EQ(sleeper.wait_for(kSafetyNet), std::future_status::ready);
    EXPECT_EQ(sleeper.get(), std::optional<bool>(false));
    EXPECT_EQ(clock.sleepUntilOnWord(clock.now() + 1h, stop), std::optional<bool>(false)) << "stopped before";

    stop = 0;
    sleeper = std::async(std::launch::async, [&] { return clock.sleepUntilOnWord(clock.now() + 1h, stop); });
    waitForTimedWaiters(1);
    {
        wax::ManualClock manual;
        ASSERT_EQ(sleeper.wait_for(kSafetyNet), std::future_status::ready);
        EXPECT_EQ(sleeper.get(), std::nullopt);
        EXPECT_EQ(clock.sleepUntilOnWord(clock.now() + 1h, stop), std::nullopt);
    }
    EXPECT_EQ(clock.sleepUntilOnWord(clock.now(), stop), std::optional<bool>(true)) << "its end reached";
}

TEST(ClockTest, TheCalendarFollowsAdvanceButNotTheScale)
{
    auto& clock = Clock::instance();
    {
        wax::ManualClock manual;
        const auto wall = clock.wallNow();
        clock.advance(90min);
        EXPECT_EQ(clock.wallNow() - wall, 90min);
    }
    // A simulated hour at a huge scale passes in a moment of real time; the calendar moves by that moment only
    // (the bound is a safety net for a busy machine, far below the hour a scaled calendar would show).
    clock.setScale(1e6);
    const auto wall = clock.wallNow();
    const auto start = clock.now();
    clock.sleepFor(1h);
    EXPECT_GE(clock.now() - start, 1h);
    EXPECT_LT(clock.wallNow() - wall, 10min);
    clock.setScale(1.0);
}
