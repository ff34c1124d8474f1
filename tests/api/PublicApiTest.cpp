// The library as a program sees it: only the public header and libtolmapi.so, the simulated machine
// chosen through TOLM_SIM.

#include "tolmapi.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

TEST(PublicApi, StatusNamesAndVersion)
{
    EXPECT_STREQ(tolmStatusName(tolmMotorStallDetected), "tolmMotorStallDetected");
    EXPECT_STREQ(tolmStatusName(-19), "tolmUnknownError: -19");
    u32 major = 0, minor = 0;
    const char *date, *time, *text;
    ASSERT_EQ(tolmGetTolmLibVersion(&major, &minor, &date, &time, &text), tolmSuccess);
    EXPECT_EQ(major * 1000 + minor, 1093u);
}

// Three chained boards whose heads hold their calibration images, described in a scratch folder.
class SimulatedMachine : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/tolm-api-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        // The simulated machine's own generated head images, each board cabled out of discovery order.
        const std::filesystem::path images = std::filesystem::path(WAX_SOURCE_DIR) / "tolmLib/sim/configs";
        std::ofstream description(dir_ / "machine.sim");
        description << "chain = board1 board0 board2\n";
        int index = 0;
        for (const char* name : {"board0", "board1", "board2"})
            description << "[" << name << "]\nheadType = 1\nheadImage = "
                        << (images / ("quarlin-" + std::to_string(index++) + ".hcd")).string() << "\n";
        description.close();
        // The library picks its driver at first use.
        setenv("TOLM_SIM", (dir_ / "machine.sim").c_str(), 1);
    }
    void TearDown() override
    {
        tolmCloseAllBoards();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    std::filesystem::path dir_;
};

TEST_F(SimulatedMachine, InitialisesReadsAndCloses)
{
    u32 boards = 0;
    ASSERT_EQ(tolmInitAllBoards(&boards, true), tolmSuccess);
    ASSERT_EQ(boards, 3u);
    for (int number = 1; number <= 3; ++number) {
        u32 status = 99;
        EXPECT_EQ(tolmGetStatus(number, &status), tolmSuccess);
        EXPECT_EQ(status, 0u) << "board " << number;
        u32 version[5] = {};
        EXPECT_EQ(tolmGetVersionInfo(number, version), tolmSuccess);
        EXPECT_EQ(version[2], 1u) << "Quarlin heads";
        u32 words[4] = {};
        EXPECT_EQ(tolmReadHead(number, 2048, words, 4), tolmSuccess);
        EXPECT_EQ(words[0] & 0xFF, 45u) << "calibration image format of the Quarlin family";
    }
    u32 status = 0;
    EXPECT_EQ(tolmGetStatus(4, &status), tolmFailure);
    EXPECT_EQ(tolmWaitForPageActive(1, true, 10), tolmWaitTimeout);
    EXPECT_EQ(tolmCloseAllBoards(), tolmSuccess);
    EXPECT_EQ(tolmGetStatus(1, &status), tolmFailure);
}

} // namespace
