// The two simulators linked: machine-sim's head levels reach the simulated head boards, so a head filling the
// feeding asks for shows up in the levels the application reads from the boards. Its own program: the board
// library picks its simulated machine once per process. The boards' heads are the shipped simulated ones.
#include "ServiceTestSupport.h"
#include "SimulatedMachine.h"

#include "clock/Clock.h"
#include "core/EventHandler.h"
#include "machine/AxisMoves.h"
#include "service/HeadFeeding.h"

#include <tolmapi.h>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

class NoBottles : public FeedingBottles {
public:
    std::uint8_t structureInUse() const override { return 5; }
    std::uint8_t supportInUse() const override { return 3; }
    bool doorClosed() const override { return door; }
    std::uint32_t restWeight(int) const override { return 1000; }
    FillingSource fillingSource(std::uint8_t entry) const override { return {entry, {}, 1000, true}; }
    void handleRestWeight(const FillingSource&, bool) override {}
    void switchStrBottle() override {}
    void switchSupBottle() override {}
    bool door = true;
};

// The board library reads its description once per process and keeps the link file it names open: both last as
// long as the process, so each test's machine publishes where the boards look.
QString boardLinkPath()
{
    static QTemporaryDir simulated;
    return simulated.filePath(QStringLiteral("board-link"));
}

// Three simulated boards that follow the link's levels, closed again when the test ends.
struct LinkedBoards {
    LinkedBoards() { init(); }
    ~LinkedBoards() { tolmCloseAllBoards(); }
    static void init();
};

void LinkedBoards::init()
{
    const QString configs = QStringLiteral(WAX_SOURCE_DIR "/tolmLib/sim/configs/");
    QString description = QStringLiteral("chain = board0 board1 board2\nmachineLink = %1\n").arg(boardLinkPath());
    for (int b = 0; b < 3; ++b)
        description += QStringLiteral("[board%1]\nheadType = 1\nheadImage = %2quarlin-%1.hcd\n").arg(b).arg(configs);
    const QString descriptionPath = boardLinkPath() + QStringLiteral(".sim");
    QFile file(descriptionPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(description.toUtf8()), description.toUtf8().size());
    file.close();
    setenv("TOLM_SIM", descriptionPath.toUtf8().constData(), 1);
    u32 boards = 0;
    ASSERT_EQ(tolmInitAllBoards(&boards, true), tolmSuccess);
    ASSERT_EQ(boards, 3u);
}

const QJsonObject kFullLevels{{"Nozzle1_1", 50000}, {"Nozzle1_3", 50000}, {"Nozzle2_1", 50000},
                              {"Nozzle2_3", 50000}, {"Nozzle3_1", 50000}, {"Nozzle3_3", 50000}};

