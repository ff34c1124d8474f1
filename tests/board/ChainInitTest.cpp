// Initialisation end to end: discovery, chain numbering and its messages, head loads, results.

#include "SimBoardsFixture.h"
#include "board/CTolmArray.h"

#include <gmock/gmock.h>

namespace tolm::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// One row of the initialisation table: the boards to simulate, and the result, board count,
// numbering and messages expected.
struct InitCase {
    const char* name;
    // A function, so the description is built while the test runs and a fixture exists to supply
    // the helpers and the bad image path. It takes the base fixture because ChainInit needs
    // InitCase complete before it; the rows cast down to ChainInit.
    std::function<sim::SimDescription(SimBoardsFixture&)> describe;
    TolmStatus result;
    u32 numBoards;
    // May be shorter than numBoards: only the listed positions are checked, and an empty list
    // skips the lookups.
    std::vector<int> chainOrder; // driver index of tolmNum 1, 2, ...
    std::vector<std::string> messages;
    std::vector<std::string> absent;
};

void PrintTo(const InitCase& c, std::ostream* out)
{
    *out << c.name;
}

// make() and badImage() are public because the table's lambdas are not members of the fixture.
class ChainInit : public SimBoardsFixture, public ::testing::WithParamInterface<InitCase> {
public:
    // Lets the table build descriptions with the fixture's helpers.
    sim::SimBoardDescription make(int upstream, std::uint32_t type = 1) { return board(upstream, type); }
    std::string badImage() const { return badImagePath; }
};

TEST_P(ChainInit, NumbersBoardsAndReports)
{
    const InitCase& c = GetParam();
    install(c.describe(*this));
    // A value no row expects, so an init that leaves the count unset is noticed, even in the row
    // that expects 0.
    u32 found = 99;
    EXPECT_EQ(init(&found), c.result);
    EXPECT_EQ(found, c.numBoards);
    for (auto& message : c.messages)
        EXPECT_THAT(initOutput, HasSubstr(message));
    for (auto& message : c.absent)
        EXPECT_THAT(initOutput, Not(HasSubstr(message)));
    // Position k holds the driver index expected at board number k + 1, so {2, 0, 1} means that
    // number 1 is driver index 2.
    for (std::size_t k = 0; k < c.chainOrder.size(); ++k) {
        CTolm* b = lookupBoard(static_cast<int>(k + 1));
        ASSERT_NE(b, nullptr) << "tolmNum " << k + 1;
        EXPECT_EQ(static_cast<int>(b->driverIndex), c.chainOrder[k]) << "tolmNum " << k + 1;
        EXPECT_EQ(b->tolmNum.load(), static_cast<int>(k + 1));
    }
}

// The position in the list becomes the driver index, which is what the upstream arguments refer
// to.
sim::SimDescription boards(std::initializer_list<sim::SimBoardDescription> list)
{
    sim::SimDescription d;
    d.boards = list;
    return d;
}

