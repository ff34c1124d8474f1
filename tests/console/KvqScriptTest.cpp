// Print scripts: the splitting, matching and argument rules on their own, then statements and whole runs
// against simulated boards with the board library's trace log ("tolmLog.txt") showing the calls they make.

#include "ConsoleFixture.h"

#include "clock/Clock.h"
#include "console/ConsoleFlags.h"
#include "console/Corvane.h"
#include "console/KvqScriptText.h"
#include "port/BoardDriverPort.h"
#include "sim/SimBoardDriver.h"
#include "tolmapi.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace tolm::console::test {
namespace {

namespace fs = std::filesystem;

// A keyword counts only when a blank or the end of the text follows it directly, so a tab or a
// comma after PRINT_RES gives no row. The pairs that share a beginning matter most: PRINT_IWM_POST
// must not stop at PRINT_IWM, nor PACK_IMAGE at PACK.
TEST(KvqText, KeywordMatchNeedsTheExactCaseAndABlankOrTheEnd)
{
    const struct {
        const char* statement;
        const char* keyword; // null: no row
    } cases[] = {
        {"PRINT_RES 600", "PRINT_RES"}, {"PRINT_RES", "PRINT_RES"},           {"PRINT_RES\t600", nullptr},
        {"PRINT_RES,600", nullptr},     {"print_res 600", nullptr},           {"PRINT 3", "PRINT"},
        {"PRINT_IWM 5", "PRINT_IWM"},   {"PRINT_IWM_POST", "PRINT_IWM_POST"}, {"PRINTX", nullptr},
        {"PACK 1,a.bmp", "PACK"},       {"PACK_IMAGE 1", "PACK_IMAGE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statement);
        const char* rest = nullptr;
        const KvqKeyword* row = matchKvqKeyword(c.statement, &rest);
        if (!c.keyword) {
            EXPECT_EQ(row, nullptr);
            continue;
        }
        ASSERT_NE(row, nullptr);
        EXPECT_STREQ(row->keyword, c.keyword);
        // Both sides are char pointers, so this compares addresses: rest must point into the
        // caller's own text, just behind the keyword. For "PRINT_RES 600" that is offset 9, with
        // the blank still in front of the number.
        EXPECT_EQ(rest, c.statement + std::strlen(c.keyword));
    }
}

// The keyword table and the help text are checked against each other through the number 51, so a
// new keyword means changing the id checks and the line count here together.
TEST(KvqText, EveryIdOnceAndHelpFormat)
{
    std::set<std::int32_t> ids;
    for (const KvqKeyword& row : kKvqKeywords)
        ids.insert(row.id);
    // The set drops repeated ids, so its size counts distinct ones. 51 distinct integers with 0 as
    // the smallest and 50 as the largest can only be 0 to 50 without a gap.
    EXPECT_EQ(ids.size(), 51u);
    EXPECT_EQ(*ids.begin(), 0);
    EXPECT_EQ(*ids.rbegin(), 50);

    testing::internal::CaptureStdout();
    corvane()->kvqHelp(nullptr, nullptr, nullptr);
    const std::string help = testing::internal::GetCapturedStdout();
    std::istringstream lines(help);
    std::string first;
    std::getline(lines, first);
    EXPECT_EQ(first, "PRINT_RES              <yPrintingResDpi>  ");
    // One line per id and no heading, since the first line is already the PRINT_RES row. A row
    // added with an id already in use would leave the set above unchanged, but its extra help line
    // would show here.
    EXPECT_EQ(std::count(help.begin(), help.end(), '\n'), 51);
}

// Blanks and tabs before a statement are dropped, and a line end separates statements just as ';'
// does. A '#' has no meaning at this level: "#note" reaches the callback like other statements.
TEST(KvqText, SplittingIntoStatements)
{
    const struct {
        const char* line;
        std::vector<std::string> statements;
        int result;
    } cases[] = {
        {"A;B", {"A", "B"}, 0},
        {"A; B;", {"A", "B"}, 0},
        {"\tA;\t B", {"A", "B"}, 0},
        // A blank remainder after the last ';' is no failed statement, with or without a line end.
        {"A; ", {"A"}, 0},
        {"A;  \t", {"A"}, 0},
        {"   ", {}, 0},
        {"", {}, 0},
        {"A\nB", {"A", "B"}, 0},
        {"#note;A", {"#note", "A"}, 0},
        {"A;FAIL;B", {"A", "FAIL"}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // The splitter takes a mutable char pointer, so it works on a copy and not on the string
        // literal of the table.
        std::string text = c.line;
        std::vector<std::string> seen;
        // The callback's result steers the splitting: -1 ends it and becomes the result of the
        // whole line. In "A;FAIL;B" the callback therefore sees A and FAIL, but not B.
        const int result = splitKvqLine(text.data(), [&seen](char* statement) {
            seen.emplace_back(statement);
            return std::string(statement) == "FAIL" ? -1 : 0;
        });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(seen, c.statements);
    }
}

// A token is replaced only if it begins with "$_" and a digit. The argument in that slot comes
// first, then the text after '=', and with neither the token stays as written. Just one digit is
// read: "$_12" takes slot 1 and gives 720, the 2 being dropped. An empty default, as in "$_2=",
// counts as a default and gives an empty string.
TEST(KvqText, ScriptArgumentsAndTheirDefaults)
{
    // Only slot 1 is filled; slot 0 and the slots left out of the initializer are null, which
    // stands for an argument that was not given. Ten slots cover the digits 0 to 9.
    const char* given[10] = {nullptr, "720"};
    const char* none[10] = {};
    const struct {
        const char* token;
        const char* const* args;
        const char* expected;
    } cases[] = {
        {"$_1", given, "720"},   {"$_1=600", given, "720"}, {"$_1", none, "$_1"},  {"$_1=600", none, "600"},
        {"$_12", given, "720"},  {"$_0=5", given, "5"},     {"$_0", given, "$_0"}, {"$_x", given, "$_x"},
        {"a$_1", given, "a$_1"}, {"$_2=", given, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.token);
        std::string token = c.token;
        // The result is read through argv[0] and not through token, because the substitution may
        // point the entry at other text, such as the argument itself.
        char* argv[1] = {token.data()};
        substituteKvqArgs(1, argv, c.args);
        EXPECT_STREQ(argv[0], c.expected);
    }
}

// The trace lines end their call and its result with ":<elapsed seconds>"; those differ from run to run.
std::string withoutElapsedSeconds(const std::string& log)
{
    // The text is copied character by character, leaving out a ':' with its digits where they form
    // an elapsed time. Other colons go through unchanged.
    std::string out;
    for (std::size_t i = 0; i < log.size(); ++i) {
        if (log[i] == ':') {
            std::size_t end = i + 1;
            while (end < log.size() && log[end] >= '0' && log[end] <= '9')
                ++end;
            // At least one digit must follow the colon, and the digits must end at a blank, a line
            // end or the end of the text. So "f(1):12 0" becomes "f(1) 0", while ":12a" and a lone
            // ':' are kept.
            if (end > i + 1 && (end == log.size() || log[end] == ' ' || log[end] == '\n')) {
                // The loop's own ++i then lands on end, so the blank or line end behind the digits
                // is still copied. With the colon at 4 and two digits, end is 7, i becomes 6 and
                // the next turn looks at 7.
                i = end - 1;
                continue;
            }
        }
        out.push_back(log[i]);
    }
    return out;
}

// A console on simulated boards (board 1 mapped to print bar 1, head 1) with the trace log on.
class KvqConsole : public ConsoleFixture {
protected:
    void SetUp() override
    {
        startConsole("console-kvq", defaultMachine());
        // Creates the log empty. It has to exist before the commands below, because the board
        // library keeps a trace only when it finds the file.
        std::ofstream("tolmLog.txt").close();
        run("discoverHw");
        run("mapTolm 1,1,1");
    }
    void TearDown() override
    {
        // Printing ends first, while the console and its simulated boards are still up; the base
        // class takes those down afterwards.
        stopPrinting();
        ConsoleFixture::TearDown();
    }

    // The Kz4 table (and with it kvqPrint) is there only with the motion library: the command's handler.
    static std::string runScript(std::string name)
    {
        // The handler wants writable argument strings. Taking name by value gives it a private
        // buffer that lives until the call is over.
        char* argv[1] = {name.data()};
        int argc = 1;
        testing::internal::CaptureStdout();
        corvane()->kvqPrintCmd(nullptr, &argc, argv);
        return testing::internal::GetCapturedStdout();
    }

    // The trace lines written since the last call, without their elapsed seconds.
    std::string newLogLines()
    {
        std::ifstream in(dir_ / "tolmLog.txt");
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // substr throws when its start lies beyond the end, so the mark is limited to the present
        // size in case the log has become shorter than it was.
        std::string fresh = all.substr(std::min(logMark_, all.size()));
        logMark_ = all.size();
        return withoutElapsedSeconds(fresh);
    }

    // Length of the log at the last newLogLines() call, in bytes of the raw text, before the
    // elapsed seconds are taken out.
    std::size_t logMark_ = 0;
};

// The rows run in order on one console and nothing is reset between them, so a row can depend on
// an earlier one: DRAW_TEXT logs the offsets 10 and 20, the height 18 and the weight 400 that the
// SET_TEXT row left. Take care when moving or removing rows.
TEST_F(KvqConsole, StatementsEchoSetAndCall)
{
    Corvane& console = *corvane();
    const struct {
        const char* name;
        // Prepares the settings just before the statement; what it writes to the trace log is not
        // counted as the statement's.
        std::function<void(ConsoleSettings&)> before;
        const char* statement;
        int result;
        // The complete output, compared exactly. It may show the given value where another one is
        // used: FORCE_IMAGE_FILE_RES echoes -5 but stores 0, and CLEAR_PACKED_IMAGES echoes -3 but
        // hands 0 to the library. NUM_PASSES 0, in contrast, echoes the corrected 1.
        const char* echo;
        std::function<bool(const ConsoleSettings&)> after;
        const char* logged; // a trace line the statement must have written, or null
    } cases[] = {
        {"one pass at least", [](ConsoleSettings&) {}, "NUM_PASSES 0", 0, "NUM_PASSES 1\n",
         [](const ConsoleSettings& s) { return s.numPasses == 1; }, "tolmConfigPrintJob(0, 1,"},
        {"later passes repeat the last value", [](ConsoleSettings&) { corvane()->configPrintJob(4); },
         "REVERSE_PRINT 0 1", 0, "REVERSE_PRINT 0 1\n",
         [](const ConsoleSettings& s) {
             // Two values for four passes: 0 goes to the first, 1 to the second, and that last 1
             // is repeated for the third and fourth. The echo shows only the two given.
             return s.passReverse == std::vector<std::uint8_t>{0, 1, 1, 1};
         },
         "tolmConfigPrintJob(0, 4,"},
        {"tokens beyond the passes are ignored", [](ConsoleSettings&) { corvane()->configPrintJob(2); },
         "IMAGE_COL_OFFSET 5,6,7", 0, "IMAGE_COL_OFFSET 5 6\n",
         [](const ConsoleSettings& s) {
             // With two passes set up, the 7 has no pass to go to and is missing from the echo as
             // well.
             return s.passImgColOffset == std::vector<std::int32_t>{5, 6};
         },
         nullptr},
        {"pixels at 600 dpi",
         [](ConsoleSettings& s) {
             corvane()->configPrintJob(2);
             s.printJobImagingResDpi = 600.0f;
         },
         "HEAD_POS_OFFSET_PIXEL 12", 0, "HEAD_POS_OFFSET_PIXEL-um 508.00\n",
         [](const ConsoleSettings& s) {
             // 12 pixels at 600 dpi are 12 x 25400 / 600 = 508 um. Looking at the second pass also
             // proves that the single value was repeated. The narrow range allows for float
             // rounding.
             return s.passHeadPosOffsetUm.size() == 2 && s.passHeadPosOffsetUm[1] > 507.99f &&
                    s.passHeadPosOffsetUm[1] < 508.01f;
         },
         nullptr},
        {"reverse start below forward",
         [](ConsoleSettings& s) {
             // The reverse start keeps its side of the forward start: -999999 lies below 1000, so
             // the offset is subtracted, 1000 - 200 = 800.
             s.printStartFwdUm = 1000;
             s.printStartRevUm = -999999;
         },
         "OVERRIDE_REV_START_OFFSET_UM 200", 0, "OVERRIDE_REV_START_OFFSET_UM 200\n",
         [](const ConsoleSettings& s) { return s.printStartRevUm == 800; }, nullptr},
        {"reverse start above forward",
         [](ConsoleSettings& s) {
             // Here 5000 lies above 1000, so the same statement adds the offset, 1000 + 200 =
             // 1200.
             s.printStartFwdUm = 1000;
             s.printStartRevUm = 5000;
         },
         "OVERRIDE_REV_START_OFFSET_UM 200", 0, "OVERRIDE_REV_START_OFFSET_UM 200\n",
         [](const ConsoleSettings& s) { return s.printStartRevUm == 1200; }, nullptr},
        {"only 1 hides", [](ConsoleSettings&) {}, "HIDE_HMJ 2", 0, "HIDE_HMJ 2\n",
         [](const ConsoleSettings&) { return true; }, "tolmConfigHmjHiding(1, false)"},
        {"hiding on", [](ConsoleSettings&) {}, "HIDE_HMJ 1", 0, "HIDE_HMJ 1\n",
         [](const ConsoleSettings&) { return true; }, "tolmConfigHmjHiding(1, true)"},
        {"only 1 inserts", [](ConsoleSettings&) {}, "DO_NON_FIRE 2,3", 0, "DO_NON_FIRE 2\n",
         [](const ConsoleSettings&) { return true; }, "tolmConfigNonFire(1, false, 3, 0, 0, 0)"},
        {"scale of the saved scale", [](ConsoleSettings& s) { s.kvqSaved.xaPosScale = 1.5f; }, "HEAD_POS_SCALE 2", 0,
         "HEAD_POS_SCALE 2\n", [](const ConsoleSettings& s) { return s.xaPosScale == 3.0f; }, nullptr},
        {"resolution 0 refused", [](ConsoleSettings& s) { s.printResDpi = 600; }, "PRINT_RES 0", -1,
         "PRINT_RES:error.....invalid printResDpi: 0 S/B > 0\n",
         [](const ConsoleSettings& s) { return s.printResDpi == 600; }, nullptr},
        {"resolution into the mapped heads", [](ConsoleSettings&) {}, "PRINT_RES 300", 0, "PRINT_RES 300\n",
         [](const ConsoleSettings& s) {
             // The resolution is held twice, in the settings and in the mapped head's slot, and
             // the statement has to change both.
             return s.printResDpi == 300 && corvane()->headSlot(1)->headPrintResDpi == 300;
         },
         nullptr},
        {"unreadable first image number", [](ConsoleSettings&) {}, "SET_IMAGE_SEQUENCE x,2", -1,
         "SET_IMAGE_SEQUENCE:error.....invalid optional param #1 <x>: Should be a valid integer.\n",
         [](const ConsoleSettings&) { return true; }, nullptr},
        {"later unreadable numbers repeat", [](ConsoleSettings&) {}, "SET_IMAGE_SEQUENCE 1,x,3", 0,
         "IMAGE_SEQUENCE 1 1 3\n", [](const ConsoleSettings&) { return true; }, nullptr},
        {"repeat messages keep their old name", [](ConsoleSettings&) {}, "SET_REPEAT_START 1,2", -1,
         "REPEAT_START:error.....unknown param type for param #2: 0?\n", [](const ConsoleSettings&) { return true; },
         nullptr},
        {"colour 5", [](ConsoleSettings&) {}, "LOAD_IMAGE_FILE 5,a.bmp", -1, "error.....colorNum must be 1-4\n",
         [](const ConsoleSettings&) { return true; }, nullptr},
        {"colour only", [](ConsoleSettings&) {}, "LOAD_IMAGE_FILE 1", -1, "error.....invalid filename\n",
         [](const ConsoleSettings&) { return true; }, nullptr},
        {"no image length, no default height", [](ConsoleSettings& s) { s.imageLengthInches = 0.0f; }, "FILL_IMAGE", -1,
         "error.....invalid xStart, yStart, width, or height \n", [](const ConsoleSettings&) { return true; }, nullptr},
        {"negative forced resolution stored as 0", [](ConsoleSettings&) {}, "FORCE_IMAGE_FILE_RES -5", 0,
         "FORCE_IMAGE_FILE_RES -5 1200\n",
         [](const ConsoleSettings& s) { return s.forcedImageXResDpi == 0 && s.forcedImageYResDpi == 1200; }, nullptr},
        {"two text settings", [](ConsoleSettings& s) { s.kvqText = KvqTextSettings{}; }, "SET_TEXT 10,20", 0,
         "SET_TEXT 10 20 0 18 400 0 0 0 0\n",
         [](const ConsoleSettings& s) { return s.kvqText.xOffset == 10 && s.kvqText.fontWeight == 400; }, nullptr},
        {"text joined",
         [](ConsoleSettings&) {
             // DRAW_TEXT needs an image to draw on, so one is created first. The quiet flag is
             // set, and this runs before the output is captured, so the row's echo is not
             // affected.
             std::string create = "CREATE_IMAGE 200,100";
             corvane()->executeKvqCmd(create.data(), true);
         },
         "DRAW_TEXT Box,42", 0, "DRAW_TEXT: Box42\n", [](const ConsoleSettings&) { return true; },
         "tolmDrawText(1, 10, 20, 0, 0, 0, 0, 18, 400, "},
        {"no text, nothing drawn", [](ConsoleSettings&) {}, "DRAW_TEXT", 0, "",
         [](const ConsoleSettings&) { return true; }, nullptr},
        {"pack without files", [](ConsoleSettings&) {}, "PACK", -1,
         "PACK 1 (null) (null) (null) (null)\nerror.....invalid filename\n",
         [](const ConsoleSettings&) { return true; }, nullptr},
        {"clear every bar", [](ConsoleSettings&) {}, "CLEAR_PACKED_IMAGES -3", 0, "CLEAR_PACKED_IMAGES -3\n",
         [](const ConsoleSettings&) { return true; }, "tolmClearPackedImages(0)"},
        {"echo joins", [](ConsoleSettings&) {}, "ECHO a,b", 0, "ab\n", [](const ConsoleSettings&) { return true; },
         nullptr},
        {"landscape", [](ConsoleSettings&) {}, "LANDSCAPE 1", 0, "LANDSCAPE \n",
         [](const ConsoleSettings& s) { return s.kvqOrientation == 2; }, nullptr},
        {"a pass count no job can use", [](ConsoleSettings&) { corvane()->configPrintJob(2); }, "NUM_PASSES 100000000",
         -1, "NUM_PASSES:error.....invalid pass count param #1 <100000000>: Should be at most 1024.\n",
         [](const ConsoleSettings& s) { return s.numPasses == 2 && s.passReverse.size() == 2; }, nullptr},
        {"roll on a bar nobody maps", [](ConsoleSettings&) {}, "ADJUST_ROLL_UR 25,2,7", -1,
         "Corvane::executeKvqCmd:error.....pbNum(7) or hdPos(2) invalid\n",
         [](const ConsoleSettings& s) { return s.kvqMoveUndo.empty(); }, nullptr},
        {"unknown", [](ConsoleSettings&) {}, "  NOPE 1", -1, "unknownKvqCmd: NOPE 1\n",
         [](const ConsoleSettings&) { return true; }, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.before(console.settings);
        // Called only to move the mark. Without it, a line logged by the preparation, such as that
        // of configPrintJob(4), could satisfy the search below although the statement itself made
        // no call.
        newLogLines();
        std::string statement = c.statement;
        testing::internal::CaptureStdout();
        const int result = console.executeKvqCmd(statement.data(), false);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(out, c.echo);
        EXPECT_TRUE(c.after(console.settings));
        if (c.logged) {
            const std::string log = newLogLines();
            EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        }
    }
}

// Two packs in one line, so that the second meets the image packed by the first. With
// PACK_MULTIPLE 0 the bar's packed images are cleared, with 1 that call must be missing from the
// log.
TEST_F(KvqConsole, PackMultipleKeepsTheImagesPackedBefore)
{
    Corvane& console = *corvane();
    for (const bool multiple : {false, true}) {
        SCOPED_TRACE(multiple);
        std::string text = std::string("CREATE_IMAGE 440,50;PACK_MULTIPLE ") + (multiple ? "1" : "0") +
                           ";PACK_IMAGE 1;PACK_IMAGE 1";
        newLogLines();
        testing::internal::CaptureStdout();
        EXPECT_EQ(console.executeKvqLine(text.data(), false), 0);
        const std::string out = testing::internal::GetCapturedStdout();
        // PACK_MULTIPLE echoes under the name PRINT_MULTIPLE, and the first pack's echo must
        // follow directly.
        EXPECT_NE(out.find("PRINT_MULTIPLE " + std::string(multiple ? "1" : "0") + "\nPACK_IMAGE 1\n"),
                  std::string::npos)
            << out;
        const std::string log = newLogLines();
        EXPECT_EQ(log.find("tolmClearPackedImages(1)") != std::string::npos, !multiple) << log;
    }
}

TEST_F(KvqConsole, QuietStatementsPrintOnlyTheirAlwaysLines)
{
    std::string text = "FIRE_RATE 7000;PRINT_RES 300;SHOW_FIRE_RATE;ECHO x";
    testing::internal::CaptureStdout();
    EXPECT_EQ(corvane()->executeKvqLine(text.data(), true), 0);
    // The first line comes from FIRE_RATE and the second from SHOW_FIRE_RATE. PRINT_RES adds
    // nothing, its echo being the one the quiet flag holds back, and ECHO prints its x regardless.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "FIRE_RATE 7000\nFIRE_RATE 7000\nx\n");
}

TEST_F(KvqConsole, RunRestoresTheSavedSettingsOnly)
{
    ConsoleSettings& s = corvane()->settings;
    run("setPrintStartPos 1000,-999999");
    s.xaPosScale = 1.5f;
    // This has to be a copy. A reference would compare the settings with themselves after the run.
    const auto before = s;
    fs::create_directories("scripts/sub");
    // The temporary stream closes at the end of the statement, so the script is completely on disk
    // before it is run.
    std::ofstream("scripts/run.kvq") << "PRINT_RES 300;CROP_IMAGE 5,6;CROP_MARGINS 7,8;CROP_IMAGE_WIDTH 9,10\n"
                                        "PRINT_X_RES 150;HEAD_PRINT_RES 75;HEAD_POS_SCALE 2;NUM_PASSES 3\n"
                                        "OVERRIDE_REV_START_OFFSET_UM 200;FIRE_RATE 9000;SET_WD sub\n";
    const fs::path start = fs::current_path();
    const std::string out = runScript("scripts/run.kvq");
    // A script that broke off early would have changed little, and the comparisons below would
    // then pass without proving a restore.
    EXPECT_EQ(out.find("failed"), std::string::npos) << out;
    EXPECT_EQ(fs::current_path(), start);
    EXPECT_EQ(s.printResDpi, before.printResDpi);
    // PRINT_RES 300 also went into the mapped head, so putting back the setting alone is not
    // enough.
    EXPECT_EQ(corvane()->headSlot(1)->headPrintResDpi, before.printResDpi);
    EXPECT_EQ(s.imageCropLead, before.imageCropLead);
    EXPECT_EQ(s.imageCropTrail, before.imageCropTrail);
    EXPECT_EQ(s.marginCropLead, before.marginCropLead);
    EXPECT_EQ(s.widthCropRight, before.widthCropRight);
    EXPECT_EQ(s.printJobImagingResDpi, before.printJobImagingResDpi);
    EXPECT_EQ(s.printJobHeadResDpi, before.printJobHeadResDpi);
    // HEAD_POS_SCALE 2 multiplies the saved scale, giving 3.0 during the run, and the end of the
    // run must bring back 1.5.
    EXPECT_EQ(s.xaPosScale, 1.5f);
    EXPECT_EQ(s.printStartRevUm, -999999);
    EXPECT_EQ(s.numPasses, 1);
    // Not saved: what the script left stays.
    EXPECT_EQ(s.kvqFireRate, 9000);
}

// The limit of 1024 passes is inclusive. A refused count leaves the old one in force, and an
// accepted one resizes the per-pass lists.
TEST_F(KvqConsole, ThePassCountCommandRefusesCountsNoJobCanUse)
{
    corvane()->configPrintJob(2);
    EXPECT_EQ(
        run("setNumPasses 100000000"),
        "Corvane::setPrintJobNumPasses:error.....invalid pass count param #1 <100000000>: Should be at most 1024.\n");
    EXPECT_EQ(corvane()->settings.numPasses, 2);
    EXPECT_EQ(run("setNumPasses 1024"), "");
    EXPECT_EQ(corvane()->settings.passImgColOffset.size(), 1024u);
}

// Each run leaves the roll and stitch motors where it found them, and has finished moving them back when it
// returns: a run started straight after must not overtake the move back and drift further each time.
TEST_F(KvqConsole, ARunHasMovedItsHeadBackWhenItReturns)
{
    // Waits for the motors advance this clock themselves, so the moves take no real time.
    wax::ManualClock clock(wax::Clock::ManualSleeps::Jump);
    std::ofstream("moves.kvq") << "ADJUST_ROLL_UR 400\nADJUST_X_STITCH_UM 50\n";
    const ConsoleSettings& s = corvane()->settings;
    // Three runs, because a small error left by each would add up.
    for (int run = 1; run <= 3; ++run) {
        SCOPED_TRACE(run);
        char* args[1] = {};
        testing::internal::CaptureStdout();
        EXPECT_EQ(corvane()->kvqPrint("moves.kvq", 0, args), 0);
        testing::internal::GetCapturedStdout();
        float rollSteps = 0.0f, stitchSteps = 0.0f;
        ASSERT_EQ(tolmGetMotorPos(1, 2, &rollSteps), tolmSuccess);
        ASSERT_EQ(tolmGetMotorPos(1, 1, &stitchSteps), tolmSuccess);
        // Motor 2 is the roll and motor 1 the stitch. Steps are turned into microradians and
        // micrometres, and a remainder below 1 is accepted against moves of 400 and 50.
        EXPECT_NEAR(rollSteps * s.rollUradPerStep, 0.0f, 1.0f);
        EXPECT_NEAR(stitchSteps * s.stitchUmPerStep, 0.0f, 1.0f);
    }
}

TEST_F(KvqConsole, OverlongScriptNameIsAnOpenError)
{
    // With the extension the name has 264 characters, more than the 255 that common file systems
    // allow, so opening must fail. The message has to show the name uncut.
    const std::string name = std::string(260, 'n') + ".kvq";
    char* args[1] = {};
    testing::internal::CaptureStdout();
    EXPECT_EQ(corvane()->kvqPrint(name.c_str(), 0, args), -1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Error opening kvq file: " + name + "\n"), std::string::npos) << out;
}

} // namespace
} // namespace tolm::console::test