TEST(BoardLinkTest, AHeadFillingRaisesTheBoardsLevel)
{
    wax::ManualClock clock(wax::Clock::ManualSleeps::Jump);
    ScopedWorkFolder folder;
    const QString link = boardLinkPath();
    SimulatedMachine machine(1000.0, {"--board-link", link.toStdString()});
    ASSERT_TRUE(machine.connect());
    ASSERT_EQ(machine.control("set head.2.sup 20000"), "ok");
    ASSERT_EQ(machine.control("set feed.head-ms 1"), "ok");
    LinkedBoards boards;

    RecordedMessages recorded;
    NozzleFullValues full;
    full.replace(kFullLevels);
    HeadBoards heads(recorded.messages(), full);
    // The simulated heads carry the board maker's code, so the start-up's board check finds no foreign board.
    float code = 0;
    ASSERT_EQ(tolmGetMfgCode(1, &code), tolmSuccess);
    EXPECT_EQ(code, kBoardMakerCode);
    EXPECT_EQ(heads.discoverDralo(), 3);
    EXPECT_TRUE(recorded.shown().isEmpty()) << recorded.shown().join('\n').toStdString();
    heads.readHeadInkLevels();
    EXPECT_EQ(headInkLevels()[0].load(), 50000);
    EXPECT_EQ(headInkLevels()[2].load(), 20000);
    EXPECT_EQ(headInkLevels()[3].load(), 50000);

    NoBottles bottles;
    HeadFeeding feeding(bottles, heads, full, recorded.messages());
    EXPECT_TRUE(feeding.feedingPass(Wax::Support)); // head 2 is asked for support wax
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (headInkLevels()[2].load() != 50000 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        machine.control("get head.2.sup"); // the machine publishes on every turn of its loop
        heads.readHeadInkLevels();
    }
    EXPECT_EQ(headInkLevels()[2].load(), 50000);
    EXPECT_EQ(machine.get("sup.head-fills"), 1);
    EXPECT_TRUE(recorded.shown().isEmpty());

    // The machine starts again on the same link while the boards hold it: a new file takes the old one's place
    // (cutting the held file short would kill this process with SIGBUS) and the boards follow the new machine.
    machine.stop();
    SimulatedMachine again(1000.0, {"--board-link", link.toStdString()});
    ASSERT_TRUE(again.connect());
    ASSERT_EQ(again.control("set head.2.sup 12345"), "ok");
    const auto followed = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (headInkLevels()[2].load() != 12345 && std::chrono::steady_clock::now() < followed) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        again.control("get head.2.sup");
        heads.readHeadInkLevels();
    }
    EXPECT_EQ(headInkLevels()[2].load(), 12345) << "the boards read the new machine's levels";
}