const InitCase kInitCases[] = {
    {"OutOfDiscoveryOrder",
     [](SimBoardsFixture& f) {
         auto& c = static_cast<ChainInit&>(f);
         // make() takes the driver index of the board upstream, or -1 for a chain's master. Index
         // 2 is therefore the master, 0 hangs on 2 and 1 on 0.
         return boards({c.make(2), c.make(0), c.make(-1)}); // cabled 2 -> 0 -> 1
     },
     tolmSuccess,
     3,
     {2, 0, 1},
     {"   3 tolm(s) discovered.\n", "Found a master TOLM in the chain (driver index 2) Chain number: 1\n"
                                    "Found a slave TOLM in the chain (driver index 0) Chain number: 2\n"
                                    "Found a slave TOLM in the chain (driver index 1) Chain number: 3\n"},
     {"Error"}},
    {"MasterAtSecondIndex",
     [](SimBoardsFixture& f) {
         auto& c = static_cast<ChainInit&>(f);
         return boards({c.make(1), c.make(-1)});
     },
     tolmSuccess,
     2,
     {1, 0},
     {"Found a master TOLM in the chain (driver index 1) Chain number: 1\n"},
     {}},
    {"TwoChainsLoadBothHeads",
     [](SimBoardsFixture& f) {
         auto& c = static_cast<ChainInit&>(f);
         // Two masters make two chains. Both error lines are printed, yet init succeeds and both
         // boards get a number.
         return boards({c.make(-1), c.make(-1)});
     },
     tolmSuccess,
     2,
     {0, 1},
     {"Found a master TOLM in the chain (driver index 0) Chain number: 1\n", "Error: Multiple daisy chains found: 2\n",
      "Error: no master TOLM was found in the daisy chain\n"},
     {}},
    {"BrokenChain",
     [](SimBoardsFixture& f) {
         auto& c = static_cast<ChainInit&>(f);
         auto orphan = c.make(-1);
         // This flag sets the board apart from a second master as in the row above: it is counted
         // as discovered but not located in the chain, so 3 are found and 2 numbered.
         orphan.phantomUpstream = true;
         return boards({c.make(-1), c.make(0), orphan});
     },
     tolmFailure,
     3,
     {0, 1},
     {"Error: There are 3 TOLMs, but only 2 were located in the daisy chain\n"},
     {}},
    {"NoBoards",
     [](SimBoardsFixture&) { return sim::SimDescription{}; },
     tolmFailure,
     0,
     {},
     {"   0 tolm(s) discovered.\n", "Error: no master TOLM was found in the daisy chain\n"},
     {}},
    {"SeventeenBoardsTakeSixteen",
     [](SimBoardsFixture& f) {
         sim::SimDescription d;
         // Each board hangs on the one before; i - 1 gives -1 for the first, making it the master.
         // The seventeenth, driver index 16, must not be counted or mentioned.
         for (int i = 0; i < 17; ++i)
             d.boards.push_back(static_cast<ChainInit&>(f).make(i - 1));
         return d;
     },
     tolmSuccess,
     16,
     {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
     {"   16 tolm(s) discovered.\n", "Found a slave TOLM in the chain (driver index 15) Chain number: 16\n"},
     {"driver index 16"}},
    {"UnknownHeadType",
     [](SimBoardsFixture& f) {
         auto& c = static_cast<ChainInit&>(f);
         // Head type 7 is not recognised. Init fails, but both boards have been numbered by then
         // and can be looked up.
         return boards({c.make(-1), c.make(0, 7)});
     },
     tolmFailure,
     2,
     {0, 1},
     {"Warning: A head of unknown type is attached to TOLM with driver index 1\n"},
     {}},
    {"OpenFailure",
     [](SimBoardsFixture& f) {
         auto& c = static_cast<ChainInit&>(f);
         auto failing = c.make(0);
         // Both boards are still counted, but the missing "Found a master" line shows that
         // numbering was not reached.
         failing.openFails = true;
         return boards({c.make(-1), failing});
     },
     tolmFailure,
     2,
     {},
     {"Error initializing board (driver index 1)\n"},
     {"Found a master"}},
    {"UndecodableHeadImage",
     [](SimBoardsFixture& f) {
         auto& c = static_cast<ChainInit&>(f);
         auto blank = c.make(-1);
         // The board itself is found and numbered; only the head load fails, which gives init a
         // result of its own instead of tolmFailure.
         blank.headImageFile = c.badImage();
         return boards({blank});
     },
     tolmHeadInitNotComplete,
     1,
     {0},
     {"...................HcdImage format 0 pageCnt 0\n", "error...........invalid hcdImage format: 0"},
     {}},
    {"BrantorAndVeldenHeads",
     [](SimBoardsFixture& f) {
         auto& c = static_cast<ChainInit&>(f);
         // Two head families in one chain must load without a warning.
         return boards({c.make(-1, 0x11223344), c.make(0, 2)});
     },
     tolmSuccess,
     2,
     {0, 1},
     {},
     {"Warning"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, ChainInit, ::testing::ValuesIn(kInitCases),
                         [](const auto& info) { return std::string(info.param.name); });

class Init : public SimBoardsFixture {};

// Per-board status after a partly failed init: 0 for a loaded head, -1 for a head whose image
// could not be decoded, -2 for no head. The status is unsigned, hence the casts before comparing
// with negative values.
TEST_F(Init, StatusReflectsHeadAndBoardPresence)
{
    sim::SimDescription d;
    d.boards = {board(-1), board(0), board(1)};
    d.boards[1].headImageFile = badImagePath; // head answers, image undecodable
    d.boards[2].headVersion = 0;              // no head answering
    // This board has both problems, so its -2 shows that a missing head takes precedence over a
    // bad image.
    d.boards[2].headImageFile = badImagePath;
    install(std::move(d));
    EXPECT_EQ(init(), tolmHeadInitNotComplete);
    u32 status = 7;
    EXPECT_EQ(tolmGetStatus(1, &status), tolmSuccess);
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(tolmGetStatus(2, &status), tolmSuccess);
    EXPECT_EQ(static_cast<int>(status), -1);
    EXPECT_EQ(tolmGetStatus(3, &status), tolmSuccess);
    EXPECT_EQ(static_cast<int>(status), -2);
    // Reset to a marker to show that an unknown board number leaves the caller's variable
    // untouched.
    status = 7;
    EXPECT_EQ(tolmGetStatus(4, &status), tolmFailure);
    EXPECT_EQ(status, 7u);
}

TEST_F(Init, DetectionReadsVersionsAndHeadFamily)
{
    // Type code 2 selects the Velden family, and the same code comes back as word 2 of the version
    // info.
    installChain(1, 2);
    ASSERT_EQ(init(), tolmSuccess);
    CTolm* b = lookupBoard(1);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->headType, kHeadVelden);
    EXPECT_EQ(b->jetPatterns.size(), 1236u);
    EXPECT_EQ(b->boardPresent, 1);
    EXPECT_EQ(b->headPresent, 1);
    EXPECT_EQ(b->chainMaster, 1);
    u32 out[5] = {};
    ASSERT_EQ(tolmGetVersionInfo(1, out), tolmSuccess);
    EXPECT_EQ(out[2], 2u);
    EXPECT_EQ(out[4], 0u) << "head date word only for head type code 0";
    EXPECT_EQ(out[0], driver->reg(0, 0x0));
}

// No close in between: the second init has to replace the first set of boards, so the count stays
// 2 instead of growing to 4.
TEST_F(Init, SecondInitReplacesTheFirst)
{
    installChain(2);
    ASSERT_EQ(init(), tolmSuccess);
    ASSERT_EQ(init(), tolmSuccess);
    EXPECT_EQ(CTolmArray::getInstance().boardCount, 2);
    EXPECT_TRUE(driver->isOpen(0));
}

TEST_F(Init, CloseReleasesEverything)
{
    installChain(3);
    ASSERT_EQ(init(), tolmSuccess);
    captureStdout([] { EXPECT_EQ(tolmCloseAllBoards(), tolmSuccess); });
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(driver->isOpen(i));
        // Zero, not the one pending interrupt notification of a running board: closing has to end
        // that request too.
        EXPECT_EQ(driver->pendingRequests(i), 0);
    }
    EXPECT_EQ(lookupBoard(1), nullptr);
    u32 status = 0;
    EXPECT_EQ(tolmGetStatus(1, &status), tolmFailure);
}

// The file's existence is the switch. The first init must not create it; once an empty one is
// there, the next init starts the logging.
TEST_F(Init, TemperatureLogOnlyWhenTheFileExists)
{
    installChain(2);
    ASSERT_EQ(init(), tolmSuccess);
    EXPECT_FALSE(std::filesystem::exists(dir / "tempLog.csv"));

    writeFile("tempLog.csv", "");
    // Head word 0x1FFFF is the top of the range: 100 %.
    driver->setHeadWord(0, port::kHeadSpace32, 0x1004F, 0x1FFFF);
    // One past the top of the range, logged as 0.00 and not as a value above 100 %.
    driver->setHeadWord(1, port::kHeadSpace32, 0x1004F, 0x20000);
    // Both head words are set before this init so that the first row logged already contains them.
    ASSERT_EQ(init(), tolmSuccess);
    // Closing ends the log thread, so the file is read only after its writer has finished.
    std::string done = captureStdout([] { tolmCloseAllBoards(); });
    EXPECT_THAT(done, HasSubstr("tempLogThread() Done\n"));
    std::string log = readFile("tempLog.csv");
    // Pins the timestamp line and the first row, with 100.00 for board 1 and 0.00 for board 2. The
    // tail accepts further rows, since their number depends on how long the thread ran.
    EXPECT_THAT(log, ::testing::MatchesRegex("[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]{2} [0-9:]{8} [0-9]{4}\n"
                                             "-?[0-9]+ , 100.00, [-0-9.]+ , 0.00, [-0-9.]+\n(.|\n)*"));
}

} // namespace
} // namespace tolm::test
