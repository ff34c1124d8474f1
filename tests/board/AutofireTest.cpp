// Autofire on the simulated boards: the start and stop sequences, the fire count per head family, the
// pattern memory, the frequency word and the camera/strobe timing.

#include "RegisterSequenceFixture.h"
#include "board/TraceLog.h"
#include "clock/Clock.h"

#include <gmock/gmock.h>

#include <chrono>

namespace tolm::test {
namespace {

using ::testing::HasSubstr;
using namespace std::chrono_literals;

// Driver calls count boards from zero, while the tolm calls count from one, so the board started
// as 1 is read here as 0.
std::uint64_t firedDots(const sim::SimBoardDriver& d, int board)
{
    return d.firedDots(board);
}

class Autofire : public RegisterSequenceFixture {
protected:
    // The words of the last multi-word register write to `address`.
    std::vector<u32> lastTable(u32 address) const
    {
        // Each match overwrites the one before, so the newest table wins. The result is empty if
        // board 0 got no write at that address. Only a request that begins exactly at the address
        // counts.
        std::vector<u32> out;
        for (const auto& r : requests(sim::RequestKind::WriteRegs, 0))
            if (r.address == address)
                out = r.data;
        return out;
    }
};

TEST_F(Autofire, StartStopsThenProgramsTheGeneratorAndFires)
{
    // The register values set below must come after this call, because initialisation itself
    // writes to some of the same registers.
    startOne();
    // Wave firing on with a waveform in flight (bit 7), strobe free-run off.
    driver->setReg(0, 0x90000, 0xC09F);
    driver->setReg(0, 0x20020, 0x3);
    ASSERT_EQ(tolmAutofireStart(1, 10000, 0, 1, 0), tolmSuccess);
    // The control word at 0x90000 is read once and then carried along: 0xC09F loses bit 1 to
    // become 0xC09D, loses bit 0 to become 0xC09C, and goes out at the end as 0xC01F, with bits 0
    // and 1 set again and bit 7 cleared. The order matters too: firing goes off before the pattern
    // memory is filled, and the fire count at 0x20038 is written last.
    EXPECT_EQ(accesses(0),
              (std::vector<std::string>{
                  // stop
                  read(0x90000, 0xC09F), write(0x90000, 0xC09D), write(0xB0000, 0), write(0x20038, 0),
                  read(0x20020, 0x3), write(0x20020, 0x400003), write(0x20054, 666),
                  // wave firing off, pattern memory
                  write(0x90000, 0xC09C), read(0xB0000, 0), "W 0xc0000 x880", "W 0xc1000 x880", write(0xB0004, 14),
                  // one dot on, page counters, generator at 10 kHz (divide by 1)
                  write(0x20038, 0), write(0x20028, 0), write(0x20024, 0), write(0x2002C, 0), write(0x20030, 0),
                  write(0x20004, 0), write(0x20020, 0xB02020), write(0x20000, 0x60), write(0x20018, 0),
                  write(0x2001C, 0), write(0x20034, 10307922),
                  // camera and strobe, minus 1 (the Quarlin head set a strobe latency of 1)
                  write(0x20040, 6666), write(0x20044, 987), write(0x20048, 0), write(0x2004C, 6666665),
                  write(0x20050, 1999), write(0x20054, 666), write(0x20058, 0),
                  // fire without limit
                  write(0xB0000, 0x1A), write(0x80004, 0x80), write(0x90008, 2), write(0x90000, 0xC01F),
                  write(0x20038, 0xFFFFFFFF)}));
}

TEST_F(Autofire, StopSequenceAndItsResult)
{
    startOne();
    // The control word starts without bit 7 here, so clearing bit 1 gives 0xC01D.
    driver->setReg(0, 0x90000, 0xC01F);
    // Loading the head's calibration at initialisation already stopped autofire once (free-run bit set).
    driver->setReg(0, 0x20020, 0);
    ASSERT_EQ(tolmAutofireStop(1), tolmSuccess);
    EXPECT_EQ(accesses(0), (std::vector<std::string>{read(0x90000, 0xC01F), write(0x90000, 0xC01D), write(0xB0000, 0),
                                                     write(0x20038, 0), read(0x20020, 0), write(0x20020, 0x400000),
                                                     write(0x20054, 666)}));
    // The injected failure hits a write in the middle of the stop sequence. It must surface as
    // tolmDrvrFail with something printed, whereas a board number outside the chain gives
    // tolmFailure.
    failRegisterWrite(0, 0x20020);
    EXPECT_EQ(captureStdout([] { EXPECT_EQ(tolmAutofireStop(1), tolmDrvrFail); }).empty(), false);
    EXPECT_EQ(tolmAutofireStop(7), tolmFailure);
}

// One head family with what differs between families in these tests: its type code, the address of
// the second pattern table, the table length and the additions to a limited fire count.
struct FamilyCase {
    const char* name;
    u32 headTypeCode;
    u32 patternHighTable;
    std::size_t jets;
    u32 brantorOffsetPlain, brantorOffsetGray; // added to a limited fire count
};

// GoogleTest finds this function by argument-dependent lookup and prints the family name instead
// of the raw bytes of the struct.
void PrintTo(const FamilyCase& c, std::ostream* out)
{
    *out << c.name;
}

// Adds the family parameter to the fixture, so the helpers of Autofire stay available in the
// parameterised test.
class AutofireFamily : public Autofire, public ::testing::WithParamInterface<FamilyCase> {};

TEST_P(AutofireFamily, PatternTablesAndFireCount)
{
    const FamilyCase& c = GetParam();
    CTolm& board = startOne(c.headTypeCode);
    const bool gray = board.headInGrayscaleMode();
    // The grey-scale state is asked of the started board, since it decides which addition applies.
    // For Brantor a limit of 100 becomes 141 in plain mode or 120 in grey-scale mode.
    const u32 offset = gray ? c.brantorOffsetGray : c.brantorOffsetPlain;

    struct Run {
        int off, on;
        u32 fireCount;
        u32 pageStop, pageStart, dotCounter, firedCount;
    };
    // The stop page is off + on - 1, so 3 off and 2 on give 4. With dots off first, the start page
    // is off - 1 = 2 and the dot counter starts at 0. With no dots off, both take on - 1, which is
    // 4 for 5 dots on. A fire count of 0 means no limit and is written as all ones without an
    // offset.
    for (const Run& run : {Run{0, 1, 0, 0, 0, 0, 0xFFFFFFFF}, Run{3, 2, 100, 4, 2, 0, 100 + offset},
                           Run{0, 5, 1, 4, 4, 4, 1 + offset}}) {
        SCOPED_TRACE(testing::Message() << "off " << run.off << " on " << run.on);
        // Without clearing, lastTable could find a table from an earlier run, and the count of
        // 0xB0004 writes after the loop would cover more than one start.
        driver->clearRequestLog();
        ASSERT_EQ(tolmAutofireStart(1, 5000, run.off, run.on, run.fireCount), tolmSuccess);
        EXPECT_EQ(driver->writtenReg(0, 0x20028), run.pageStop);
        EXPECT_EQ(driver->writtenReg(0, 0x20024), run.pageStart);
        EXPECT_EQ(driver->writtenReg(0, 0x2002C), run.dotCounter);
        EXPECT_EQ(driver->writtenReg(0, 0x20038), run.firedCount);
        EXPECT_EQ(lastTable(0xC0000).size(), c.jets);
        EXPECT_EQ(lastTable(c.patternHighTable).size(), c.jets);
    }
    // The log was cleared at the top of each pass, so these lines belong to the last run only.
    auto lines = accesses(0);
    const bool brantor = c.headTypeCode == 0x11223344;
    // The Brantor head learns its grey-scale mode just before the wave generator starts firing.
    auto head16 = std::find(lines.begin(), lines.end(), std::string("H16 1 = ") + (gray ? "0x1" : "0x0"));
    EXPECT_EQ(head16 != lines.end(), brantor);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), write(0xB0004, 14)), brantor ? 0 : 1);
}

