// The diagnostics page's tests on a scripted machine: what each test asks of the machine and in what order, what
// the operator sees, the worker ending by itself or on request, and the refusal while a job prints or is paused.
#include "../core/WorkFolderFixture.h"
#include "Screenshot.h"
#include "ScriptedOperator.h"

#include "ui/DebugForm.h"
#include "ui/DiagnosticsMachine.h"
#include "ui/MsgForm.h"
#include "boards/PrintStatus.h"

#include "clock/Clock.h"
#include "core/ConfigAccessors.h"
#include "core/EventHandler.h"
#include "core/Singleton.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QMutex>
#include <QTimer>

#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace {

// A machine whose answers the test scripts; it records every request as a line.
class ScriptedMachine : public DiagnosticsMachine {
public:
    // getZPos keeps answering this value whatever moves are recorded, since no move updates it. A
    // test that needs Z to stand somewhere else has to set it before pressing the button.
    float zPosition = 1000;
    // The sensor sees the ink stack while the electric output is on (when `sensorWorks`), or always.
    bool sensorWorks = true;
    // Takes precedence over both `sensorWorks` and the output, so the sensor answers 1 even after
    // the output was switched off.
    bool sensorAlwaysOn = false;
    // Asked with the target of each xMovePos and xMovePos_Wait, so one position can be made to
    // fail while the others succeed. The moves to X zero do not ask it and return 0.
    std::function<int(int pos)> xMoveResult = [](int) { return 0; };
    // Asked on each zMoveZero. The other Z moves cannot be made to fail here. It is called after
    // the request was recorded and with the lock free, so a script may itself read the log.
    std::function<int()> zZeroResult = [] { return 0; };
    int homeResult = 0;
    int inkLowChecks = 0; // the first checks that report a head below its full level

    // Returns a copy taken under the lock, because a page's worker may be adding lines while the
    // test reads. Two calls in a row may therefore differ while a test is running.
    QStringList log() const
    {
        std::lock_guard<std::mutex> guard(lock_);
        return log_;
    }
    // Matches by prefix, so a short one covers several requests: "zMove" counts zMoveZero,
    // zMovePos and zMovePos_Wait, and "xMoveZero" would also count "xMoveZero_Wait". "zMovePos
    // 145000" does not match "zMovePos_Wait 145000".
    int count(const QString& prefix) const
    {
        int n = 0;
        for (const QString& line : log())
            n += line.startsWith(prefix) ? 1 : 0;
        return n;
    }
    // The status as homeAxes found it. It is written without the lock, so read it only after the
    // page's test has returned.
    PrintState statusAtHoming = PrintState::Idle;

