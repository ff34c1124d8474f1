// Controller firmware over the bus against machine-sim's loaders: the order of the boards, the blocks as the
// loader received them, the files left behind, and the messages the operator sees.
#include "ServiceTestSupport.h"
#include "SimulatedMachine.h"

#include "clock/Clock.h"
#include "service/FirmwareUpdate.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

constexpr double kQuickMachine = 1000.0;

class FirmwareUpdateTest : public ::testing::Test {
protected:
    // The commands each node received, in order ("7:02", "7:03", "7:04", ...), data blocks collapsed to one.
    static std::vector<std::string> steps(SimulatedMachine& machine)
    {
        std::vector<std::string> out;
        for (const std::string& request : machine.takeRequests()) {
            const std::string step = request.substr(0, request.find('/')) + ":" +
                                     request.substr(request.find('/') + 1, 2);
            if (out.empty() || out.back() != step || step.substr(step.size() - 2) != "04")
                out.push_back(step);
        }
        return out;
    }

    // Exchanges end on their answer, or on the simulator's word that none comes; sleeps move the clock.
    wax::ManualClock clock_{wax::Clock::ManualSleeps::Jump};
    ScopedWorkFolder folder_;
    RecordedMessages recorded_;
};

const QString kDone = QStringLiteral("00000000|1|0|所有电路升级完成,请断电重启");
const QString kPrepare = QStringLiteral("00000000|1|0|准备升级，请稍后");

TEST_F(FirmwareUpdateTest, BoardsGoFromEightDownAndSentFilesAreDeleted)
{
    SimulatedMachine machine(kQuickMachine);
    ASSERT_TRUE(machine.connect());
    folder_.write("firmware/3.bin", "abcdef");
    folder_.write("firmware/7.bin", "ghijklmnopqr");

    FirmwareUpdate update(recorded_.messages());
    EXPECT_TRUE(update.updateStm32());

    EXPECT_EQ(steps(machine),
              (std::vector<std::string>{"7:02", "7:03", "7:04", "7:05", "3:02", "3:03", "3:04", "3:05"}));
    EXPECT_FALSE(folder_.exists("firmware/3.bin"));
    EXPECT_FALSE(folder_.exists("firmware/7.bin"));
    EXPECT_EQ(machine.control("firmware 7"), "ok finished 12 6768696a6b6c6d6e6f707172");
    EXPECT_EQ(recorded_.shown().count(kDone), 1);
    EXPECT_EQ(recorded_.shown().last(), kDone);
}

TEST_F(FirmwareUpdateTest, ThirteenBytesGoInThreeBlocksPaddedWithFF)
{
    SimulatedMachine machine(kQuickMachine);
    ASSERT_TRUE(machine.connect());
    folder_.write("firmware/4.bin", QByteArray::fromHex("0102030405060708090a0b0c0d"));

    FirmwareUpdate update(recorded_.messages());
    EXPECT_TRUE(update.updateStm32());

    const std::vector<std::string> requests = machine.takeRequests();
    const std::vector<std::string> expected{"4/02-ff-ff-ff-ff-ff-ff-ff", "4/03-ff-ff-ff-ff-ff-ff-ff",
                                            "4/04-01-02-03-04-05-06-ff", "4/04-07-08-09-0a-0b-0c-ff",
                                            "4/04-0d-ff-ff-ff-ff-ff-ff", "4/05-ff-ff-ff-ff-ff-ff-ff"};
    EXPECT_EQ(requests, expected);
    EXPECT_EQ(machine.control("firmware 4"), "ok finished 18 0102030405060708090a0b0c0dffffffffff");
    EXPECT_EQ(recorded_.shown(),
              (QStringList{kPrepare, "00000000|2|0|4#电路板升级中6/13", "00000000|2|0|4#电路板升级中12/13",
                           "00000000|2|0|4#电路板升级中18/13", kDone}));
}