// The last argument turns the family name into the test name suffix, so the names must be unique
// and hold only characters GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P(Heads, AutofireFamily,
                         ::testing::Values(FamilyCase{"Quarlin", 1, 0xC1000, 880, 0, 0},
                                           FamilyCase{"Velden", 2, 0xC2000, 1236, 0, 0},
                                           FamilyCase{"Brantor", 0x11223344, 0xC8000, 5544, 41, 20}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Autofire, CountRunsDownWhileFiring)
{
    startOne();
    // Time moves only by the test and the library's own sleeps, so two reads see the same instant.
    wax::ManualClock clock(wax::Clock::ManualSleeps::Jump);
    ASSERT_EQ(tolmAutofireStart(1, 1000, 0, 1, 1000), tolmSuccess);
    // At 1000 Hz this is roughly 300 dots, well inside the limit of 1000. The checks therefore use
    // bounds, and then require that fired and remaining dots add up to exactly 1000.
    clock.advance(300ms);
    u32 count = 0;
    ASSERT_EQ(tolmGetAutofireCount(1, &count), tolmSuccess);
    EXPECT_GT(count, 0u);
    EXPECT_LT(count, 1000u);
    EXPECT_EQ(firedDots(*driver, 0), 1000u - count);

    // The time passed would now allow far more than 1000 dots, so this shows that the limit stops
    // the firing and the count ends at 0 without wrapping.
    clock.advance(2s);
    ASSERT_EQ(tolmGetAutofireCount(1, &count), tolmSuccess);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(firedDots(*driver, 0), 1000u);

    // Without a limit the count stays all ones while the dots go on.
    ASSERT_EQ(tolmAutofireStart(1, 1000, 0, 1, 0), tolmSuccess);
    clock.advance(100ms);
    ASSERT_EQ(tolmGetAutofireCount(1, &count), tolmSuccess);
    EXPECT_EQ(count, 0xFFFFFFFFu);
    // The dot total carries on across starts: 1000 from the limited run plus about 100 for 100 ms
    // at 1000 Hz.
    EXPECT_GE(firedDots(*driver, 0), 1100u);
    ASSERT_EQ(tolmAutofireStop(1), tolmSuccess);
    const std::uint64_t stoppedAt = firedDots(*driver, 0);
    clock.advance(100ms);
    EXPECT_EQ(firedDots(*driver, 0), stoppedAt);
}

