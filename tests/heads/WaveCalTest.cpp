// Wave calibration against the simulated drive amplifier: the factors follow the amplifier's gains, a gain
// outside the pass window fails with both factors 1.0, and the test pulse and dummy-jet firing reach the board
// as the head sends them.

#include "SimBoardsFixture.h"
#include "board/CTolmArray.h"
#include "clock/Clock.h"
#include "headNv/models/CHeadNv.h"
#include "headNv/sections/NvWaveSection.h"
#include "heads/CQuarlin.h"
#include "heads/QuarlinWaveEncoder.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace tolm::test {
namespace {

// Runs wave calibration, the test pulse and dummy-jet firing on one simulated board whose drive
// gains and converter readings each test chooses. A test calls start() first, which installs and
// initialises the board and empties the request log, then calibrate() or a head method, and
// finally inspects the returned factors, the captured output and the data found by writes(). A
// manual clock lives from SetUp to TearDown so that the settling waits cost no real time.
class WaveCal : public SimBoardsFixture {
protected:
    void SetUp() override
    {
        SimBoardsFixture::SetUp();
        // Three 330 ms settling waits per calibration pass move the clock and return at once.
        manual_.emplace(wax::Clock::ManualSleeps::Jump);
    }
    // The manual clock goes before the base fixture is torn down, the reverse of the order in
    // SetUp.
    void TearDown() override
    {
        manual_.reset();
        SimBoardsFixture::TearDown();
    }

    // Gains of 1.0 model an exact amplifier. A non-empty adc list scripts the converter's readings
    // in order, and countsPerVolt replaces the simulator's default scale only when it is above 0.
    // The ASSERT leaves only this helper, so after a failed init the calling test still runs on.
    void start(double gainVpp, double gainVss, std::vector<std::uint32_t> adc = {}, double countsPerVolt = 0)
    {
        sim::SimDescription description;
        sim::SimBoardDescription b = board(-1);
        b.driveGainVpp = gainVpp;
        b.driveGainVss = gainVss;
        b.adcReadings = std::move(adc);
        if (countsPerVolt > 0)
            b.adcCountsPerVolt = countsPerVolt;
        description.boards.push_back(b);
        install(std::move(description));
        ASSERT_EQ(init(), tolmSuccess) << initOutput;
        driver->clearRequestLog();
    }
    // The cast is to a reference, so a board carrying another kind of head throws std::bad_cast
    // instead of yielding null.
    CQuarlin& head() const { return dynamic_cast<CQuarlin&>(*lookupBoard(1)->headObject()); }

