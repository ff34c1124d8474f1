// Several threads on the simulated boards at once, as the library's threads use them.

#include "SimDriverHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace tolm;
using namespace tolm::sim;
using namespace tolm::sim::test;

TEST(SimConcurrency, RequestsFromManyThreadsKeepEveryBoardConsistent)
{
    SimDriverHarness sim;
    for (int b = 0; b < 3; ++b)
        sim.open(b);
    sim.setIrqMask(0, 0x10, 0x10);
    constexpr int kRounds = 300;
    std::atomic<bool> stop{false};
    std::atomic<int> notifications{0};

    // The interrupt thread of board 0: a notification always outstanding until its handle closes.
    std::thread irq([&] {
        for (;;) {
            const std::uint32_t sources = 0x3030050;
            std::uint32_t fired = 0;
            auto result = sim.driver().deviceControl(sim.handle(0), port::IOCTL_TOLM_IRQ_NOTIFY, &sources, 4, &fired,
                                                     4);
            if (result.systemError != port::kErrorIoPending)
                return;
            ASSERT_TRUE(result.pending->wait(-1));
            if (result.pending->systemError() == port::kErrorOperationAborted)
                return;
            EXPECT_EQ(fired, 0x10u);
            ++notifications;
        }
    });
    std::thread levels([&] {
        for (int i = 0; !stop; ++i)
            sim.driver().setSourceLevel(0, 4, i % 2 == 0);
    });
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([&, t] {
            const int board = t % 3;
            const std::uint32_t address = 0x48000 + 4 * static_cast<std::uint32_t>(t);
            for (int i = 0; i < kRounds; ++i) {
                const std::uint32_t value = static_cast<std::uint32_t>(t << 16 | i);
                EXPECT_EQ(sim.writeRegs(board, address, {value}).systemError, 0u);
                std::vector<std::uint32_t> back;
                EXPECT_EQ(sim.readRegs(board, address, back, 1).systemError, 0u);
                EXPECT_EQ(back[0], value); // each thread owns its register
                const std::vector<std::uint32_t> words(64, value);
                EXPECT_EQ(
                    sim.writeHead(board, port::kHeadSpace32, 64 * static_cast<std::uint32_t>(t), words).systemError,
                    0u);
                EXPECT_EQ(
                    sim.readHead(board, port::kHeadSpace32, 64 * static_cast<std::uint32_t>(t), back, 64).systemError,
                    0u);
                EXPECT_EQ(back, words);
                if (i % 50 == 0) {
                    EXPECT_FALSE(sim.driver().requestLog().empty());
                }
            }
        });
    }
    for (auto& w : workers)
        w.join();
    // How many edges fall while the workers run is the scheduler's choice: the edges go on until the interrupt
    // thread has seen one (a minute of real time only as a net for one that never comes).
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (notifications.load() == 0 && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    stop = true;
    levels.join();
    sim.driver().close(sim.handle(0));
    irq.join();
    EXPECT_GT(notifications.load(), 0);
    EXPECT_EQ(sim.driver().pendingRequests(0), 0);
    EXPECT_EQ(sim.logOf(RequestKind::WriteRegs).size(), 4u * kRounds);
}