// Heads fed while the machine prints, with the machine's own timing on its manual clock: a sweep every 1.5 or 2.5 s
// uses wax of all six levels, a pass of each wax's feeding every 0.5 s fills the first head below full, a head filling
// keeps its side busy for 2 s, so the heads are read back after sweeps have used some of what the fillings brought,
// and the job waits for its heads when they fall 20000 below full. Over 300 sweeps no head that takes wax is given up.
// Then the job waits for full heads (no more sweeps) while one head takes no wax: it is given up after a few fillings,
// its fault stays on the warnings page, and it is fed again once the operator has opened and shut the ink-box door.
TEST(BoardLinkTest, HeadsThatFillArePrintedWithAndOnlyAHeadThatTakesNoWaxIsGivenUp)
{
    wax::ManualClock clock(wax::Clock::ManualSleeps::Jump);
    ScopedWorkFolder folder;
    SimulatedMachine machine(0.0, {"--board-link", boardLinkPath().toStdString()});
    ASSERT_TRUE(machine.connect());
    // The islands refill at once: the feeding's island filling waits for its side on the process's clock, which
    // this machine's time does not follow.
    ASSERT_EQ(machine.control("set feed.island-ms 0"), "ok");
    LinkedBoards boards;
    constexpr EventCode kFeedingFault = 0xFFFF06;
    EventHandler::clearEvent(kFeedingFault);

    RecordedMessages recorded;
    NozzleFullValues full;
    full.replace(kFullLevels);
    HeadBoards heads(recorded.messages(), full);
    NoBottles bottles;
    HeadFeeding feeding(bottles, heads, full, recorded.messages());

    // The machine's levels as it holds them, in the order of headInkLevels.
    const auto machineLevels = [&] {
        std::array<std::int32_t, 6> levels{};
        for (int head = 1; head <= 3; ++head) {
            levels[std::size_t(supportSlot(head))] = std::int32_t(machine.get("head." + std::to_string(head) + ".sup"));
            levels[std::size_t(structureSlot(head))] = std::int32_t(
                machine.get("head." + std::to_string(head) + ".str"));
        }
        return levels;
    };
    // One step of 0.5 s of the machine's time: the boards show its levels, then each wax's feeding pass.
    const auto step = [&] {
        ASSERT_EQ(machine.control("advance 500"), "ok");
        const std::array<std::int32_t, 6> want = machineLevels();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            heads.readHeadInkLevels();
            bool same = true;
            for (std::size_t slot = 0; slot < 6; ++slot)
                same = same && headInkLevels()[slot].load() == want[slot];
            if (same)
                break;
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the boards never showed the machine's levels";
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        feeding.feedingPass(Wax::Structure);
        feeding.feedingPass(Wax::Support);
    };

    // A sweep every 1.5 s (X's move alone), then every 2.5 s (with the Y step and the image between), 150 each.
    for (int stepsPerSweep : {3, 5})
        for (int sweep = 0; sweep < 150; ++sweep) {
            // Before each sweep the job waits for its heads, as its wait for full heads does: three heads filled
            // 2 s each do not keep up with a sweep every 1.5 s.
            for (int wait = 0; heads.checkHeadInkLevels(); ++wait) {
                ASSERT_LT(wait, 100) << "the heads never filled";
                ASSERT_NO_FATAL_FAILURE(step());
            }
            ASSERT_TRUE(xStartMove());
            for (int s = 0; s < stepsPerSweep; ++s)
                ASSERT_NO_FATAL_FAILURE(step());
        }
    EXPECT_EQ(machine.get("x.sweeps"), 300);
    EXPECT_TRUE(recorded.shown().isEmpty()) << recorded.shown().join('\n').toStdString();
    EXPECT_FALSE(EventHandler::isEventActive(kFeedingFault));
    EXPECT_GT(machine.get("str.head-fills"), 100) << "the heads were fed all along";
    EXPECT_GT(machine.get("sup.head-fills"), 100);
    for (std::int32_t level : machineLevels())
        EXPECT_GE(level, 30000) << "every head kept within the job's margin";

    // The job waits for full heads; head 2 takes no structure wax.
    ASSERT_EQ(machine.control("set head.2.str.blocked 1"), "ok");
    ASSERT_EQ(machine.control("set head.2.str 20000"), "ok");
    const long long fillsBefore = machine.get("str.head-fills");
    for (int s = 0; s < 60; ++s)
        ASSERT_NO_FATAL_FAILURE(step());
    ASSERT_EQ(recorded.shown().size(), 1);
    EXPECT_TRUE(recorded.shown()[0].startsWith("00ffff06|3|")) << recorded.shown()[0].toStdString();
    EXPECT_TRUE(recorded.shown()[0].contains("2#")) << recorded.shown()[0].toStdString();
    EXPECT_LE(machine.get("str.head-fills") - fillsBefore, 9) << "given up after a few fillings, not a bottle";
    EXPECT_TRUE(EventHandler::isEventActive(kFeedingFault));
    EXPECT_FALSE(EventHandler::activeEvents().value(kFeedingFault).contains(QLatin1Char('%')));
    // Whoever clears the code meanwhile (the job's wait ending), the fault is back on the page at the next pass.
    EventHandler::clearEvent(kFeedingFault);
    const long long fillsGivenUp = machine.get("str.head-fills");
    for (int s = 0; s < 8; ++s)
        ASSERT_NO_FATAL_FAILURE(step());
    EXPECT_TRUE(EventHandler::isEventActive(kFeedingFault));
    EXPECT_EQ(machine.get("str.head-fills"), fillsGivenUp) << "not fed while given up";

    // The operator mends the head and opens and shuts the door: it is fed to full, and the fault goes.
    ASSERT_EQ(machine.control("set head.2.str.blocked 0"), "ok");
    bottles.door = false;
    ASSERT_NO_FATAL_FAILURE(step());
    bottles.door = true;
    for (int s = 0; s < 10; ++s)
        ASSERT_NO_FATAL_FAILURE(step());
    EXPECT_EQ(machine.get("head.2.str"), 50000);
    EXPECT_FALSE(EventHandler::isEventActive(kFeedingFault));
    EXPECT_EQ(recorded.shown().size(), 1);
}

} // namespace
