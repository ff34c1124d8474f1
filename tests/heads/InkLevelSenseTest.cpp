// The ink-level sense of Quarlin and Velden heads: what initialisation provisions from the model's defaults, and
// the expected-reading table the processor receives for a configured thermistor, worked out by hand.

#include "HeadFixture.h"
#include "board/CTolmArray.h"
#include "heads/HeadAccess.h"

#include <gtest/gtest.h>

#include <cstring>

namespace tolm::test {
namespace {

// A 10 kohm thermistor (32650, 10000 and 3602 ohm at 0, 25 and 50 C) behind a 10 kohm pull-up, multiplier 0.5,
// divisor 1, sensed at 20 C with the table centred 5 C above: the table spans 512 / 8 = 64 C from -7 C in steps of
// 1 C, so entries 7, 32 and 57 sit on the three points. There q = 0.5 x 100 x 10000 / R and the entry is
// trunc(q / 100 x 262143 - 131072) in 18 bits: -90927.59 gives -90927 (0x29CD1), -0.5 gives 0, and 232813 is
// clipped to 0x1FFFF.
InkLevelSenseConfig workedConfig()
{
    return {{0.0F, 25.0F, 50.0F}, {32650.0F, 10000.0F, 3602.0F}, 10000.0F, 1.0F, 0.5F, 20.0F, 5.0F, 8.0F};
}

constexpr std::uint32_t kSenseOff = static_cast<std::uint32_t>(-36700);

class InkLevelSense : public HeadFixture {
protected:
    void SetUp() override { SimBoardsFixture::SetUp(); }

    void initWith(std::uint32_t headTypeCode)
    {
        installChain(1, headTypeCode);
        ASSERT_EQ(init(), tolmSuccess) << initOutput;
    }

    // Configures the worked sense and checks what the processor received, and that the configuration reads back.
    void expectWorkedProvisioning(std::uint32_t resolutionWord)
    {
        driver->clearRequestLog();
        const InkLevelSenseConfig config = workedConfig();
        ASSERT_EQ(tolmSetInkLevelSenseConfig(1, &config), tolmSuccess);

        EXPECT_EQ(writesTo(0x482E8), (std::vector<RegAccess>{{true, 0x482E8, {20u * 512}}}));
        EXPECT_EQ(writesTo(0x482D8), (std::vector<RegAccess>{{true, 0x482D8, {25u * 512}}}));
        EXPECT_EQ(writesTo(0x482EC), (std::vector<RegAccess>{{true, 0x482EC, {resolutionWord}}}));
        const std::vector<RegAccess> table = writesTo(0x48760);
        ASSERT_EQ(table.size(), 1u);
        const std::vector<std::uint32_t>& e = table[0].data;
        ASSERT_EQ(e.size(), 65u);
        EXPECT_EQ(e[7], 0x29CD1u);
        EXPECT_EQ(e[32], 0u);
        EXPECT_EQ(e[57], 0x1FFFFu);
        // Warmer means less resistance and a higher reading, up to the clip at 0x1FFFF.
        auto signedEntry = [](std::uint32_t w) { return static_cast<std::int32_t>(w << 14) >> 14; };
        for (std::size_t i = 1; i < e.size(); ++i)
            EXPECT_GE(signedEntry(e[i]), signedEntry(e[i - 1])) << i;

        InkLevelSenseConfig back{};
        ASSERT_EQ(tolmGetInkLevelSenseConfig(1, &back), tolmSuccess);
        EXPECT_EQ(std::memcmp(&back, &config, sizeof back), 0);
    }

