// The shipped Velden machine: three chained boards whose 1236-jet heads hold generated calibration images.

#include "SimBoardsFixture.h"
#include "board/CTolmArray.h"
#include "heads/CVelden.h"

#include <gtest/gtest.h>

namespace tolm::test {
namespace {

using VeldenMachine = SimBoardsFixture;

// Brings up three chained boards from the shipped description and then reads back the request log
// of that initialisation. It first checks that each head is a decoded Velden with 1236 jets, then
// counts the wave tables and strobe latency writes that reached the boards. The log must not be
// cleared between init and the count.
constexpr std::uint32_t kClockBit = 1u << 23;

TEST_F(VeldenMachine, InitialisesWith261ClockWaveTables)
{
    std::string error;
    auto description = sim::SimDescription::load(std::string(WAX_SOURCE_DIR) + "/tolmLib/sim/configs/velden.sim",
                                                 error);
    ASSERT_TRUE(description) << error;
    install(std::move(*description));
    u32 boards = 0;
    ASSERT_EQ(init(&boards), tolmSuccess) << initOutput;
    ASSERT_EQ(boards, 3u);
    for (int tolmNum = 1; tolmNum <= 3; ++tolmNum) {
        auto* head = dynamic_cast<CHead*>(lookupBoard(tolmNum)->headObject());
        ASSERT_NE(head, nullptr);
        ASSERT_NE(dynamic_cast<CVelden*>(head), nullptr);
        EXPECT_EQ(head->getNumJets(), 1236);
        EXPECT_TRUE(head->isHcdDecoded());
    }
    int tables = 0;
    int strobeLatencyWrites = 0;
    for (const auto& r : driver->requestLog()) {
        if (r.kind != sim::RequestKind::WriteRegs)
            continue;
        // Only a write of the single word 0 counts, so a different latency would lower the total.
        if (r.address == 0x20058 && r.data == std::vector<std::uint32_t>{0})
            ++strobeLatencyWrites;
        if (r.address != 0x98000)
            continue;
        ++tables;
        int clocks = 0;
        for (std::uint32_t word : r.data)
            clocks += (word & kClockBit) ? 1 : 0;
        // A Velden table needs exactly 261 clock words, where the Quarlin conversions in the
        // neighbouring tests work with 233.
        EXPECT_EQ(clocks, 261) << "board " << r.board;
    }
    EXPECT_EQ(tables, 3);
    // The Quarlin part of each head and the Velden head itself set the strobe latency.
    EXPECT_EQ(strobeLatencyWrites, 6);
}

} // namespace
} // namespace tolm::test
