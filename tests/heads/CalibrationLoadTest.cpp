// Initialisation loads each head's calibration through its memory model: the active waveform converted and
// written to the wave table, its norm values shifted in, the temperature lookup tables written.

#include "HeadFixture.h"
#include "HeadImageGenerator.h"
#include "board/CTolmArray.h"
#include "headNv/models/CHeadNv.h"
#include "headNv/sections/NvWaveSection.h"
#include "heads/QuarlinWaveEncoder.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tolm::test {
namespace {

class CalibrationLoad : public HeadFixture {
protected:
    // Boards only: each test initialises itself, so the request log holds the whole load.
    void SetUp() override
    {
        SimBoardsFixture::SetUp();
        installChain(3);
    }

    static std::size_t find(const std::vector<RegAccess>& log, bool write, std::uint32_t address, std::size_t from = 0)
    {
        for (std::size_t i = from; i < log.size(); ++i)
            if (log[i].write == write && log[i].address == address)
                return i;
        return log.size();
    }
};

TEST_F(CalibrationLoad, InitialisationLoadsEveryHeadsWaveformNormsAndTables)
{
    ASSERT_EQ(init(), tolmSuccess) << initOutput;
    for (int b = 0; b < 3; ++b) {
        SCOPED_TRACE(b);
        EXPECT_TRUE(headOf(lookupBoard(b + 1))->isHcdDecoded());
        const std::vector<RegAccess> log = registerAccesses(b);

        // The wave table: written with wave firing held off, then firing put back.
        const std::size_t wave = find(log, true, 0x98000);
        ASSERT_LT(wave, log.size());
        ASSERT_GE(wave, 2u);
        EXPECT_EQ(log[wave - 2].address, 0x90000u);
        EXPECT_EQ(log[wave - 1], (RegAccess{true, 0x90000, {log[wave - 2].data[0] & ~2u}}));
        EXPECT_EQ(log[wave + 1], (RegAccess{true, 0x90000, log[wave - 2].data}));
        const std::vector<std::uint32_t>& table = log[wave].data;
        ASSERT_GT(table.size(), 300u);
        EXPECT_EQ(table.back(), wavegen::kEndWord);
        // Worked from the generated waveform 0: knots at 1.625 us (20 + 1/256 V, VPP), 3.25 us (24 + 1/256 V,
        // VPP), 4.875 us (0 V, VPP), 6.5 us (0 V, VSS), 8.125 us (32 + 1/256 V, VSS). At 1.5 us (instruction 100)
        // VPP is 18.465 V (code 94) and VSS 0; at 4.5 us (instruction 300) VPP 5.539 V (code 28); at 7.5 us
        // (instruction 500) VPP is 0 and the VSS pulse is on its way down (code 113).
        EXPECT_EQ(table[100] & 0xFFFF, 94u);
        EXPECT_EQ(table[300] & 0xFFFF, 28u);
        EXPECT_EQ(table[500] & 0xFFFF, 113u << 8);
        const auto clocks = std::count_if(table.begin(), table.end(),
                                          [](std::uint32_t w) { return (w & wavegen::kClock) != 0; });
        EXPECT_GE(clocks, 233);

        // The norm load of waveform 0, after the wave table: norm set 1 is (13 j + 1) mod 64.
        const std::size_t start = find(log, false, 0x20038, wave);
        const std::size_t norms = find(log, true, 0xC0000, start);
        ASSERT_LT(norms, log.size());
        std::vector<std::uint32_t> expectedNorms(880);
        for (std::uint32_t j = 0; j < 880; ++j)
            expectedNorms[j] = (13 * j + 1) % 64;
        EXPECT_EQ(log[norms].data, expectedNorms);
        const std::uint32_t saved20038 = log[start].data[0];
        const std::uint32_t saved20030 = log[start + 1].data[0];
        EXPECT_EQ(log[start + 1].address, 0x20030u);
        std::vector<RegAccess> shift{{true, 0x80004, {128}}, {true, 0x90000, {0}}, {true, 0x90000, {0x4013}}};
        EXPECT_TRUE(std::equal(shift.begin(), shift.end(), log.begin() + static_cast<std::ptrdiff_t>(norms) + 1));
        const std::size_t steps = find(log, true, 0xB0004, norms);
        for (std::uint32_t k = 0; k < 6; ++k) {
            EXPECT_EQ(log[steps + 2 * k], (RegAccess{true, 0xB0004, {2 * (k + 1)}}));
            EXPECT_EQ(log[steps + 2 * k + 1], (RegAccess{true, 0x20000, {128}}));
        }
        const std::size_t restored = find(log, true, 0x20038, steps);
        ASSERT_LT(restored, log.size());
        EXPECT_EQ(log[restored - 1], (RegAccess{true, 0x20030, {saved20030}}));
        EXPECT_EQ(log[restored], (RegAccess{true, 0x20038, {saved20038}}));

        // Both temperature lookup tables, 65 words each.
        const std::size_t left = find(log, true, 0x48520, restored);
        const std::size_t reservoir = find(log, true, 0x48640, restored);
        ASSERT_LT(left, log.size());
        ASSERT_LT(reservoir, log.size());
        EXPECT_LT(left, reservoir);
        EXPECT_EQ(log[left].data.size(), 65u);
        EXPECT_EQ(log[reservoir].data.size(), 65u);
    }
    HeadMiscInfo info{};
    ASSERT_EQ(tolmGetHeadMisc(2, &info), tolmSuccess);
    EXPECT_STREQ(info.serial, "Q00000000100");
    EXPECT_EQ(info.jetCount, 880);
    EXPECT_EQ(info.waveformCount, 3);
    EXPECT_EQ(info.rowCount, 2);
    EXPECT_EQ(info.jetsPerRow, 440);
}

TEST_F(CalibrationLoad, AWaveformTheWaveGeneratorCannotClockLeavesInitialisationIncomplete)
{
    // Norm delays that put the disconnects of region 0 less than one instruction apart cannot be clocked by
    // the wave generator: the head reports that its calibration did not load.
    gen::HeadImageRecipe recipe = gen::quarlinRecipe("Q00000000100");
    recipe.waves[0].legacyNormDelay0 = -5;
    recipe.waves[0].legacyNormStepPs = 1250;
    const std::vector<std::uint8_t> memory = gen::makeHeadMemory(recipe);
    writeFile("head.hcd", std::string(memory.begin(), memory.end()));
    installChain(1);
    EXPECT_EQ(init(), tolmHeadInitNotComplete);
    EXPECT_NE(initOutput.find("Required clocks too close at entry 1"), std::string::npos) << initOutput;
    const std::vector<RegAccess> log = registerAccesses(0);
    EXPECT_EQ(find(log, true, 0x98000), log.size()) << "nothing reached the wave table";
}

} // namespace
} // namespace tolm::test