    TolmStatus calibrate(float& vpp, float& vss, std::string& out)
    {
        TolmStatus status = tolmSuccess;
        out = captureStdout([&] { status = tolmDoWaveCal(1, true, true, &vpp, &vss); });
        return status;
    }
    // Returns the data of each matching request in log order, so back() is the latest write.
    std::vector<std::vector<std::uint32_t>> writes(sim::RequestKind kind, std::uint32_t address) const
    {
        std::vector<std::vector<std::uint32_t>> found;
        for (const auto& r : driver->requestLog())
            if (r.kind == kind && r.address == address)
                found.push_back(r.data);
        return found;
    }

private:
    // Optional so that the clock can start after the base SetUp and stop before the base TearDown,
    // not with the fixture object.
    std::optional<wax::ManualClock> manual_;
};

TEST_F(WaveCal, UnityGainsPass)
{
    start(1.0, 1.0);
    float vpp = 0, vss = 0;
    std::string out;
    EXPECT_EQ(calibrate(vpp, vss, out), tolmSuccess) << out;
    EXPECT_NEAR(vpp, 1.0, 0.01);
    EXPECT_NEAR(vss, 1.0, 0.01);
    // The reference voltage is 1.8 - 1.8 x 4.99 / 54.99 = 1.63666 V, printed as 1.64, and 30000 /
    // 1.63666 gives the 18330 counts per volt.
    EXPECT_NE(out.find("........refMeasCounts: 30000, refMeasV: 1.64, countsPerVolt: 18330.00\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("WaveCal for tolmNum 1\nVpp ( 13.50Vavg,  45.00Vpk) = "), std::string::npos) << out;
    EXPECT_NE(out.find("Vss (-13.50Vavg, -45.00Vpk) = "), std::string::npos) << out;
    EXPECT_EQ(out.find("Calibration Failed"), std::string::npos) << out;
}

TEST_F(WaveCal, FactorsUndoTheGainsAndTheReloadFollowsThem)
{
    start(1.03, 0.98);
    float vpp = 0, vss = 0;
    std::string out;
    ASSERT_EQ(calibrate(vpp, vss, out), tolmSuccess) << out;
    // A factor is the inverse of its gain: about 0.971 for 1.03 and 1.020 for 0.98. Dividing the
    // tolerance by the gain means that factor times gain must lie within 0.005 of 1.
    EXPECT_NEAR(vpp, 1 / 1.03, 0.005 / 1.03);
    EXPECT_NEAR(vss, 1 / 0.98, 0.005 / 0.98);

    // The calibration ends by sending the active waveform converted with the new factors.
    const auto tables = writes(sim::RequestKind::WriteRegs, 0x98000);
    ASSERT_FALSE(tables.empty());
    const NvWave46& active = *head().model().sectionAs<NvWaveSection>(NvSectionSlot::Waves)->wave(0);
    // The expected table is rebuilt the way the head makes it: convert with the measured factors,
    // cut to the words used, then mark the serial bits. The cut has to come before the marking, or
    // the unused tail would be treated as part of the table.
    std::vector<std::uint32_t> expected(CHead::kWaveBufWords);
    std::int32_t words = 0;
    ASSERT_EQ(convertWave(waveShapeOf(active), {vpp, vss, 8192, 233}, expected, words), 0);
    expected.resize(static_cast<std::size_t>(words));
    ASSERT_EQ(markSerialControl(expected, 233), 0);
    EXPECT_EQ(tables.back(), expected);
    // The same waveform with factors of 1.0 must give a different table; otherwise the match above
    // would not show that the factors were applied.
    std::vector<std::uint32_t> uncalibrated(CHead::kWaveBufWords);
    ASSERT_EQ(convertWave(waveShapeOf(active), {1.0F, 1.0F, 8192, 233}, uncalibrated, words), 0);
    uncalibrated.resize(static_cast<std::size_t>(words));
    ASSERT_EQ(markSerialControl(uncalibrated, 233), 0);
    EXPECT_NE(tables.back(), uncalibrated);
}

TEST_F(WaveCal, GainOutsideTheWindowFailsWithUnityFactors)
{
    start(1.10, 1.0);
    float vpp = 0, vss = 0;
    std::string out;
    // Both variables start at 0, so reading 1.0 afterwards shows that the call set them. VSS
    // passes on its own, yet its factor is reset as well, so a half-calibrated pair is never
    // returned.
    EXPECT_EQ(calibrate(vpp, vss, out), tolmWaveCalFailure);
    EXPECT_NE(out.find("Calibration Failed for tolmNum 1, VPP = FAILED, VSS = PASSED !!\n"), std::string::npos) << out;
    EXPECT_EQ(vpp, 1.0F);
    EXPECT_EQ(vss, 1.0F);
}

TEST_F(WaveCal, ReferenceOutsideItsWindowIsReportedAndTheRunGoesOn)
{
    // The converter reads 20000 at 0 V.
    start(1.0, 1.0, {}, 20000.0 / (1.8 - 1.8 * 4.99 / 54.99));
    float vpp = 0, vss = 0;
    std::string out;
    EXPECT_EQ(calibrate(vpp, vss, out), tolmSuccess) << out;
    EXPECT_NE(out.find("Calibration Failed for head, raw ADC reference counts = 20000 !!\n"
                       "  (ADC reference value must be between 25000 and 35000)\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("WaveCal for tolmNum 1\n"), std::string::npos);
}

TEST_F(WaveCal, ScriptedReadingsOfTheExactPulseGiveUnityFactors)
{
    // The exact pulse averages 13.5 V on each rail. Through the 4.99 / 54.99 divider that is
    // 1.22504 V, or 22455 counts at 18330 per volt. The second reading is therefore 30000 - 22455
    // = 7545, and the third rises by the same amount back to 30000.
    start(1.0, 1.0, {30000, 7545, 30000});
    float vpp = 0, vss = 0;
    std::string out;
    EXPECT_EQ(calibrate(vpp, vss, out), tolmSuccess) << out;
    EXPECT_NEAR(vpp, 1.0, 1e-3);
    EXPECT_NEAR(vss, 1.0, 1e-3);
}

TEST_F(WaveCal, NoVppAverageFailsTheVppRail)
{
    // The third reading does not rise from the second, so the VPP average is 0, while the drop of
    // 22455 counts before it still passes VSS.
    start(1.0, 1.0, {30000, 7545, 7545});
    float vpp = 0, vss = 0;
    std::string out;
    EXPECT_EQ(calibrate(vpp, vss, out), tolmWaveCalFailure);
    EXPECT_NE(out.find("VPP = FAILED, VSS = PASSED"), std::string::npos) << out;
    EXPECT_EQ(vpp, 1.0F);
    EXPECT_EQ(vss, 1.0F);
}

TEST_F(WaveCal, AConverterThatCannotBeReadFailsAndStillReloads)
{
    start(1.03, 0.98);
    sim::FaultRule rule;
    rule.kind = sim::RequestKind::ReadRegs;
    rule.addressLow = rule.addressHigh = 0x40020;
    // An earlier converter read gets through before the fault strikes, so the run breaks off
    // partway and not at its first reading.
    rule.occurrence = 2;
    driver->addFault(rule);
    float vpp = 0, vss = 0;
    std::string out;
    EXPECT_EQ(calibrate(vpp, vss, out), tolmWaveCalFailure);
    // The gains of 1.03 and 0.98 would pass if measured, so factors of 1.0 here come from the
    // failed read alone.
    EXPECT_EQ(vpp, 1.0F);
    EXPECT_EQ(vss, 1.0F);
    EXPECT_NE(out.find("Calibration Failed for tolmNum 1, VPP = FAILED, VSS = FAILED !!\n"), std::string::npos) << out;
    // The dummy jets are stopped and the active waveform goes back.
    const auto control = writes(sim::RequestKind::WriteRegs, 0xB0000);
    ASSERT_FALSE(control.empty());
    EXPECT_FALSE(writes(sim::RequestKind::WriteRegs, 0x98000).empty());
}

TEST_F(WaveCal, TestPulseReachesHeadMemoryAndWaveGenerator)
{
    start(1.0, 1.0);
    std::vector<std::uint32_t> scratch(CHead::kWaveBufWords);
    ASSERT_EQ(head().hdEncodeTrapezoid(scratch.data(), 30, 45, 2e-6F, 1e-5F, 0, 0, 2e-6F, 1e-5F), tolmSuccess);
    // The control words arrive in several head-memory writes. They are joined in log order, which
    // gives the right sequence only if the chunks are sent from the lowest address up.
    std::vector<std::uint32_t> ram;
    for (const auto& r : driver->requestLog())
        if (r.kind == sim::RequestKind::WriteHead && r.address >= 0x30000 && r.address < 0x30400)
            ram.insert(ram.end(), r.data.begin(), r.data.end());
    const auto gen = writes(sim::RequestKind::WriteRegs, 0x98000);
    ASSERT_EQ(gen.size(), 1u);
    ASSERT_EQ(gen[0].size(), 2048u);
    // Levels only: VPP codes rise towards 45 V (code 230) and the table ends with its end word.
    std::uint32_t highest = 0;
    std::size_t end = 0;
    // The scan stops at the first end word, and the words after it are not checked. If there is
    // none, end stays 0 and the check for more than 2000 fails.
    for (std::size_t j = 0; j < gen[0].size() && !end; ++j) {
        // The upper halves must be clear because the control bits go to head memory, and only the
        // level byte stays in the wave generator's table.
        EXPECT_EQ(gen[0][j] >> 16, 0u);
        EXPECT_EQ((gen[0][j] >> 8) & 0xFF, (gen[0][j] & 0xFFFF) == 0xFFFF ? 0xFFu : 0u);
        if ((gen[0][j] & 0xFFFF) == 0xFFFF)
            end = j;
        else
            highest = std::max(highest, gen[0][j] & 0xFF);
    }
    EXPECT_GE(highest, 228u);
    EXPECT_LE(highest, 230u);
    EXPECT_GT(end, 2000u);
    // Head memory: 1024 words in chunks, two 9-bit control fields a word.
    ASSERT_EQ(ram.size(), 1024u);
    // 2048 control fields fit into 1024 words: bits 16 to 24 of an even scratch word go to bits 0
    // to 8, and those of the next word to bits 9 to 17.
    EXPECT_EQ(ram[0], ((scratch[0] >> 16) & 0x1FF) | (((scratch[1] >> 16) & 0x1FF) << 9));
}

TEST_F(WaveCal, DummyJetFiringFrequencyWord)
{
    start(1.0, 1.0);
    EXPECT_EQ(head().autofireDummyJets(1000.0F), tolmSuccess);
    const auto word = writes(sim::RequestKind::WriteRegs, 0x20034);
    ASSERT_EQ(word.size(), 1u);
    EXPECT_EQ(word[0], std::vector<std::uint32_t>{0xFBA88});
    EXPECT_EQ(writes(sim::RequestKind::WriteRegs, 0xB0004), (std::vector<std::vector<std::uint32_t>>{{14}}));
    EXPECT_EQ(writes(sim::RequestKind::WriteRegs, 0xC0000 + 4096).size(), 1u);
    // Without this, the frequency word written for 1000 Hz would still be in the log and the final
    // check for no write would fail.
    driver->clearRequestLog();
    TolmStatus status = tolmSuccess;
    const std::string out = captureStdout([&] { status = head().autofireDummyJets(5e6F); });
    EXPECT_EQ(status, tolmFailure);
    EXPECT_EQ(out, "\n###  tolm::autofireDummyJets:  frequency is too high:  5e+06.  ###\n\n");
    EXPECT_TRUE(writes(sim::RequestKind::WriteRegs, 0x20034).empty());
}

} // namespace
} // namespace tolm::test
