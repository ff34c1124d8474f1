// The diagnostics page's ink-station test over the machine bus against machine-sim: the frames of a cycle as the
// machine received them, a sensor that never sees the stack, and a stuck X axis before the cycles.
#include "CardReaderSim.h"
#include "ScriptedOperator.h"
#include "WorkFolderFixture.h"

#include "ui/DebugForm.h"
#include "ui/DiagnosticsMachine.h"
#include "boards/PrintStatus.h"

#include "clock/Clock.h"
#include "core/ConfigAccessors.h"
#include "core/EventHandler.h"
#include "core/Singleton.h"

#include <gtest/gtest.h>

#include <QDir>

#include <algorithm>
#include <fstream>
#include <optional>
#include <sstream>

namespace {

class DiagnosticsOnTheMachineTest : public WorkFolderFixture {
protected:
    void SetUp() override
    {
        WorkFolderFixture::SetUp();
        ASSERT_TRUE(QDir().mkpath(QStringLiteral("config")));
        writeAll(QStringLiteral("config/Sys.json"), R"({"PullInkStack": 100000, "xPressInkPos": 420000})");
        Singleton<SysConfig>::instance()->Init(QStringLiteral("config/Sys.json"));
        writeCardKeyFile(std::string(CardReaderSim::testKey()) + "\n");
        sim_ = std::make_unique<CardReaderSim>(path(QStringLiteral(".")).toStdString(),
                                               std::vector<std::string>{"--time-scale", "1000"});
        ASSERT_TRUE(sim_->connectBus());
        // The page's one-second waits and the axis waits' polls move the clock themselves and return at once,
        // while an exchange waits for the machine's answer however long this machine takes to deliver it.
        manual_.emplace(wax::Clock::ManualSleeps::Jump);
        DiagnosticsMachine::install(nullptr);
        PrintStatus::setState(PrintState::Idle);
    }
    void TearDown() override
    {
        Singleton<MsgForm>::instance()->closeWithResult(0);
        manual_.reset();
        sim_.reset();
        WorkFolderFixture::TearDown();
    }
    // Node-2 requests the machine received, as "<command> <data bytes>" ("87 87-01-00-...").
    std::vector<std::string> requests() const
    {
        std::vector<std::string> result;
        std::ifstream log(sim_->process().logPath());
        for (std::string line; std::getline(log, line);) {
            const auto rx = line.find(" rx id=");
            const auto node = line.find(" node=2 ");
            const auto cmd = line.find(" cmd=");
            const auto data = line.find(" data=");
            if (rx == std::string::npos || node == std::string::npos || cmd == std::string::npos ||
                data == std::string::npos)
                continue;
            result.push_back(line.substr(cmd + 5, 2) + " " + line.substr(data + 6, 23));
        }
        return result;
    }
    // The commands of the requests with their first data byte after the command byte, "87/01".
    std::vector<std::string> commands() const
    {
        std::vector<std::string> result;
        for (const std::string& request : requests())
            result.push_back(request.substr(0, 2) + "/" + request.substr(6, 2));
        return result;
    }
    long long value(const std::string& name)
    {
        const std::string answer = sim_->control("get " + name);
        EXPECT_EQ(answer.rfind("ok ", 0), 0u) << name << ": " << answer;
        return answer.rfind("ok ", 0) == 0 ? std::stoll(answer.substr(3)) : -999999;
    }

    std::unique_ptr<CardReaderSim> sim_;
    std::optional<wax::ManualClock> manual_;
};

// Whether `wanted` appears in `all` in this order (other entries may stand between).
bool inOrder(const std::vector<std::string>& all, const std::vector<std::string>& wanted)
{
    std::size_t next = 0;
    for (const std::string& entry : all)
        if (next < wanted.size() && entry == wanted[next])
            ++next;
    return next == wanted.size();
}

std::string joined(const std::vector<std::string>& all)
{
    std::ostringstream text;
    for (const std::string& entry : all)
        text << entry << ' ';
    return text.str();
}

TEST_F(DiagnosticsOnTheMachineTest, ACycleSwitchesTheOutputSeesTheStackAndSwitchesItOffAgain)
{
    ScriptedOperator operatorAtScreen;
    // Closed once the first cycle has begun (its X speed is set): that cycle runs to its end.
    operatorAtScreen.rule(QStringLiteral("关闭弹窗后完成测试"), ScriptedOperator::Close,
                          [this] { return value("x.speed") == 300; });
    Singleton<DebugForm>::instance()->on_pushButton_pullInkStation_clicked();
    ASSERT_FALSE(operatorAtScreen.shown.isEmpty());
    const std::vector<std::string> sent = commands();
    // A slow look may see the second cycle begin: the count is the cycles that ran.
    const auto cycles = std::count(sent.begin(), sent.end(), std::string("87/01"));
    EXPECT_GE(cycles, 1);
    EXPECT_EQ(operatorAtScreen.shown.last().text, QStringLiteral("测试完成(%1)").arg(cycles));
    // The ink-stack sensor (72) is read after the output (87) went on, and the output goes off at the end.
    EXPECT_TRUE(inOrder(sent, {"72/00", "87/01", "72/00", "87/00"})) << joined(sent);
    EXPECT_EQ(value("electric"), 0);
    EXPECT_EQ(value("x"), 100000);
    EXPECT_EQ(value("x.speed"), 300);
}

TEST_F(DiagnosticsOnTheMachineTest, ASensorThatNeverSeesTheStackEndsTheCycleWithTheOutputOff)
{
    ASSERT_EQ(sim_->control("set stack.sensor 0"), "ok");
    ScriptedOperator operatorAtScreen;
    operatorAtScreen.rule(QStringLiteral("关闭弹窗后完成测试"), ScriptedOperator::Close, [] { return false; });
    Singleton<DebugForm>::instance()->on_pushButton_pullInkStation_clicked();
    ASSERT_FALSE(operatorAtScreen.shown.isEmpty());
    EXPECT_EQ(operatorAtScreen.shown.last().text, EventHandler::eventText(17) + QStringLiteral("测试完成(1)"));
    EXPECT_TRUE(inOrder(commands(), {"87/01", "72/00", "72/00", "87/00"})) << joined(commands());
    EXPECT_EQ(value("electric"), 0);
}

TEST_F(DiagnosticsOnTheMachineTest, AStuckXAxisEndsTheTestBeforeTheCycles)
{
    ASSERT_EQ(sim_->control("stuck x on"), "ok");
    ScriptedOperator operatorAtScreen;
    Singleton<DebugForm>::instance()->on_pushButton_pullInkStation_clicked();
    ASSERT_FALSE(operatorAtScreen.shown.isEmpty());
    EXPECT_TRUE(operatorAtScreen.shown.last().text.startsWith(QStringLiteral("X轴错误(")))
        << operatorAtScreen.shown.last().text.toStdString();
    for (const std::string& command : commands())
        EXPECT_NE(command, "87/01") << "the output stays off";
}

} // namespace
