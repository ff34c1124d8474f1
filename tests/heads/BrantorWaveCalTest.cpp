// Brantor wave and bias calibration against the simulated head's measuring block, which reads the average drive
// of the board's wave table and the bias the board adds to it.

#include "BrantorFixture.h"
#include "headNv/models/CHeadNv.h"
#include "heads/HeadOverrides.h"

#include <gtest/gtest.h>

namespace tolm::test {
namespace {

using BrantorWaveCal = BrantorFixture;

TEST_F(BrantorWaveCal, AHeadWithExactGainsPassesAndTakesItsBias)
{
    start();
    std::string out;
    // Starts as the opposite of the expected result, so the check cannot pass on a status that was
    // not assigned; the next two tests do the same.
    TolmStatus status = tolmFailure;
    out = captureStdout([&] { status = head().doWaveCal(); });
    EXPECT_EQ(status, tolmSuccess) << out;
    float vpp = 0, vss = 0;
    head().getWaveCalFactors(&vpp, &vss);
    EXPECT_NEAR(vpp, 1.0F, 0.02F);
    EXPECT_NEAR(vss, 1.0F, 0.02F);
    EXPECT_NE(out.find("Measured waveform bias (19.8): 19.80  Error =   0.0%   PASSED\n"), std::string::npos) << out;

    struct Case {
        float volts;
        std::uint8_t featureVersion;
        std::uint32_t code;
    };
    // The version byte is set before the bias, as the code depends on it. Under version 5, 9.9 V
    // fits a full scale of 19.8 V: 4095 * 9.9 / 19.8 = 2047.5, kept as 2047; under version 3 the
    // same voltage gives 3102. At -25 V the top code 4095 is expected, not 0.
    for (const Case c : {Case{-25.0F, 5, 4095}, Case{9.9F, 5, 2047}, Case{9.9F, 3, 3102}}) {
        head().model().setPrinterVarByte(CHeadNv::FeatureVersion, c.featureVersion);
        out = captureStdout([&] { EXPECT_EQ(head().setWaveformBias(c.volts), tolmSuccess); });
        EXPECT_EQ(driver->writtenReg(0, 0x90004), c.code) << c.volts << " " << int(c.featureVersion);
    }
}

TEST_F(BrantorWaveCal, ABiasThatDoesNotReachTheDriveIsRefused)
{
    adjustBoard = [](sim::SimBoardDescription& b) { b.biasGain = 0.0; };
    // Lets start() finish without a calibration, which the zero gain would fail. The override is
    // one shared instance, so it is put back at once, before doWaveCal() runs and before another
    // test starts a head.
    HeadOverrides::instance().skipWaveCal = true;
    start();
    HeadOverrides::instance().skipWaveCal = false;
    // Before any calibration a bias is stored but not applied.
    std::string out = captureStdout([&] { EXPECT_EQ(head().setWaveformBias(10.0F), tolmSuccess); });
    EXPECT_EQ(head().model().getWaveformBiasParam(), 10.0F);
    EXPECT_EQ(driver->writtenReg(0, 0x90004), 0u);

    TolmStatus status = tolmSuccess;
    out = captureStdout([&] { status = head().doWaveCal(); });
    EXPECT_EQ(status, tolmBiasVoltageShort) << out;
    // (0.00 - 5.0) / 5.0 is -100 %. The 5.0 V step fails first, so the 10.0 V step must not be
    // measured at all.
    EXPECT_NE(out.find("Measured waveform bias (5.0): 0.00  Error = -100.0%   FAILED\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("Measured waveform bias (10.0)"), std::string::npos);
    // The request that succeeded before calibration now returns the calibration's own failure.
    out = captureStdout([&] { EXPECT_EQ(head().setWaveformBias(10.0F), tolmBiasVoltageShort); });
    EXPECT_EQ(out, "Unable to apply waveform bias voltage, tolmNum 1 (10.0)\n");
    EXPECT_EQ(driver->writtenReg(0, 0x90004), 0u);
}

TEST_F(BrantorWaveCal, HardwareThatCannotCalibrateFailsAndPutsTheHeadWordsBack)
{
    adjustBoard = [](sim::SimBoardDescription& b) { b.waveCalStatus = 0; };
    HeadOverrides::instance().skipWaveCal = true;
    start();
    HeadOverrides::instance().skipWaveCal = false;
    // Two different nonzero values, so a word left at zero or swapped with the other shows up in
    // the read-back.
    driver->setHeadWord(0, port::kHeadSpace32, 0x10068, 0x1234);
    driver->setHeadWord(0, port::kHeadSpace32, 0x10088, 0x5678);
    TolmStatus status = tolmSuccess;
    std::string out = captureStdout([&] { status = head().doWaveCal(); });
    EXPECT_EQ(status, tolmWaveCalFailure);
    EXPECT_NE(out.find("Calibration aborted......head hardware does not support calibrated waveCal.\n"),
              std::string::npos);
    EXPECT_EQ(driver->headWord(0, port::kHeadSpace32, 0x10068), 0x1234u);
    EXPECT_EQ(driver->headWord(0, port::kHeadSpace32, 0x10088), 0x5678u);
    EXPECT_EQ(headWrite(0x10068), std::vector<std::uint32_t>{0}); // zeroed while it measured
}

TEST_F(BrantorWaveCal, OldHeadDataIsNotCalibrated)
{
    start();
    // Lowered after start(), so the call below is the one that meets version 2. It answers
    // success, not an error; the lack of head reads shows that nothing was measured.
    head().model().setPrinterVarByte(CHeadNv::FeatureVersion, 2);
    EXPECT_EQ(head().applyHcdWaveCal(), tolmSuccess);
    EXPECT_TRUE(headRequests(sim::RequestKind::ReadHead).empty());
}

} // namespace
} // namespace tolm::test