namespace tolm::test {
namespace {

using CalibrationValues = HeadFixture;

TEST_F(CalibrationValues, NormValuesReadAndStoreBothSetsAndReloadTheActiveWaveform)
{
    std::vector<std::uint8_t> norms(880, 0xEE);
    EXPECT_EQ(tolmGetNormVals(1, 1, 879, norms.data(), 1), tolmFailure);
    ASSERT_EQ(tolmGetNormVals(1, 1, 880, norms.data(), 1), tolmSuccess);
    for (std::uint32_t j = 0; j < 880; ++j)
        ASSERT_EQ(norms[j], (13 * j + 1) % 64) << j;
    // A waveform past the count leaves the caller's values alone.
    std::vector<std::uint8_t> untouched(880, 0xEE);
    EXPECT_EQ(tolmGetNormVals(1, 9, 880, untouched.data(), 1), tolmSuccess);
    EXPECT_EQ(untouched, std::vector<std::uint8_t>(880, 0xEE));

    std::vector<std::uint8_t> second(880);
    for (std::uint32_t j = 0; j < 880; ++j)
        second[j] = static_cast<std::uint8_t>(j % 50);
    driver->clearRequestLog();
    ASSERT_EQ(tolmLoadNormVals(1, 1, 880, second.data(), 2), tolmSuccess);
    const auto log = registerAccesses(0);
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const RegAccess& a) { return a.write && a.address == 0xC0000; }))
        << "the active waveform's norms are shifted in again";
    std::vector<std::uint8_t> back(880);
    ASSERT_EQ(tolmGetNormVals(1, 1, 880, back.data(), 2), tolmSuccess);
    EXPECT_EQ(back, second);
    ASSERT_EQ(tolmGetNormVals(1, 1, 880, back.data(), 1), tolmSuccess);
    EXPECT_EQ(back, norms) << "set 1 is kept";
    const NvWave46* wave = dynamic_cast<const NvWaveSection&>(head().model().section(NvSectionSlot::Waves)).wave(0);
    EXPECT_EQ(wave->jetNormCount.value, 2);
    EXPECT_EQ(wave->waveType.value, static_cast<std::uint8_t>(NvWaveType::SINGLE_V2));
}

TEST_F(CalibrationValues, ManufacturingCodeIsTheStoredVersionFloat)
{
    float code = -1.0F;
    ASSERT_EQ(tolmGetMfgCode(1, &code), tolmSuccess);
    EXPECT_EQ(code, head().model().header().iniVer.value);
    code = -1.0F;
    EXPECT_EQ(tolmGetMfgCode(9, &code), tolmFailure);
    EXPECT_EQ(code, 0.0F);

    // Undecoded after a file that is no image: the values answer -4, a wrong count still -1 first.
    writeFile("junk.hcd", std::string(64, '\0'));
    captureStdout([] { EXPECT_EQ(tolmLoadShadowHcdFromFile(1, "junk.hcd"), tolmHeadInitNotComplete); });
    EXPECT_EQ(tolmGetMfgCode(1, &code), tolmHeadInitNotComplete);
    std::vector<std::uint8_t> norms(880);
    EXPECT_EQ(tolmGetNormVals(1, 1, 880, norms.data(), 1), tolmHeadInitNotComplete);
    EXPECT_EQ(tolmLoadNormVals(1, 1, 12, norms.data(), 1), tolmFailure);
}

} // namespace
} // namespace tolm::test
