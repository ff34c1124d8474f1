// Head boards at start-up and the head levels, over a recording board library and machine-sim's X axis.
#include "MachineTestLog.h"
#include "ServiceTestSupport.h"
#include "SimulatedMachine.h"

#include "clock/Clock.h"
#include "core/ConfigAccessors.h"
#include "service/HeadBoards.h"

#include <gtest/gtest.h>

#include <QFile>

#include <atomic>
#include <thread>

namespace {

class HeadBoardsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RecordedBoards::install();
        MachineTestLog::clear();
        for (auto& level : headInkLevels())
            level = 0;
    }
    void TearDown() override { RecordedBoards::uninstall(); }
    static int callsStartingWith(const QString& prefix)
    {
        int n = 0;
        for (const QString& call : RecordedBoards::calls())
            n += call.startsWith(prefix) ? 1 : 0;
        return n;
    }

    // Time moves only by the code's own sleeps and by the time-outs of the requests the machine leaves unanswered:
    // how busy this computer is decides nothing.
    wax::ManualClock clock_{wax::Clock::ManualSleeps::Jump};
    ScopedWorkFolder folder_;
    RecordedMessages recorded_;
    NozzleFullValues full_;
};

struct StartRow {
    const char* name;
    unsigned boards;
    int initStatus;
    float board2Code;
    QStringList messages;
    int dotClockSetUps;
    int voltageReads;
    // The recorded heads' own voltages (0): nothing to adjust. Empty: no file.
    QByteArray sys = R"({"WaveFormVoltage1": 0, "WaveFormVoltage2": 0, "WaveFormVoltage3": 0})";
};

TEST_F(HeadBoardsTest, StartUpTable)
{
    const QString code = QString::number(static_cast<double>(kBoardMakerCode));
    const std::vector<StartRow> rows{
        {"three good boards", 3, 0, kBoardMakerCode, {}, 1, 3},
        {"two boards",
         2,
         0,
         kBoardMakerCode,
         {"00000000|3|200000|检测到喷头异常(2)，请尝试断电重启(检查 喷头控制板连接)"},
         0,
         0},
        {"init failed",
         0,
         -3,
         kBoardMakerCode,
         {"00000000|3|200000|检测到喷头异常(-3)，请尝试断电重启(检查 喷头控制板连接)"},
         0,
         0},
        {"foreign board", 3, 0, 7.5f, {"00000000|3|0|Tolm#2  Mfg Code = 7.5"}, 1, 3},
        // Without the machine's voltages the heads keep theirs, and the message names the file.
        {"no Sys.json",
         3,
         0,
         kBoardMakerCode,
         {"00000000|3|200000|喷头电压未设置：文件 config/Sys.json 无法使用（文件不存在）"},
         1,
         0,
         {}},
        {"a voltage as text",
         3,
         0,
         kBoardMakerCode,
         {"00000000|3|200000|喷头电压未设置：文件 config/Sys.json 无法使用（“WaveFormVoltage2” 为 \"31\"，应为数字）"},
         1,
         0,
         R"({"WaveFormVoltage1": 0, "WaveFormVoltage2": "31", "WaveFormVoltage3": 0})"},
    };
    for (const StartRow& row : rows) {
        SCOPED_TRACE(row.name);
        RecordedBoards::install();
        RecordedBoards::setBoardCount(row.boards, row.initStatus);
        recorded_.clear();
        MachineTestLog::clear();
        QFile::remove(folder_.path(QStringLiteral("config/Sys.json")));
        if (!row.sys.isEmpty())
            folder_.write(QStringLiteral("config/Sys.json"), row.sys);
        Singleton<SysConfig>::instance()->Init(QStringLiteral("config/Sys.json"));
        HeadBoards boards(recorded_.messages(), full_);
        boards.setMfgCodeReader([&](int board) { return board == 2 ? row.board2Code : kBoardMakerCode; });
        boards.setWaveForm();
        EXPECT_EQ(recorded_.shown(), row.messages);
        EXPECT_EQ(recorded_.waits(), row.messages.size());
        EXPECT_EQ(callsStartingWith("init 1"), 1);
        EXPECT_EQ(callsStartingWith("dotclocks type 3"), row.dotClockSetUps);
        EXPECT_EQ(callsStartingWith("waveformKnots"), row.voltageReads);
        if (row.initStatus != 0)
            EXPECT_EQ(MachineTestLog::count("tolm init all boards error"), 1);
        else
            EXPECT_EQ(MachineTestLog::count("Tolm#1  Mfg Code = " + code), 1);
    }
}

