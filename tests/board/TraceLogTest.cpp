// The trace log "tolmLog.txt": when it is written, its exact lines, elapsed time and the failure trail.

#include "SimBoardsFixture.h"
#include "clock/Clock.h"

#include <gmock/gmock.h>

#include <chrono>

namespace tolm::test {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;

// The clock is held after the base set-up, so the elapsed seconds at the end of each log entry are
// exact. They stay 0 until a test moves time itself.
class TraceLogTest : public SimBoardsFixture {
protected:
    void SetUp() override
    {
        SimBoardsFixture::SetUp();
        holdClock();
    }
};

// The first read passes a null buffer and fails, yet even its failure trail does not create the
// log.
TEST_F(TraceLogTest, WrittenOnlyWhenTheFileExistedAtInitialisation)
{
    installChain(1);
    ASSERT_EQ(init(), tolmSuccess);
    u32 buffer = 0;
    captureStdout([] { tolmReadTolm(1, 0x1000C, nullptr, 1); });
    EXPECT_FALSE(std::filesystem::exists(dir / "tolmLog.txt"));

    // Creating the file takes effect at the next initialisation only.
    writeFile("tolmLog.txt", "");
    // One good read and one handler call run with the file now in place. It must stay empty, since
    // initialisation found no file and that decision holds until the next one.
    EXPECT_EQ(tolmReadTolm(1, 0x0, &buffer, 1), tolmSuccess);
    captureStdout([] { tolmSetIrqHandler(1, nullptr, 0, 0, nullptr); });
    EXPECT_EQ(readFile("tolmLog.txt"), "");
}

TEST_F(TraceLogTest, InitialisationWritesItsLines)
{
    // Three boards make the log show NumBoards = 3 and one serial number line for each.
    installChain(3);
    writeFile("tolmLog.txt", "");
    ASSERT_EQ(init(), tolmSuccess);
    std::string log = readFile("tolmLog.txt");
    // MatchesRegex has to match the whole text, so an extra or missing line fails too. Only the
    // calendar stamp is matched by pattern. Calls nest: an inner call starts a new line before the
    // outer one has returned, so returns gather on the last line. The two after
    // tolmClearPackedImages are its own and that of tolmCloseAllBoards, and the final one belongs
    // to tolmInitAllBoards.
    EXPECT_THAT(log,
                MatchesRegex("\n\n\ntolmInitAllBoards\\(true\\)  ---  "
                             "[A-Z][a-z]{2} [A-Z][a-z]{2} [ 1-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] [0-9]{4}\n"
                             "\ntolmCloseAllBoards\\(\\):0"
                             "\ntolmClearPackedImages\\(0\\):0 : rtn\\(tolmSuccess\\):0 : rtn\\(tolmSuccess\\):0"
                             "\n\\.\\.\\. NumBoards = 3"
                             "\nTolm 1 head sn = Q00000000100"
                             "\nTolm 2 head sn = Q00000000100"
                             "\nTolm 3 head sn = Q00000000100"
                             "\n\\.\\.\\."
                             "\ntolmGetTolmLibVersion\\(1, 93, Feb  6 2020, 14:13:24, DLL\\):0 : rtn\\(tolmSuccess\\):0"
                             "\ntolmGetDriverVersion\\(2, 5, Mar 14 2019, 10:00:00, tolm simulated driver\\):0"
                             " : rtn\\(tolmSuccess\\):0"
                             " : rtn\\(tolmSuccess\\):0"));
}

TEST_F(TraceLogTest, ExportsTraceElapsedSecondsSinceInitialisation)
{
    installChain(1);
    writeFile("tolmLog.txt", "");
    ASSERT_EQ(init(), tolmSuccess);
    wax::Clock::instance().advance(std::chrono::seconds(5));
    // The argument 0x10 is logged in decimal as 16, and null pointers as (nil). Both the entry and
    // its return carry 5, the seconds advanced since init().
    captureStdout([] { tolmSetIrqHandler(1, nullptr, 0x10, 0, nullptr); });
    EXPECT_THAT(readFile("tolmLog.txt"),
                HasSubstr("\ntolmSetIrqHandler(1, (nil), 16, 0, (nil)):5 : rtn(tolmSuccess):5"));
}

TEST_F(TraceLogTest, FailureTrailGoesToLogAndStandardOutput)
{
    installChain(1);
    writeFile("tolmLog.txt", "");
    ASSERT_EQ(init(), tolmSuccess);
    TolmStatus status = tolmSuccess;
    // captureStdout returns the printed text, so the call's status comes out through the captured
    // reference.
    std::string out = captureStdout([&] { status = tolmReadTolm(1, 0x1000C, nullptr, 1); });
    EXPECT_EQ(status, tolmNullPtrProvided);
    const std::string line =
        "tolm 1 : CTolm::readRegs(0x1000c, (nil), 1) called by tolmReadTolm() returned tolmNullPtrProvided(-18)";
    // Both places get the same line. Standard output has it between line breaks, while the log
    // puts "# " before it and the elapsed seconds after it.
    EXPECT_EQ(out, "\n" + line + "\n");
    EXPECT_THAT(readFile("tolmLog.txt"), HasSubstr("\n# " + line + ":0"));
}

TEST_F(TraceLogTest, TraceLevelEchoesAndVersionsTrace)
{
    installChain(1);
    writeFile("tolmLog.txt", "");
    ASSERT_EQ(init(), tolmSuccess);
    // At level 100 the call that sets the level is already echoed itself, without the elapsed time
    // and return that the log adds.
    std::string out = captureStdout([] { tolmSetTraceLevel(100); });
    EXPECT_EQ(out, "tolmSetTraceLevel(100)\n");
    out = captureStdout([] { tolmCloseAllBoards(); });
    EXPECT_THAT(out, HasSubstr("tolmCloseAllBoards()\n"));
    // The level goes back to 0 inside a capture, which keeps any echo of this call out of the
    // test's own output.
    captureStdout([] { tolmSetTraceLevel(0); });
    EXPECT_THAT(readFile("tolmLog.txt"), HasSubstr("\ntolmSetTraceLevel(100):0 : rtn(tolmSuccess):0"));
}

// Runs without the fixture, so the library's version must be available with no boards and no
// initialisation.
TEST(Versions, LibraryVersionIsFixed)
{
    u32 major = 0, minor = 0;
    const char *date = nullptr, *time = nullptr, *text = nullptr;
    ASSERT_EQ(tolmGetTolmLibVersion(&major, &minor, &date, &time, &text), tolmSuccess);
    EXPECT_EQ(major, 1u);
    EXPECT_EQ(minor, 93u);
    EXPECT_STREQ(date, "Feb  6 2020");
    EXPECT_STREQ(time, "14:13:24");
    EXPECT_STREQ(text, "DLL");
}

TEST_F(TraceLogTest, DriverVersionNeedsADevice)
{
    // Starting at 9 shows that the failing call really writes its outputs: zeros and a placeholder
    // date, not values left untouched.
    u32 major = 9, minor = 9;
    const char *date = nullptr, *time = nullptr, *text = nullptr;
    EXPECT_EQ(tolmGetDriverVersion(&major, &minor, &date, &time, &text), tolmDrvrFail);
    EXPECT_EQ(major, 0u);
    EXPECT_EQ(minor, 0u);
    EXPECT_STREQ(date, "Jan  1 2000");
    EXPECT_STREQ(time, "00:00:00");

    installChain(1);
    ASSERT_EQ(init(), tolmSuccess);
    ASSERT_EQ(tolmGetDriverVersion(&major, &minor, &date, &time, &text), tolmSuccess);
    EXPECT_EQ(major, 2u);
    EXPECT_EQ(minor, 5u);
    EXPECT_STREQ(date, "Mar 14 2019");
    EXPECT_STREQ(text, "tolm simulated driver");

    // After a good answer the variables hold 2 and 5. A short answer from the driver must fail and
    // put major back to 0, so a caller never keeps the earlier version.
    sim::FaultRule shortAnswer;
    shortAnswer.kind = sim::RequestKind::GetVersion;
    shortAnswer.action = sim::FaultAction::ShortAnswer;
    driver->addFault(shortAnswer);
    EXPECT_EQ(tolmGetDriverVersion(&major, &minor, &date, &time, &text), tolmDrvrFail);
    EXPECT_EQ(major, 0u);
}

} // namespace
} // namespace tolm::test