    // In these one-line answers the comma operator records the request first and then yields the
    // scripted value, so a failing request is in the log too.
    float getZPos() override { return record("getZPos"), zPosition; }
    int zMoveZero() override { return record("zMoveZero"), zZeroResult(); }
    bool zMovePos(float z) override { return record(QStringLiteral("zMovePos %1").arg(double(z))), false; }
    int zMovePos_Wait(float z) override { return record(QStringLiteral("zMovePos_Wait %1").arg(double(z))), 0; }
    int xMoveZero() override { return record("xMoveZero"), 0; }
    // Here true means that the move failed: any nonzero scripted result becomes true. The waiting
    // variant below hands the number itself on, which is how a result such as 2 reaches the
    // operator's message.
    bool xMovePos(int pos) override { return record(QStringLiteral("xMovePos %1").arg(pos)), xMoveResult(pos) != 0; }
    int xMoveZero_Wait() override { return record("xMoveZero_Wait"), 0; }
    int xMovePos_Wait(int pos) override
    {
        return record(QStringLiteral("xMovePos_Wait %1").arg(pos)), xMoveResult(pos);
    }
    bool setXSpeed(int speed) override { return record(QStringLiteral("setXSpeed %1").arg(speed)), true; }
    int checkElectricStatus() override
    {
        // Recorded before the guard is taken: record() locks the same mutex, which is not
        // recursive, so calling it under the guard would hang.
        record("checkElectricStatus");
        std::lock_guard<std::mutex> guard(lock_);
        return sensorAlwaysOn || (sensorWorks && electric_) ? 1 : 0;
    }
    bool setElectricStatus(std::uint8_t state) override
    {
        // The state is logged as a number, so switching on reads "setElectricStatus 1". As above,
        // the guard may only follow this call.
        record(QStringLiteral("setElectricStatus %1").arg(state));
        std::lock_guard<std::mutex> guard(lock_);
        electric_ = state != 0;
        return false;
    }
    bool pressInk() override { return record("pressInk"), true; }
    void sendAirParameters() override { record("sendAirParameters"); }
    bool checkHeadInkLevels() override
    {
        record("checkHeadInkLevels");
        std::lock_guard<std::mutex> guard(lock_);
        // The count goes up with every call, over the whole life of the machine. With
        // `inkLowChecks` at 3, calls one to three return true and the fourth returns false.
        return checks_++ < inkLowChecks;
    }
    int homeAxes() override
    {
        // Kept at this moment because the page has put the status back by the time its test
        // returns, so the test could not see it afterwards.
        statusAtHoming = PrintStatus::state();
        return record("homeAxes"), homeResult;
    }
    int cleanNozzle(bool purge) override { return record(QStringLiteral("cleanNozzle %1").arg(purge)), 0; }
    int setAutofireMask(int board, int jet, int pattern) override
    {
        // This request takes the lock itself and appends to the log directly, because the mask
        // check and the line belong under one lock and record() would lock again.
        std::lock_guard<std::mutex> guard(lock_);
        // Only the jet right after the highest one so far counts. Jets 1, 2, 4 leave the board at
        // 2, and a repeated jet changes nothing. `board` is used as an index and must be 0 to 3.
        if (pattern == 1 && jet == masked_[board] + 1)
            masked_[board] = jet;
        // The jet is left out of the line, so the log shows how many masks were set, while their
        // order can be checked only through maskedInOrder().
        log_ << QStringLiteral("setAutofireMask %1 %2").arg(board).arg(pattern);
        return 0;
    }
    int autofireStop(int board) override { return record(QStringLiteral("autofireStop %1").arg(board)), 0; }
    int autofireStart(int board, float freqHz, int off, int on, std::uint32_t fireCount) override
    {
        // The arguments are logged in the order of the signature: "autofireStart 1 20000 0 1 1000"
        // is board 1 at 20000 Hz, off 0, on 1, fire count 1000.
        return record(QStringLiteral("autofireStart %1 %2 %3 %4 %5")
                          .arg(board)
                          .arg(double(freqHz))
                          .arg(off)
                          .arg(on)
                          .arg(fireCount)),
               0;
    }
    // The highest jet of each board whose mask was set to pattern 1 in order from jet 1.
    int maskedInOrder(int board) const
    {
        std::lock_guard<std::mutex> guard(lock_);
        return masked_[board];
    }
    // Reads the output without leaving a line, so a test may ask it without disturbing the log it
    // compares.
    bool electricOn() const
    {
        std::lock_guard<std::mutex> guard(lock_);
        return electric_;
    }

private:
    // Must be called with the lock free. Taking the lock for just one line lets the worker and the
    // test's thread use the machine at the same time.
    int record(const QString& line)
    {
        std::lock_guard<std::mutex> guard(lock_);
        log_ << line;
        return 0;
    }
    int record(const char* line) { return record(QString::fromLatin1(line)); }

    mutable std::mutex lock_;
    QStringList log_;
    bool electric_ = false;
    int checks_ = 0;
    // Indexed by the board number as passed in, with 0 meaning that no jet is set yet. It is not
    // reset between runs, so a second dot test on the same machine would not be followed from jet
    // 1; each test gets a new machine from SetUp.
    int masked_[4] = {0, 0, 0, 0};
};