TEST_F(HeadBoardsTest, EncoderResolutionFollowsTheXHomePosition)
{
    struct Row {
        const char* setup;
        float resolution;
    };
    for (const Row& row :
         {Row{"set x.home 9999", 1200.0f}, Row{"set x.home 10000", 25400.0f}, Row{"silent on", 25400.0f}}) {
        SCOPED_TRACE(row.setup);
        SimulatedMachine machine(1000.0);
        ASSERT_TRUE(machine.connect());
        ASSERT_EQ(machine.control(row.setup), "ok");
        HeadBoards boards(recorded_.messages(), full_);
        boards.initEncoderResolution();
        EXPECT_EQ(boards.getEncoderResolution(), row.resolution);
        EXPECT_EQ(MachineTestLog::count(QStringLiteral("m_fEncoderResolution=%1").arg(double(row.resolution))), 1);
        MachineTestLog::clear();
    }
}

TEST_F(HeadBoardsTest, LevelsAreReadFromTheBoardsAndAFailedReadIsReported)
{
    RecordedBoards::setInkLevels(1, 11, 13);
    RecordedBoards::setInkLevels(2, 21, 23, -1);
    RecordedBoards::setInkLevels(3, 31, 33);
    HeadBoards boards(recorded_.messages(), full_);
    boards.readHeadInkLevels();
    QJsonObject out{{"Nozzle1_1", "old"}, {"other", 1}};
    boards.getHeadInkLevels(out);
    EXPECT_EQ(out, (QJsonObject{{"Nozzle1_1", 11},
                                {"Nozzle1_3", 13},
                                {"Nozzle2_1", 21},
                                {"Nozzle2_3", 23},
                                {"Nozzle3_1", 31},
                                {"Nozzle3_3", 33},
                                {"other", 1}}));
    EXPECT_EQ(recorded_.shown(), QStringList{"00000001|3|200000|喷头2液位异常，请断电重启"});
}

// Both feeding threads want the levels every pass: a reading another thread took less than half a pass ago serves,
// while the thread that read asks the boards anew.
TEST_F(HeadBoardsTest, OneReadingOfTheLevelsServesTheOtherThreadForHalfAPass)
{
    HeadBoards boards(recorded_.messages(), full_);
    const auto readElsewhere = [&] { std::thread([&] { boards.readHeadInkLevels(); }).join(); };
    const auto level = [] { return headInkLevels()[std::size_t(supportSlot(1))].load(); };
    RecordedBoards::setInkLevels(1, 11, 13);
    boards.readHeadInkLevels();
    RecordedBoards::setInkLevels(1, 12, 13);
    readElsewhere();
    EXPECT_EQ(level(), 11) << "the other thread took the fresh reading";
    boards.readHeadInkLevels();
    EXPECT_EQ(level(), 12) << "the thread that read reads anew";
    RecordedBoards::setInkLevels(1, 14, 13);
    wax::Clock::instance().advance(std::chrono::milliseconds(HeadBoards::kSharedLevelsMs));
    readElsewhere();
    EXPECT_EQ(level(), 14) << "a reading half a pass old is read anew";
}

// A thread that comes while another thread's reading is under way waits for it and takes it, so the boards are read
// once for both; a reading in which a head fails serves nobody, and the waiting thread then reads for itself.
TEST_F(HeadBoardsTest, AThreadComingWhileTheLevelsAreReadTakesThatReading)
{
    struct Row {
        const char* name;
        int failingBoard; // 0: none
        int boardReads;   // by both threads
    };
    for (const Row& row : {Row{"every head read", 0, 3}, Row{"head 2 not read", 2, 6}}) {
        SCOPED_TRACE(row.name);
        RecordedBoards::install();
        for (int board = 1; board <= 3; ++board)
            RecordedBoards::setInkLevels(board, 10 * board + 1, 10 * board + 3, board == row.failingBoard ? -1 : 0);
        HeadBoards boards(recorded_.messages(), full_);
        std::atomic<int> reads{0};
        std::thread second;
        RecordedBoards::onInkLevelsRead([&](int) {
            if (reads++ != 0)
                return;
            // The first thread is in the middle of its reading: the second comes now.
            second = std::thread([&] { boards.readHeadInkLevels(); });
            // A safety net only: the second thread waits for this reading at once.
            const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (boards.levelsReadingWaiters() == 0 && std::chrono::steady_clock::now() < guard)
                std::this_thread::yield();
            EXPECT_EQ(boards.levelsReadingWaiters(), 1);
        });
        boards.readHeadInkLevels();
        second.join();
        RecordedBoards::onInkLevelsRead(nullptr);
        EXPECT_EQ(reads.load(), row.boardReads);
        EXPECT_EQ(boards.levelsReadingWaiters(), 0);
        EXPECT_EQ(headInkLevels()[std::size_t(structureSlot(3))].load(), 33);
    }
}

