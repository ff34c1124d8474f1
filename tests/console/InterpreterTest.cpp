// The console interpreter seen through a recorder table: how lines split into commands, how the tokenizer
// splits and substitutes arguments, how typed decoding reads them, and how the flags end lines and scripts.

#include "RecorderTable.h"

#include "clock/Clock.h"
#include "console/ArgDecode.h"
#include "console/BoundedLine.h"
#include "console/ConsoleFlags.h"
#include "console/Corvane.h"
#include "heads/HeadOverrides.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tolm::console::test {
namespace {

using Args = std::vector<std::optional<std::string>>;

// Returns the arguments of the first recorded call. No call at all also gives an empty list, so a
// test that must tell the two apart has to check the number of calls itself.
Args argsOf(const std::vector<Recorded>& calls)
{
    return calls.empty() ? Args{} : calls.front().argv;
}

// Joins the names in the order the commands ran, so one string comparison covers both which
// commands ran and their order. An empty string means that none reached the recorder.
std::string commandNames(const std::vector<Recorded>& calls)
{
    std::string names;
    for (const Recorded& call : calls)
        names += (names.empty() ? "" : ",") + call.name;
    return names;
}

// One row of the grammar table: the text that follows "rec " on the line, and the arguments the
// recorder must then receive.
struct TokenCase {
    const char* text;
    Args expected;
};

TEST(ConsoleTokenizer, SplitsArgumentsAsTheLineGrammarSays)
{
    // Some pairs differ by one character: "a," gives one argument, but "a, " gives two, the last
    // one empty. Quotes around a whole argument are removed, while those after "k=" stay. Text
    // stuck to a closing quote is dropped, so "abc"def ghi gives abc and ghi. Names that cannot be
    // replaced, such as $$SERNUM0 and $$SERNUM17, stay as typed.
    const std::vector<TokenCase> cases = {
        {"a, b ,c", {"a", "b", "c"}},
        {"a,,b", {"a", "", "b"}},
        {"a,", {"a"}},
        {"a, ", {"a", ""}},
        {"a  ", {"a"}},
        {"a\tb", {"a", "b"}},
        {"\"x, y\" z", {"x, y", "z"}},
        {"k=\"p q\",r", {"k=\"p q\"", "r"}},
        {"a= b", {"a= b"}},
        {"x=,y", {"x=", "y"}},
        {"a b # c d", {"a", "b"}},
        {"#only", {}},
        {"\"abc\"def ghi", {"abc", "ghi"}},
        {"'un, closed", {"un, closed"}},
        {"\"", {""}},
        {"k='un, closed", {"k='un, closed"}},
        {"$$NOPE,$,$missing", {"$$NOPE", "$", "$missing"}},
        {"$$PRINTER", {"notSet"}},
        {"$$SERNUM0,$$SERNUM17", {"$$SERNUM0", "$$SERNUM17"}},
    };
    for (const TokenCase& c : cases) {
        auto calls = runRecorded(std::string("rec ") + c.text);
        // The row must have produced exactly one call before front() is used, since front() on an
        // empty vector is undefined.
        ASSERT_EQ(calls.size(), 1u) << c.text;
        EXPECT_EQ(calls.front().argv, c.expected) << c.text;
    }
}

TEST(ConsoleTokenizer, ReplacesUserParametersByName)
{
    // Parameters outlive the line that sets them, so the next line can use the value. A stored
    // value wins over the default in "$tp=default", and "$tpx" stays as typed because names must
    // match in full.
    runRecorded("$ tp value");
    EXPECT_EQ(argsOf(runRecorded("rec $tp,$tp=default,$tpx")), (Args{"value", "value", "$tpx"}));
    // Giving the name without a value removes the parameter, after which "$tp" is passed on as
    // plain text.
    runRecorded("$ tp");
    EXPECT_EQ(argsOf(runRecorded("rec $tp")), (Args{"$tp"}));
}

TEST(ConsoleTokenizer, UnmappedSerialNumberStaysAndIsReported)
{
    testing::internal::CaptureStdout();
    // Number 2 is an accepted head number, unlike 0 and 17 in the table above, so the lookup
    // reaches the head and prints its error. The argument is still passed on unchanged.
    const Args args = argsOf(runRecorded("rec $$SERNUM2"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Head::getSerialNumber:error..............tolm not mapped for this head\n");
    EXPECT_EQ(args, (Args{"$$SERNUM2"}));
}

TEST(ConsoleTokenizer, RefusesMoreThanFiveHundredArguments)
{
    // The line starts with one argument and the loop adds kMaxArgs - 1 more, which lands exactly
    // on the limit. One further argument makes the tokenizer refuse the line, and the command does
    // not run with a shortened list.
    std::string line = "rec x";
    for (int i = 1; i < kMaxArgs; ++i)
        line += ",x";
    EXPECT_EQ(argsOf(runRecorded(line)).size(), static_cast<std::size_t>(kMaxArgs));
    testing::internal::CaptureStdout();
    const auto calls = runRecorded(line + ",x");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Corvane::tokenizeArgs:error.....too many arguments, 500 max\n");
    EXPECT_TRUE(calls.empty());
}

TEST(ConsoleLine, SplitsCommandsAndKeepsCommentsWhole)
{
    // A semicolon ends a command, and empty commands are skipped. A comment takes the rest of the
    // line, including later semicolons, so rec2 does not run after "# x".
    EXPECT_EQ(commandNames(runRecorded("rec a;rec2 b")), "rec,rec2");
    EXPECT_EQ(commandNames(runRecorded("  rec a ; ;rec2 b")), "rec,rec2");
    EXPECT_EQ(commandNames(runRecorded("rec a;  # x; rec2 b")), "rec");
    EXPECT_EQ(commandNames(runRecorded("   # note; rec b")), "");
    // The command name ends at a space. A tab or comma becomes part of the name, and no command
    // with that name is found.
    EXPECT_EQ(commandNames(runRecorded("rec\tx")), "");
    EXPECT_EQ(commandNames(runRecorded("rec,x")), "");
    // Lines are split at semicolons before quotes are looked at. The first command becomes rec "a
    // with an open quote, and the tokenizer reads that as a.
    EXPECT_EQ(argsOf(runRecorded("rec \"a;b\"")), (Args{"a"}));
}

TEST(ConsoleLine, AbortAndStopFlagsEndTheLine)
{
    // The command that raises the flag is itself recorded, because the flag is tested between
    // commands. Whatever follows on the line is dropped.
    EXPECT_EQ(commandNames(runRecorded("rec a; raiseAbort; rec b")), "rec,raiseAbort");
    EXPECT_EQ(commandNames(runRecorded("rec a; raiseStop; rec b")), "rec,raiseStop");
    // Every line starts with both flags clear.
    EXPECT_EQ(commandNames(runRecorded("rec c")), "rec");
    EXPECT_EQ(abortFlag.load(), 0);
}

// A mistyped sleep of weeks ends on the operator's interrupt within a step of the clock, and so does the line.
TEST(ConsoleLine, TheInterruptEndsALongSleep)
{
    // The line runs on its own thread here, so the recorder table is installed directly instead of
    // through runRecorded.
    useRecorder();
    // In Wait mode a sleep blocks until the test moves the clock. The thread therefore stays
    // inside sleepMs while the flag is raised, which Jump mode would not allow.
    wax::ManualClock clock(wax::Clock::ManualSleeps::Wait);
    const auto started = wax::Clock::instance().now();
    std::promise<void> ended;
    std::future<void> lineEnded = ended.get_future();
    std::thread line([&] {
        corvane()->executeCmdLine("sleepMs 2000000000; rec after", false);
        ended.set_value();
    });
    // Waiting for the sleeper's deadline orders the two threads: the flag must be raised once the
    // sleep has begun, because a line clears both flags when it starts.
    ASSERT_TRUE(wax::Clock::instance().advanceToNextDeadline()) << "the line sleeps on the clock";
    stopFlag.store(1); // what the console's SIGINT handler does
    // Moving the clock wakes the sleeper so that it can see the flag. One second is enough because
    // the long sleep is made of shorter steps.
    clock.advanceMs(1000);
    // Real time only as a safety net: the interrupt and one second of the clock decide.
    const bool endedInTime = lineEnded.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    // Without this the join below would hang, as the thread would still be waiting for over 23
    // days of clock time.
    if (!endedInTime)
        clock.advanceMs(2000000000); // let the thread go before failing
    line.join();
    EXPECT_TRUE(endedInTime);
    // Both times come from the manual clock, so this bounds the simulated time that passed and
    // does not depend on how fast the machine is.
    EXPECT_LT(wax::Clock::instance().now() - started, std::chrono::seconds(5));
    EXPECT_EQ(commandNames(recorded()), "") << "the rest of the line does not run";
}

TEST(ConsoleLine, AbortOnThirdScriptLineEndsEveryRepetition)
{
    // The process id keeps test programs running at the same time from using each other's script
    // file.
    const std::string path = testing::TempDir() + "abort-" + std::to_string(getpid()) + ".tolm";
    // The temporary stream is destroyed at the end of this statement, so the script is complete on
    // disk before the console opens it.
    std::ofstream(path) << "rec 1\nrec 2\nraiseAbort\nrec 4\n";
    testing::internal::CaptureStdout();
    // The 3 asks for three repetitions. The abort must end the whole script command and not just
    // the current pass, so the three names appear once.
    const auto calls = runRecorded("< " + path + ",3,1,1");
    testing::internal::GetCapturedStdout();
    std::filesystem::remove(path);
    EXPECT_EQ(commandNames(calls), "rec,rec,raiseAbort");
}

TEST(ConsoleLine, AScriptLinePastTheLimitEndsItsRepetitionSilently)
{
    const std::string path = testing::TempDir() + "long-" + std::to_string(getpid()) + ".tolm";
    // "rec " takes four characters, so this line is exactly kScriptLineChars long, the longest one
    // that still runs.
    const std::string longest = "rec " + std::string(kScriptLineChars - 4, 'a');
    struct Case {
        const char* name;
        std::string text;
        const char* calls; // over two repetitions
    };
    // In the first row each pass runs rec 1 and two lines of full length, then stops at the line
    // that is one character longer: three calls, or six over two passes. The second full-length
    // line ends in \r\n, which shows that the carriage return does not count towards the limit.
    const Case cases[] = {
        {"one past the limit", "rec 1\n" + longest + "\n" + longest + "\r\n" + longest + "a\nrec 2\n",
         "rec,rec,rec,rec,rec,rec"},
        {"16 MiB", "rec 1\n" + std::string(16 << 20, 'x') + "\nrec 2\n", "rec,rec"},
        {"the file ends inside a line past the limit", "rec 1\n" + std::string(3 << 20, 'y'), "rec,rec"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The inner block closes the file, and so flushes it, before the script is run.
            std::ofstream file(path, std::ios::binary);
            file << c.text;
        }
        testing::internal::CaptureStdout();
        const auto calls = runRecorded("< " + path + ",2,1,1,1");
        const std::string output = testing::internal::GetCapturedStdout();
        std::filesystem::remove(path);
        EXPECT_EQ(commandNames(calls), c.calls);
        for (const auto& call : calls)
            EXPECT_NE(call.argv, (Args{"2"})) << "a line after the long one ran";
        // Six calls occur in the first row alone. There the second call must carry the full
        // argument of kScriptLineChars - 4 characters, which proves that it was not cut.
        if (calls.size() == 6) {
            EXPECT_EQ(calls[1].argv.front()->size(), kScriptLineChars - 4) << "a line of the limit runs whole";
        }
        EXPECT_EQ(output.find("error"), std::string::npos) << output;
    }
}

// The input is 32 MiB without a newline. Reading must give up soon after the limit, so that
// neither memory nor reading time grows with the length of the line.
TEST(ConsoleLine, ALineWithoutLineEndCostsNoMoreThanTheLimit)
{
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    const std::string chunk(1 << 20, 'z');
    for (int i = 0; i < 32; ++i)
        std::fwrite(chunk.data(), 1, chunk.size(), file);
    std::rewind(file);
    std::string line;
    EXPECT_EQ(readBoundedLine(file, line, kScriptLineChars), LineRead::TooLong);
    // Capacity is checked rather than size, because it shows the memory really reserved. The
    // factor of two leaves room for a string that doubles its buffer as it grows.
    EXPECT_LE(line.capacity(), 2 * kScriptLineChars);
    // The file position shows how far the reader consumed the stream, whatever stdio has buffered
    // ahead. Two characters past the limit are tolerated.
    EXPECT_LE(std::ftell(file), static_cast<long>(kScriptLineChars + 2)) << "read past what the line needs";
    std::fclose(file);
}

TEST(ConsoleAliases, PassArgumentsAndDefaults)
{
    // Inside an alias, $_1 and $_2 stand for the caller's arguments. Without arguments, $_1 takes
    // its default d1 and $_2 becomes an empty text.
    runRecorded("alias r1 \"rec $_1=d1,$_2\"");
    EXPECT_EQ(argsOf(runRecorded("r1")), (Args{"d1", ""}));
    EXPECT_EQ(argsOf(runRecorded("r1 x,y")), (Args{"x", "y"}));
    EXPECT_EQ(argsOf(runRecorded("r1 ,y")), (Args{"", "y"})); // an empty argument still overrides the default
    // Arguments are kept as user parameters named _r1_1, _r1_2 and so on. Twelve are passed here,
    // so _r1_10 must exist and _r1_11 must not.
    runRecorded("r1 1,2,3,4,5,6,7,8,9,10,11,12");
    Corvane& console = *corvane();
    ASSERT_NE(console.getUserParam("_r1_10"), nullptr);
    EXPECT_STREQ(console.getUserParam("_r1_10"), "10");
    for (const UserParam& param : console.userParams())
        EXPECT_NE(param.name, "_r1_11"); // only the first ten are stored
    // An alias command with a name and no text deletes that alias.
    runRecorded("alias r1");
    EXPECT_TRUE(console.aliases().empty());
}

TEST(ConsoleAliases, SelfCallingAliasesEndTheLine)
{
    // The two aliases recurse in different ways: tail calls itself as its last command, while deep
    // has another command left to run after the call. Both must hit the nesting limit, print one
    // error and end the caller's line, so "rec after" does not run either.
    runRecorded("alias tail tail");
    runRecorded("alias deep \"deep;rec never\"");
    for (const char* name : {"tail", "deep"}) {
        testing::internal::CaptureStdout();
        const auto calls = runRecorded(std::string(name) + "; rec after");
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  std::string("Corvane::executeCmdLine:error.....alias nesting too deep: ") + name + "\n");
        EXPECT_TRUE(calls.empty()) << name;
    }
    // Aliases stay in the console between lines, so the two that call themselves are removed for
    // later tests.
    runRecorded("clearAllAlias");
}

TEST(ConsoleAccumulator, IntegerArithmeticKeepsEveryBitAndWraps)
{
    Corvane& console = *corvane();
    struct Case {
        const char* line;
        std::uint32_t accI;
    };
    // A detour through float would show in the first rows: a 24-bit mantissa rounds 0x12345678 to
    // 0x12345680. Adding 1 to 0x7fffffff wraps to 0x80000000, -7 / 2 is cut towards zero to -3,
    // which is 0xfffffffd, and converting 1e30 stops at the largest signed value.
    for (const Case& c : std::vector<Case>{{"ldi 0x12345678; mul 1", 0x12345678u},
                                           {"ldi 0x12345678; add 1", 0x12345679u},
                                           {"ldi 0x7fffffff; add 1", 0x80000000u},
                                           {"ldi 0; sub 1", 0xffffffffu},
                                           {"ldi -7; div 2", 0xfffffffdu},
                                           {"ldf 1e30; cvi", 0x7fffffffu}}) {
        runRecorded(c.line);
        EXPECT_EQ(console.accI, c.accI) << c.line;
    }
}

TEST(ConsoleSkipCommands, HandTheThreeSettingsToTheLibrary)
{
    // The flags belong to one shared object, so the test switches both of those it sets back to 0
    // before it ends.
    HeadOverrides& flags = HeadOverrides::instance();
    // Any nonzero number switches a setting on: -1 does here and 2 does below. The other two flags
    // are checked as well, to catch a command wired to the wrong one.
    runRecorded("skipWaveCal -1");
    EXPECT_TRUE(flags.skipWaveCal.load());
    EXPECT_FALSE(flags.skipHcdRead.load());
    EXPECT_FALSE(flags.skipHcdHwUpdate.load());
    runRecorded("skipHcdHwUpdate 2; skipWaveCal 0");
    EXPECT_FALSE(flags.skipWaveCal.load());
    EXPECT_TRUE(flags.skipHcdHwUpdate.load());
    runRecorded("skipHcdHwUpdate 0");
    EXPECT_FALSE(flags.skipHcdHwUpdate.load());
}

// One row for decodeArg: the slot type, the argument text and the three things to check, namely
// the result, the value left in the variable and the printed message.
struct DecodeCase {
    ArgType type;
    const char* text; // null: absent
    bool ok;
    double value; // the decoded number (or the default 99 when kept)
    const char* message;
};

TEST(ConsoleArgDecode, DecodesEachTypeWithItsMessage)
{
    // Integers follow C notation, so 010 is octal 8, and reading stops at the first character that
    // does not fit: 7.9 gives 7 and 12ab gives 12. 0xffffffff is taken as a 32-bit pattern and
    // gives -1. An empty or absent optional argument succeeds and keeps the default, while an
    // empty required one fails.
    const std::vector<DecodeCase> cases = {
        {argReqInt, "0x1F", true, 31, ""},
        {argReqInt, "010", true, 8, ""},
        {argReqInt, "7.9", true, 7, ""},
        {argReqInt, "12ab", true, 12, ""},
        {argReqInt, "-0x10", true, -16, ""},
        {argReqInt, "0xffffffff", true, -1, ""},
        {argReqInt, "-2147483648", true, -2147483648.0, ""},
        // Wider than 32 bits: refused, never cut to its low bits (99999999999 would read as 1215752191).
        {argReqInt, "99999999999", false, 99,
         "W:error.....invalid required param #2 <99999999999>: Too large for a 32-bit integer.\n"},
        {argReqInt, "0x100000000", false, 99,
         "W:error.....invalid required param #2 <0x100000000>: Too large for a 32-bit integer.\n"},
        {argOptInt, "-2147483649", false, 99,
         "W:error.....invalid optional param #2 <-2147483649>: Too large for a 32-bit integer.\n"},
        {argOptInt, "99999999999999999999999", false, 99,
         "W:error.....invalid optional param #2 <99999999999999999999999>: Too large for a 32-bit integer.\n"},
        {argReqInt, "", false, 99, "W:error.....invalid required param #2 <>: Should be a valid integer.\n"},
        {argReqInt, "abc", false, 99, "W:error.....invalid required param #2 <abc>: Should be a valid integer.\n"},
        {argOptInt, "", true, 99, ""},
        {argOptInt, nullptr, true, 99, ""},
        {argOptInt, "z", false, 99, "W:error.....invalid optional param #2 <z>: Should be a valid integer.\n"},
        {argReqFloat, "1e3", true, 1000, ""},
        {argReqFloat, "-2.5", true, -2.5, ""},
        {argReqFloat, "", false, 99, "W:error.....invalid required param #2 <>: Should be a valid float.\n"},
        {argOptFloat, "", true, 99, ""},
        {argOptFloat, "q", false, 99, "W:error.....invalid optional param #2 <q>: Should be a valid float.\n"},
        {argNone, "1", false, 99, "W:error.....unknown param type for param #2: 0?\n"},
        {static_cast<ArgType>(7), "1", false, 99, "W:error.....unknown param type for param #2: 7?\n"},
    };
    for (const DecodeCase& c : cases) {
        // Both variables start at 99, a value no row decodes to, so a refused argument that still
        // changed its variable would be noticed.
        std::int32_t intValue = 99;
        float floatValue = 99.0f;
        ArgSlot slot{c.type};
        // A slot gets one output pointer, chosen by its type. Rows with an unknown type receive
        // the float pointer, and their 99 must stay as it is.
        if (c.type == argReqInt || c.type == argOptInt)
            slot.intOut = &intValue;
        else
            slot.floatOut = &floatValue;
        testing::internal::CaptureStdout();
        const bool ok = decodeArg("W", 2, c.text, slot);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message) << (c.text ? c.text : "(absent)");
        EXPECT_EQ(ok, c.ok) << (c.text ? c.text : "(absent)");
        const double value = slot.intOut ? intValue : floatValue;
        // Exact comparison works because 1000, -2.5 and 99 have exact float values, and a double
        // holds any 32-bit integer.
        EXPECT_EQ(value, c.value) << (c.text ? c.text : "(absent)");
    }
}

TEST(ConsoleArgDecode, TextsAndListRules)
{
    char* text = nullptr;
    char given[] = "name";
    char empty[] = "";
    testing::internal::CaptureStdout();
    // An empty text is refused when required. When optional it is accepted, and the pointer keeps
    // its null instead of pointing to an empty string.
    EXPECT_FALSE(decodeArg("W", 1, empty, reqText(text)));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "W:error.....invalid required param #1 <>: Should be a valid string.\n");
    EXPECT_TRUE(decodeArg("W", 1, empty, optText(text)));
    EXPECT_EQ(text, nullptr);
    EXPECT_TRUE(decodeArg("W", 1, given, reqText(text)));
    // This compares addresses, not characters: the decoder stores a pointer to the caller's buffer
    // and makes no copy. The argument must therefore outlive the use of the decoded text.
    EXPECT_EQ(text, given);