// Runs the real page against a ScriptedMachine. The page, the message overlay, the configuration
// and the print status are shared by the whole process, so SetUp and TearDown bring the ones a
// test changes back to a known state.
class DebugFormTest : public WorkFolderFixture {
protected:
    void SetUp() override
    {
        WorkFolderFixture::SetUp();
        ASSERT_TRUE(QDir().mkpath(QStringLiteral("config")));
        // The fractions show that positions are cut to whole numbers, not rounded: the tests
        // expect moves to 100000 and 420000, where rounding 100000.7 would give 100001. ZStartPos
        // is the height the dot test moves Z to.
        writeAll(QStringLiteral("config/Sys.json"),
                 R"({"PullInkStack": 100000.7, "xPressInkPos": 420000.2, "ZStartPos": 5000})");
        Singleton<SysConfig>::instance()->Init(QStringLiteral("config/Sys.json"));
        auto machine = std::make_unique<ScriptedMachine>();
        // The plain pointer is taken before the machine is moved into install(), since the
        // unique_ptr is empty afterwards.
        machine_ = machine.get();
        DiagnosticsMachine::install(std::move(machine));
        PrintStatus::setState(PrintState::Idle);
    }
    void TearDown() override
    {
        // The overlay outlives the test, so a prompt left up by a failed test would otherwise
        // still be showing in the next one.
        Singleton<MsgForm>::instance()->closeWithResult(0);
        // From here on `machine_` must not be used, as the page's machine has been taken out.
        DiagnosticsMachine::install(nullptr);
        PrintStatus::setState(PrintState::Idle);
        WorkFolderFixture::TearDown();
    }
    DebugForm& page() { return *Singleton<DebugForm>::instance(); }

    // Jump is the usual mode, so the waits in a page's test cost no real time. The test that needs
    // time to stand still switches to Wait.
    wax::ManualClock clock_{wax::Clock::ManualSleeps::Jump};
    ScriptedMachine* machine_ = nullptr;
};

// The page's four tests, each of which moves the machine.
constexpr void (DebugForm::*kEveryTest[])() = {&DebugForm::on_pushButton_presssInk_clicked,
                                               &DebugForm::on_pushButton_pullInkStation_clicked,
                                               &DebugForm::on_pushButton_printDot_clicked,
                                               &DebugForm::on_pushButton_zTest_clicked};

// Eight runs in all, four tests in each of two statuses. Each may show one message only, so a
// question asked before the refusal fails as well.
TEST_F(DebugFormTest, EveryTestRefusesWhilePrintingOrPaused)
{
    for (PrintState status : {PrintState::Printing, PrintState::Paused}) {
        PrintStatus::setState(status);
        for (void (DebugForm::*test)() : kEveryTest) {
            ScriptedOperator operatorAtScreen;
            (page().*test)();
            ASSERT_EQ(operatorAtScreen.shown.size(), 1);
            EXPECT_EQ(operatorAtScreen.shown[0].text, QStringLiteral("机器处于非空闲状态(打印/暂停)，无法进行此流程"));
        }
    }
    EXPECT_TRUE(machine_->log().isEmpty()) << machine_->log().join(QLatin1Char(',')).toStdString();
    // Paused was the last status set, so this shows that a refused test leaves the status alone.
    EXPECT_EQ(PrintStatus::state(), PrintState::Paused);
}

// The page takes the machine as a remote client's action does. While a client holds it (a homing still travelling),
// every test is refused with the holder named and touches nothing; while a test runs, a client's action is refused
// with the page named; once the test has ended the machine is free again.
TEST_F(DebugFormTest, TheTestsAndTheClientsTakeTheMachineInTurn)
{
    {
        // The claim lives until the end of this block. It must be gone before the Z endurance test
        // below, which would otherwise be refused too.
        const MachineActionLock::Claim client(machineActions(), MachineActionLock::newOwner(), true,
                                              "the remote client 10.0.0.7:5123");
        ASSERT_FALSE(client.refused());
        for (void (DebugForm::*test)() : kEveryTest) {
            ScriptedOperator operatorAtScreen;
            (page().*test)();
            ASSERT_EQ(operatorAtScreen.shown.size(), 1);
            EXPECT_EQ(operatorAtScreen.shown[0].text,
                      QStringLiteral("机器正被 远程客户端 10.0.0.7:5123 使用，无法进行此流程"));
        }
    }
    EXPECT_TRUE(machine_->log().isEmpty()) << machine_->log().join(QLatin1Char(',')).toStdString();

    // A client asks while the Z endurance test moves Z (the operator still looks at its prompt).
    std::optional<std::string> clientRefusedBy;
    ScriptedOperator operatorAtScreen;
    // The condition is asked repeatedly while the prompt is up and does the client's part itself.
    // It waits for the first move to 145000, so the page surely holds the machine when the client
    // asks. Its claim ends with the lambda, before the test goes on.
    operatorAtScreen.rule(QStringLiteral("是否运动测试"), ScriptedOperator::Close, [&] {
        if (machine_->count(QStringLiteral("zMovePos 145000")) < 1)
            return false;
        const MachineActionLock::Claim client(machineActions(), MachineActionLock::newOwner(), true,
                                              "the remote client 10.0.0.8:5124");
        clientRefusedBy = client.refused() ? client.heldBy() : std::string("nobody: the client moved");
        return true;
    });
    page().on_pushButton_zTest_clicked();
    // The result starts out empty, so this also fails if the client never got to ask.
    EXPECT_EQ(clientRefusedBy, std::string(DebugForm::kMachineHolder));
    const MachineActionLock::Claim after(machineActions(), MachineActionLock::newOwner(), true, "a client");
    EXPECT_FALSE(after.refused());
}

