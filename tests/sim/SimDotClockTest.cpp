// Dot sources, autofire count, page signal and chain followers of the simulated boards.

#include "SimDriverHarness.h"
#include "ThreadParked.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

using namespace tolm;
using namespace tolm::sim;
using namespace tolm::sim::test;

namespace {

// A frequency word of 2^31 carries out of the 36-bit accumulator every 32 ticks of 15 ns: one pulse per 480 ns.
constexpr std::uint32_t kPulseEvery480ns = 0x80000000;
constexpr std::uint32_t kPageActive = 1u << 4;

// Autofire as the library starts it: generator, final divide 1, DMA off, wave firing on, then the count.
void startAutofire(SimDriverHarness& sim, std::uint32_t word, std::uint32_t count)
{
    sim.writeRegs(0, 0x20000, {0x60});
    sim.writeRegs(0, 0x20018, {0});
    sim.writeRegs(0, 0x20034, {word});
    sim.writeRegs(0, 0xB0000, {0x1A});
    sim.writeRegs(0, 0x90000, {0xC00F});
    sim.writeRegs(0, 0x20038, {count});
}

} // namespace

TEST(SimDotClock, AutofireRunsItsCountDownAtTheProgrammedRateAndStopsAtZero)
{
    FrozenClock clock;
    SimDriverHarness sim;
    sim.open(0);
    startAutofire(sim, kPulseEvery480ns, 150);

    clock.advanceNs(100 * 480);
    EXPECT_EQ(sim.readReg(0, 0x20038), 50u);
    EXPECT_EQ(sim.driver().firedDots(0), 100u);
    clock.advanceMs(1);
    EXPECT_EQ(sim.readReg(0, 0x20038), 0u);
    EXPECT_EQ(sim.driver().firedDots(0), 150u); // stopped at 0, not one dot more
    clock.advanceMs(1);
    EXPECT_EQ(sim.driver().firedDots(0), 150u);

    // All ones is no limit: it fires on and the count stays.
    sim.writeRegs(0, 0x20038, {0xFFFFFFFF});
    clock.advanceNs(10 * 480);
    EXPECT_EQ(sim.readReg(0, 0x20038), 0xFFFFFFFFu);
    EXPECT_EQ(sim.driver().firedDots(0), 160u);
}

TEST(SimDotClock, AutofireRateFollowsTheFrequencyWordAndFinalDivide)
{
    // word = round(F x finalDivide x 2^36 x 15 ns): 10 kHz with divide 1 and 1 kHz with divide 4.
    struct Case {
        double hz;
        std::uint32_t finalDivide;
    };
    for (const Case c : {Case{10000.0, 1}, Case{1000.0, 4}}) {
        FrozenClock clock;
        SimDriverHarness sim;
        sim.open(0);
        const auto word = static_cast<std::uint32_t>(c.hz * c.finalDivide * 68719476736.0 * 1.5e-8 + 0.5);
        startAutofire(sim, word, 0xFFFFFFFF);
        sim.writeRegs(0, 0x20018, {c.finalDivide - 1});
        clock.advanceMs(2000);
        EXPECT_NEAR(static_cast<double>(sim.driver().firedDots(0)), 2 * c.hz, 1.0) << c.hz << " Hz";
    }
}

TEST(SimDotClock, AutofireNeedsGeneratorWaveFiringDmaOffAndACount)
{
    struct Case {
        const char* what;
        std::uint32_t address, value;
    };
    const Case cases[] = {
        {"image DMA on", 0xB0000, 0x21},   {"wave firing off", 0x90000, 0xC00C}, {"count cleared", 0x20038, 0},
        {"chain follower", 0x20000, 0x50}, {"encoder source", 0x20000, 0x41},    {"frequency word 0", 0x20034, 0},
    };
    for (const Case& c : cases) {
        FrozenClock clock;
        SimDriverHarness sim;
        sim.open(0);
        startAutofire(sim, kPulseEvery480ns, 1000);
        sim.writeRegs(0, c.address, {c.value});
        clock.advanceMs(1);
        EXPECT_EQ(sim.driver().firedDots(0), 0u) << c.what;
    }
}