    char a[] = "1", b[] = "", c[] = "3";
    char* three[] = {a, b, c};
    std::int32_t x = 0, y = 42, z = 0;
    testing::internal::CaptureStdout();
    // One argument is given and two are required, so the list is refused by its count.
    EXPECT_FALSE(decodeArgList("W", 1, three, 2, {reqInt(x), reqInt(y)}));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Corvane::decodeArgList:error.....invalid required param count: 1 SB 2.\n");
    EXPECT_TRUE(decodeArgList("W", 3, three, 1, {reqInt(x), optInt(y), reqInt(z)}));
    EXPECT_EQ(y, 42); // the empty optional argument keeps its default while the next one decodes
    EXPECT_EQ(z, 3);
    testing::internal::CaptureStdout();
    // The third argument has no slot described for it, so it meets type 0 and is refused. Surplus
    // arguments are errors and are not silently ignored.
    EXPECT_FALSE(decodeArgList("W", 3, three, 1, {reqInt(x), optInt(y)}));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "W:error.....unknown param type for param #3: 0?\n");

    char* eleven[11];
    char word[] = "junk";
    for (char*& arg : eleven)
        arg = word;
    char* first9 = nullptr;
    // The ninth argument gets a number so that its integer slot can decode it. The tenth and
    // eleventh have no slot and would fail like the third argument above if the decoder looked at
    // them.
    eleven[8] = a;
    std::int32_t ninth = 0;
    EXPECT_TRUE(decodeArgList("W", 11, eleven, 0,
                              {optText(first9), optText(first9), optText(first9), optText(first9), optText(first9),
                               optText(first9), optText(first9), optText(first9), optInt(ninth)}));
    EXPECT_EQ(ninth, 1); // the tenth and eleventh arguments are not examined
}

