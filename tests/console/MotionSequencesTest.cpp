// Motion print sequences against simulated boards and a scripted motion library: the order of the motion
// calls and board library calls (the motion calls are written into "tolmLog.txt" between the library calls),
// the values handed to the boards, what each failure leaves behind, and the settings given back afterwards.

#include "ConsoleFixture.h"

#include "board/TraceLog.h"
#include "console/ConsoleFlags.h"
#include "console/Corvane.h"
#include "console/ExtensionLibraries.h"
#include "console/MotionSequences.h"
#include "port/BoardDriverPort.h"
#include "sim/SimBoardDriver.h"
#include "tolmapi.h"

#include "clock/Clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tolm::console::test {
namespace {

namespace fs = std::filesystem;

// Used directly on the simulated driver, which numbers its boards from 0; the driver's board 0 is
// the library's board 1.
constexpr std::uint32_t kPageDotCountReg = 0x2002C;

// What the scripted motion library answers.
struct Script {
    std::map<std::string, int> results; // entry -> result; 1 when not named
    std::string stopInside;             // this entry raises the stop flag while it runs
    // A fixed answer that does not follow the scripted moves. That is why each pass of a print
    // presets the encoder to the same count.
    float yPosMm = 860.0f;
    int platform = 0;
    std::uint32_t pageDotCountAtIwm = 0; // what the IWM move leaves in board 1's page dot-count register
    // Not owned; SetUp points it at the fixture's driver for the running test.
    sim::SimBoardDriver* driver = nullptr;
};
// Global because the motion entries are plain function pointers and have no other way to reach the
// test's data.
Script script;

// The attribute makes the compiler check the arguments against the format, as it does for printf.
int answer(const char* entry, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Common body of the scripted entries: it logs the call, raises the stop flag if the script asks
// for it, and looks up the result. The line is written first, so a call that fails or is stopped
// still appears in the log.
int answer(const char* entry, const char* format, ...)
{
    char args[128];
    va_list list;
    va_start(list, format);
    std::vsnprintf(args, sizeof args, format, list);
    va_end(list);
    // The line break in front puts the call on a line of its own, which calls() needs because it
    // matches prefixes only at the start of a line.
    TraceLog::instance().write("\nMC: %s(%s)", entry, args);
    // The entry still gives its normal result, so the console can learn of the stop only from the
    // flag.
    if (script.stopInside == entry)
        stopFlag.store(1);
    auto found = script.results.find(entry);
    return found == script.results.end() ? 1 : found->second;
}

int xaMoveToPrint(float xMm, int zero)
{
    return answer("mcXaMoveToPrint", "%.3f,%d", double(xMm), zero);
}
// Three decimals are enough to tell the speeds and targets apart, and they fix the text that the
// expected calls must repeat.
int yaMoveTo(float targetMm, float speed, float zero, bool wait)
{
    return answer("mcYaMoveTo", "%.3f,%.3f,%.3f,%d", double(targetMm), double(speed), double(zero), wait ? 1 : 0);
}
// The position is stored whatever result is scripted, so a failing answer still comes with a
// value.
int yaGetPos(float* yMm)
{
    *yMm = script.yPosMm;
    return answer("mcYaGetPos", "%s", "");
}
int loadPaper()
{
    return answer("mcLoadPaper", "%s", "");
}
int unLoadPaper(int mode)
{
    return answer("mcUnLoadPaper", "%d", mode);
}
// The return value is the platform itself, so script.results has no effect on this entry, and the
// three output pointers are left untouched.
int getPlatformType(int*, int*, int*)
{
    answer("mcGetPlatformType", "%s", "");
    return script.platform;
}
// With the default answer of 1 the tray counts as in position; a scripted 0 makes the drop mass
// print refuse.
int getDropMassTrayStatus()
{
    return answer("mcGetDropMassTrayStatus", "%s", "");
}
int moveHeadToDropMass(int where)
{
    return answer("mcMoveHeadToDropMass", "%d", where);
}
// The move overwrites the register on purpose. A test can then tell whether the console read the
// old value before the move and wrote it back later.
int moveHeadToIwm()
{
    script.driver->setReg(0, kPageDotCountReg, script.pageDotCountAtIwm);
    return answer("mcMoveHeadToIwm", "%s", "");
}
int unCapHeadEntry()
{
    return answer("mcUnCapHead", "%s", "");
}

// Puts the scripted entries into the process-wide motion table and switches the clock to manual.
// Both outlive a single test, so whatever SetUp changes in them TearDown has to undo.
class MotionSequences : public ConsoleFixture {
protected:
    void SetUp() override
    {
        startConsole("console-motion", defaultMachine());
        std::ofstream("tolmLog.txt").flush(); // the trace log is kept only when the file exists
        // Sleeps move the clock themselves; a time limit passes only when nothing else can end its wait.
        savedScale_ = wax::Clock::instance().scale();
        wax::Clock::instance().setManual(wax::Clock::ManualSleeps::Jump);
        // The script is global, so answers set by the test before would otherwise still apply.
        script = Script{};
        // Only possible after startConsole, which sets up the driver.
        script.driver = driver_.get();
        // The table is saved whole, before the first entry is replaced, so TearDown can put it
        // back with one assignment, including entries a test has set to null.
        savedMc_ = mcCmds();
        savedLoaded_ = corvane()->motionLibraryLoaded;
        McCmds& mc = mcCmds();
        mc.mcXaMoveToPrint = &xaMoveToPrint;
        mc.mcYaMoveTo = &yaMoveTo;
        mc.mcYaGetPos = &yaGetPos;
        mc.mcLoadPaper = &loadPaper;
        mc.mcUnLoadPaper = &unLoadPaper;
        mc.mcGetPlatformType = &getPlatformType;
        mc.mcGetDropMassTrayStatus = &getDropMassTrayStatus;
        mc.mcMoveHeadToDropMass = &moveHeadToDropMass;
        mc.mcMoveHeadToIwm = &moveHeadToIwm;
        mc.mcUnCapHead = &unCapHeadEntry;
        corvane()->motionLibraryLoaded = true;
        corvane()->settings.unloadOptionsEnabled = 1;
        run("discoverHw");
        run("mapTolm 1,1,1");
        // Fire rate and resolution give the sweep speed: 10000 Hz at 600 dpi is 10000 / 600 x 25.4
        // = 423.333 mm/s, the figure in the expected Y moves.
        run("setFireRate 1,1,10000");
        run("configNonFire 1");
        // Taken last, so the calls made by the set-up commands stay out of what calls() returns.
        logStart_ = readLog().size();
    }
    void TearDown() override
    {
        stopPrinting();
        // The console is taken down while the scripted entries are still in the table, and the old
        // table comes back afterwards.
        ConsoleFixture::TearDown();
        mcCmds() = savedMc_;
        corvane()->motionLibraryLoaded = savedLoaded_;
        // Tests here raise the stop and abort flags, and a flag left standing would reach the next
        // test.
        clearLineFlags();
        // The clock is shared by the whole process: first it runs again by itself, then it gets
        // its former scale back.
        wax::Clock::instance().setRunning();
        wax::Clock::instance().setScale(savedScale_);
    }

    // What the call printed, without the board layer's complaints about the dot clocks of the boards that
    // have no head mapped (they belong to the board set-up, not to the sequences).
    template <typename Call>
    static std::string output(Call&& call)
    {
        testing::internal::CaptureStdout();
        call();
        std::istringstream lines(testing::internal::GetCapturedStdout());
        std::string kept;
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("Error in CTolm::setUpDotClock()", 0) != 0 &&
                line.rfind("Couldn't set up dot clock generation registers", 0) != 0)
                kept += line + "\n";
        // getline removes the line end, so it is put back here. Output whose last line had none
        // therefore comes out with one.
        return kept;
    }

    // Runs a Kz4 command's handler with the comma-separated arguments (the Kz4 table joins the registry only
    // when the motion library is found at start-up); its output.
    std::string command(CmdHandler handler, const std::string& args)
    {
        std::vector<std::string> words;
        std::stringstream text(args);
        // An empty string gives no words, and the handler then sees an argument count of 0.
        for (std::string word; !args.empty() && std::getline(text, word, ',');)
            words.push_back(word);
        std::vector<char*> argv;
        // Pointers are collected only when words is complete. Growing the vector moves its
        // strings, and pointers taken earlier could then point at storage that is gone.
        for (std::string& word : words)
            argv.push_back(word.data());
        // Ends the array in the manner of main's argv and is not included in argc.
        argv.push_back(nullptr);
        int argc = static_cast<int>(words.size());
        return output([&] { handler(nullptr, &argc, argv.data()); });
    }
    // The first argument is the X position in mm. With the next two at 1, the expected calls
    // contain neither a paper load nor an unload.
    std::string kz4Print(const std::string& args = "") { return command(&kz4PrintCmd, args); }
    std::string kz4PrintDropMass(const std::string& args = "") { return command(&kz4PrintDropMassCmd, args); }

    static std::string readLog()
    {
        // Lines may still be buffered in the trace log, and reading the file without this could
        // miss the latest calls.
        TraceLog::instance().flush();
        std::ifstream in("tolmLog.txt");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The calls logged since the set-up whose names start with one of the prefixes, each as "name(args)"
    // (the elapsed time and status the log adds are cut off).
    std::vector<std::string> calls(std::initializer_list<const char*> prefixes) const
    {
        // Starts at logStart_, which a test can move forward to leave out its own preparation.
        std::istringstream lines(readLog().substr(logStart_));
        std::vector<std::string> found;
        for (std::string line; std::getline(lines, line);) {
            bool wanted = false;
            // rfind with position 0 tests only the start of the line. A prefix may include the
            // first argument, so "tolmSetImageCrop(1," picks board 1 alone.
            for (const char* prefix : prefixes)
                wanted = wanted || line.rfind(prefix, 0) == 0;
            if (!wanted)
                continue;
            // The closing bracket is kept and the rest dropped: "tolmStartPrintJob(1):3 0" becomes
            // "tolmStartPrintJob(1)". A line without "):" is taken whole.
            auto end = line.find("):");
            found.push_back(end == std::string::npos ? line : line.substr(0, end + 1));
        }
        return found;
    }

    // Turns micrometres into encoder lines at 467.552734375 lines per inch, so 25400 um give about
    // 467.55. The calculation stays in float and multiplies before dividing, because the result is
    // compared as text and another order could change the last digits.
    static std::string pageStartDots(std::int32_t startUm)
    {
        char text[64];
        std::snprintf(text, sizeof text, "%f", double(float(startUm) * 467.552734375f / 25400.0f));
        return text;
    }

    McCmds savedMc_;
    bool savedLoaded_ = false;
    std::size_t logStart_ = 0;
    double savedScale_ = 1.0;
};

// The calls that show the course of a print: motion, crop, page set-up, encoder preset, start
// position and job start. Other library calls are left out, so they can change without touching
// the expected lists.
const std::initializer_list<const char*> kPrintCalls = {"MC: ",
                                                        "tolmSetImageCrop(1,",
                                                        "tolmConfigPage(1,",
                                                        "tolmSetEncoderPos",
                                                        "tolmSetPrintStartPos",
                                                        "tolmStartPrintJob"};

// A print with default arguments goes through the full sequence, paper load and unload included.
// The job is started before the page is configured, and the encoder is preset between reading Y
// and starting the sweep.
TEST_F(MotionSequences, SinglePassPrintsTheImageLengthFromTheFirstY)
{
    std::string out = kz4Print();
    EXPECT_EQ(out, "nonFireLengthPixels = 320\n");
    // 320 non-fire pixels at 600 dpi are 13546 um; both print start positions unset make a forward pass negative.
    // The encoder is preset to 860 mm at 467.552734375 lines per inch, four counts a line.
    std::string page = "tolmConfigPage(1, " + pageStartDots(-999999 - 13546) + ", 0.000000, 6920, 0)";
    // The page length of 6920 is the 6600 lines of the image plus the 320 non-fire pixels. The
    // first Y move goes to the start of the sweep at 635 mm/s, the second is the printing sweep at
    // 423.333 mm/s.
    EXPECT_EQ(calls(kPrintCalls), (std::vector<std::string>{
                                      "MC: mcXaMoveToPrint(0.000,0)",
                                      "MC: mcLoadPaper()",
                                      "tolmSetImageCrop(1, 1, 13200)",
                                      "tolmSetImageCrop(1, 1, 6600)",
                                      "MC: mcXaMoveToPrint(0.000,0)",
                                      "MC: mcYaMoveTo(860.000,635.000,0.000,1)",
                                      "tolmStartPrintJob(1)",
                                      page,
                                      "MC: mcYaGetPos()",
                                      "tolmSetEncoderPos(1, 63322)",
                                      "MC: mcYaMoveTo(0.000,423.333,0.000,1)",
                                      "tolmSetPrintStartPos(-1111.000000)",
                                      "MC: mcGetPlatformType()",
                                      "MC: mcUnLoadPaper(1)",
                                  }));
    // The dot clock type and the crop are not put back after this print, unlike after a drop mass
    // or IWM print.
    EXPECT_EQ(corvane()->settings.dotClockType, 3);
    EXPECT_EQ(corvane()->settings.imageCropTrail, 6600);
    EXPECT_EQ(abortFlag.load(), 0);
}

// The two Y targets change places: the head side is positioned at 0 and the printing sweep runs to
// 860. X goes to 0 first and then to the requested 2.5 mm.
TEST_F(MotionSequences, ReverseMotionSweepsFromTheEndPosition)
{
    corvane()->settings.reverseMotion = true; // a Kz4 command: the table is not registered here
    kz4Print("2.5,1,1");
    EXPECT_EQ(calls({"MC: "}), (std::vector<std::string>{
                                   "MC: mcXaMoveToPrint(0.000,0)",
                                   "MC: mcXaMoveToPrint(2.500,0)",
                                   "MC: mcYaMoveTo(0.000,635.000,0.000,1)",
                                   "MC: mcYaGetPos()",
                                   "MC: mcYaMoveTo(860.000,423.333,0.000,1)",
                               }));
}

TEST_F(MotionSequences, ThreePassesStartOnceAndSetUpEachLaterPass)
{
    // The pass count comes first because it sizes the per-pass lists that the next lines fill.
    run("setNumPasses 3");
    run("setPassRevPrint 0,1,0");
    // Kz4 commands, whose table is not registered here.
    corvane()->settings.passHeadPosOffsetUm = {100.0f, -200.0f, 1500.0f};
    corvane()->settings.xaPosScale = 2.0f;
    corvane()->settings.xaPosSlope = 0.5f;
    // Traced for the second pass: -200 um x 2 is -400 um, so X goes to -0.400 mm, and -400 x 0.5
    // moves the page start by -200 um. The first pass gets 0.200 mm and +100, the third 3.000 mm
    // and +1500. Y alternates, each pass starting where the one before ended. The job is started
    // just once, in the first pass.
    kz4Print("0,1,1");
    // X offsets scaled by 2 (mm); the slope adds scaledX x 0.5 um to each pass start, the reverse pass takes the
    // reverse start position and the non-fire correction with the other sign.
    EXPECT_EQ(calls(kPrintCalls),
              (std::vector<std::string>{
                  "MC: mcXaMoveToPrint(0.000,0)",
                  "tolmSetImageCrop(1, 1, 13200)",
                  "tolmSetImageCrop(1, 1, 6600)",
                  "MC: mcXaMoveToPrint(0.200,0)",
                  "MC: mcYaMoveTo(860.000,635.000,0.000,1)",
                  "tolmStartPrintJob(1)",
                  "tolmConfigPage(1, " + pageStartDots(-999999 - 13546 + 100) + ", 0.000000, 6920, 0)",
                  "MC: mcYaGetPos()",
                  "tolmSetEncoderPos(1, 63322)",
                  "MC: mcYaMoveTo(0.000,423.333,0.000,1)",
                  "tolmSetPrintStartPos(-1111.000000)",
                  "MC: mcXaMoveToPrint(-0.400,0)",
                  "MC: mcYaMoveTo(0.000,635.000,0.000,1)",
                  "tolmConfigPage(1, " + pageStartDots(-999999 + 13546 - 200) + ", 0.000000, 6920, 0)",
                  "MC: mcYaGetPos()",
                  "tolmSetEncoderPos(1, 63322)",
                  "MC: mcYaMoveTo(860.000,423.333,0.000,1)",
                  "tolmSetPrintStartPos(-1111.000000)",
                  "MC: mcXaMoveToPrint(3.000,0)",
                  "MC: mcYaMoveTo(860.000,635.000,0.000,1)",
                  "tolmConfigPage(1, " + pageStartDots(-999999 - 13546 + 1500) + ", 0.000000, 6920, 0)",
                  "MC: mcYaGetPos()",
                  "tolmSetEncoderPos(1, 63322)",
                  "MC: mcYaMoveTo(0.000,423.333,0.000,1)",
                  "tolmSetPrintStartPos(-1111.000000)",
              }));
}

// The scripted results 0, 3 and -1 show that an answer other than 1 is a failure, whatever its
// sign. The message names the entry and its result.
TEST_F(MotionSequences, EachFailedStepEndsThePrintAndAbortsTheLine)
{
    struct Case {
        const char* entry;
        int result;
        const char* message;
        const char* lastCall;
    };
    const Case cases[] = {
        {"mcXaMoveToPrint", 0, "mcXaMoveToPrint failed: 0\n", "MC: mcXaMoveToPrint(0.000,0)"},
        {"mcLoadPaper", 3, "mcLoadPaper failed: 3\n", "MC: mcLoadPaper()"},
        {"mcYaMoveTo", -1, "nonFireLengthPixels = 320\nmcYaMoveTo failed: -1\n",
         "MC: mcYaMoveTo(860.000,635.000,0.000,1)"},
        {"mcUnLoadPaper", 0, "nonFireLengthPixels = 320\nmcUnLoadPaper failed: 0\n", "MC: mcUnLoadPaper(1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        // Replaces the whole map, so the failure of the case before is gone and the other entries
        // answer 1 again.
        script.results = {{c.entry, c.result}};
        run("configNonFire 1");
        // A new mark for each case; otherwise calls of the earlier cases would be mixed in.
        logStart_ = readLog().size();
        EXPECT_EQ(kz4Print(), c.message);
        // The failing entry must be the last motion call, which means that nothing moves after a
        // failure, not even to unload the paper.
        EXPECT_EQ(calls({"MC: "}).back(), c.lastCall);
        EXPECT_EQ(abortFlag.load(), 1);
    }
}

// A null entry is reported with result 0 and is not called, so a motion library lacking one
// function gives an ordinary error.
TEST_F(MotionSequences, AMissingEntryFailsAsIfItAnsweredZero)
{
    mcCmds().mcLoadPaper = nullptr;
    EXPECT_EQ(output([] { EXPECT_EQ(kz4PrintSequence(*corvane(), 0.0f, 0, 0, 0), -1); }), "mcLoadPaper failed: 0\n");
}

// The move answers 1, which is success, yet the print fails with "failed: 1". The flag is looked
// at as well as the result, and the position is not read any more.
TEST_F(MotionSequences, AStopDuringTheSweepFailsThePrint)
{
    script.stopInside = "mcYaMoveTo";
    EXPECT_EQ(kz4Print("0,1,1"), "nonFireLengthPixels = 320\nmcYaMoveTo failed: 1\n");
    EXPECT_EQ(calls({"MC: "}).back(), "MC: mcYaMoveTo(860.000,635.000,0.000,1)");
}

// The sweep speed is proportional to the fire rate, so a rate of 0 would mean a sweep at speed 0.
// It is refused before the first Y move.
TEST_F(MotionSequences, NoFireRateStopsBeforeAnyYMove)
{
    run("setFireRate 1,1,0");
    logStart_ = readLog().size();
    std::string out = output([] { EXPECT_EQ(kz4PrintSequence(*corvane(), 0.0f, 1, 1, 0), -1); });
    // Searched for and not compared exactly, so other messages around it do no harm.
    EXPECT_NE(out.find("error....HCD fireRate is 0\n"), std::string::npos) << out;
    EXPECT_EQ(calls({"MC: mcYaMoveTo"}).size(), 0u);
}

// The sweep speed is the fire rate divided by the resolution, so 0 cannot be used. Setting the
// field directly gets round the check in the print resolution statement.
TEST_F(MotionSequences, AResolutionOfZeroIsRefusedBeforeAnythingMoves)
{
    corvane()->settings.printResDpi = 0;
    EXPECT_EQ(output([] { EXPECT_EQ(kz4PrintSequence(*corvane(), 0.0f, 0, 0, 0), -1); }),
              "Corvane::kz4PrintSequence:error.....invalid printResDpi: 0 S/B > 0\n");
    EXPECT_EQ(output([] { EXPECT_EQ(iwmPostPrint(*corvane(), 0), -1); }),
              "Corvane::iwmPostPrint:error.....invalid printResDpi: 0 S/B > 0\n");
    EXPECT_TRUE(calls({"MC: "}).empty());
}

// Five calls but four messages: one of the sequences returns -1 without printing a line. None of
// them may touch a motion entry, although the scripted table is filled.
TEST_F(MotionSequences, WithoutTheMotionLibraryNothingRuns)
{
    corvane()->motionLibraryLoaded = false;
    EXPECT_EQ(output([] {
                  EXPECT_EQ(kz4PrintSequence(*corvane(), 0.0f, 0, 0, 0), -1);
                  EXPECT_EQ(iwmPostPrint(*corvane(), 0), -1);
                  EXPECT_EQ(dropMassPrint(*corvane(), 0, 45, 0), -1);
                  EXPECT_EQ(iwmPrint(*corvane(), 45), -1);
                  EXPECT_EQ(unCapHead(*corvane()), -1);
              }),
              "mcDll not loaded\nmcDll not loaded\nmcDll not loaded\nmcDll not loaded\n");
    EXPECT_TRUE(calls({"MC: "}).empty());
}

// The script's fire rate takes the place of the head's 10000: 5000 / 600 x 25.4 = 211.667 mm/s.
// There is no X move and no paper load, and since no crop call is logged the operator's 100 and
// 200 stay in force on the board too.
TEST_F(MotionSequences, IwmPostPrintKeepsTheOperatorsCropAndUsesTheScriptFireRate)
{
    run("cropImage 100,200");
    corvane()->settings.kvqFireRate = 5000;
    // Marked after cropImage, whose own crop calls would otherwise appear in the list below.
    logStart_ = readLog().size();
    EXPECT_EQ(output([] { EXPECT_EQ(iwmPostPrint(*corvane(), 0), 0); }), "");
    EXPECT_EQ(calls({"MC: ", "tolmSetImageCrop(1,"}), (std::vector<std::string>{
                                                          "MC: mcYaMoveTo(860.000,635.000,0.000,1)",
                                                          "MC: mcYaGetPos()",
                                                          "MC: mcYaMoveTo(0.000,211.667,0.000,1)",
                                                          "MC: mcUnLoadPaper(1)",
                                                      }));
    EXPECT_EQ(corvane()->settings.imageCropLead, 100);
    EXPECT_EQ(corvane()->settings.imageCropTrail, 200);
}

// The offset 7 is not used on platform 0: the head goes to position 1 once the tray is reported in
// place, and back to 0 at the end.
TEST_F(MotionSequences, DropMassOnPlatformZeroUsesTheTrayAndGivesTheSettingsBack)
{
    EXPECT_EQ(output([] { EXPECT_EQ(dropMassPrint(*corvane(), 0, 0, 7), 0); }), "");
    EXPECT_EQ(calls({"MC: "}), (std::vector<std::string>{
                                   "MC: mcGetPlatformType()",
                                   "MC: mcGetDropMassTrayStatus()",
                                   "MC: mcMoveHeadToDropMass(1)",
                                   "MC: mcMoveHeadToDropMass(0)",
                               }));
    // Read after the print, so these are the values it left behind: dot clock, autofire source,
    // page start, autofire rate and the head's page length must all be as they were.
    const ConsoleSettings& s = corvane()->settings;
    EXPECT_EQ(s.dotClockType, 1);
    EXPECT_FALSE(s.autofireFromMaster);
    EXPECT_TRUE(s.pageStartEnable);
    EXPECT_EQ(s.autofireRateHz, 2000.0f);
    EXPECT_EQ(corvane()->head(1, 1)->pageLength, 0);
}

// Here the third argument goes to the move as it is. The tray is not asked, and there is no move
// back at the end.
TEST_F(MotionSequences, DropMassOnOtherPlatformsMovesToTheOffsetAndStays)
{
    script.platform = 1;
    EXPECT_EQ(kz4PrintDropMass("0,0,3"), "");
    EXPECT_EQ(calls({"MC: "}), (std::vector<std::string>{"MC: mcGetPlatformType()", "MC: mcMoveHeadToDropMass(3)"}));
}

TEST_F(MotionSequences, DropMassRefusals)
{
    struct Case {
        const char* args;
        const char* entry;
        int result;
        const char* message;
        // A failed motion step aborts the line, while a refused argument list only prints its
        // error.
        std::uint8_t abort;
    };
    const Case cases[] = {
        {"", "mcGetDropMassTrayStatus", 0, "dropMassPrint error: dropMassTray not in position.\n", 1},
        {"", "mcMoveHeadToDropMass", 0, "error: mcMoveHeadToDropMass(1) failed.\n", 1},
        {"1,2,3,4", "", 1, "Corvane::kz4PrintDropMass:error.....unknown param type for param #4: 0?\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        script.results = {{c.entry, c.result}};
        // The abort flag raised by one case would otherwise still be set when the next one checks
        // for 0.
        clearLineFlags();
        EXPECT_EQ(kz4PrintDropMass(c.args), c.message);
        EXPECT_EQ(abortFlag.load(), c.abort);
    }
    // From here on the entries are missing instead of failing, which gives a message of its own.
    // On platform 1 the tray is not asked, so the missing head move is what gets reported.
    script.results.clear();
    mcCmds().mcGetDropMassTrayStatus = nullptr;
    EXPECT_EQ(kz4PrintDropMass(), "mcCmds.getDropMassTrayStatus() not loaded\n");
    mcCmds().mcMoveHeadToDropMass = nullptr;
    script.platform = 1;
    EXPECT_EQ(kz4PrintDropMass(), "mcCmds.moveHeadToDropMass() not loaded\n");
}

TEST_F(MotionSequences, DropMassTimeOutStopsTheJetsBeforeTheHeadMovesBack)
{
    // Board 1 takes no image data: the transfer cannot end in time.
    sim::FaultRule stall;
    // Board 0 of the driver is board 1 of the library.
    stall.board = 0;
    stall.kind = sim::RequestKind::ImageWrite;
    stall.count = -1;
    stall.action = sim::FaultAction::NeverComplete;
    driver_->addFault(stall);
    // The drop mass job needs packed image data, or there would be no transfer to hang. Images for
    // colours 1 and 2 are created and filled before gathering and packing.
    for (const char* line : {"createImage 1,300,20000,300,300", "createImage 2,300,20000,300,300",
                             "fillImage 1,0,0,10,10,3", "fillImage 2,0,0,10,10,3", "gatherImage 1,1", "packImage 1"})
        run(line);
    // The image commands are behind the mark, so the thread below cannot take an older line for
    // the wait it is looking for.
    logStart_ = readLog().size();
    // The transfer can never end, so its wait's time limit is the one thing left to pass: once the wait has begun
    // (its entry line is in the log), the clock moves to the wait's end.
    std::thread timeOut([this] {
        // Measured on the real steady clock, as the console's clock is under manual control. If
        // the wait does not begin within 30 seconds, the loop ends and the test fails instead of
        // hanging.
        const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (readLog().find("\ntolmWaitForImageTransferCompleteWto(1, 1000)", logStart_) == std::string::npos &&
               std::chrono::steady_clock::now() < guard)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        wax::Clock::instance().advanceToNextDeadline();
    });
    // The time-out comes back as the library's own code and not as -1.
    std::string out = output([] { EXPECT_EQ(dropMassPrint(*corvane(), 0, 1, 0), tolmWaitTimeout); });
    // Joined before the results are examined; the thread uses this fixture, and destroying a
    // thread that was not joined ends the program.
    timeOut.join();
    EXPECT_EQ(out.rfind("error....drop mass completion timeout\n", 0), 0u) << out;
    std::vector<std::string> order = calls({"MC: mcMoveHeadToDropMass", "tolmWaitForImageTransferCompleteWto",
                                            "tolmStopPrintJob(1)", "tolmAutofireStop(1)"});
    EXPECT_EQ(order, (std::vector<std::string>{
                         "MC: mcMoveHeadToDropMass(1)",
                         "tolmStopPrintJob(1)", // the print start stops what ran before
                         "tolmWaitForImageTransferCompleteWto(1, 1000)",
                         "tolmStopPrintJob(1)",
                         "tolmAutofireStop(1)",
                         "MC: mcMoveHeadToDropMass(0)",
                     }));
    EXPECT_EQ(corvane()->settings.dotClockType, 1);
}

// The register goes from 0x1234 to 0x5555 during the move. Finding 0x1234 afterwards means it was
// read before the move and written again later.
TEST_F(MotionSequences, IwmPrintGivesThePageDotCountRegisterBack)
{
    driver_->setReg(0, kPageDotCountReg, 0x1234);
    script.pageDotCountAtIwm = 0x5555;
    EXPECT_EQ(output([] { EXPECT_EQ(iwmPrint(*corvane(), 0), 0); }).find("....iwm autofire complete\n") !=
                  std::string::npos,
              true);
    EXPECT_EQ(driver_->writtenReg(0, kPageDotCountReg), 0x1234u);
    std::vector<std::string> order = calls({"MC: ", "tolmAutofireStop(1)", "tolmStartPrintJob(1)"});
    // One motion call only: the head goes to the IWM and is not moved back. The autofire stop has
    // to follow the job start.
    EXPECT_EQ(order,
              (std::vector<std::string>{"MC: mcMoveHeadToIwm()", "tolmStartPrintJob(1)", "tolmAutofireStop(1)"}));
    EXPECT_EQ(corvane()->settings.dotClockType, 1);
    EXPECT_TRUE(corvane()->settings.pageStartEnable);

    mcCmds().mcMoveHeadToIwm = nullptr;
    EXPECT_EQ(output([] { EXPECT_EQ(iwmPrint(*corvane(), 45), -1); }), "error: moveHeadToIwm() failed.\n");
}

// A missing entry and an answer of 0 both end in -1; only an answer of 1 gives 0.
TEST_F(MotionSequences, UnCapHeadNeedsAnAnswerOfOne)
{
    EXPECT_EQ(unCapHead(*corvane()), 0);
    script.results = {{"mcUnCapHead", 0}};
    EXPECT_EQ(unCapHead(*corvane()), -1);
    mcCmds().mcUnCapHead = nullptr;
    EXPECT_EQ(unCapHead(*corvane()), -1);
}

} // namespace
} // namespace tolm::console::test