TEST(SimDotClock, EnabledGeneratorCountsDotsAndFramesThePage)
{
    FrozenClock clock;
    SimDriverHarness sim;
    sim.open(0);
    sim.setIrqMask(0, kPageActive, kPageActive);
    // Print with the board's own generator: divide 4, page of 10 dots starting on the 4th.
    sim.writeRegs(0, 0x20020, {0x2000000});
    sim.writeRegs(0, 0x20000, {0x60});
    sim.writeRegs(0, 0x20034, {kPulseEvery480ns});
    sim.writeRegs(0, 0x20018, {3});
    sim.writeRegs(0, 0x20024, {4, 10, 5}); // page start, page stop, dot counter
    sim.writeRegs(0, 0xB0000, {0x21});
    sim.writeRegs(0, 0x90000, {0xC01F});
    clock.advanceMs(1);
    EXPECT_EQ(sim.readReg(0, 0x2002C), 5u) << "no dots before the dot clock is enabled";

    sim.writeRegs(0, 0x20030, {1});
    constexpr std::int64_t kDotNs = 4 * 480;
    clock.advanceNs(3 * kDotNs);
    EXPECT_EQ(sim.readReg(0, 0x1000C) & kPageActive, 0u);
    clock.advanceNs(kDotNs);
    EXPECT_EQ(sim.readReg(0, 0x1000C) & kPageActive, kPageActive) << "rises on the start count's dot";
    clock.advanceNs(9 * kDotNs);
    EXPECT_EQ(sim.readReg(0, 0x1000C) & kPageActive, kPageActive);
    clock.advanceNs(kDotNs);
    EXPECT_EQ(sim.readReg(0, 0x1000C) & kPageActive, 0u) << "falls after the stop count's dots";
    EXPECT_EQ(sim.readReg(0, 0x2002C), 5u + 14u);
    EXPECT_EQ(sim.driver().firedDots(0), 10u); // printing fires on the page's dots
    EXPECT_EQ(sim.readReg(0, 0x20038), 0u);    // printing leaves the autofire count alone

    // Both edges were latched for the next notification; a new page start count starts a new page.
    std::uint32_t fired = 0;
    const Done done = SimDriverHarness::finish(
        sim.driver().deviceControl(sim.handle(0), port::IOCTL_TOLM_IRQ_NOTIFY, &kPageActive, 4, &fired, 4));
    EXPECT_EQ(done.systemError, 0u);
    EXPECT_EQ(fired, kPageActive);
    sim.writeRegs(0, 0x20024, {1});
    clock.advanceNs(kDotNs);
    EXPECT_EQ(sim.readReg(0, 0x1000C) & kPageActive, kPageActive);
}

TEST(SimDotClock, EncoderMovesTheCounterBothWaysAndEveryCountIsADot)
{
    SimDriverHarness sim;
    sim.open(0);
    sim.writeRegs(0, 0x20000, {0x1});
    sim.writeRegs(0, 0x20020, {0x2000000});
    sim.writeRegs(0, 0x20024, {10, 20, 100});
    sim.driver().advanceEncoder(0, 9);
    EXPECT_EQ(sim.readReg(0, 0x1000C) & kPageActive, 0u);
    sim.driver().advanceEncoder(0, 1);
    EXPECT_EQ(sim.readReg(0, 0x1000C) & kPageActive, kPageActive);
    sim.driver().advanceEncoder(0, -25); // moving back still clocks dots
    EXPECT_EQ(sim.readReg(0, 0x1000C) & kPageActive, 0u);
    EXPECT_EQ(sim.readReg(0, 0x2002C), 100u + 10u - 25u);

    // A board running its own generator does not count its encoder input.
    sim.writeRegs(0, 0x20000, {0x60});
    sim.driver().advanceEncoder(0, 7);
    EXPECT_EQ(sim.readReg(0, 0x2002C), 85u);
}