TEST(ConsoleValidators, FindHeadsByPrintBarAndPosition)
{
    Corvane& console = *corvane();
    // Heads belong to the shared console, so the test empties them first and again at the end.
    console.resetHeads();
    testing::internal::CaptureStdout();
    EXPECT_FALSE(console.validatePbHd("W", 1, 1));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "W:error.....pbNum(1) or hdPos(1) invalid\n");

    // The slot is filled in by hand, with no board involved. Tolm 2 placed at bar 1, position 1
    // shows that the search goes by position and not by slot number.
    Head* slot2 = console.headSlot(2);
    slot2->tolmNum = 2;
    slot2->printBar = 1;
    slot2->headPos = 1;
    EXPECT_TRUE(console.validatePbHd("W", 1, 1));
    Head* found = nullptr;
    EXPECT_TRUE(console.getValidHead("W", 1, 1, &found));
    EXPECT_EQ(found, slot2);
    EXPECT_TRUE(console.validatePbHdWfm("W", 1, 1, 4));
    // 0 and 5 lie just outside the accepted waveform numbers, while 4 passed above.
    for (int waveform : {0, 5}) {
        testing::internal::CaptureStdout();
        EXPECT_FALSE(console.validatePbHdWfm("W", 1, 1, waveform));
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "W:error.....pbNum(1), or hdPos(1), or wfm(" + std::to_string(waveform) + ") invalid\n");
    }
    testing::internal::CaptureStdout();
    EXPECT_FALSE(console.getValidHead("W", 2, -3, &found));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "W:error.....pbNum(2) or hdPos(-3) invalid\n");
    // The pointer still held slot2 from the earlier success. A failed search must set it to null,
    // so that a caller cannot go on with the wrong head.
    EXPECT_EQ(found, nullptr);
    console.resetHeads();
    EXPECT_EQ(console.head(1, 1), nullptr);
}

TEST(ConsoleTables, HoldEveryRowInOrder)
{
    // The counts and fixed positions guard the table order: adding, removing or moving a row means
    // changing the numbers here as well. Indexes 230 and 10 are the last rows of the two tables.
    EXPECT_EQ(mainCmdTableRows, 231);
    EXPECT_EQ(kz4CmdTableRows, 11);
    EXPECT_STREQ(mainCmdTable[0].name, "<");
    EXPECT_STREQ(mainCmdTable[205].name, "$");
    EXPECT_STREQ(mainCmdTable[230].name, "resetGather");
    EXPECT_STREQ(kz4CmdTable[10].name, "kvqHelp");
    for (int row = 0; row < mainCmdTableRows; ++row) {
        EXPECT_EQ(mainCmdTable[row].level, 1) << mainCmdTable[row].name;
        EXPECT_NE(mainCmdTable[row].handler, nullptr) << mainCmdTable[row].name;
        // Starting behind the current row compares each pair of names once, so a command name
        // entered twice in the main table is caught.
        for (int other = row + 1; other < mainCmdTableRows; ++other)
            EXPECT_STRNE(mainCmdTable[row].name, mainCmdTable[other].name);
    }
}

} // namespace
} // namespace tolm::console::test
