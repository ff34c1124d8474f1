// Interrupt notification of the simulated boards: masks, latched edges, the pending request and its end.

#include "SimDriverHarness.h"

#include <gtest/gtest.h>

#include <thread>

using namespace tolm;
using namespace tolm::sim;
using namespace tolm::sim::test;

namespace {

constexpr std::uint32_t kWatched = 0x3030050; // what the library's interrupt thread asks for

struct Notify {
    std::uint32_t answer = 0xDEADBEEF;
    port::IoResult result;
};

void issue(SimDriverHarness& sim, int board, Notify& n, std::uint32_t sources = kWatched)
{
    n.result = sim.driver().deviceControl(sim.handle(board), port::IOCTL_TOLM_IRQ_NOTIFY, &sources, 4, &n.answer, 4);
}

} // namespace

TEST(SimInterrupts, NotifyCompletesWithTheEdgesTheMasksSelect)
{
    SimDriverHarness sim;
    sim.open(0);
    Notify n;
    issue(sim, 0, n);
    ASSERT_EQ(n.result.systemError, port::kErrorIoPending);
    sim.driver().setSourceLevel(0, 4, true); // no mask yet: not an interrupt
    EXPECT_FALSE(n.result.pending->wait(0));

    sim.setIrqMask(0, 0x10, 0x1000000);
    sim.driver().setSourceLevel(0, 24, true); // rising edge, but only falling is selected for bit 24
    sim.driver().setSourceLevel(0, 4, false);
    EXPECT_FALSE(n.result.pending->wait(0));
    sim.driver().setSourceLevel(0, 4, true);
    ASSERT_TRUE(n.result.pending->wait(0));
    EXPECT_EQ(n.result.pending->systemError(), 0u);
    EXPECT_EQ(n.result.pending->bytesTransferred(), 4u);
    EXPECT_EQ(n.answer, 0x10u);

    const auto log = sim.logOf(RequestKind::IrqNotify);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].address, kWatched); // the request word
    EXPECT_EQ(log[0].systemError, 0u);
    EXPECT_EQ(log[0].data, (std::vector<std::uint32_t>{0x10}));
}

TEST(SimInterrupts, EdgesBetweenNotificationsAreLatchedNotLost)
{
    SimDriverHarness sim;
    sim.open(0);
    sim.setIrqMask(0, 0x10 | 0x40, 0x1000000);
    sim.driver().setSourceLevel(0, 6, true);
    sim.driver().setSourceLevel(0, 24, true);
    sim.driver().setSourceLevel(0, 24, false);
    sim.driver().setSourceLevel(0, 5, true); // not watched by anything
    Notify first;
    issue(sim, 0, first);
    ASSERT_TRUE(first.result.pending->wait(0));
    EXPECT_EQ(first.answer, 0x1000040u);

    // A source outside the request set stays latched for a later request that asks for it.
    sim.setIrqMask(0, 0x20000, 0);
    sim.driver().setSourceLevel(0, 17, true);
    Notify narrow;
    issue(sim, 0, narrow, 0x10);
    EXPECT_FALSE(narrow.result.pending->wait(0));
    narrow.result.pending.reset(); // cancelled
    Notify wide;
    issue(sim, 0, wide);
    ASSERT_TRUE(wide.result.pending->wait(0));
    EXPECT_EQ(wide.answer, 0x20000u);
}

TEST(SimInterrupts, ArmRegistersClearALatchedEdge)
{
    SimDriverHarness sim;
    sim.open(0);
    sim.setIrqMask(0, 0x10, 0x10);
    sim.driver().setSourceLevel(0, 4, true);
    sim.writeRegs(0, 0x10014, {0x10});
    Notify n;
    issue(sim, 0, n);
    EXPECT_FALSE(n.result.pending->wait(0));
    sim.driver().setSourceLevel(0, 4, false);
    ASSERT_TRUE(n.result.pending->wait(0));
    EXPECT_EQ(n.answer, 0x10u);
}