TEST_F(DebugFormTest, ExtrusionAtTheExtrusionHeightPressesUntilTheOperatorEndsIt)
{
    // Z already stands at the extrusion height, so the page skips the warning about Z and the
    // moves themselves.
    machine_->zPosition = 80000;
    machine_->inkLowChecks = 3;
    // The question to end it is answered: No first (the extrusion goes on and it is asked again), then Yes.
    ScriptedOperator operatorAtScreen;
    int pressesAtNo = 0;
    // Notes the number of presses each time it is asked, so after the answer it holds the count at
    // the moment of No. The last argument limits the rule to one answer, and the second question
    // falls to the rule below.
    operatorAtScreen.rule(
        QStringLiteral("是否取消挤蜡"), ScriptedOperator::No,
        [&] {
            pressesAtNo = machine_->count(QStringLiteral("pressInk"));
            return pressesAtNo >= 1;
        },
        1);
    // Yes is given only after a further press, which proves that answering No let the extrusion go
    // on.
    operatorAtScreen.rule(QStringLiteral("是否取消挤蜡"), ScriptedOperator::Yes,
                          [&] { return machine_->count(QStringLiteral("pressInk")) > pressesAtNo; });
    page().on_pushButton_presssInk_clicked();
    EXPECT_EQ(operatorAtScreen.texts(), (QStringList{"喷头下方是否放置容器，即将开始挤蜡？", "是否取消挤蜡？",
                                                     "是否取消挤蜡？", "请稍后，挤蜡即将完成", "挤蜡完成"}));
    EXPECT_EQ(operatorAtScreen.shown.at(1).buttons, PromptButton::kYesNo);
    EXPECT_GE(machine_->count(QStringLiteral("pressInk")), 2);
    // The first press is expected at index 5: getZPos at 0, three checks that find a head low at 1
    // to 3, and the check that passes at 4.
    const QStringList log = machine_->log();
    EXPECT_EQ(machine_->count(QStringLiteral("zMove")), 0);
    // No press while a head is below its full level; the air parameters go out once, after the last press.
    EXPECT_EQ(log.indexOf(QStringLiteral("pressInk")), 5) << log.join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(log.last(), QStringLiteral("sendAirParameters"));
    EXPECT_EQ(machine_->count(QStringLiteral("sendAirParameters")), 1);
}

TEST_F(DebugFormTest, ExtrusionMovesZFirstAndNoToTheContainerPressesNothing)
{
    ScriptedOperator operatorAtScreen;
    operatorAtScreen.rule(QStringLiteral("喷头下方是否放置容器"), ScriptedOperator::No);
    page().on_pushButton_presssInk_clicked();
    EXPECT_EQ(operatorAtScreen.texts(),
              (QStringList{"请确认喷头下方没有异物，否则将损坏喷头，Z轴即将上下运动？", "Z 轴运动中，请注意观察",
                           "喷头下方是否放置容器，即将开始挤蜡？"}));
    // The exact list matters: after No there is no ink check, no press and no sending of air
    // parameters. The Z moves come from the default position of 1000, which is not the extrusion
    // height.
    EXPECT_EQ(machine_->log(), (QStringList{"getZPos", "zMoveZero", "zMovePos 80000"}));
}

