// The calibration values callers change through the exports: jet masks, Y delays, row spacing, single norm
// values and fire rates, each read back; the reloads that follow; the order of the count and decode checks;
// printed sections and the shadow copy written back to the head.

#include "HeadFixture.h"
#include "heads/HeadAccess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace tolm::test {
namespace {

using CalibrationSetters = HeadFixture;

// Matches direction and exact address only; data and order are ignored. A block transfer is logged
// under its start address, so a word inside the block is not found by its own address.
bool hasAccess(const std::vector<RegAccess>& log, bool write, std::uint32_t address)
{
    return std::any_of(log.begin(), log.end(),
                       [&](const RegAccess& a) { return a.write == write && a.address == address; });
}

TEST_F(CalibrationSetters, JetMasksBuildOnTheReferenceMaskAndRefreshTheAutofirePattern)
{
    // The generated head's reference mask holds jets 3, 17, 440 and 879 (from 0).
    std::vector<std::int32_t> list(880, 0);
    // The list is indexed from 0 and a value of 1 or more masks, so 1 and 7 act alike. The
    // expected set is jets 5 and 6 joined with the reference mask, and jet 17 stays in it in spite
    // of its -1.
    list[5] = 1;
    list[6] = 7;
    list[17] = -1; // a value below 1 never unmasks
    // Drops the requests made during set-up, so the accesses checked below belong to this load
    // alone.
    driver->clearRequestLog();
    ASSERT_EQ(tolmLoadJetMaskList(1, 880, list.data()), tolmSuccess);
    EXPECT_EQ(maskedJets(), (std::vector<std::int32_t>{3, 5, 6, 17, 440, 879}));
    const auto log = registerAccesses();
    EXPECT_TRUE(hasAccess(log, false, 0xB0000)) << "the autofire pattern is refreshed";
    EXPECT_FALSE(hasAccess(log, true, 0xC0000)) << "a Quarlin keeps no norms to reload for a mask";

    // This export counts jets from 1, so 4 means index 3, a reference jet: value 0 succeeds but
    // clears nothing. Jet 1 then adds index 0, and 881 lies past the last jet, 880.
    EXPECT_EQ(tolmSetJetMask(1, 4, 0), tolmSuccess);
    EXPECT_EQ(tolmSetJetMask(1, 1, 1), tolmSuccess);
    EXPECT_EQ(tolmSetJetMask(1, 881, 1), tolmFailure);
    EXPECT_EQ(maskedJets(), (std::vector<std::int32_t>{0, 3, 5, 6, 17, 440, 879})) << "jet 4 stays masked";

    std::vector<std::int32_t> only(880, 0);
    only[100] = 1;
    ASSERT_EQ(tolmLoadJetMaskListEx(1, 880, only.data(), true), tolmSuccess);
    EXPECT_EQ(maskedJets(), (std::vector<std::int32_t>{100})) << "a clearing load drops the reference mask";
    EXPECT_EQ(tolmLoadJetMaskList(1, 879, only.data()), tolmFailure);
}

TEST_F(CalibrationSetters, YDelaysRowSpacingNormsAndFireRatesReadBackAsStored)
{
    std::vector<std::uint8_t> delays(880);
    // The product wraps at 256 (index 37 gives 259, stored as 3), so the pattern also covers bytes
    // with the top bit set.
    for (std::size_t j = 0; j < delays.size(); ++j)
        delays[j] = static_cast<std::uint8_t>(j * 7);
    ASSERT_EQ(tolmLoadYdelays(1, 2, 880, delays.data()), tolmSuccess);
    ASSERT_EQ(tolmSetJetYdelay(1, 2, 880, -3), tolmSuccess);
    // Jet 880 counted from 1 is index 879, and -3 as a byte is 256 - 3 = 0xFD.
    delays[879] = 0xFD;
    std::vector<std::uint8_t> back(880);
    ASSERT_EQ(tolmGetYdelays(1, 2, 880, back.data()), tolmSuccess);
    EXPECT_EQ(back, delays);
    EXPECT_EQ(tolmSetJetYdelay(1, 9, 1, 0), tolmHeadInitNotComplete) << "no waveform 9";
    EXPECT_EQ(tolmSetJetYdelay(1, 1, 0, 0), tolmFailure);

    std::int32_t spacing[16] = {70000, -5};
    ASSERT_EQ(tolmSetRowSpacing(1, 16, spacing), tolmSuccess);
    std::int32_t spacingBack[16] = {};
    ASSERT_EQ(tolmGetRowSpacing(1, 16, spacingBack), tolmSuccess);
    // 70000 does not fit a signed 16-bit field, so its low 16 bits come back as 4464, while -5
    // keeps its sign.
    EXPECT_EQ(spacingBack[0], 70000 - 65536) << "stored in 16 bits";
    EXPECT_EQ(spacingBack[1], -5);
    EXPECT_EQ(tolmSetRowSpacing(1, 2, spacing), tolmFailure) << "one entry for every physical row";

    // Waveform 1 is SINGLE: a value of set 2 gives it a second set, and the active waveform is reloaded.
    driver->clearRequestLog();
    ASSERT_EQ(tolmSetJetNorm(1, 1, 880, 0x1FF, 2), tolmSuccess);
    const auto log = registerAccesses();
    EXPECT_TRUE(hasAccess(log, true, 0xC0000));
    std::vector<std::uint8_t> norms(880);
    ASSERT_EQ(tolmGetNormVals(1, 1, 880, norms.data(), 2), tolmSuccess);
    // The norm is kept as a byte: 0x1FF loses its ninth bit.
    EXPECT_EQ(norms[879], 0xFF);
    EXPECT_EQ(tolmSetJetNorm(1, 1, 881, 1, 1), tolmFailure);

    u32 hz = 0;
    // Waveforms count from 1 here, so 3 is the last valid number and both 4 and 0 are refused.
    ASSERT_EQ(tolmSetFireRate(1, 3, 25000), tolmSuccess);
    ASSERT_EQ(tolmGetFireRate(1, 3, &hz), tolmSuccess);
    EXPECT_EQ(hz, 25000u);
    EXPECT_EQ(tolmSetFireRate(1, 4, 1), tolmFailure) << "the head holds three waveforms";
    EXPECT_EQ(tolmGetFireRate(1, 0, &hz), tolmFailure);
}

TEST_F(CalibrationSetters, CountIsCheckedBeforeTheDecode)
{
    // 64 zero bytes are no head image, so the load fails and leaves the head undecoded, the state
    // the cases below depend on.
    writeFile("junk.hcd", std::string(64, '\0'));
    captureStdout([] { EXPECT_EQ(tolmLoadShadowHcdFromFile(1, "junk.hcd"), tolmHeadInitNotComplete); });
    std::vector<std::int32_t> ints(880);
    std::vector<std::uint8_t> bytes(880);
    // Rows with a wrong count or jet expect tolmFailure although the head is undecoded; the valid
    // calls expect tolmHeadInitNotComplete. Testing the decode first would give that second answer
    // in both. The lambdas hold references to the two buffers, so these must outlive the table.
    const struct {
        const char* what;
        std::function<TolmStatus()> call;
        TolmStatus expected;
    } cases[] = {
        {"mask list, wrong count", [&] { return tolmGetJetMaskList(1, 879, ints.data()); }, tolmFailure},
        {"mask list", [&] { return tolmGetJetMaskList(1, 880, ints.data()); }, tolmHeadInitNotComplete},
        {"load mask, wrong count", [&] { return tolmLoadJetMaskList(1, 1, ints.data()); }, tolmFailure},
        {"load mask", [&] { return tolmLoadJetMaskList(1, 880, ints.data()); }, tolmHeadInitNotComplete},
        {"set mask, no such jet", [&] { return tolmSetJetMask(1, 0, 1); }, tolmFailure},
        {"set mask", [&] { return tolmSetJetMask(1, 1, 1); }, tolmHeadInitNotComplete},
        {"Y delays, wrong count", [&] { return tolmGetYdelays(1, 1, 2, bytes.data()); }, tolmFailure},
        {"Y delays", [&] { return tolmGetYdelays(1, 1, 880, bytes.data()); }, tolmHeadInitNotComplete},
        {"load Y delays, wrong count", [&] { return tolmLoadYdelays(1, 1, 2, bytes.data()); }, tolmFailure},
        {"load Y delays", [&] { return tolmLoadYdelays(1, 1, 880, bytes.data()); }, tolmHeadInitNotComplete},
        {"jet norm, no such jet", [&] { return tolmSetJetNorm(1, 1, 0, 1, 1); }, tolmFailure},
        {"jet norm", [&] { return tolmSetJetNorm(1, 1, 1, 1, 1); }, tolmHeadInitNotComplete},
        {"row spacing, wrong count", [&] { return tolmGetRowSpacing(1, 7, ints.data()); }, tolmFailure},
        {"row spacing", [&] { return tolmGetRowSpacing(1, 16, ints.data()); }, tolmHeadInitNotComplete},
        {"fire rate", [&] { return tolmGetFireRate(1, 1, reinterpret_cast<u32*>(ints.data())); },
         tolmHeadInitNotComplete},
        {"version float", [&] { return head().setHcdFloatParam(1.0F); }, tolmHeadInitNotComplete},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.call(), c.expected) << c.what;
    float volts = 1.0F;
    EXPECT_EQ(head().getWaveformVref(0, &volts), tolmHeadInitNotComplete);
}

TEST_F(CalibrationSetters, SectionsPrintOnlyWhatTheHeadHolds)
{
    const std::string wave2 = captureStdout([] { EXPECT_EQ(tolmShowHeadHcd(1, "wave2"), tolmSuccess); });
    // rfind from position 0 can match only at the start, so this is a prefix test: the heading
    // must come first, whatever data follows.
    EXPECT_EQ(wave2.rfind("showHeadHcd: wave2\n\nWave Data for waveform 2 (index=1):\n", 0), 0u) << wave2;
    EXPECT_EQ(captureStdout([] { tolmShowHeadHcd(1, "wave4"); }), "showHeadHcd: wave4\n") << "three waveforms";
    const std::string all = captureStdout([] { tolmShowHeadHcd(1, nullptr); });
    EXPECT_EQ(all.rfind("showHeadHcd: \n", 0), 0u);
    EXPECT_NE(all.find("Wave Data for waveform 3 (index=2):"), std::string::npos);
    const std::string thermals = captureStdout([] { tolmShowHeadHcd(1, "thermals"); });
    EXPECT_GT(thermals.size(), std::string("showHeadHcd: thermals\n").size());

    float volts = 1.0F;
    // getWaveformVref counts from 0, unlike the exports: with three waveforms, 3 is the first
    // index refused. The refusal also sets the caller's value to 0, which the 1.0 put in
    // beforehand makes visible.
    const std::string out = captureStdout([&] { EXPECT_EQ(head().getWaveformVref(3, &volts), tolmFailure); });
    EXPECT_EQ(out, "getWaveformVref waved index 3 exceeds wave count 3\n");
    EXPECT_EQ(volts, 0.0F);
}

TEST_F(CalibrationSetters, ShadowCopyWrittenToTheHeadReadsBack)
{
    ASSERT_EQ(head().setHcdFloatParam(2.5F), tolmSuccess);
    captureStdout([&] { ASSERT_EQ(head().writeShadowHcdToHead(), tolmSuccess); });
    // Changes the shadow copy after the write, so 2.5 can come back only from the head; without
    // this step the last check would pass even if the reload did nothing.
    ASSERT_EQ(head().setHcdFloatParam(1.0F), tolmSuccess);
    captureStdout([] { ASSERT_EQ(tolmLoadShadowHcdFromHead(1), tolmSuccess); });
    float code = 0.0F;
    ASSERT_EQ(tolmGetMfgCode(1, &code), tolmSuccess);
    EXPECT_EQ(code, 2.5F);
}

} // namespace
} // namespace tolm::test