// Nobody at the screen: every message is recorded, the waits with an end run out, and a wait without end is
// counted (and answered, so that a fault shows as a failed expectation rather than a hung test).
class AwayOperator : public OperatorPrompt {
public:
    void showPrompt(const QString& title, const QString& text, int, int, const QString&) override
    {
        shown << title + QLatin1Char('|') + text;
    }
    int waitResult() override
    {
        ++endlessWaits;
        return 0;
    }
    std::optional<int> waitResultFor(int ms) override
    {
        waitsForMs << ms;
        return std::nullopt;
    }
    QStringList shown;
    int endlessWaits = 0;
    QList<int> waitsForMs;
};

// A failed level read is told with its head as before, but the feeding pass that read it waits for the operator
// only for a while: the other heads are read, and the pass goes on with the message still up.
TEST_F(HeadBoardsTest, AFailedLevelReadWaitsForTheOperatorWithAnEnd)
{
    RecordedBoards::setInkLevels(1, 11, 13, -1);
    RecordedBoards::setInkLevels(2, 21, 23);
    RecordedBoards::setInkLevels(3, 31, 33, -1);
    AwayOperator away;
    HeadBoards boards(away, full_);
    boards.readHeadInkLevels();
    EXPECT_EQ(away.shown, (QStringList{"00000001|喷头1液位异常，请断电重启", "00000001|喷头3液位异常，请断电重启"}));
    EXPECT_EQ(away.endlessWaits, 0);
    EXPECT_EQ(away.waitsForMs, (QList<int>{30000, 30000}));
    EXPECT_EQ(headInkLevels()[std::size_t(supportSlot(3))].load(), 31) << "the heads after a failed one are read";
    EXPECT_EQ(MachineTestLog::count("head 1 level not read (status -1): no answer within 30 s, feeding goes on"), 1);
    EXPECT_EQ(MachineTestLog::count("head 3 level not read (status -1): no answer within 30 s, feeding goes on"), 1);
}

// Only changes between "some head needs wax" and "all full" are logged; a level of 100 or less is no reading.
TEST_F(HeadBoardsTest, LowLevelFlagSequence)
{
    full_.replace(QJsonObject{{"Nozzle1_1", 50000},
                              {"Nozzle1_3", 50000},
                              {"Nozzle2_1", 50000},
                              {"Nozzle2_3", 50000},
                              {"Nozzle3_1", 50000},
                              {"Nozzle3_3", 50000}});
    HeadBoards boards(recorded_.messages(), full_);
    auto set = [](int slot, int value) { headInkLevels()[static_cast<std::size_t>(slot)] = value; };
    for (int slot = 0; slot < 6; ++slot)
        set(slot, 30000);
    EXPECT_FALSE(boards.checkHeadInkLevels());
    set(3, 29999);
    EXPECT_TRUE(boards.checkHeadInkLevels());
    EXPECT_TRUE(boards.checkHeadInkLevels());
    EXPECT_EQ(MachineTestLog::count("- hd:30000,30000,30000,29999,30000,30000"), 1);
    set(3, 30000);
    EXPECT_FALSE(boards.checkHeadInkLevels());
    EXPECT_EQ(MachineTestLog::count("+ hd:30000,30000,30000,30000,30000,30000"), 1);
    set(0, 100); // a failed read
    EXPECT_FALSE(boards.checkHeadInkLevels());
    set(0, 101);
    EXPECT_TRUE(boards.checkHeadInkLevels());
    set(0, 30000);
    EXPECT_FALSE(boards.checkHeadInkLevels());
    EXPECT_EQ(MachineTestLog::lines().filter(" hd:").size(), 4);

    full_.replace(QJsonObject{}); // no full levels: nothing is ever low
    set(0, 101);
    EXPECT_FALSE(boards.checkHeadInkLevels());
}

} // namespace
