// Dot clocks on the simulated machine: the record applied to every board, the module's register sequence in
// each clock mode on the chain master and on its followers, enabling, the encoder position and the
// preparation of a board for printing.

#include "RegisterSequenceFixture.h"
#include "board/DotClockAccess.h"
#include "clock/Clock.h"

#include <gmock/gmock.h>

namespace tolm::test {
namespace {

using ::testing::HasSubstr;

// Runs the dot-clock exports and CTolm methods on a simulated chain of three boards and compares
// the register traffic with exact expected values. A test starts the machine, applies a
// DotClockConfig, usually clears the driver's request log and then triggers the step under test,
// so the log holds that step's accesses alone. Exports and lookupBoard() count boards from 1,
// while the driver's log and registers count from 0, so board 1 is driver index 0, the chain
// master. The print-preparation tests add a page configuration to the record before they call
// resetAndInitFpga().
DotClockConfig record(int type, float freqHz, bool fromMaster, float encoderResolution, u32 dpi, bool pageStart,
                      bool pageStop)
{
    // Value-initialisation zeroes the fields that are not set below, so bHeadReadyOverride stays
    // off unless a test switches it on.
    DotClockConfig c{};
    c.type = type;
    c.fAutofireFreqHz = freqHz;
    c.bAutoFireFromMasterTolm = fromMaster;
    c.fEncoderResolution = encoderResolution;
    c.uPrintResDpi = dpi;
    c.bEnablePageStart = pageStart;
    c.bEnablePageStop = pageStop;
    c.bWaveAmpPresent = 1;
    return c;
}

// What the print-bar set-up of the printer application hands over.
DotClockConfig applicationRecord()
{
    // Of the modes in the table below, this is the one whose master gets ten module writes instead
    // of eleven: its dot counter at 0x2002C is left alone.
    return record(3, 5000, true, 1270, 300, true, false);
}

// The module's registers in the order the set-up writes them.
constexpr u32 kModuleOrder[] = {0x20004, 0x20008, 0x20020, 0x20000, 0x20034, 0x20038,
                                0x20018, 0x2001C, 0x20024, 0x20028, 0x2002C};

// One clock mode, the page set-up and the values expected on each side of the chain. Offsets
// arrive as counts scaled by the final divider, whose register holds the divider less one: 3 at
// 0x20018 means 4, so a page offset of 100 becomes 400 and a y offset of 12 becomes 48. Fractions
// are pinned too: -1.2 x 4 = -4.8 is expected as -4 (0xFFFFFFFC), while 2.6 with divider 1 is
// expected as 3.
struct ModeCase {
    const char* name;
    DotClockConfig cfg;
    float pageOffset, yOffset;
    int pageLength, chainDrive;
    // Values in kModuleOrder; ten values: the dot counter is not written.
    std::vector<u32> master, follower;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of ModeCase. Without it a failing case would be printed as raw bytes instead of its name.
void PrintTo(const ModeCase& c, std::ostream* out)
{
    *out << c.name;
}

// Pairs values[i] with kModuleOrder[i], so a list may hold at most eleven values. A list of ten
// ends at 0x20028 and thereby also asserts that 0x2002C is not written, because the callers
// compare whole sequences.
std::vector<std::string> moduleWrites(const std::vector<u32>& values)
{
    std::vector<std::string> out;
    for (std::size_t i = 0; i < values.size(); ++i)
        out.push_back(RegisterSequenceFixture::write(kModuleOrder[i], values[i]));
    return out;
}

// The PLL values in the table are the ratio times 2^30, less one. For 2000 / 100 / 4 = 5 with an
// input divider of 3 (register value 2), 5/3 gives 1789569664, written as 0x6AAAAA7F. For 1200 /
// 100 / 4 = 3 no input divider is needed and the register gets 0xBFFFFFFF.
class DotClockModes : public RegisterSequenceFixture, public ::testing::WithParamInterface<ModeCase> {};

// In the control word at 0x20020 the table follows the page arguments: 0x2000000 is set where the
// page length is not zero, and a follower has 0x80000 only where chainDrive is 1. The master has
// 0x80000 in every mode, and 0x10000 where page stop is enabled.
TEST_P(DotClockModes, MasterAndFollowersGetTheirRegisterSequence)
{
    const ModeCase& c = GetParam();
    startMachine();
    ASSERT_EQ(tolmSetupAllDotclocks(&c.cfg), tolmSuccess);
    // The set-up itself writes 0x20034 and other registers. Clearing here keeps those writes out
    // of the sequences compared below.
    driver->clearRequestLog();
    for (int board = 1; board <= 3; ++board)
        ASSERT_EQ(tolmConfigPage(board, c.pageOffset, c.yOffset, c.pageLength, c.chainDrive), tolmSuccess);
    // Where the master's dot counter is written, it is one more than the page start count, for
    // example 40 and 41. A page offset of 0 still gives the master a start count of 1, and so a
    // counter of 2.
    EXPECT_EQ(writes(0), moduleWrites(c.master));
    // Followers in the encoder modes get no PLL ratio, no autofire word and a dot counter of 0.
    // With autofire on every board they get the same values as the master.
    EXPECT_EQ(writes(1), moduleWrites(c.follower));
    EXPECT_EQ(writes(2), moduleWrites(c.follower));
}

// PLL ratios are single precision: 5/3 x 2^30 is 1789569664 in float (1789569706 in double), and the
// application's 1270 / 300 / 4 x 2^30 is 1136376704.
INSTANTIATE_TEST_SUITE_P(EveryMode, DotClockModes,
                         ::testing::Values(ModeCase{"ApplicationEncoderPosition",
                                                    applicationRecord(),
                                                    100,
                                                    12,
                                                    5000,
                                                    0,
                                                    {0, 0x43BBBB7F, 0x208240F, 1, 0, 0, 3, 48, 400, 5000},
                                                    {0, 0, 0x2020000, 0x50, 0, 0, 3, 48, 0, 5000, 0}},
                                           ModeCase{"EncoderWithInputDivider",
                                                    record(1, 0, false, 2000, 100, false, true),
                                                    10,
                                                    -1.2f,
                                                    0,
                                                    1,
                                                    {2, 0x6AAAAA7F, 0x90020, 1, 0, 0, 3, 0xFFFFFFFC, 40, 0, 41},
                                                    {0, 0, 0x83010, 0x50, 0, 0, 3, 0xFFFFFFFC, 40, 0, 0}},
                                           ModeCase{"EncoderPageStartAtZero",
                                                    record(1, 0, false, 1200, 100, true, false),
                                                    0,
                                                    0,
                                                    2100,
                                                    0,
                                                    {0, 0xBFFFFFFF, 0x2082820, 1, 0, 0, 3, 0, 1, 2100, 2},
                                                    {0, 0, 0x2020000, 0x50, 0, 0, 3, 0, 0, 2100, 0}},
                                           ModeCase{"AutofireOnEveryBoard",
                                                    record(0, 1000, false, 0, 300, false, false),
                                                    1,
                                                    1,
                                                    2100,
                                                    1,
                                                    {0, 0, 0x2080000, 0x60, 4123169, 0xFFFFFFFF, 3, 4, 4, 2100, 5},
                                                    {0, 0, 0x2080000, 0x60, 4123169, 0xFFFFFFFF, 3, 4, 4, 2100, 5}},
                                           ModeCase{"AutofireFromMaster",
                                                    record(0, 5000, true, 0, 300, true, true),
                                                    2.5f,
                                                    0.3f,
                                                    100,
                                                    0,
                                                    {0, 0, 0x2092820, 0x60, 20615843, 0xFFFFFFFF, 3, 1, 10, 100, 11},
                                                    {0, 0, 0x2003010, 0x50, 0, 0, 3, 1, 10, 100, 11}},
                                           ModeCase{"CountsAsDots",
                                                    record(2, 0, false, 0, 300, false, true),
                                                    0,
                                                    2.6f,
                                                    0,
                                                    0,
                                                    {0, 0, 0x90001, 0x41, 0, 0, 0, 3, 1, 0, 2},
                                                    {0, 0, 0x20000, 0x50, 0, 0, 0, 3, 0, 0, 1}},
                                           ModeCase{"EncoderPageStartVariant",
                                                    record(4, 0, false, 2000, 100, true, false),
                                                    1,
                                                    0,
                                                    10,
                                                    0,
                                                    {2, 0x6AAAAA7F, 0x2080820, 1, 0, 0, 3, 0, 4, 10, 5},
                                                    {0, 0, 0x2003010, 0x50, 0, 0, 3, 0, 4, 10, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Gives the single tests below a suite name of their own, apart from the parameterised suites that
// share the same base.
class DotClock : public RegisterSequenceFixture {};

// Checks both results of a set-up: the registers it touches and the fields it leaves in CTolm,
// which the later module set-up works from.
TEST_F(DotClock, SetupStoresTheRecordAndStopsTheDotClock)
{
    startMachine();
    // Page start is set here so that the unknown record further down, which clears it, can show
    // that the stored flag survives.
    const DotClockConfig autofire = record(0, 1000, false, 0, 300, true, false);
    ASSERT_EQ(tolmSetupAllDotclocks(&autofire), tolmSuccess);
    // Autofire takes its frequency word from the present final divider (0: divide by 1).
    for (int board = 0; board < 3; ++board)
        EXPECT_EQ(accesses(board),
                  (std::vector<std::string>{read(0x20018, 0), write(0x20034, 1030792), write(0x20030, 0),
                                            write(0x10010, 0x40), write(0x10014, 0x40)}));
    CTolm& master = *lookupBoard(1);
    EXPECT_EQ(master.dotClockMode, kDotClockAutofire);
    EXPECT_EQ(master.autofireFreqHz, 1000.0f);
    EXPECT_EQ(master.enablePageStart, 1);

    // An unknown type keeps the mode and the page flags; only the presence flags change.
    driver->clearRequestLog();
    // Every value differs from the stored record: 600 dpi against 300, resolution 99 against 0,
    // and page start off against on. A field taken over by mistake would therefore show.
    DotClockConfig unknown = record(7, 0, false, 99, 600, false, true);
    unknown.bWaveAmpPresent = 0;
    unknown.bHeadReadyOverride = 1;
    ASSERT_EQ(tolmSetupDotclockX(1, &unknown), tolmSuccess);
    // The dot clock is stopped even though the type is not recognised, and no frequency word is
    // written to 0x20034 this time.
    EXPECT_EQ(accesses(0), (std::vector<std::string>{write(0x481D0, 0), write(0x20030, 0), write(0x10010, 0x40),
                                                     write(0x10014, 0x40)}));
    EXPECT_EQ(master.dotClockMode, kDotClockAutofire);
    EXPECT_EQ(master.printResDpi, 300u);
    EXPECT_EQ(master.enablePageStart, 1);
    EXPECT_EQ(master.encoderResolution, 0.0f);
    EXPECT_EQ(master.waveAmpPresent, 0);
    EXPECT_EQ(master.headReadyOverride, 1);

    // The simulated chain ends at board 3, so number 4 is refused with a status. A null record has
    // a status of its own.
    EXPECT_EQ(tolmSetupDotclockX(4, &unknown), tolmFailure);
    EXPECT_EQ(tolmSetupAllDotclocks(nullptr), tolmNullPtrProvided);
}

// Pins the text of the trace lines, including the multi-line dump of the record, where flags
// appear as true or false and frequencies with six decimals.
TEST_F(DotClock, SetupTracesTheRecord)
{
    holdClock();
    install(sim::SimDescription::defaultMachine());
    writeFile("tolmLog.txt", "");
    init();
    const DotClockConfig cfg = applicationRecord();
    ASSERT_EQ(tolmSetupAllDotclocks(&cfg), tolmSuccess);
    ASSERT_EQ(tolmConfigPage(2, 1, 1, 2100, 1), tolmSuccess);
    ASSERT_EQ(tolmSetPrintStartPos(3, 2.5f), tolmSuccess);
    EXPECT_THAT(readFile("tolmLog.txt"), HasSubstr("\ntolmSetupAllDotclocks:0\n"
                                                   "     type: 3\n"
                                                   "     fAutofireFreqHz: 5000.000000\n"
                                                   "     bAutoFireFromMasterTolm: true\n"
                                                   "     fEncoderResolution: 1270.000000\n"
                                                   "     uPrintResDpi: 300\n"
                                                   "     bEnablePageStart: true\n"
                                                   "     bEnablePageStop: false\n"
                                                   "     bWaveAmpPresent: true\n"
                                                   "     bHeadReadyOverride: false : rtn(tolmSuccess):0"));
    EXPECT_THAT(readFile("tolmLog.txt"),
                HasSubstr("\ntolmConfigPage(2, 1.000000, 1.000000, 2100, 1):0 : rtn(tolmSuccess):0"
                          "\ntolmSetPrintStartPos(2.500000):0 : rtn(tolmSuccess):0"));
}

// Two ways in which the module stays untouched: no mode has been set, or the autofire word would
// overflow. In both cases the exports still return tolmSuccess, so the printed message is the sign
// of trouble; setUpDotClock() itself returns -1 for the overflow.
TEST_F(DotClock, ModuleIsNotWrittenWithoutAModeOrWithTooHighAFrequency)
{
    startMachine();
    std::string out = captureStdout([] { EXPECT_EQ(tolmConfigPage(1, 1, 1, 2100, 1), tolmSuccess); });
    EXPECT_EQ(out, "Error in CTolm::setUpDotClock().  Unknown dot clock type\n");
    EXPECT_TRUE(writes(0).empty());

    // 1.1 MHz fits the word with divider 1 (the set-up) but not with divider 4 (the module).
    const DotClockConfig fast = record(0, 1100000, false, 0, 300, false, false);
    // The word grows with the divider. 1000 Hz needs 1030792 with divider 1, so 1.1 MHz needs
    // about 1.13 x 10^9, which fits 32 bits. Four times that is about 4.54 x 10^9, above the limit
    // of 4294967295.
    ASSERT_EQ(tolmSetupAllDotclocks(&fast), tolmSuccess);
    driver->clearRequestLog();
    EXPECT_EQ(lookupBoard(1)->setUpDotClock(), -1);
    out = captureStdout([] { EXPECT_EQ(tolmSetPrintStartPos(1, 3), tolmSuccess); });
    EXPECT_EQ(out, "\n###  head::set_auto_fire_freq:  frequency is too high:  1100000.000000.  ###\n\n");
    EXPECT_TRUE(writes(0).empty());
}

// A print resolution of 0 is treated as "not known yet" and must neither divide by zero nor print
// an error, whereas a negative encoder resolution is an error.
TEST_F(DotClock, WithoutAPrintResolutionYetTheUnitRatioIsKeptQuietlyAndTheEncoderStillCounts)
{
    startMachine();
    // Before the first print-bar set-up the application has no print resolution yet, and homes with it.
    DotClockConfig cfg = applicationRecord();
    cfg.uPrintResDpi = 0;
    ASSERT_EQ(tolmSetupAllDotclocks(&cfg), tolmSuccess);
    driver->clearRequestLog();
    // Starts at a value the call must change, so that a result of 0 can only come from
    // setUpDotClock().
    int result = -1;
    std::string out = captureStdout([&] { result = lookupBoard(1)->setUpDotClock(); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(out, "");
    // Ten values again, as in the application's table entry, but with 0 as the PLL value. The
    // control word lacks 0x2000000 because no page length has been configured.
    EXPECT_EQ(writes(0), moduleWrites({0, 0, 0x8240F, 1, 0, 0, 3, 0, 0, 0}));

    // A resolution no ratio can be made of is still reported.
    cfg.uPrintResDpi = 300;
    cfg.fEncoderResolution = -1270;
    ASSERT_EQ(tolmSetupAllDotclocks(&cfg), tolmSuccess);
    out = captureStdout([&] { result = lookupBoard(1)->setUpDotClock(); });
    // The same call with a negative resolution returns -1, so a caller can tell this from the
    // missing print resolution above.
    EXPECT_EQ(result, -1);
    EXPECT_THAT(out, HasSubstr("Encoder resolution -1270.000000 and print resolution 300 give no PLL ratio"));
}

// The module set-up does not stop at the first failed write. It goes on through the sequence,
// reports each failure with its own message and returns -1 at the end.
TEST_F(DotClock, FailedWritesAreReportedOneByOne)
{
    startMachine();
    const DotClockConfig cfg = applicationRecord();
    ASSERT_EQ(tolmSetupAllDotclocks(&cfg), tolmSuccess);
    // The two failing registers lie apart in the write order, second and tenth, so there are
    // writes between them that show the sequence went on.
    failRegisterWrite(0, 0x20008);
    failRegisterWrite(0, 0x20028);
    int result = 0;
    std::string out = captureStdout([&] { result = lookupBoard(1)->setUpDotClock(); });
    EXPECT_EQ(result, -1);
    EXPECT_THAT(out, HasSubstr("Error while writing PLL ratio reg in setupDotClock\n"));
    EXPECT_THAT(out, HasSubstr("called by CTolm::writeRegAndReport() returned tolmDrvrFail(-101)"));
    EXPECT_THAT(out, HasSubstr("Error while writing page stop count register in setupDotClock\n"));
    EXPECT_EQ(driver->writtenReg(0, 0x20024), 0u); // written in between, page start 0
    // 0x20000 comes two places after the failed 0x20008 in the write order, so its value of 1
    // proves that the sequence continued.
    EXPECT_EQ(driver->writtenReg(0, 0x20000), 1u);
}

// A record and the boards whose clock must start with the encoder position. An empty list means
// that no board may be started.
struct EnableCase {
    const char* name;
    DotClockConfig cfg;
    std::vector<int> enabled; // driver indexes whose dot clock is switched on
};

// Prints the case by its name in test output, as the overload for ModeCase does.
void PrintTo(const EnableCase& c, std::ostream* out)
{
    *out << c.name;
}

// With an encoder record, enabling page start leaves the clocks off when the position is set. With
// autofire on every board they are switched on in spite of page start.
class DotClockEnable : public RegisterSequenceFixture, public ::testing::WithParamInterface<EnableCase> {};

// Setting the encoder position does two things: it writes the count to the board named in the call
// and then enables dot clocks along the whole chain.
TEST_P(DotClockEnable, EncoderPositionEnablesTheBoardsThatGenerateTheirClock)
{
    const EnableCase& c = GetParam();
    startMachine();
    ASSERT_EQ(tolmSetupAllDotclocks(&c.cfg), tolmSuccess);
    driver->clearRequestLog();
    // A negative position goes out as 32-bit two's complement: -20 becomes 0xFFFFFFEC.
    EXPECT_EQ(tolmSetEncoderPos(1, -20), tolmSuccess);
    for (int board = 0; board < 3; ++board) {
        std::vector<std::string> expected;
        // The position goes to board 1 alone. The other boards may get the enable write but never
        // the count.
        if (board == 0)
            expected.push_back(write(0x2002C, 0xFFFFFFEC));
        // The enable is appended after the position because the sequences are compared in order:
        // the count must be in place before the clock runs.
        if (std::find(c.enabled.begin(), c.enabled.end(), board) != c.enabled.end())
            expected.push_back(write(0x20030, 1));
        EXPECT_EQ(writes(board), expected) << "board " << board;
    }
}

INSTANTIATE_TEST_SUITE_P(
    ByMode, DotClockEnable,
    ::testing::Values(EnableCase{"EncoderMasterOnly", record(1, 0, false, 1200, 100, false, false), {0}},
                      EnableCase{"EncoderWithPageStartNone", record(1, 0, false, 1200, 100, true, false), {}},
                      EnableCase{"ApplicationNone", applicationRecord(), {}},
                      EnableCase{"AutofireEveryBoard", record(0, 1000, false, 0, 300, true, false), {0, 1, 2}},
                      EnableCase{"AutofireFromMasterMasterOnly", record(0, 1000, true, 0, 300, false, false), {0}}),
    [](const auto& info) { return std::string(info.param.name); });

// Follows the position through a write, a read back and a null destination, then checks what each
// of them left in the trace.
TEST_F(DotClock, EncoderPositionIsTracedAndReadBack)
{
    holdClock();
    install(sim::SimDescription::defaultMachine());
    writeFile("tolmLog.txt", "");
    init();
    const DotClockConfig cfg = record(1, 0, false, 1200, 100, false, false);
    ASSERT_EQ(tolmSetupAllDotclocks(&cfg), tolmSuccess);
    ASSERT_EQ(tolmSetEncoderPos(1, 1234), tolmSuccess);
    u32 counts = 0;
    ASSERT_EQ(tolmGetEncoderPos(1, &counts), tolmSuccess);
    EXPECT_EQ(counts, 1234u);
    // The null pointer is refused in readRegs() and its status travels up through the export
    // unchanged. The message contains "(nil)", which is how glibc prints a null pointer with %p.
    EXPECT_EQ(captureStdout([] { EXPECT_EQ(tolmGetEncoderPos(1, nullptr), tolmNullPtrProvided); }),
              "\ntolm 1 : CTolm::readRegs(0x2002c, (nil), 1) called by CTolm::getEncoderPos() returned "
              "tolmNullPtrProvided(-18)\nError while reading encoder position\n");
    // A board number beyond the chain gives tolmFailure, not the driver's or the pointer's status.
    EXPECT_EQ(tolmGetEncoderPos(9, &counts), tolmFailure);

    // The address of counts differs from run to run, so the expected text is built with the same
    // %p format instead of being fixed.
    char pointer[32];
    std::snprintf(pointer, sizeof pointer, "%p", static_cast<void*>(&counts));
    const std::string log = readFile("tolmLog.txt");
    // Enabling the clocks is an export called from within tolmSetEncoderPos(), so its complete
    // line stands between the outer call's entry and its result. That is why two results follow
    // each other.
    EXPECT_THAT(log, HasSubstr("\ntolmSetEncoderPos(1, 1234):0\ntolmEnableDotClocks():0 : rtn(tolmSuccess):0"
                               " : rtn(tolmSuccess):0"));
    EXPECT_THAT(log, HasSubstr("\ntolmGetEncoderPos(1, " + std::string(pointer) + "{1234}):0 : rtn(tolmSuccess):0"));
    // The failure trail of the read lands inside the split line, where the read happened.
    EXPECT_THAT(log, HasSubstr("\ntolmGetEncoderPos(1, (nil)\n# tolm 1 : CTolm::readRegs(0x2002c, (nil), 1) called by "
                               "CTolm::getEncoderPos() returned tolmNullPtrProvided(-18):0{-1}):0 : "
                               "rtn(tolmNullPtrProvided):0"));
}

// A failed position write is returned to the caller, but it does not keep the clocks from being
// enabled. A failure status therefore does not mean that the clocks are stopped.
TEST_F(DotClock, EncoderWriteFailureStillEnablesTheClocks)
{
    startMachine();
    const DotClockConfig cfg = record(1, 0, false, 1200, 100, false, false);
    ASSERT_EQ(tolmSetupAllDotclocks(&cfg), tolmSuccess);
    failRegisterWrite(0, 0x2002C);
    TolmStatus status = tolmSuccess;
    std::string out = captureStdout([&] { status = tolmSetEncoderPos(1, 5); });
    EXPECT_EQ(status, tolmDrvrFail);
    EXPECT_THAT(out, HasSubstr("Error while setting encoder position\n"));
    EXPECT_EQ(driver->writtenReg(0, 0x20030), 1u);
}

// Brings the master to the state that print preparation starts from, with the record and the page
// configuration in place.
class PrintPreparation : public RegisterSequenceFixture {
protected:
    // Uses EXPECT and not ASSERT because GoogleTest's fatal assertions return without a value and
    // so cannot be used in a function that returns a reference.
    CTolm& prepareMaster()
    {
        startMachine();
        const DotClockConfig cfg = applicationRecord();
        EXPECT_EQ(tolmSetupAllDotclocks(&cfg), tolmSuccess);
        EXPECT_EQ(tolmConfigPage(1, 100, 12, 5000, 0), tolmSuccess);
        // A starting value with bits of its own shows that the DMA enable is merged into the
        // register. Readying turns 0x1A into 0x39: 0x21 is set, 0x02 is cleared and 0x18 is kept.
        driver->setReg(0, 0xB0000, 0x1A);
        driver->clearRequestLog();
        return *lookupBoard(1);
    }
};

// Pins the complete order of accesses: dot clock off, autofire count cleared, DMA enabled, module
// set up, wave generator cleared and set, start, and last the head word.
TEST_F(PrintPreparation, ReadiesTheBoardInOrder)
{
    CTolm& board = prepareMaster();
    ASSERT_EQ(board.resetAndInitFpga(), tolmSuccess);
    std::vector<std::string> expected = {write(0x20030, 0), write(0x20038, 0), write(0x80004, 0x80),
                                         read(0xB0000, 0x1A), write(0xB0000, 0x39)};
    // The same values as the master's in the ApplicationEncoderPosition case, since
    // prepareMaster() uses the same record and page arguments.
    for (auto& line : moduleWrites({0, 0x43BBBB7F, 0x208240F, 1, 0, 0, 3, 48, 400, 5000}))
        expected.push_back(line);
    // The last entry is spelled as a std::string because the element type of the braced list is
    // deduced, and a bare literal would not match the others.
    for (auto& line : {write(0x20030, 0), write(0x90000, 0), write(0x90000, 0xC01F), read(0x90000, 0xC01F),
                       write(0x90008, 2), std::string("H16 1 = 0x0")})
        expected.push_back(line);
    EXPECT_EQ(accesses(0), expected);

    // Without a wave amplifier, with the head-ready override.
    board.waveAmpPresent = 0;
    board.headReadyOverride = 1;
    ASSERT_EQ(board.resetAndInitFpga(), tolmSuccess);
    EXPECT_EQ(driver->writtenReg(0, 0x90000), 0xC04Fu);
}

// A board without a mode is a normal condition here: the caller gets tolmFailure, but nothing is
// printed. Readying ends after the DMA enable, before any module or wave generator register is
// written.
TEST_F(PrintPreparation, ABoardWithoutADotClockIsLeftUnarmedWithoutAnError)
{
    // Board 2 is on the chain but never given a dot clock, as a console that maps only head 1 leaves it.
    prepareMaster();
    CTolm& idle = *lookupBoard(2);
    idle.dotClockMode = kDotClockNone;
    driver->clearRequestLog();
    TolmStatus status = tolmSuccess;
    std::string out = captureStdout([&] { status = idle.resetAndInitFpga(); });
    EXPECT_EQ(status, tolmFailure);
    EXPECT_EQ(out, "");
    EXPECT_EQ(accesses(1), (std::vector<std::string>{write(0x20030, 0), write(0x20038, 0), write(0x80004, 0x80),
                                                     read(0xB0000, 0), write(0xB0000, 0x21)}));
}

// The board gets its settle time: 6 ms after the wave generator is cleared, 6 ms after it is set and read back,
// 5 ms after the head word, whatever else the readying does. Time moves only by the library's own sleeps.
TEST_F(PrintPreparation, WaitsForTheWaveGeneratorToSettle)
{
    CTolm& board = prepareMaster();
    // Installed after prepareMaster(), so the start time is taken on the manual clock and the
    // set-up does not count towards the waits.
    wax::ManualClock clock(wax::Clock::ManualSleeps::Jump);
    const std::int64_t start = wax::Clock::instance().milliseconds();
    ASSERT_EQ(board.resetAndInitFpga(), tolmSuccess);
    const std::int64_t end = wax::Clock::instance().milliseconds();
    std::vector<std::int64_t> waveGen, headWord;
    std::int64_t fire = -1;
    for (const auto& r : driver->requestLog()) {
        if (r.board != 0)
            continue;
        // Collects writes and reads of the control register together, so the expected three
        // entries are two writes and the read back.
        if (r.address == 0x90000 && (r.kind == sim::RequestKind::WriteRegs || r.kind == sim::RequestKind::ReadRegs))
            waveGen.push_back(r.timeMs);
        else if (r.kind == sim::RequestKind::WriteRegs && r.address == 0x90008)
            fire = r.timeMs;
        else if (r.kind == sim::RequestKind::WriteHead)
            headWord.push_back(r.timeMs);
    }
    // Cleared, set, read back; then the start; then the head word.
    ASSERT_EQ(waveGen.size(), 3u);
    ASSERT_EQ(headWord.size(), 1u);
    // No wait may come before the wave generator is cleared, although the whole module has been
    // written by then.
    EXPECT_EQ(waveGen[0], start);
    EXPECT_EQ(waveGen[1] - waveGen[0], 6);
    EXPECT_EQ(waveGen[2], waveGen[1]);
    EXPECT_EQ(fire - waveGen[2], 6);
    EXPECT_EQ(headWord[0], fire);
    // The last wait follows the head word and delays only the return. The three waits make 6 + 6 +
    // 5 = 17 ms in all.
    EXPECT_EQ(end - headWord[0], 5);
}

// The fault is seen in the value read back, 0xC41F instead of the 0xC01F written. That read must
// be the last access, so the start at 0x90008 is never sent.
TEST_F(PrintPreparation, WaveAmpFaultStopsAfterTheWaveGenerator)
{
    CTolm& board = prepareMaster();
    driver->setWaveAmpFault(0, true);
    TolmStatus status = tolmSuccess;
    std::string out = captureStdout([&] { status = board.resetAndInitFpga(); });
    EXPECT_EQ(status, tolmWaveampFaultError);
    EXPECT_EQ(out, "   Error: A wave amp fault was detected. TolmNum: 1\n");
    auto lines = accesses(0);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), read(0x90000, 0xC41F));
}

// A register whose write fails and the message that the step using it must print.
struct FailingStep {
    const char* name;
    u32 address;
    const char* message;
};

void PrintTo(const FailingStep& c, std::ostream* out)
{
    *out << c.name;
}

// Reuses prepareMaster() from the plain fixture and adds the failing register as a parameter.
class PrintPreparationStep : public PrintPreparation, public ::testing::WithParamInterface<FailingStep> {};

TEST_P(PrintPreparationStep, ReportsAndStops)
{
    CTolm& board = prepareMaster();
    // Armed after prepareMaster(), because tolmConfigPage() writes 0x20038 and 0x20000 as well and
    // would otherwise meet the failure first.
    failRegisterWrite(0, GetParam().address);
    TolmStatus status = tolmSuccess;
    std::string out = captureStdout([&] { status = board.resetAndInitFpga(); });
    EXPECT_LT(status, 0);
    EXPECT_THAT(out, HasSubstr(GetParam().message));
    // Whichever step fails, the start register must remain unwritten, so a board that is only half
    // ready does not begin printing.
    EXPECT_EQ(driver->writtenReg(0, 0x90008), 0u);
}

// 0x20038 is written twice during readying, first by the clearing step and later by the module
// set-up. The failure is met at the first write, which is why the clearing message is expected.
INSTANTIATE_TEST_SUITE_P(
    Steps, PrintPreparationStep,
    ::testing::Values(FailingStep{"AutofireCount", 0x20038, "Error while clearing autofire count\n"},
                      FailingStep{"DmaEnable", 0xB0000, "Error while setting DMA enable in head data module\n"},
                      FailingStep{"DotClock", 0x20000, "Couldn't set up dot clock generation registers\n"},
                      FailingStep{"WaveGen", 0x90000, "Error while clearing wavegen control register\n"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tolm::test