TEST_F(DebugFormTest, InkStationCyclesRunUntilTheOperatorClosesThePrompt)
{
    // Time moves only when the test moves it: the cycles' one-second waits hold the worker while the operator
    // looks. Once the third cycle has begun, time stands until the prompt is closed.
    wax::Clock::instance().setManual(wax::Clock::ManualSleeps::Wait);
    // The preparation goes to X zero once and each cycle begins with it, so the fourth such
    // request is the start of cycle three.
    auto thirdCycleBegun = [this] { return machine_->count(QStringLiteral("xMoveZero_Wait")) >= 4; };
    QTimer time;
    QObject::connect(&time, &QTimer::timeout, [&] {
        MsgForm* overlay = Singleton<MsgForm>::instance();
        const bool promptUp = overlay->isUp() && overlay->shownText() == QStringLiteral("关闭弹窗后完成测试");
        // Time stands only while both hold. Before the third cycle it must run to get the worker
        // there, and after the prompt is closed it must run again, or the worker would stay in its
        // wait and the test would never end.
        if (!(thirdCycleBegun() && promptUp))
            clock_.advanceMs(1000);
    });
    // The timer fires from the event loop that runs while the page waits for the operator. Each
    // tick of a millisecond moves the manual clock by a whole second.
    time.start(1);
    ScriptedOperator operatorAtScreen;
    operatorAtScreen.rule(QStringLiteral("关闭弹窗后完成测试"), ScriptedOperator::Close, thirdCycleBegun);
    page().on_pushButton_pullInkStation_clicked();
    ASSERT_FALSE(operatorAtScreen.shown.isEmpty());
    EXPECT_EQ(operatorAtScreen.shown.last().text, QStringLiteral("测试完成(3)"));
    const QStringList log = machine_->log();
    const QStringList before{"xMoveZero_Wait",       "setXSpeed 400",       "xMovePos_Wait 690000",
                             "xMovePos_Wait 550000", "checkElectricStatus", "zMoveZero",
                             "zMovePos_Wait 12000",  "zMoveZero",           "zMovePos_Wait 145000"};
    EXPECT_EQ(log.mid(0, before.size()), before);
    const QStringList cycle{"xMoveZero_Wait",       "setXSpeed 300",        "xMovePos_Wait 100000",
                            "setElectricStatus 1",  "xMovePos_Wait 420000", "checkElectricStatus",
                            "xMovePos_Wait 100000", "setElectricStatus 0"};
    EXPECT_EQ(log.mid(before.size(), cycle.size()), cycle);
    // Nine requests of preparation and three cycles of eight make 33. An exact size shows that no
    // fourth cycle was begun and that the third was finished after the prompt closed.
    EXPECT_EQ(log.size(), before.size() + 3 * cycle.size());
    EXPECT_FALSE(machine_->electricOn());
}

TEST_F(DebugFormTest, ASensorThatNeverSeesTheStackEndsTheFirstCycleAndSwitchesTheOutputOff)
{
    // The preparation still passes, because it expects the sensor to see nothing while the output
    // is off. Only the check within the cycle fails.
    machine_->sensorWorks = false;
    ScriptedOperator operatorAtScreen;
    // The operator never closes the prompt: the worker takes it down itself.
    operatorAtScreen.rule(QStringLiteral("关闭弹窗后完成测试"), ScriptedOperator::Close, [] { return false; });
    page().on_pushButton_pullInkStation_clicked();
    ASSERT_FALSE(operatorAtScreen.shown.isEmpty());
    EXPECT_EQ(operatorAtScreen.shown.last().text, EventHandler::eventText(17) + QStringLiteral("测试完成(1)"));
    // One reading belongs to the preparation. The other two are the cycle's, which reads the
    // sensor a second time before it gives up.
    EXPECT_EQ(machine_->count(QStringLiteral("checkElectricStatus")), 1 + 2);
    EXPECT_EQ(machine_->log().last(), QStringLiteral("setElectricStatus 0"));
    EXPECT_FALSE(machine_->electricOn());
}