TEST_F(Autofire, TooHighAFrequencyLeavesTheBoardStopped)
{
    startOne();
    TolmStatus status = tolmSuccess;
    std::string out = captureStdout([&] { status = tolmAutofireStart(1, 5e6f, 0, 1, 0); });
    EXPECT_EQ(status, tolmFailure);
    EXPECT_EQ(out, "\n###  tolm::autofireStart:  frequency is too high:  5000000.000000.  ###\n\n");
    auto lines = writes(0);
    ASSERT_FALSE(lines.empty());
    // In the full start sequence this page counter write comes before the generator setup, so the
    // refused start ended there and the frequency word was not written.
    EXPECT_EQ(lines.back(), write(0x20030, 0));
    EXPECT_EQ(driver->writtenReg(0, 0x20034), 0u);
    // 4166666 Hz is the last frequency the word holds with divider 1.
    EXPECT_EQ(tolmAutofireStart(1, 4166666, 0, 1, 0), tolmSuccess);
    // The word grows by about 1030.79 per hertz. This value is 687 below 2^32, so one more hertz
    // would no longer fit in 32 bits.
    EXPECT_EQ(driver->writtenReg(0, 0x20034), 4294966609u);
}

TEST_F(Autofire, PatternMemoryIsRewrittenOnlyWhileReachable)
{
    CTolm& board = startOne();
    driver->setReg(0, 0xB0000, 0x2); // DMA off, pattern access on
    ASSERT_EQ(tolmSetAutofirePattern(1, 0x11, 0x22, 1), tolmSuccess);
    ASSERT_EQ(tolmSetAutofireMask(1, 3, 1), tolmSuccess);
    ASSERT_EQ(tolmSetAutofireMask(1, 880, 2), tolmSuccess);
    // Jets count from 1, so jet 3 lands at index 2 and jet 880 at index 879. Jet 3 uses pattern 1
    // with the two words just set, jet 880 uses pattern 2, which is still all ones, and unselected
    // jets stay 0 in both tables.
    std::vector<u32> low(880, 0), high(880, 0);
    low[2] = 0x11;
    high[2] = 0x22;
    low[879] = high[879] = 0xFFFFFFFF;
    EXPECT_EQ(lastTable(0xC0000), low);
    EXPECT_EQ(lastTable(0xC1000), high);
    EXPECT_EQ(driver->writtenReg(0, 0xB0004), 14u);

    // With DMA on the selection is only stored; the next start uploads it.
    driver->setReg(0, 0xB0000, 0x3);
    driver->clearRequestLog();
    ASSERT_EQ(tolmSetAutofireMask(1, 1, 1), tolmSuccess);
    // The single read of 0xB0000 finds bit 0 set, and no pattern write follows.
    EXPECT_EQ(accesses(0), (std::vector<std::string>{read(0xB0000, 0x3)}));
    EXPECT_EQ(board.jetPatterns[0], 1);

    // A half-written pattern memory is a failure.
    driver->setReg(0, 0xB0000, 0x2);
    failRegisterWrite(0, 0xC0000);
    EXPECT_EQ(captureStdout([] { EXPECT_EQ(tolmSetAutofireMask(1, 1, 2), tolmDrvrFail); }).empty(), false);
}

