// The roll/stitch motor test against the measuring device of machine-sim on a pseudo-terminal and the simulated
// boards' motors: request bytes, readings, failed channels and the reset, all-motor moves, homing, the log.

#include "ConsoleFixture.h"
#include "MeasuringDevice.h"
#include "clock/Clock.h"
#include "console/Corvane.h"
#include "console/MeasuringReply.h"
#include "port/BoardDriverPort.h"
#include "sim/SimBoardDriver.h"
#include "tolmapi.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

namespace tolm::console::test {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kMotorPosition[2] = {0x3004C, 0x3006C}; // steps x 256

// The device has left the request it just took unanswered: the console's try can only end by its time-out, so the
// manual clock moves there at once (the try published its deadline before it wrote the request).
void endReplyWait()
{
    auto& clock = wax::Clock::instance();
    const std::optional<std::chrono::steady_clock::time_point> deadline = measuringReplyDeadline();
    if (!deadline || !clock.isManual())
        return;
    const auto left = *deadline - clock.now();
    if (left > wax::Clock::Duration::zero())
        clock.advance(left);
}

std::string request(int channel)
{
    char text[8];
    std::snprintf(text, sizeof text, "R%02d\r", channel);
    return std::string(text, 4) + '\0';
}

class RollStitch : public ConsoleFixture {
protected:
    void SetUp() override
    {
        startConsole("console-rollstitch", defaultMachine());
        // Sleeps move the clock themselves and return at once.
        manual_.emplace(wax::Clock::ManualSleeps::Jump);
        // Whether a reply comes is the device's decision alone, never how soon its thread gets to run.
        device_.setUnansweredListener([](std::uint64_t) { endReplyWait(); });
        ::setenv("WAX_SERIAL_COM3", device_.device().c_str(), 1);
        run("discoverHw");
        run("mapTolm 1,1,1");
        run("mapTolm 2,1,2");
        run("enableRsMotorTest");
        // Channel c reads the motor of its head: odd channels the stitch motor, even ones the roll motor. The
        // device's thread reads no console settings: the step size is taken here.
        const double umPerStep = corvane()->settings.stitchUmPerStep;
        device_.setPositionSource([this, umPerStep](int channel) -> std::optional<double> {
            const int board = (channel - 1) / 2;
            if (board > 1)
                return std::nullopt;
            const auto raw = static_cast<std::int32_t>(driver_->reg(board, kMotorPosition[(channel - 1) % 2]));
            return raw / 256.0 * umPerStep / 1000.0;
        });
    }
    void TearDown() override
    {
        run("logRsData 0");
        ConsoleFixture::TearDown();
        manual_.reset();
        ::unsetenv("WAX_SERIAL_COM3");
    }

    double positionUm(int board, int motor)
    {
        const auto raw = static_cast<std::int32_t>(driver_->reg(board, kMotorPosition[motor - 1]));
        return raw / 256.0 * static_cast<double>(corvane()->settings.stitchUmPerStep);
    }