TEST_F(DebugFormTest, AStuckAxisInTheCyclesIsReportedWithItsResult)
{
    // Only the cycles go to 420000; the preparation uses 690000 and 550000. The fault therefore
    // appears in the first cycle and not before.
    machine_->xMoveResult = [](int pos) { return pos == 420000 ? 2 : 0; };
    ScriptedOperator operatorAtScreen;
    operatorAtScreen.rule(QStringLiteral("关闭弹窗后完成测试"), ScriptedOperator::Close, [] { return false; });
    page().on_pushButton_pullInkStation_clicked();
    // The text is put together from the event, the number the move returned and the count of
    // cycles, which includes the one that failed.
    EXPECT_EQ(operatorAtScreen.shown.last().text,
              EventHandler::eventText(0x20002) + QStringLiteral("2") + QStringLiteral("测试完成(1)"));
    EXPECT_FALSE(machine_->electricOn());
}

TEST_F(DebugFormTest, InkStationPreparationFaultsEndTheTestBeforeAnyCycle)
{
    // The three faults are scripted in the order in which the preparation meets them: the X move,
    // the sensor, then Z zero. Each earlier fault is cleared before the next run, or it would hide
    // the later one.
    machine_->xMoveResult = [](int pos) { return pos == 690000 ? 2 : 0; };
    {
        ScriptedOperator operatorAtScreen;
        page().on_pushButton_pullInkStation_clicked();
        EXPECT_EQ(operatorAtScreen.shown.last().text, QStringLiteral("X轴错误(2)"));
        EXPECT_EQ(operatorAtScreen.shown.last().icon, 3);
    }
    machine_->xMoveResult = [](int) { return 0; };
    machine_->sensorAlwaysOn = true;
    {
        ScriptedOperator operatorAtScreen;
        page().on_pushButton_pullInkStation_clicked();
        EXPECT_EQ(operatorAtScreen.shown.last().text, EventHandler::eventText(17));
        // The title carries the event number as eight hexadecimal digits, so 17 appears as
        // 00000011.
        EXPECT_TRUE(operatorAtScreen.shown.last().title.contains(QStringLiteral("00000011")));
        EXPECT_EQ(machine_->log().last(), QStringLiteral("setElectricStatus 0"));
    }
    machine_->sensorAlwaysOn = false;
    machine_->zZeroResult = [] { return 0x20004; };
    {
        ScriptedOperator operatorAtScreen;
        page().on_pushButton_pullInkStation_clicked();
        // The result is appended in decimal, so 0x20004 reads 131076 after the event's text.
        EXPECT_EQ(operatorAtScreen.shown.last().text, EventHandler::eventText(0x20004) + QString::number(0x20004));
    }
    // Speed 300 is set at the start of a cycle, while the preparation uses 400. None in the log
    // means that none of the three runs reached a cycle.
    EXPECT_EQ(machine_->count(QStringLiteral("setXSpeed 300")), 0);
}

TEST_F(DebugFormTest, TheDotTestFiresEveryJetOfTheThreeHeadsAndGivesTheStatusBack)
{
    ScriptedOperator operatorAtScreen;
    page().on_pushButton_printDot_clicked();
    EXPECT_EQ(operatorAtScreen.texts(), (QStringList{"墨站是否正确放置，运动范围内是否清洁", "请稍后，准备中...",
                                                     "请稍后，测试即将完成", "测试完成(3)"}));
    // The page sets Paused while it works and gives Idle back at the end, which the next line
    // checks.
    EXPECT_EQ(machine_->statusAtHoming, PrintState::Paused);
    EXPECT_EQ(PrintStatus::state(), PrintState::Idle);
    const QStringList log = machine_->log();
    EXPECT_EQ(log.mid(0, 5),
              (QStringList{"homeAxes", "cleanNozzle 1", "zMovePos 5000", "xMoveZero", "xMovePos 250000"}));
    for (int board = 1; board <= 3; ++board) {
        EXPECT_EQ(machine_->maskedInOrder(board), 880);
        const int stop = log.indexOf(QStringLiteral("autofireStop %1").arg(board));
        // A line that is not found gives -1, and the next check would then look at the log's first
        // entry, so the test stops here instead.
        ASSERT_GT(stop, 0);
        EXPECT_EQ(log.at(stop + 1), QStringLiteral("autofireStart %1 20000 0 1 1000").arg(board));
    }
    // Together with the 880 reached in order on each board, this total of 2640 shows that each jet
    // was set exactly once.
    EXPECT_EQ(machine_->count(QStringLiteral("setAutofireMask")), 3 * 880);
    EXPECT_EQ(log.last(), QStringLiteral("xMoveZero"));
}