TEST_F(Autofire, SelectionsAreCheckedAgainstTheHead)
{
    CTolm& board = startOne();
    EXPECT_EQ(tolmSetAutofireMask(1, 0, 1), tolmFailure);
    EXPECT_EQ(tolmSetAutofireMask(1, 881, 1), tolmFailure);
    EXPECT_EQ(tolmSetAutofirePattern(1, 1, 2, 3), tolmFailure);
    // The refused call for pattern 3 must leave the stored patterns at their initial all ones.
    EXPECT_EQ(board.autofirePattern1[0], 0xFFFFFFFFu);
    EXPECT_EQ(board.autofirePattern2[1], 0xFFFFFFFFu);

    std::vector<int> patterns(880);
    for (std::size_t j = 0; j < patterns.size(); ++j)
        patterns[j] = static_cast<int>(j % 3);
    // The jet count must match the head exactly: 879 is refused when loading and 881 when reading
    // back.
    EXPECT_EQ(tolmLoadAutofireMask(1, 879, patterns.data()), tolmFailure);
    ASSERT_EQ(tolmLoadAutofireMask(1, 880, patterns.data()), tolmSuccess);
    // Filling with -1, which is no valid selection, makes an entry the call did not write show up
    // in the comparison.
    std::vector<int> back(880, -1);
    EXPECT_EQ(tolmGetAutofireMask(1, 881, back.data()), tolmFailure);
    ASSERT_EQ(tolmGetAutofireMask(1, 880, back.data()), tolmSuccess);
    EXPECT_EQ(back, patterns);
    EXPECT_EQ(tolmGetAutofireMask(1, 880, nullptr), tolmNullPtrProvided);
}

TEST_F(Autofire, FrequencyWordFollowsTheFinalDivider)
{
    CTolm& board = startOne();
    driver->setReg(0, 0x20018, 3);
    ASSERT_EQ(tolmSetAutofireFreq(1, 1000), tolmSuccess);
    // The divider is the register value plus one, here 4, and the word scales with it: 1000 Hz
    // times 4 times about 1030.79 gives 4123169.
    EXPECT_EQ(driver->writtenReg(0, 0x20034), 4123169u);
    EXPECT_EQ(board.autofireFreqHz, 1000.0f);

    driver->clearRequestLog();
    // With divider 4 the limit drops to about 1041666 Hz, so 1.1 MHz is refused here although it
    // would fit with divider 1.
    std::string out = captureStdout([] { EXPECT_EQ(tolmSetAutofireFreq(1, 1.1e6f), tolmFailure); });
    EXPECT_EQ(out, "\n###  head::set_auto_fire_freq:  frequency is too high:  1100000.000000.  ###\n\n");
    EXPECT_TRUE(writes(0).empty());

    // Without the divider there is no word to write.
    sim::FaultRule rule;
    rule.board = 0;
    rule.kind = sim::RequestKind::ReadRegs;
    // Equal bounds confine the fault to this one register, so other reads still succeed.
    rule.addressLow = rule.addressHigh = 0x20018;
    driver->addFault(rule);
    captureStdout([] { EXPECT_EQ(tolmSetAutofireFreq(1, 500), tolmDrvrFail); });
    EXPECT_TRUE(writes(0).empty());
}