TEST(SimDotClock, FollowersTakeTheirDotsFromTheBoardUpstream)
{
    FrozenClock clock;
    SimDriverHarness sim; // board0 -> board1 -> board2
    for (int b = 0; b < 3; ++b)
        sim.open(b);
    sim.writeRegs(0, 0x20000, {0x1});
    sim.writeRegs(1, 0x20000, {0x50});
    sim.writeRegs(2, 0x20000, {0x50});
    sim.driver().advanceEncoder(0, 7);
    EXPECT_EQ(sim.readReg(1, 0x2002C), 7u);
    EXPECT_EQ(sim.readReg(2, 0x2002C), 7u);
    sim.driver().advanceEncoder(1, 5); // a follower's own encoder input is not its dot source
    EXPECT_EQ(sim.readReg(1, 0x2002C), 7u);

    // The master's generator drives them too; a board with its own source does not follow.
    sim.writeRegs(2, 0x20000, {0x1});
    sim.writeRegs(0, 0x20000, {0x60});
    sim.writeRegs(0, 0x20034, {kPulseEvery480ns});
    sim.writeRegs(0, 0x20030, {1});
    clock.advanceNs(20 * 480);
    EXPECT_EQ(sim.readReg(1, 0x2002C), 27u);
    EXPECT_EQ(sim.readReg(2, 0x2002C), 7u);
}

TEST(SimDotClock, PageFromTheGeneratorWakesANotificationWaitingWithoutLimit)
{
    FrozenClock clock;
    SimDriverHarness sim;
    sim.open(0);
    sim.setIrqMask(0, kPageActive, 0);
    sim.writeRegs(0, 0x20000, {0x60});
    sim.writeRegs(0, 0x20034, {kPulseEvery480ns});
    sim.writeRegs(0, 0x20024, {1000});
    std::uint32_t fired = 0;
    auto result = sim.driver().deviceControl(sim.handle(0), port::IOCTL_TOLM_IRQ_NOTIFY, &kPageActive, 4, &fired, 4);
    ASSERT_EQ(result.systemError, port::kErrorIoPending);
    Done done;
    std::atomic<pid_t> waiterId{0};
    std::atomic<bool> finished{false};
    std::thread waiter([&] {
        waiterId.store(testsupport::currentThreadId());
        done = SimDriverHarness::finish(std::move(result));
        finished.store(true);
    });
    while (waiterId.load() == 0)
        std::this_thread::yield();
    // The waiter asleep with nothing timed to wait for: the case where it must be woken.
    EXPECT_TRUE(testsupport::waitUntilParked(waiterId.load()));
    sim.writeRegs(0, 0x20030, {1}); // from here only time passing can complete the notification
    clock.advanceMs(1);
    // Real time only as a net: a waiter nobody woke is released by closing its board, and the test fails.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!finished.load() && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!finished.load()) {
        ADD_FAILURE() << "the notification did not complete once the generator ran";
        sim.driver().close(sim.handle(0));
    }
    waiter.join();
    EXPECT_EQ(done.systemError, 0u);
    EXPECT_EQ(fired, kPageActive);
}

TEST(SimDotClock, RestartStopsTheDotClockAndDropsItsPage)
{
    FrozenClock clock;
    SimDriverHarness sim;
    sim.open(0);
    sim.writeRegs(0, 0x20000, {0x60});
    sim.writeRegs(0, 0x20034, {kPulseEvery480ns});
    sim.writeRegs(0, 0x20024, {1});
    sim.writeRegs(0, 0x20030, {1});
    clock.advanceNs(480);
    ASSERT_EQ(sim.driver().sourceLevels(0) & kPageActive, kPageActive);
    sim.driver().close(sim.handle(0));
    ASSERT_EQ(sim.driver().callClassInstaller(0, false), 0u);
    ASSERT_EQ(sim.driver().callClassInstaller(0, true), 0u);
    EXPECT_EQ(sim.driver().sourceLevels(0) & kPageActive, 0u);
    clock.advanceMs(1);
    EXPECT_EQ(sim.driver().reg(0, 0x2002C), 0u);
}