// A block the loader did not take (no answer, or another command byte) fails the transfer: the file stays for
// the next start and the finish request still goes out.
TEST_F(FirmwareUpdateTest, ABlockNotAcknowledgedKeepsTheFile)
{
    for (const char* fault : {"set fw.refuse.6 4", "set fw.wrong.6 4"}) {
        SCOPED_TRACE(fault);
        SimulatedMachine machine(kQuickMachine);
        ASSERT_TRUE(machine.connect());
        ASSERT_EQ(machine.control(fault), "ok");
        folder_.write("firmware/6.bin", "0123456789");
        recorded_.clear();

        FirmwareUpdate update(recorded_.messages());
        EXPECT_TRUE(update.updateStm32());

        EXPECT_EQ(steps(machine), (std::vector<std::string>{"6:02", "6:03", "6:04", "6:05"}));
        EXPECT_TRUE(folder_.exists("firmware/6.bin"));
        EXPECT_EQ(recorded_.shown(),
                  (QStringList{kPrepare, "ffffffff|3|0|数据发送错误，升级失败重启后将重新升级", kDone}));
    }
}

TEST_F(FirmwareUpdateTest, ABoardRefusingUpdateModeIsSkippedAndTheOthersGoOn)
{
    SimulatedMachine machine(kQuickMachine);
    ASSERT_TRUE(machine.connect());
    ASSERT_EQ(machine.control("set fw.refuse.5 2"), "ok");
    folder_.write("firmware/5.bin", "555555");
    folder_.write("firmware/2.bin", "222222");

    FirmwareUpdate update(recorded_.messages());
    EXPECT_TRUE(update.updateStm32());

    EXPECT_EQ(steps(machine), (std::vector<std::string>{"5:02", "5:02", "2:02", "2:03", "2:04", "2:05"}));
    EXPECT_TRUE(folder_.exists("firmware/5.bin"));
    EXPECT_FALSE(folder_.exists("firmware/2.bin"));
    EXPECT_TRUE(recorded_.shown().contains("00000000|3|0|模式切换错误，升级失败(2!=0)"));
    EXPECT_EQ(recorded_.shown().last(), kDone);
}

// A file that cannot be an image is never sent: renamed aside, the operator told why, the service goes on.
TEST_F(FirmwareUpdateTest, EmptyOrOversizedFilesAreRejectedWithNothingSent)
{
    SimulatedMachine machine(kQuickMachine);
    ASSERT_TRUE(machine.connect());
    folder_.write("firmware/8.bin", "");
    folder_.write("firmware/3.bin", QByteArray(FirmwareUpdate::kMaxImageBytes + 1, 'x'));

    FirmwareUpdate update(recorded_.messages());
    EXPECT_FALSE(update.updateStm32());

    EXPECT_TRUE(machine.takeRequests().empty());
    EXPECT_FALSE(folder_.exists("firmware/8.bin"));
    EXPECT_TRUE(folder_.exists("firmware/8.bin.rejected"));
    EXPECT_TRUE(folder_.exists("firmware/3.bin.rejected"));
    const QStringList shown = recorded_.shown();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_TRUE(shown[0].startsWith("00000000|3|200000|8#")) << shown[0].toStdString();
    EXPECT_TRUE(shown[0].contains("firmware/8.bin.rejected")) << shown[0].toStdString();
    EXPECT_TRUE(shown[0].contains("文件为空"));
    EXPECT_TRUE(shown[1].contains("文件大于4 MiB"));
}

TEST_F(FirmwareUpdateTest, NoFilesMeansNoUpdate)
{
    SimulatedMachine machine(kQuickMachine);
    ASSERT_TRUE(machine.connect());
    FirmwareUpdate update(recorded_.messages());
    EXPECT_FALSE(update.updateStm32());
    EXPECT_TRUE(machine.takeRequests().empty());
    EXPECT_TRUE(recorded_.shown().empty());
}

// No file waiting is the usual start: nothing to update, and nothing in the log that reads as a failure.
TEST_F(FirmwareUpdateTest, NoFilesIsNoUpdateAndNoFileError)
{
    static QStringList logged;
    logged.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { logged << text; });
    FirmwareUpdate update(recorded_.messages());
    const bool updated = update.updateStm32();
    qInstallMessageHandler(previous);

    EXPECT_FALSE(updated);
    EXPECT_TRUE(recorded_.shown().isEmpty());
    EXPECT_TRUE(logged.filter(QStringLiteral("open file error")).isEmpty()) << logged.join('\n').toStdString();
}

} // namespace