TEST_F(Autofire, CameraStrobeValuesAreStoredAndWrittenMinusOne)
{
    startOne();
    // A zero field means leave that value alone, so an all-zero configuration writes nothing.
    const CameraStrobeConfig none{};
    ASSERT_EQ(tolmSetCameraStrobeConfig(1, &none), tolmSuccess);
    EXPECT_TRUE(writes(0).empty());

    const CameraStrobeConfig width{0, 0, 0, 0, 0, 100, 0};
    ASSERT_EQ(tolmSetCameraStrobeConfig(1, &width), tolmSuccess);
    EXPECT_EQ(writes(0), (std::vector<std::string>{write(0x20054, 99)}));
    CameraStrobeConfig stored{};
    ASSERT_EQ(tolmGetCameraStrobeConfig(1, &stored), tolmSuccess);
    EXPECT_EQ(stored.strobeWidth, 100u);
    // The values left at zero above keep what was stored before: 6667 here matches the 6666 that a
    // start writes to 0x20040.
    EXPECT_EQ(stored.cameraDelay, 6667u);
    EXPECT_EQ(stored.strobeLatency, 1u);

    // A failed write is reported; the values after it still go out.
    driver->clearRequestLog();
    failRegisterWrite(0, 0x20044);
    const CameraStrobeConfig all{10, 20, 30, 40, 50, 60, 70};
    TolmStatus status = tolmSuccess;
    std::string out = captureStdout([&] { status = tolmSetCameraStrobeConfig(1, &all); });
    EXPECT_EQ(status, tolmDrvrFail);
    EXPECT_THAT(out, HasSubstr("called by CTolm::setStrobeDelay() returned tolmDrvrFail(-101)"));
    EXPECT_EQ(writes(0),
              (std::vector<std::string>{write(0x20040, 9), write(0x20044, 19), write(0x20048, 29), write(0x2004C, 39),
                                        write(0x20050, 49), write(0x20054, 59), write(0x20058, 69)}));
    EXPECT_EQ(tolmSetCameraStrobeConfig(1, nullptr), tolmNullPtrProvided);
}

TEST_F(Autofire, StrobeFreeRun)
{
    startOne();
    driver->setReg(0, 0x20020, 0x5);
    ASSERT_EQ(tolmSetStrobeFreeRun(1, 1), tolmSuccess);
    // Switching on sets bit 22 and keeps the other bits, 0x5 becoming 0x400005, then writes the
    // stored strobe width of 667 minus one.
    EXPECT_EQ(accesses(0),
              (std::vector<std::string>{read(0x20020, 0x5), write(0x20020, 0x400005), write(0x20054, 666)}));
    driver->clearRequestLog();
    ASSERT_EQ(tolmSetStrobeFreeRun(1, 0), tolmSuccess);
    EXPECT_EQ(accesses(0), (std::vector<std::string>{read(0x20020, 0x400005), write(0x20054, 0)}));
}

TEST_F(Autofire, TracedWithEchoAndSplitCountLine)
{
    holdClock();
    installChain(1);
    writeFile("tolmLog.txt", "");
    ASSERT_EQ(init(), tolmSuccess);
    TraceLog::instance().setLevel(100);
    std::string out = captureStdout([] {
        tolmAutofireStart(1, 2000, 1, 2, 30);
        tolmAutofireStop(1);
    });
    TraceLog::instance().setLevel(0);
    // Only the start call is echoed to the output, while the log file checked below holds the stop
    // call as well.
    EXPECT_EQ(out, "tolmAutofireStart(1, 2000.000000, 1, 2, 30)\n");
    u32 count = 0;
    ASSERT_EQ(tolmGetAutofireCount(1, &count), tolmSuccess);
    char pointer[32];
    // The trace prints the address of the caller's variable, which differs between runs, so the
    // expected text is built from the same pointer. The value in braces is the count after the
    // call, 0 because autofire was stopped.
    std::snprintf(pointer, sizeof pointer, "%p", static_cast<void*>(&count));
    EXPECT_THAT(readFile("tolmLog.txt"),
                HasSubstr("\ntolmAutofireStart(1, 2000.000000, 1, 2, 30):0 : rtn(tolmSuccess):0"
                          "\ntolmAutofireStop(1):0 : rtn(tolmSuccess):0"
                          "\ntolmGetAutofireCount(1, " +
                          std::string(pointer) + "{0}):0 : rtn(tolmSuccess):0"));
}

} // namespace
} // namespace tolm::test