    std::vector<RegAccess> writesTo(std::uint32_t address) const
    {
        std::vector<RegAccess> out;
        for (const RegAccess& a : registerAccesses())
            if (a.write && a.address == address)
                out.push_back(a);
        return out;
    }
};

TEST_F(InkLevelSense, DefaultsOfTheMachinesHeadsSwitchTheSenseOff)
{
    // The generated heads are version E0: their defaults carry a negative sense set point.
    initWith(1);
    EXPECT_EQ(writesTo(0x482E8), (std::vector<RegAccess>{{true, 0x482E8, {kSenseOff}}}));
    EXPECT_TRUE(writesTo(0x48760).empty());
    EXPECT_TRUE(writesTo(0x482D8).empty());
}

TEST_F(InkLevelSense, ConfiguredQuarlinSenseGetsTheWorkedTable)
{
    initWith(1);
    expectWorkedProvisioning(8 * 4096);
}

TEST_F(InkLevelSense, ConfiguredVeldenSenseCountsResolutionIn512ths)
{
    initWith(2);
    expectWorkedProvisioning(8 * 512);
}

TEST_F(InkLevelSense, VeldenInkLevelReadFailuresAreReported)
{
    initWith(2);
    driver->addFault({.board = 0, .kind = sim::RequestKind::ReadRegs, .addressLow = 0x48380, .addressHigh = 0x48380});
    u32 a = 0, b = 0, c = 7, d = 0;
    TolmStatus status = tolmSuccess;
    const std::string out = captureStdout([&] { status = tolmGetHeadInkLevels(1, &a, &b, &c, &d); });
    EXPECT_EQ(status, tolmFailure);
    EXPECT_EQ(c, 7u);
    EXPECT_NE(out.find("called by CVelden::getInkLevels()"), std::string::npos) << out;
}

TEST_F(InkLevelSense, NegativeSetPointOnlySwitchesTheSenseOff)
{
    initWith(1);
    driver->clearRequestLog();
    InkLevelSenseConfig config = workedConfig();
    config.setPoint = -1.0F;
    ASSERT_EQ(tolmSetInkLevelSenseConfig(1, &config), tolmSuccess);
    EXPECT_EQ(registerAccesses(), (std::vector<RegAccess>{{true, 0x482E8, {kSenseOff}}}));
}

TEST_F(InkLevelSense, FailedTableWriteIsReported)
{
    initWith(1);
    driver->addFault({.board = 0, .kind = sim::RequestKind::WriteRegs, .addressLow = 0x48760, .addressHigh = 0x48760});
    const InkLevelSenseConfig config = workedConfig();
    EXPECT_NE(tolmSetInkLevelSenseConfig(1, &config), tolmSuccess);
}

TEST_F(InkLevelSense, NewHeaterThermistorRebuildsTheLookupTablesAndResetsTheSense)
{
    initWith(1);
    InkLevelSenseConfig sense = workedConfig();
    ASSERT_EQ(tolmSetInkLevelSenseConfig(1, &sense), tolmSuccess);
    driver->clearRequestLog();
    const ThermistorTypeRecord record{{0.0F, 25.0F, 50.0F}, {32650.0F, 10000.0F, 3602.0F}, 10000.0F};
    ASSERT_EQ(tolmSetThermistorType(1, 2, &record), tolmSuccess);
    ThermistorTypeRecord back{};
    ASSERT_EQ(tolmGetThermistorType(1, 2, &back), tolmSuccess);
    EXPECT_EQ(std::memcmp(&back, &record, sizeof back), 0);

    // Heater 2 is the left jet stack: its lookup table follows the new thermistor. A reading of v = 1.65 V
    // (entry 32) is half the supply: r = ln(10000), the thermistor's 25 C point.
    ASSERT_EQ(writesTo(0x48520).size(), 1u);
    EXPECT_NEAR(static_cast<std::int32_t>(writesTo(0x48520)[0].data[32]), 25 * 512, 2);
    EXPECT_EQ(writesTo(0x48640).size(), 1u);
    // The sense is back on the head's defaults, which switch it off.
    EXPECT_EQ(writesTo(0x482E8), (std::vector<RegAccess>{{true, 0x482E8, {kSenseOff}}}));

    captureStdout([&] { EXPECT_EQ(tolmSetThermistorType(1, 4, &record), tolmFailure); });
    EXPECT_EQ(tolmGetThermistorType(1, 1, nullptr), tolmFailure);
}

} // namespace
} // namespace tolm::test
