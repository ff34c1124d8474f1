// The two simulators linked: machine-sim's head levels reach the simulated head boards, so a head filling the
// feeding asks for shows up in the levels the application reads from the boards. Its own program: the board
// library picks its simulated machine once per process. The boards' heads are the shipped simulated ones.
#include "ServiceTestSupport.h"
#include "SimulatedMachine.h"

#include "clock/Clock.h"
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
    bool doorClosed() const override { return true; }
    std::uint32_t restWeight(int) const override { return 1000; }
    void handleRestWeight(std::uint8_t, bool) override {}
    void switchStrBottle() override {}
    void switchSupBottle() override {}
};

TEST(BoardLinkTest, AHeadFillingRaisesTheBoardsLevel)
{
    wax::ManualClock clock(wax::Clock::ManualSleeps::Jump);
    ScopedWorkFolder folder;
    // The board library reads its description once per process and keeps the link file it names open: both
    // last as long as the process, so a repeated run's machine publishes where the boards look.
    static QTemporaryDir simulated;
    const QString link = simulated.filePath(QStringLiteral("board-link"));
    SimulatedMachine machine(1000.0, {"--board-link", link.toStdString()});
    ASSERT_TRUE(machine.connect());
    ASSERT_EQ(machine.control("set head.2.sup 20000"), "ok");
    ASSERT_EQ(machine.control("set feed.head-ms 1"), "ok");

    const QString configs = QStringLiteral(WAX_SOURCE_DIR "/tolmLib/sim/configs/");
    QString description = QStringLiteral("chain = board0 board1 board2\nmachineLink = %1\n").arg(link);
    for (int b = 0; b < 3; ++b)
        description += QStringLiteral("[board%1]\nheadType = 1\nheadImage = %2quarlin-%1.hcd\n").arg(b).arg(configs);
    const QString descriptionPath = simulated.filePath(QStringLiteral("machine.sim"));
    QFile file(descriptionPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(description.toUtf8()), description.toUtf8().size());
    file.close();
    setenv("TOLM_SIM", descriptionPath.toUtf8().constData(), 1);
    u32 boards = 0;
    ASSERT_EQ(tolmInitAllBoards(&boards, true), tolmSuccess);
    ASSERT_EQ(boards, 3u);

    RecordedMessages recorded;
    NozzleFullValues full;
    full.replace(QJsonObject{{"Nozzle1_1", 50000},
                             {"Nozzle1_3", 50000},
                             {"Nozzle2_1", 50000},
                             {"Nozzle2_3", 50000},
                             {"Nozzle3_1", 50000},
                             {"Nozzle3_3", 50000}});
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
    tolmCloseAllBoards();
}

} // namespace