TEST_F(DebugFormTest, TheDotTestShowsAFailedHomingAsItsEventAndFiresNoJetWhenXCannotMove)
{
    machine_->homeResult = 0x20003;
    {
        ScriptedOperator operatorAtScreen;
        page().on_pushButton_printDot_clicked();
        EXPECT_TRUE(operatorAtScreen.shown.last().title.contains(QStringLiteral("00020003")));
        EXPECT_EQ(operatorAtScreen.shown.last().text, EventHandler::eventText(0x20003));
        // Nothing follows the failed homing: no cleaning and no move.
        EXPECT_EQ(machine_->log(), QStringList{"homeAxes"});
    }
    machine_->homeResult = 0;
    // Homing now succeeds and every X move to a position reports a fault. The page still ends with
    // its usual message, but with a count of 0 heads.
    machine_->xMoveResult = [](int) { return 1; };
    {
        ScriptedOperator operatorAtScreen;
        page().on_pushButton_printDot_clicked();
        EXPECT_EQ(operatorAtScreen.shown.last().text, QStringLiteral("测试完成(0)")) << "no head fired";
        EXPECT_EQ(machine_->count(QStringLiteral("setAutofireMask")), 0);
        EXPECT_EQ(machine_->count(QStringLiteral("autofireStart")), 0);
    }
    EXPECT_EQ(PrintStatus::state(), PrintState::Idle);
}

TEST_F(DebugFormTest, TheZEnduranceTestEndsOnRequestAndAfterAFailedMove)
{
    {
        ScriptedOperator operatorAtScreen;
        // Closes after the second move up, so at least one full return to zero lies between the
        // two.
        operatorAtScreen.rule(QStringLiteral("是否运动测试"), ScriptedOperator::Close,
                              [this] { return machine_->count(QStringLiteral("zMovePos 145000")) >= 2; });
        page().on_pushButton_zTest_clicked();
        EXPECT_EQ(operatorAtScreen.shown.last().text, QStringLiteral("测试完成，请拷贝日志查看测试次数"));
        EXPECT_GE(machine_->count(QStringLiteral("zMovePos 145000")), 2);
    }
    // Now the return to zero fails, and the worker stops without the operator's request.
    machine_->zZeroResult = [] { return 0x20004; };
    {
        ScriptedOperator operatorAtScreen;
        // The prompt closes well after the worker stopped on the failed move.
        operatorAtScreen.rule(QStringLiteral("是否运动测试"), ScriptedOperator::Close,
                              [this] { return machine_->log().last() == QStringLiteral("zMoveZero"); });
        page().on_pushButton_zTest_clicked();
        // The operator sees the same closing messages as after a normal end; the failed move is
        // not named on the screen.
        EXPECT_EQ(operatorAtScreen.texts(),
                  (QStringList{"测试时注意人工观察是否异常，Z轴即将回零进行0~145000往复运动？", "是否运动测试？",
                               "请稍后，运动测试即将完成", "测试完成，请拷贝日志查看测试次数"}));
    }
}

TEST_F(DebugFormTest, ThePage)
{
    QWidget host;
    host.resize(600, 789);
    page().setParent(&host);
    host.show();
    // Giving a widget a new parent hides it, so the page has to be shown itself even though its
    // host already is.
    page().show();
    EXPECT_EQ(compareWithReference(page(), QStringLiteral("diagnostics_page")), QString());
    page().on_pushButton_back_clicked();
    EXPECT_FALSE(page().isVisible());
    // The page must leave the host before the host goes out of scope: a QWidget deletes its
    // children, and the page is the shared one that the other tests use.
    page().setParent(nullptr);
}

} // namespace