TEST(SimInterrupts, CloseAbortsThePendingNotifyAndWakesItsWaiter)
{
    SimDriverHarness sim;
    sim.open(0);
    sim.open(1);
    Notify n0, n1;
    issue(sim, 0, n0);
    issue(sim, 1, n1);
    EXPECT_EQ(sim.driver().pendingRequests(0), 1);

    std::thread waiter([&] { EXPECT_TRUE(n0.result.pending->wait(-1)); });
    sim.driver().close(sim.handle(0));
    waiter.join();
    EXPECT_EQ(n0.result.pending->systemError(), port::kErrorOperationAborted);
    EXPECT_EQ(n0.answer, 0xDEADBEEFu);
    EXPECT_EQ(sim.driver().pendingRequests(0), 0);
    EXPECT_FALSE(n1.result.pending->wait(0)); // the other board's request is its own
    EXPECT_EQ(sim.logOf(RequestKind::IrqNotify)[0].systemError, port::kErrorOperationAborted);
}

TEST(SimInterrupts, OnlyOneNotifyMayBePendingPerBoard)
{
    SimDriverHarness sim;
    sim.open(0);
    Notify first, second;
    issue(sim, 0, first);
    issue(sim, 0, second);
    EXPECT_EQ(second.result.systemError, 170u); // ERROR_BUSY
    EXPECT_FALSE(second.result.pending);
    first.result.pending.reset();
    Notify third;
    issue(sim, 0, third);
    EXPECT_EQ(third.result.systemError, port::kErrorIoPending);
}

TEST(SimInterrupts, AnAbandonedNotifyNeverTouchesItsBufferAgain)
{
    SimDriverHarness sim;
    sim.open(0);
    sim.setIrqMask(0, 0x10, 0);
    auto answer = std::make_unique<std::uint32_t>(0xDEADBEEF);
    const std::uint32_t sources = kWatched;
    auto result = sim.driver().deviceControl(sim.handle(0), port::IOCTL_TOLM_IRQ_NOTIFY, &sources, 4, answer.get(), 4);
    result.pending.reset();
    EXPECT_EQ(sim.driver().pendingRequests(0), 0);
    answer.reset(); // the buffer is gone; a sanitizer build reports a write into it
    sim.driver().setSourceLevel(0, 4, true);
    Notify later;
    issue(sim, 0, later);
    ASSERT_TRUE(later.result.pending->wait(0));
    EXPECT_EQ(later.answer, 0x10u);
}

// A notification waited for with a time limit, on boards where nothing moves with time, sleeps until its limit
// (a running clock holds its deadline) rather than looking in short slices; an edge ends it at once. On a manual
// clock it ends when an advance reaches its limit, and its limit is not one the clock offers to advance to.
TEST(SimInterrupts, AWaitWithALimitSleepsToItsDeadline)
{
    wax::Clock& clock = wax::Clock::instance();
    const double scale = clock.scale();
    clock.setScale(0.001); // 100 ms of clock time: 100 s of real time
    SimDriverHarness sim;
    sim.open(0);
    sim.setIrqMask(0, 0x10, 0);
    Notify n;
    issue(sim, 0, n);
    bool completed = false;
    const auto start = clock.now();
    std::thread waiter([&] { completed = n.result.pending->wait(100); });
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (clock.timedWaiters() == 0 && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const auto deadline = clock.nextDeadline();
    sim.driver().setSourceLevel(0, 4, true);
    waiter.join();
    clock.setScale(scale);
    ASSERT_TRUE(deadline) << "the waiter sleeps to a deadline the clock knows";
    EXPECT_GE(*deadline - start, std::chrono::milliseconds(100));
    EXPECT_LT(*deadline - start, std::chrono::milliseconds(101));
    EXPECT_TRUE(completed);
    EXPECT_EQ(n.answer, 0x10u);

    FrozenClock frozen;
    Notify second;
    issue(sim, 0, second);
    std::thread limited([&] { completed = second.result.pending->wait(100); });
    frozen.advanceMs(50);
    EXPECT_FALSE(clock.advanceToNextDeadline(std::chrono::milliseconds(200))) << "no deadline of its own on offer";
    sim.driver().setSourceLevel(0, 4, false);
    sim.driver().setSourceLevel(0, 4, true);
    limited.join();
    EXPECT_TRUE(completed);
}
