// Every waveform of every shipped simulated machine is one a real head could carry: the head fires it (it passes
// the check and converts), takes it back unchanged through the exchange record, and loads it from its own dump.
// The application's read-change-write waveform path is exercised on these machines, so a waveform the library
// refuses here hides that path's faults.

#include "HeadImageGenerator.h"
#include "SimBoardsFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace tolm::test {
namespace {

using ShippedWaveforms = SimBoardsFixture;

std::vector<WaveformKnot> readRecord(int tolmNum, int waveNum, TolmStatus& status)
{
    std::vector<WaveformKnot> record(255);
    for (WaveformKnot& knot : record)
        knot = WaveformKnot{};
    status = tolmGetWaveformV2(tolmNum, waveNum, record.data());
    return record;
}

// The knots up to the first whose time is 0, field by field (padding left out); times and volts within
// `tolerance` (a waveform text file carries 5 decimals of microseconds and 8 of volts).
void expectSameKnots(const std::vector<WaveformKnot>& a, const std::vector<WaveformKnot>& b, float tolerance = 0)
{
    for (std::size_t k = 0; k < a.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(a[k].time, b[k].time, tolerance);
        EXPECT_NEAR(a[k].volts, b[k].volts, tolerance);
        EXPECT_EQ(a[k].drive, b[k].drive);
        EXPECT_EQ(a[k].connect, b[k].connect);
        EXPECT_EQ(a[k].scalable, b[k].scalable);
        EXPECT_EQ(a[k].breakFlag, b[k].breakFlag);
        EXPECT_EQ(a[k].reference, b[k].reference);
        EXPECT_EQ(a[k].normRegion, b[k].normRegion);
        if (a[k].time == 0.0F)
            return;
    }
}

TEST_F(ShippedWaveforms, EveryWaveformChecksConvertsWritesBackAndLoadsFromItsDump)
{
    const std::filesystem::path configs = std::filesystem::path(WAX_SOURCE_DIR) / "tolmLib/sim/configs";
    int waveformsWalked = 0;
    for (const auto& entry : std::filesystem::directory_iterator(configs)) {
        if (entry.path().extension() != ".sim")
            continue;
        SCOPED_TRACE(entry.path().filename().string());
        std::string error;
        auto description = sim::SimDescription::load(entry.path().string(), error);
        ASSERT_TRUE(description) << error;
        install(std::move(*description));
        u32 boards = 0;
        if (init(&boards) != tolmSuccess)
            boards = 0; // a machine that does not initialise carries no waveform to walk
        for (int tolmNum = 1; tolmNum <= static_cast<int>(boards); ++tolmNum) {
            HeadMiscInfo misc{};
            if (tolmGetHeadMisc(tolmNum, &misc) != tolmSuccess)
                continue; // no head, or a head without calibration data
            for (int waveNum = 1; waveNum <= misc.waveformCount; ++waveNum) {
                SCOPED_TRACE(testing::Message() << "board " << tolmNum << " waveform " << waveNum);
                ++waveformsWalked;
                std::string output = captureStdout(
                    [&] { EXPECT_EQ(tolmSetActiveWaveform(tolmNum, waveNum), tolmSuccess); });
                EXPECT_EQ(output.find("###"), std::string::npos) << output;

                TolmStatus status = tolmFailure;
                const auto before = readRecord(tolmNum, waveNum, status);
                ASSERT_EQ(status, tolmSuccess);
                output = captureStdout(
                    [&] { EXPECT_EQ(tolmSetWaveformV2(tolmNum, waveNum, before.data()), tolmSuccess); });
                EXPECT_EQ(output.find("ERROR"), std::string::npos) << output;
                expectSameKnots(before, readRecord(tolmNum, waveNum, status));

                const std::string dump = (dir / "wave.txt").string();
                ASSERT_EQ(tolmDumpWaveform(tolmNum, waveNum, dump.c_str()), tolmSuccess);
                captureStdout([&] { EXPECT_EQ(tolmLoadWaveform(tolmNum, waveNum, dump.c_str()), tolmSuccess); });
                expectSameKnots(before, readRecord(tolmNum, waveNum, status), 1e-5F);
            }
        }
        captureStdout([] { tolmCloseAllBoards(); });
    }
    // Quarlin, Velden and Brantor machines, with the mixed chain and the scrambled one.
    EXPECT_GE(waveformsWalked, 9 * 3);
}

// The shipped head images are the generator's output for their family and serial, so a change of the generator's
// rules reaches the simulated machines (rewrite them with headimage-gen when this fails).
TEST(ShippedHeadImages, AreTheGeneratorsOutput)
{
    const std::filesystem::path configs = std::filesystem::path(WAX_SOURCE_DIR) / "tolmLib/sim/configs";
    const struct {
        const char* family;
        const char* file;
        const char* serialStem;
    } images[] = {{"quarlin", "quarlin", "Q0000000010"},
                  {"velden", "velden", "V0000000010"},
                  {"brantor-grey", "brantor", "B00000000000010"}};
    for (const auto& image : images) {
        for (int i = 0; i < 3; ++i) {
            const std::string file = std::string(image.file) + "-" + std::to_string(i) + ".hcd";
            SCOPED_TRACE(file);
            gen::HeadImageRecipe recipe;
            ASSERT_TRUE(gen::recipeForFamily(image.family, image.serialStem + std::to_string(i), recipe));
            std::ifstream in(configs / file, std::ios::binary);
            const std::vector<std::uint8_t> shipped{std::istreambuf_iterator<char>(in), {}};
            EXPECT_EQ(shipped, gen::makeHeadMemory(recipe));
        }
    }
}

} // namespace
} // namespace tolm::test
