// The repeating timer on a manual clock: a tick goes out when it is due, and the timer's thread sleeps through the
// ticks before then instead of waking each period to ask.
#include "core/ClockTimer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QThread>

#include <atomic>
#include <chrono>
#include <optional>

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Only keeps a broken run from hanging: whether the timer caught up is decided by its own state.
constexpr int kCatchUpNetMs = 20000;

// Waits until the timer's thread sleeps with nothing left to do (see ClockTimer::caughtUp).
bool waitUntilCaughtUp(const ClockTimer& timer)
{
    QElapsedTimer net;
    net.start();
    while (net.elapsed() < kCatchUpNetMs) {
        if (timer.caughtUp())
            return true;
        QThread::msleep(1);
    }
    return false;
}

// A timer of one second on the test's thread, counting its ticks and how often it was asked whether one was due.
struct CountedTimer {
    QObject context;
    int ticks = 0;
    std::atomic<int> asked{0};
    std::optional<ClockTimer> timer;
    bool started = false;

    explicit CountedTimer(std::function<ClockTimer::Duration()> untilDue)
    {
        timer.emplace(
            &context, seconds(1), [this] { ++ticks; },
            [this, untilDue = std::move(untilDue)] {
                ++asked;
                return untilDue();
            });
        started = waitUntilCaughtUp(*timer);
    }
    // Moves the clock, waits for the timer to catch up and delivers what it posted.
    bool advance(milliseconds by)
    {
        wax::Clock::instance().advance(by);
        const bool caughtUp = waitUntilCaughtUp(*timer);
        QCoreApplication::sendPostedEvents();
        return caughtUp;
    }
};

TEST(ClockTimerTest, TheTicksBeforeTheDueTimeAreSleptThroughAndTheFirstTickAfterItGoesOut)
{
    wax::ManualClock clock;
    const auto dueAt = wax::Clock::instance().now() + milliseconds(3500);
    CountedTimer counted([dueAt] { return dueAt - wax::Clock::instance().now(); });
    ASSERT_TRUE(counted.started);

    // The first tick (after 1 s) asks once and learns the rest; the ticks at 2 and 3 s wake nobody.
    ASSERT_TRUE(counted.advance(seconds(1)));
    EXPECT_EQ(counted.asked.load(), 1);
    ASSERT_TRUE(counted.advance(milliseconds(2900)));
    EXPECT_EQ(counted.asked.load(), 1);
    EXPECT_EQ(counted.ticks, 0);

    // The due time (3.5 s) falls between ticks: the one at 4 s goes out, the next second's is asked again.
    ASSERT_TRUE(counted.advance(milliseconds(100)));
    EXPECT_EQ(counted.asked.load(), 2);
    EXPECT_EQ(counted.ticks, 1);
    ASSERT_TRUE(counted.advance(seconds(1)));
    EXPECT_EQ(counted.ticks, 2);
}

TEST(ClockTimerTest, ATimerWithNothingToDoSleepsUntilWokenAndTicksOnItsNextSecond)
{
    wax::ManualClock clock;
    std::atomic<bool> work{false};
    CountedTimer counted([&work] { return work.load() ? ClockTimer::Duration::zero() : ClockTimer::kUntilWoken; });
    ASSERT_TRUE(counted.started);

    ASSERT_TRUE(counted.advance(seconds(1)));
    ASSERT_TRUE(counted.advance(milliseconds(10500)));
    EXPECT_EQ(counted.asked.load(), 1);
    EXPECT_EQ(counted.ticks, 0);
    EXPECT_FALSE(wax::Clock::instance().nextDeadline()) << "asleep until woken, the timer waits for no time";

    // Work comes in the middle of a second: the tick goes out at the second's end, not at once.
    work = true;
    counted.timer->wake();
    ASSERT_TRUE(counted.advance(milliseconds(300)));
    EXPECT_EQ(counted.ticks, 0);
    ASSERT_TRUE(counted.advance(milliseconds(200)));
    EXPECT_EQ(counted.ticks, 1);
    ASSERT_TRUE(counted.advance(seconds(1)));
    EXPECT_EQ(counted.ticks, 2);
}

} // namespace
