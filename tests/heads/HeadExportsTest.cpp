// Head-level exports on the simulated machine: the lookup frame, the family answers, heaters that follow their
// set points, the board voltage monitors, the overrides and head memory image files.

#include "HeadFixture.h"
#include "HeadImageGenerator.h"
#include "board/CTolmArray.h"
#include "clock/Clock.h"
#include "heads/HeadAccess.h"
#include "heads/HeadOverrides.h"
#include "headNv/codec/headNvCommon.h"
#include "headNv/sections/HeadNvram46.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

namespace tolm::test {
namespace {

using HeadExports = HeadFixture;
using tolm::HeadNvram46;
using tolm::kNvDecoded;

// The image's data bytes, pages without their check bytes (the decoder's compacted stream).
std::vector<std::uint8_t> streamOf(std::vector<std::uint8_t> image)
{
    // Integer division counts whole pages only, so bytes after the last full page are dropped. The
    // offsets used further down show 16-byte pages with 15 data bytes, so page 3 starts at 48 in
    // the image and at 45 in the stream.
    std::vector<std::uint8_t> stream;
    for (std::size_t p = 0; p < image.size() / tolm::kNvPageBytes; ++p)
        stream.insert(stream.end(), image.begin() + std::ptrdiff_t(p * tolm::kNvPageBytes),
                      image.begin() + std::ptrdiff_t(p * tolm::kNvPageBytes + tolm::kNvPageDataBytes));
    return stream;
}

// Pages with good check bytes and a good tripled check value around a data stream, as the encoder seals them.
std::vector<std::uint8_t> sealed(const std::vector<std::uint8_t>& stream)
{
    // This is the inverse of streamOf(), which fills a whole number of pages. A stream with a
    // partial page at its end would lose that part.
    const std::size_t pages = stream.size() / tolm::kNvPageDataBytes;
    std::vector<std::uint8_t> image(pages * tolm::kNvPageBytes, 0);
    for (std::size_t p = 0; p < pages; ++p) {
        // The data must be in place before the check byte below is worked out, because that is
        // computed from the image and not from the stream.
        std::copy_n(stream.begin() + std::ptrdiff_t(p * tolm::kNvPageDataBytes), tolm::kNvPageDataBytes,
                    image.begin() + std::ptrdiff_t(p * tolm::kNvPageBytes));
        // The last page gets no check byte. The low byte of the third check value copy, at 14 + 1,
        // takes that place.
        if (p + 1 < pages)
            image[p * tolm::kNvPageBytes + tolm::kNvPageDataBytes] = tolm::hammingCheckByte(
                std::span<const std::uint8_t, tolm::kNvPageDataBytes>(image.data() + p * tolm::kNvPageBytes,
                                                                      tolm::kNvPageDataBytes));
    }
    // The check value covers every page but the last, check bytes included, so it can only be
    // computed once the loop has finished them.
    const std::uint16_t check = tolm::headNvCheckValue(
        std::span<const std::uint8_t>(image.data(), image.size() - tolm::kNvPageBytes));
    // The copies lie back to back at offsets 10, 12 and 14 of the last page, high byte first: a
    // check value of 0x1234 is stored as 12 34 12 34 12 34.
    for (const std::size_t at : {10u, 12u, 14u}) {
        image[image.size() - tolm::kNvPageBytes + at] = std::uint8_t(check >> 8);
        image[image.size() - tolm::kNvPageBytes + at + 1] = std::uint8_t(check);
    }
    return image;
}

// The image with its waveform count changed to one the format does not hold, sealed again: the byte is the one
// whose change makes the decoder name that count. Empty when no byte does.
std::vector<std::uint8_t> withWaveformCount(const std::vector<std::uint8_t>& image, std::uint8_t count)
{
    // Decode gets a copy, so whatever it changes in its buffer stays out of the image that is
    // searched below.
    HeadNvram46 model;
    std::vector<std::uint8_t> scratch = image;
    if (model.Decode(scratch) != kNvDecoded)
        return {};
    const std::uint8_t own = model.header().waveCnt.value;
    // The decoder's own message is the only test of a hit, so this text must match it exactly,
    // count included.
    const std::string named = "Illegal number of waveforms (" + std::to_string(count) + ")";
    const std::vector<std::uint8_t> stream = streamOf(image);
    // The last page is left out, since it holds the check value that sealed() writes again anyway.
    // Adding to i instead of subtracting from the size keeps a very short stream from wrapping
    // round.
    for (std::size_t i = 0; i + tolm::kNvPageDataBytes < stream.size(); ++i) {
        // Only a byte that now holds the image's own count can be the count field, which spares
        // sealing and decoding an image for each of the others.
        if (stream[i] != own)
            continue;
        // Each try starts from the untouched stream, so the candidate differs from the image in
        // one data byte and the check bytes that follow from it.
        std::vector<std::uint8_t> changed = stream;
        changed[i] = count;
        std::vector<std::uint8_t> candidate = sealed(changed);
        // The decoder works on the trial and the caller gets the candidate, which no decoder has
        // had in hand.
        std::vector<std::uint8_t> trial = candidate;
        HeadNvram46 probe;
        // Other bytes may hold the same number by chance. Changing one of those does not bring up
        // this message, and the search goes on.
        if (captureStdout([&] { probe.Decode(trial); }).find(named) != std::string::npos)
            return candidate;
    }
    return {};
}

// The fixture installs boards 1 to 3, so 0, 4, 9 and 17 name no board.
TEST_F(HeadExports, MissingBoardFailsWithoutTouchingAnyBoard)
{
    // Recognisable start values: the checks at the end compare f and u with them to show that a
    // failed call wrote nothing there.
    float f = 1.5F;
    u32 u = 7;
    std::int32_t i = 3;
    const float six[6] = {1, 1, 1, 1, 1, 1};
    EXPECT_EQ(tolmSetThermalSetpoint(9, 1, 1, 40.0F), tolmFailure);
    EXPECT_EQ(tolmGetHeaterTemp(9, 1, &f), tolmFailure);
    EXPECT_EQ(tolmGetWaveAmpTemp(0, &f, &f), tolmFailure);
    EXPECT_EQ(tolmSetTempAnalogOutputs(17, six), tolmFailure);
    EXPECT_EQ(tolmGetHeadInkLevels(4, &u, &u, &u, &u), tolmFailure);
    EXPECT_EQ(tolmGetHeadInkPressure(4, &i, &i), tolmFailure);
    EXPECT_EQ(tolmLoadShadowHcdFromHead(4), tolmFailure);
    EXPECT_EQ(tolmSetJetDropSizes(4, 1, &u), tolmFailure);
    EXPECT_EQ(tolmCheckRegulatedVoltages(4, &u), tolmFailure);
    EXPECT_EQ(tolmDumpHeadHcdToFile(4, nullptr), tolmFailure);
    // The null row array does not matter here, because the missing board decides the answer. On
    // board 1 the same call gives tolmNullPtrProvided, as ImageColumnOffsetsFillTheCallersRows
    // checks.
    EXPECT_EQ(tolmGetImgColOffsets(4, 600, true, true, nullptr, false), tolmFailure);
    EXPECT_EQ(f, 1.5F);
    EXPECT_EQ(u, 7u);
    // SetUp() cleared the log, so an empty one means that none of these calls sent a request to a
    // board that is installed.
    EXPECT_TRUE(driver->requestLog().empty());
}

// Board 1 exists and the 880 entries match its jet count, so the answer comes from the head family
// and not from a bad argument. The empty log shows that it is given without asking the board.
TEST_F(HeadExports, OperationsTheQuarlinFamilyLacksAreNotApplicable)
{
    u32 sizes[880] = {};
    std::int32_t p1 = 0, p2 = 0;
    EXPECT_EQ(tolmSetJetDropSizes(1, 880, sizes), tolmNotApplicable);
    EXPECT_EQ(tolmGetJetDropSizes(1, 880, sizes), tolmNotApplicable);
    EXPECT_EQ(tolmSetUpperArrayDropSize(1, 2), tolmNotApplicable);
    EXPECT_EQ(tolmSetLowerArrayDropSize(1, 2), tolmNotApplicable);
    EXPECT_EQ(tolmGetHeadInkPressure(1, &p1, &p2), tolmNotApplicable);
    const u32 pattern[1] = {0};
    EXPECT_EQ(tolmLoadPatternRamVals(1, 1, pattern), tolmNotApplicable);
    EXPECT_TRUE(driver->requestLog().empty());
}

TEST_F(HeadExports, FreshHeadDefaults)
{
    CHead& h = head(2);
    EXPECT_EQ(h.getActiveWaveform(), 0);
    EXPECT_EQ(h.waveformMaxKnotCount(), 255);
    EXPECT_FALSE(h.getReverseMounted());
    EXPECT_EQ(h.getNumJets(), 880);
    EXPECT_EQ(h.familyCode, 1);
    // Both start at 0 so that the 1.0 found below must have been written by the call.
    float vpp = 0, vss = 0;
    h.getWaveCalFactors(&vpp, &vss);
    EXPECT_EQ(vpp, 1.0F);
    EXPECT_EQ(vss, 1.0F);
}

TEST_F(HeadExports, HeaterFollowsItsSetPoint)
{
    // Heater 2 of board 1 is the left jet stack, register 0x48210.
    ASSERT_EQ(tolmSetThermalSetpoint(1, 1, 2, 45.0F), tolmSuccess);
    // The register takes 512 counts a degree: 45 x 512 = 23040. Board 1 is index 0 in the driver.
    EXPECT_EQ(driver->writtenReg(0, 0x48210), 23040u);
    EXPECT_EQ(driver->writtenReg(0, 0x40000), 11u);
    float start = 0;
    ASSERT_EQ(tolmGetHeaterTemp(1, 2, &start), tolmSuccess);
    // The heater must start clearly below its set point, or the reading of 45 further down would
    // not prove that it warmed up.
    EXPECT_LT(start, 44.0F);
    // Only the simulated clock moves, so the ten minutes of heating cost the test no waiting.
    wax::Clock::instance().advance(std::chrono::minutes(10));
    float later = 0;
    ASSERT_EQ(tolmGetHeaterTemp(1, 2, &later), tolmSuccess);
    EXPECT_NEAR(later, 45.0F, 0.01F);
    // The other heaters stayed where they were.
    float reservoir = 0;
    ASSERT_EQ(tolmGetHeaterTemp(1, 1, &reservoir), tolmSuccess);
    // Heater 1 is compared with the first reading of heater 2, which works because both start at
    // the same temperature.
    EXPECT_NEAR(reservoir, start, 0.01F);
}

TEST_F(HeadExports, SetPointsRoundTripInSixteenthsOfADegree)
{
    // Worked through for two rows: 40.03 x 16 + 0.5 = 640.98 is cut to 640 and gives 40.0, while
    // 40.04 x 16 + 0.5 = 641.14 is cut to 641 and gives 40.0625. Waveform 2 is absent because it
    // does not answer with its own values.
    const struct {
        int waveNum;
        int heaterNum;
        float degrees;
        float stored; // trunc(degrees x 16 + 0.5) / 16
    } cases[] = {{1, 2, 45.0F, 45.0F}, {1, 3, 40.03F, 40.0F}, {3, 1, 40.04F, 40.0625F}, {3, 2, 0.0F, 0.0F}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.degrees);
        ASSERT_EQ(tolmSetThermalSetpoint(1, c.waveNum, c.heaterNum, c.degrees), tolmSuccess);
        // No row expects -1, so a call that succeeds without writing shows up in the comparison.
        float back = -1.0F;
        ASSERT_EQ(tolmGetThermalSetpoint(1, c.waveNum, c.heaterNum, &back), tolmSuccess);
        // Sixteenths are exact in a float, so the comparison needs no tolerance.
        EXPECT_EQ(back, c.stored);
    }
    // The first waveform's set point drives the heater: its temperature settles there.
    wax::Clock::instance().advance(std::chrono::minutes(10));
    float temperature = 0;
    ASSERT_EQ(tolmGetHeaterTemp(1, 3, &temperature), tolmSuccess);
    // The heater settles at 40.03 although 40.0 is what reads back. The tolerance of 0.01 is
    // smaller than the difference, so the board must be given the value before it is rounded.
    EXPECT_NEAR(temperature, 40.03F, 0.01F);
    // Waveform 2 takes its set points from waveform 1: a value stored in it is not what it answers.
    ASSERT_EQ(tolmSetThermalSetpoint(1, 2, 1, 60.0F), tolmSuccess);
    float derived = 0;
    ASSERT_EQ(tolmGetThermalSetpoint(1, 2, 1, &derived), tolmSuccess);
    float first = 0;
    ASSERT_EQ(tolmGetThermalSetpoint(1, 1, 1, &first), tolmSuccess);
    EXPECT_EQ(derived, first);
    // A waveform the head does not hold leaves the caller's value as it was.
    float untouched = -1.0F;
    // An absent waveform still answers success, so a caller can tell only by the unchanged value.
    // An absent heater, as in the last check, is a failure.
    EXPECT_EQ(tolmGetThermalSetpoint(1, 4, 1, &untouched), tolmSuccess);
    EXPECT_EQ(untouched, -1.0F);
    EXPECT_EQ(tolmGetHeaterTemp(1, 4, &untouched), tolmFailure);
}

// The counterpart of HeaterFollowsItsSetPoint: there a set point of waveform 1 reaches the
// registers at once, here one of waveform 2 sends no request at all.
TEST_F(HeadExports, SetPointOfAnotherWaveformOnlyChangesTheStoredValue)
{
    driver->clearRequestLog();
    EXPECT_EQ(tolmSetThermalSetpoint(1, 2, 2, 45.0F), tolmSuccess);
    EXPECT_TRUE(driver->requestLog().empty());
}

TEST_F(HeadExports, InkLevelsAreTheFourProcessorWords)
{
    // Board number 2 is index 1 in the driver. The four words lie 0x40 apart and get different
    // values, so that a swapped pair would be noticed.
    driver->setReg(1, 0x48300, 11);
    driver->setReg(1, 0x48340, 22);
    driver->setReg(1, 0x48380, 33);
    driver->setReg(1, 0x483C0, 44);
    u32 a = 0, b = 0, c = 0, d = 0;
    ASSERT_EQ(tolmGetHeadInkLevels(2, &a, &b, &c, &d), tolmSuccess);
    EXPECT_EQ((std::vector<u32>{a, b, c, d}), (std::vector<u32>{11, 22, 33, 44}));
    // Only the second word fails to read, which is enough to fail the whole call.
    driver->addFault({.board = 1, .kind = sim::RequestKind::ReadRegs, .addressLow = 0x48340, .addressHigh = 0x48340});
    captureStdout([&] { EXPECT_EQ(tolmGetHeadInkLevels(2, &a, &b, &c, &d), tolmFailure); });
}

TEST_F(HeadExports, WaveAmpTemperatures)
{
    // The values are signed 18-bit numbers in 1/512 degree. 0x3FE00 is 512 below 2^18, so it
    // stands for -512 and gives -1.0; 0xC80 is 3200 and gives 6.25. The first result comes from
    // the higher address.
    driver->setReg(0, 0x481D4, 0x3FE00);
    driver->setReg(0, 0x481D0, 0x00C80);
    float t1 = 0, t2 = 0;
    ASSERT_EQ(tolmGetWaveAmpTemp(1, &t1, &t2), tolmSuccess);
    EXPECT_FLOAT_EQ(t1, -1.0F);
    EXPECT_FLOAT_EQ(t2, 6.25F);
}

TEST_F(HeadExports, VoltageChannels)
{
    float v = 9.0F;
    // 10 and -1 lie just outside the channels. The refusal sets the caller's value to 0, unlike
    // the missing board calls above, which leave it alone.
    EXPECT_EQ(tolmReadVoltageValue(1, 10, &v), tolmFailure);
    EXPECT_EQ(v, 0.0F);
    EXPECT_EQ(tolmReadVoltageValue(1, -1, &v), tolmFailure);
    EXPECT_TRUE(driver->requestLog().empty());

    // Two points of channel 1: a count of 104167 reads as 3.3 V and a count of 0 as -16.5 V, so a
    // zero register does not mean zero volts on this channel.
    driver->setReg(0, 0x40028, 104167);
    ASSERT_EQ(tolmReadVoltageValue(1, 1, &v), tolmSuccess);
    EXPECT_NEAR(v, 3.3F, 1e-5);
    driver->setReg(0, 0x40028, 0);
    ASSERT_EQ(tolmReadVoltageValue(1, 1, &v), tolmSuccess);
    EXPECT_FLOAT_EQ(v, -16.5F);
    // Channel 9 has a register away from the others used here and its own scale: about half of
    // 104167 gives about half of 67.98, or 33.99 V.
    driver->setReg(0, 0x482C0, 52083);
    ASSERT_EQ(tolmReadVoltageValue(1, 9, &v), tolmSuccess);
    EXPECT_NEAR(v, 67.98F * 52083 / 104167, 1e-4);

    // The fault covers the register of channel 2 alone. The value is preset to 5 so that the 0
    // left by the failed read can be seen.
    driver->addFault({.board = 0, .kind = sim::RequestKind::ReadRegs, .addressLow = 0x40030, .addressHigh = 0x40030});
    v = 5.0F;
    TolmStatus status = tolmSuccess;
    captureStdout([&] { status = tolmReadVoltageValue(1, 2, &v); });
    EXPECT_NE(status, tolmSuccess);
    EXPECT_EQ(v, 0.0F);
}

TEST_F(HeadExports, SupplyStatusChecks)
{
    u32 faults = 99, on = 99;
    // Bits 8 to 16 are set when the supplies are good, and the export reports them inverted: all
    // nine set gives no faults, all nine clear gives 0x1FF00. The heater answer comes from bit 0x8
    // of the same register, reduced to 0 or 1.
    driver->setReg(0, 0x40000, 0x1FF00);
    ASSERT_EQ(tolmCheckRegulatedVoltages(1, &faults), tolmSuccess);
    EXPECT_EQ(faults, 0u);
    ASSERT_EQ(tolmCheckQuarlinHtrOn(1, &on), tolmSuccess);
    EXPECT_EQ(on, 0u);
    driver->setReg(0, 0x40000, 0x8);
    ASSERT_EQ(tolmCheckRegulatedVoltages(1, &faults), tolmSuccess);
    EXPECT_EQ(faults, 0x1FF00u);
    ASSERT_EQ(tolmCheckQuarlinHtrOn(1, &on), tolmSuccess);
    EXPECT_EQ(on, 1u);
}

TEST_F(HeadExports, OverridesAreTracedAndSkipTheHeadRead)
{
    writeFile("tolmLog.txt", "");
    ASSERT_EQ(init(), tolmSuccess) << initOutput;
    ASSERT_EQ(tolmSetOverrides(false, true, false, true, true), tolmSuccess);
    EXPECT_TRUE(HeadOverrides::instance().skipHcdRead.load());
    EXPECT_FALSE(HeadOverrides::instance().skipWaveCal.load());
    // Initialisation leaves every head undecoded and never reads head memory.
    driver->clearRequestLog();
    // The second init() runs with the overrides in force and reports that the heads are
    // incomplete, where the first one succeeded.
    EXPECT_EQ(init(), tolmHeadInitNotComplete);
    EXPECT_TRUE(requests(sim::RequestKind::ReadHead).empty());
    u32 status = 0;
    ASSERT_EQ(tolmGetStatus(1, &status), tolmSuccess);
    // All bits set is the status of a board whose head is not decoded; 0 is that of a decoded one.
    EXPECT_EQ(status, static_cast<u32>(-1));
    // The export forces the read.
    EXPECT_EQ(tolmLoadShadowHcdFromHead(1), tolmSuccess);
    ASSERT_EQ(tolmGetStatus(1, &status), tolmSuccess);
    EXPECT_EQ(status, 0u);
}

TEST_F(HeadExports, OverrideTraceLine)
{
    writeFile("tolmLog.txt", "");
    ASSERT_EQ(init(), tolmSuccess) << initOutput;
    ASSERT_EQ(tolmSetOverrides(true, false, true, true, true), tolmSuccess);
    tolmSetOverrides(false, false, false, false, false);
    // The newline in front ties the text to the start of a log line. The last two arguments were
    // passed as true, yet the trace shows them as false.
    EXPECT_NE(readFile("tolmLog.txt").find("\ntolmSetOverrides(true, false, true, false, false):"), std::string::npos)
        << readFile("tolmLog.txt");
}

TEST_F(HeadExports, HeadImageDumpThenLoadRoundTrips)
{
    // The fixture's heads hold the image of this same recipe, so the generator gives the expected
    // file without going through the library.
    const std::vector<std::uint8_t> image = gen::makeHeadImage(generatedQuarlinRecipe());
    const std::string size = "size: " + std::to_string(image.size()) + "\n";
    std::string out = captureStdout([&] { EXPECT_EQ(tolmDumpHeadHcdToFile(1, "head-dump.hcd"), tolmSuccess); });
    EXPECT_NE(out.find("encoded HeadHcd " + size), std::string::npos) << out;
    const std::string dumped = readFile("head-dump.hcd");
    ASSERT_EQ(dumped, std::string(image.begin(), image.end()));

    // The dump of board 1 goes into the shadow copy of board 2 and is encoded again from there, so
    // equal files mean that decoding and encoding lose nothing.
    captureStdout([&] { EXPECT_EQ(tolmLoadShadowHcdFromFile(2, "head-dump.hcd"), tolmSuccess); });
    out = captureStdout([&] { EXPECT_EQ(tolmDumpShadowHcdToFile(2, "shadow.hcd"), tolmSuccess); });
    EXPECT_NE(out.find("encoded ShadowHcd " + size), std::string::npos) << out;
    EXPECT_EQ(readFile("shadow.hcd"), dumped);

    // Without a name only the size is printed; an unwritable path is reported and still answers 0.
    out = captureStdout([&] { EXPECT_EQ(tolmDumpShadowHcdToFile(2, nullptr), tolmSuccess); });
    EXPECT_NE(out.find("encoded ShadowHcd " + size), std::string::npos) << out;
    out = captureStdout([&] { EXPECT_EQ(tolmDumpShadowHcdToFile(2, "no/such/dir/x.hcd"), tolmSuccess); });
    EXPECT_NE(out.find("tolmDumpShadowHcdToFile:file open error: no/such/dir/x.hcd\n"), std::string::npos) << out;
}

TEST_F(HeadExports, ShortOrHostileImageFilesGiveAStatus)
{
    // Announces 4096 pages but holds 2; announces an unknown format; is empty; is 3 bytes.
    std::string cut(32, '\0');
    // Byte 0 is the format, 46, and bytes 1 and 2 are the page count, high byte first: 0x1000 is
    // 4096, while 32 bytes are only 2 pages.
    cut[0] = 46;
    cut[1] = 0x10;
    cut[2] = 0x00;
    writeFile("cut.hcd", cut);
    std::vector<std::uint8_t> bad = validHeadImage();
    bad[0] = 47;
    writeFile("format47.hcd", std::string(bad.begin(), bad.end()));
    writeFile("empty.hcd", "");
    // The length must be given, because the zero in the middle would otherwise end the string
    // after one byte.
    writeFile("three.hcd", std::string("\x2E\x00\x01", 3));
    for (const char* name : {"cut.hcd", "format47.hcd", "empty.hcd", "three.hcd"}) {
        // Loading from the head makes the board decoded again before each file. Without it the
        // undecoded status could be left over from the file before.
        ASSERT_EQ(tolmLoadShadowHcdFromHead(1), tolmSuccess);
        TolmStatus status = tolmSuccess;
        captureStdout([&] { status = tolmLoadShadowHcdFromFile(1, name); });
        EXPECT_EQ(status, tolmHeadInitNotComplete) << name;
        u32 boardStatus = 0;
        ASSERT_EQ(tolmGetStatus(1, &boardStatus), tolmSuccess);
        EXPECT_EQ(boardStatus, static_cast<u32>(-1)) << name << ": left undecoded";
    }
    // A file that cannot be opened at all gives tolmFailure, unlike one whose content is refused.
    // The output is compared as a whole, so nothing else may be printed.
    std::string out = captureStdout([&] { EXPECT_EQ(tolmLoadShadowHcdFromFile(1, nullptr), tolmFailure); });
    EXPECT_EQ(out, "tolmLoadShadowHcdFromFile:Error: bad filename\n");
    out = captureStdout([&] { EXPECT_EQ(tolmLoadShadowHcdFromFile(1, "missing.hcd"), tolmFailure); });
    EXPECT_EQ(out, "tolmLoadShadowHcdFromFile:fileOpenError: missing.hcd\n");
}

// A refused load must leave nothing of itself behind in the shadow copy. The copy is dumped before
// and after, and the two files have to be equal byte for byte.
TEST_F(HeadExports, RefusedImagesLeaveTheShadowCopyAsItWas)
{
    ASSERT_EQ(tolmLoadShadowHcdFromHead(1), tolmSuccess);
    captureStdout([&] { EXPECT_EQ(tolmDumpShadowHcdToFile(1, "before.hcd"), tolmSuccess); });
    const std::string before = readFile("before.hcd");
    ASSERT_FALSE(before.empty());

    // An image that announces six waveforms, one more than the format holds, sealed with good check bytes so
    // that the decoder reads its header into the model before it refuses it; then one whose check value is
    // spoilt in two of its three copies.
    const std::vector<std::uint8_t> sixWaves = withWaveformCount(gen::makeHeadImage(generatedQuarlinRecipe()), 6);
    ASSERT_FALSE(sixWaves.empty());
    writeFile("six.hcd", std::string(sixWaves.begin(), sixWaves.end()));
    std::vector<std::uint8_t> badCheck = gen::makeHeadImage(generatedQuarlinRecipe());
    // Offsets 10 and 12 are the high bytes of the first two copies. One spoilt copy would be
    // tolerated, as BitFlippedImageFilesAreCorrectedOrRefused shows, so two are needed for a
    // refusal.
    badCheck[badCheck.size() - 16 + 10] ^= 1;
    badCheck[badCheck.size() - 16 + 12] ^= 1;
    writeFile("check.hcd", std::string(badCheck.begin(), badCheck.end()));
    // Nothing is reloaded between the two files, so the second one also meets the shadow copy as
    // the first refusal left it.
    for (const char* name : {"six.hcd", "check.hcd"}) {
        SCOPED_TRACE(name);
        TolmStatus status = tolmSuccess;
        captureStdout([&] { status = tolmLoadShadowHcdFromFile(1, name); });
        EXPECT_EQ(status, tolmHeadInitNotComplete);
        const std::string out = captureStdout([&] { EXPECT_EQ(tolmDumpShadowHcdToFile(1, "after.hcd"), tolmSuccess); });
        // A shadow copy that had taken over the count of six would make the encoder complain here.
        EXPECT_EQ(out.find("Illegal number of waveforms"), std::string::npos) << out;
        EXPECT_EQ(readFile("after.hcd"), before);
    }
}

TEST_F(HeadExports, BitFlippedImageFilesAreCorrectedOrRefused)
{
    const std::vector<std::uint8_t> image = gen::makeHeadImage(generatedQuarlinRecipe());
    const std::size_t checkPage = image.size() - 16;
    // The number in a message is the offset in the file: 3 x 16 + 5 = 53 and 4 x 16 + 15 = 79. One
    // wrong bit in a page is corrected, except in the first page, where it is refused; two in one
    // page are refused.
    const struct {
        const char* what;
        std::vector<std::pair<std::size_t, int>> flips; // byte offset, bit
        TolmStatus expected;
        const char* message;
    } cases[] = {
        {"one data bit of a later page", {{3 * 16 + 5, 3}}, tolmSuccess, "Hamming error: buf[53] changed to 0x"},
        {"the check byte of a page", {{4 * 16 + 15, 0}}, tolmSuccess, "Hamming error: buf[79] changed to 0x"},
        {"one copy of the check value", {{checkPage + 10, 2}}, tolmSuccess, ""},
        {"two bits of one page", {{2 * 16 + 1, 0}, {2 * 16 + 9, 6}}, tolmHeadInitNotComplete, "Hamming code failure\n"},
        {"a bit of the first page", {{7, 1}}, tolmHeadInitNotComplete, "Hamming error in 1st page of head NVRAM"},
        {"two copies of the check value",
         {{checkPage + 10, 0}, {checkPage + 12, 0}},
         tolmHeadInitNotComplete,
         "CRC errors, stored CRC="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> corrupted = image;
        for (const auto& [offset, bit] : c.flips)
            corrupted[offset] ^= static_cast<std::uint8_t>(1u << bit);
        writeFile("flipped.hcd", std::string(corrupted.begin(), corrupted.end()));
        // No row expects tolmFailure, so a status that was never assigned cannot pass for a
        // result.
        TolmStatus status = tolmFailure;
        const std::string out = captureStdout([&] { status = tolmLoadShadowHcdFromFile(1, "flipped.hcd"); });
        EXPECT_EQ(status, c.expected);
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
        u32 boardStatus = 99;
        ASSERT_EQ(tolmGetStatus(1, &boardStatus), tolmSuccess);
        // The board status follows the load: 0 after a corrected image, all bits set after a
        // refused one.
        EXPECT_EQ(boardStatus, c.expected == tolmSuccess ? 0u : static_cast<u32>(-1));
    }
}

TEST_F(HeadExports, AnImageOfAnotherFamilyDecodesButIsNotReportedLoaded)
{
    // The Velden image decodes, but its 1236 norm values cannot go into an 880-jet head: the head keeps norms that
    // are not the image's, and the load says so instead of answering 0.
    const struct {
        const char* image;
        TolmStatus expected;
    } cases[] = {{"quarlin-1.hcd", tolmSuccess}, {"velden-0.hcd", tolmFailure}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image);
        const std::string path = std::string(WAX_SOURCE_DIR) + "/tolmLib/sim/configs/" + c.image;
        TolmStatus status = tolmSuccess;
        captureStdout([&] { status = tolmLoadShadowHcdFromFile(1, path.c_str()); });
        EXPECT_EQ(status, c.expected);
        // Holds for both files: a head can be decoded although its load reported failure, so the
        // flag alone does not tell that everything was taken over.
        EXPECT_TRUE(head().isHcdDecoded());
    }
}

TEST_F(HeadExports, ImageColumnOffsetsFillTheCallersRows)
{
    HeadImagePath& path = head(1).imagePath();
    for (const bool reverse : {false, true}) {
        SCOPED_TRACE(reverse ? "reverse" : "forward");
        std::vector<std::vector<std::uint32_t>> expected;
        // The expected rows come from the head's own image path, so the test checks how the export
        // copies them out and not the offsets themselves.
        ASSERT_EQ(path.getImgColOffsets(600, true, true, expected, reverse), tolmSuccess);
        ASSERT_FALSE(expected.empty());
        // One caller array per jet row, a word longer than the row to show nothing is written past it.
        std::vector<std::vector<u32>> rows(expected.size(), std::vector<u32>(expected[0].size() + 1, 0xDEADBEEF));
        // The pointers lead into the vectors in rows, which must not be resized from here on.
        std::vector<u32*> out;
        for (auto& row : rows)
            out.push_back(row.data());
        ASSERT_EQ(tolmGetImgColOffsets(1, 600, true, true, out.data(), reverse), tolmSuccess);
        for (std::size_t r = 0; r < rows.size(); ++r) {
            // The extra word at the end is left out of the comparison and checked by itself on the
            // next line.
            EXPECT_EQ(std::vector<u32>(rows[r].begin(), rows[r].end() - 1), expected[r]);
            EXPECT_EQ(rows[r].back(), 0xDEADBEEFu);
        }
    }
    EXPECT_EQ(tolmGetImgColOffsets(1, 600, true, true, nullptr, false), tolmNullPtrProvided);
    // Here the array is given but its row pointers are null, which is refused with the same status
    // as a missing array.
    std::vector<u32*> missingRows(4, nullptr);
    EXPECT_EQ(tolmGetImgColOffsets(1, 600, true, true, missingRows.data(), false), tolmNullPtrProvided);
}

} // namespace
} // namespace tolm::test