    machinesim::MeasuringDevice device_;
    std::optional<wax::ManualClock> manual_;
};

TEST(MeasuringReply, NumbersAtTheStartOfTheText)
{
    EXPECT_EQ(parseMeasuringReply("+001.2500mm\r\n"), 1.25f);
    EXPECT_EQ(parseMeasuringReply("  -0.5 trailing"), -0.5f);
    EXPECT_FALSE(parseMeasuringReply("?ERR?ERR?ERR\r\n"));
    EXPECT_FALSE(parseMeasuringReply(""));
    EXPECT_FALSE(parseMeasuringReply(nullptr));
    EXPECT_EQ(machinesim::MeasuringDevice::replyText(1.25), "+001.2500mm\r\n");
    EXPECT_GE(machinesim::MeasuringDevice::replyText(0).size(), kCompleteReplyBytes);
}

TEST_F(RollStitch, ScanReadsEveryChannelWithTwoDigitRequests)
{
    EXPECT_EQ(run("initRs 4, 0"), "Error...bad com port number: 0\n");
    EXPECT_EQ(corvane()->settings.numMotors, 4);
    EXPECT_EQ(run("initRs 100, 3"), "Error...bad motor count: 100\n");
    EXPECT_EQ(run("initRs 2, 3"), "");
    device_.setFixed(1, 1.25);
    device_.setFixed(2, -0.5);
    device_.clearRequests();
    EXPECT_EQ(run("scanRs"), "1.250\t-0.500\t\n");
    EXPECT_EQ(device_.requests(), (std::vector<std::string>{request(1), request(2)}));
    EXPECT_EQ(device_.resets(), 0);

    EXPECT_EQ(run("initRs 7, 3"), "");
    device_.clearRequests();
    for (int channel = 1; channel <= 7; ++channel)
        device_.setFixed(channel, channel);
    run("scanRs");
    EXPECT_EQ(device_.requests().back(), std::string("R07\r") + '\0');
}

TEST_F(RollStitch, AChannelWithoutAReadingIsRetriedAfterOneReset)
{
    run("initRs 2, 3");
    device_.setFixed(1, 0.25);
    device_.setSilent(2);
    device_.clearRequests();
    EXPECT_EQ(run("scanRs"), "0.250\t-999.999\t\n");
    // Sweep one: channel 1 once, channel 2 three times; the reset; sweep two the same.
    const std::vector<std::string> expected{
        request(1), request(2), request(2), request(2), std::string("!@RST\r") + '\0',
        request(1), request(2), request(2), request(2)};
    EXPECT_EQ(device_.requests(), expected);
    EXPECT_EQ(device_.resets(), 1);
    EXPECT_EQ(device_.unanswered(), 6u); // the reset has no answer to leave out

    device_.setGarbage(2);
    EXPECT_EQ(run("scanRs"), "0.250\t-999.999\t\n");
    EXPECT_EQ(device_.unanswered(), 6u);
    run("resetRs");
    // The device takes the request on its own thread.
    EXPECT_TRUE(device_.awaitResets(3, std::chrono::seconds(30)));
    EXPECT_EQ(device_.resets(), 3);
}

TEST_F(RollStitch, AReplyThatTakesRealTimeIsTheFirstTrysReading)
{
    // A busy computer: the device's thread gets to answer long after the console's clock has passed its polls.
    run("initRs 1, 3");
    device_.setFixed(1, -2.5);
    device_.setReplyDelay(std::chrono::milliseconds(300));
    device_.clearRequests();
    EXPECT_EQ(run("scanRs"), "-2.500\t\n");
    EXPECT_EQ(device_.requests(), std::vector<std::string>{request(1)});
    EXPECT_EQ(device_.unanswered(), 0u);
}

TEST_F(RollStitch, AdjustAllMovesEveryMotorTakingUpTheBacklash)
{
    run("initRs 4, 3");
    corvane()->settings.stitchBacklashUm = 80;
    driver_->clearRequestLog();
    run("adjustAllRs 50");
    // Each motor ran back first (-30), then forward (+80): the signs of its velocity writes.
    for (int board = 0; board < 2; ++board)
        for (std::uint32_t velocity : {0x30044u, 0x30064u}) {
            std::vector<bool> forward;
            for (const sim::RequestRecord& r : driver_->requestLog())
                if (r.board == board && r.kind == sim::RequestKind::WriteRegs && r.address == velocity &&
                    !r.data.empty())
                    forward.push_back(static_cast<std::int32_t>(r.data[0]) > 0);
            EXPECT_EQ(forward, (std::vector<bool>{false, true})) << board << " " << std::hex << velocity;
        }
    for (int board = 0; board < 2; ++board)
        for (int motor = 1; motor <= 2; ++motor)
            EXPECT_NEAR(positionUm(board, motor), 50.0, 0.2) << board << " " << motor;
    EXPECT_EQ(corvane()->settings.stitchBacklashUm, 80);
    EXPECT_EQ(corvane()->settings.rollBacklashUrad, 80); // initRs made the roll motors stitch-like
    run("adjustAllRs");                                  // distance 0: -80 then +80, back where it was
    EXPECT_NEAR(positionUm(0, 1), 50.0, 0.2);
}

TEST_F(RollStitch, HomingConvergesOnLinkedChannelsAndFailsWithADeadOne)
{
    run("initRs 4, 3");
    for (int channel = 1; channel <= 4; ++channel)
        device_.setLinked(channel, 0.1 * channel); // 100 .. 400 um off target
    // (The head's moves report their two parts as they go.)
    const std::string homed = run("homeRs 0,3,10");
    EXPECT_NE(homed.find("move1: -180, move2: 80\n"), std::string::npos) << homed;
    EXPECT_TRUE(homed.ends_with("\n************ All motors homed in 1 tries.\n")) << homed;
    for (int board = 0; board < 2; ++board)
        for (int motor = 1; motor <= 2; ++motor)
            EXPECT_NEAR(positionUm(board, motor), -100.0 * (board * 2 + motor), 10.0);

    // Already within 10 um: nothing moves, nothing to fail.
    EXPECT_EQ(run("homeRs 0,3,10"), "************ All motors homed in 0 tries.\n");

    // A dead channel never homes: failure, even though nothing could be moved for it.
    device_.setSilent(3);
    EXPECT_EQ(run("homeRs 0,3,10"), "************ Motor homing failed after 0 tries.\n");
    // A channel whose head is not mapped is named, and its reading still counts.
    run("initRs 6, 3");
    device_.setFixed(5, 0.0);
    device_.setFixed(6, 0.0);
    device_.setFixed(3, -0.3);
    const std::string out = run("homeRs 0,2,10");
    EXPECT_NE(out.find("Corvane::homeRollStitchTestMotors:error...pBar 3, headPos 1 not mapped to a tolm\n"),
              std::string::npos)
        << out;
    run("initRs 0, 3");
    EXPECT_EQ(run("homeRs"), "Can't home, motor count < 1");
}

TEST_F(RollStitch, TheDataLogTakesReadingsAndTimeStamps)
{
    run("initRs 1, 3");
    device_.setFixed(1, 2.5);
    EXPECT_EQ(run("logRsData 1"), "Error opening log file: \n");
    EXPECT_FALSE(corvane()->settings.rsLogging);
    EXPECT_EQ(run("setRsLogFilename " + std::string(260, 'x')),
              "Error opening log file: " + std::string(260, 'x') + "\n");
    run("setRsLogFilename rs.log");
    EXPECT_EQ(run("logRsData 1"), "Begin logging data to rs.log\n");
    EXPECT_EQ(run("logRsData 1"), "Already logging rsData\n");
    EXPECT_EQ(run("scanRs"), "");
    EXPECT_EQ(run("logRsTimeStamp"), "");
    EXPECT_EQ(run("logRsData 0"), "End logging\n");
    EXPECT_EQ(run("logRsData 2"), "Begin logging data to rs.log\n");
    EXPECT_EQ(run("scanRs"), "2.500\t\n");
    EXPECT_EQ(run("logRsTimeStamp").size(), 25u);
    run("logRsData 0");
    std::ifstream in(dir_ / "rs.log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "2.500\t");
    EXPECT_EQ(lines[1].size(), 24u);
    EXPECT_EQ(lines[2], "2.500\t");
}

TEST_F(RollStitch, TheTableIsRegisteredOnce)
{
    run("enableRsMotorTest");
    const std::string help = run("help Rs");
    std::size_t titles = 0;
    for (std::size_t at = help.find("Roll/Stitch motor test commands"); at != std::string::npos;
         at = help.find("Roll/Stitch motor test commands", at + 1))
        ++titles;
    EXPECT_EQ(titles, 1u);
    EXPECT_NE(help.find("homeRs [<homeToPosUm>][[,<numTries>][,<maxErrorUm>]]\n"), std::string::npos);
    EXPECT_NE(help.find("logRsData 1:startLogging | 0:stop\n"), std::string::npos);
}

} // namespace
} // namespace tolm::console::test
