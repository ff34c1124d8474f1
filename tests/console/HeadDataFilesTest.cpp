// Head data files against simulated Brantor heads on boards of version 4.5 and 4.6: NOTF address patterns,
// pattern RAM and offset RAM, and the file forms of the dumps; plus the text readers on their own.

#include "ConsoleFixture.h"

#include "console/Corvane.h"
#include "console/HeadDataText.h"
#include "clock/Clock.h"
#include "port/BoardDriverPort.h"
#include "sim/SimBoardDriver.h"
#include "tolmapi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace tolm::console::test {
namespace {

namespace fs = std::filesystem;

// Seven entries come from six lines: the blank line and "x" repeat 12, the hundred sevens overflow
// and give -1 instead of repeating, and the end of the text repeats 5. Text after a number is
// ignored.
TEST(HeadDataText, EntryLinesRepeatTheEntryBeforeWhereANumberIsMissing)
{
    std::istringstream in("  12 trailing\n\nx\n-3\n" + std::string(100, '7') + "\n5\n");
    EXPECT_EQ(readEntryLines(in, 7, false), (std::vector<std::int32_t>{12, 12, 12, -3, -1, 5, 5}));
    // Hexadecimal numbers are read with or without the 0x prefix.
    std::istringstream hex("5050\n0x1F\nzz\n");
    EXPECT_EQ(readEntryLines(hex, 4, true), (std::vector<std::int32_t>{0x5050, 0x1F, 0x1F, 0x1F}));
    // Lines beyond the wanted count are left unread. With no entry before it, a missing number
    // gives 0, as the empty text shows.
    std::istringstream more("1\n2\n3\n");
    EXPECT_EQ(readEntryLines(more, 2, false), (std::vector<std::int32_t>{1, 2}));
    std::istringstream empty("");
    EXPECT_EQ(readEntryLines(empty, 3, false), (std::vector<std::int32_t>{0, 0, 0}));
}

TEST(HeadDataText, NotfLines)
{
    struct Case {
        const char* line;
        int bits;
        bool taken;
        std::uint32_t value, mask;
        std::int32_t offset;
    };
    // The leftmost character is address bit 0. In "1x0x..." bit 0 must be 1 and bit 2 must be 0,
    // so the value is 0x1 and the mask, which marks the bits that count, is 0x5. A "." takes a bit
    // without testing it, as "x" does: thirteen digits and a "." give the mask 0x1FFF.
    const Case cases[] = {
        {"1x0xxxxxxxxxxx 5", 14, true, 0x1, 0x5, 5},
        {"1x0x_xxxx_xxxx_xx 5", 14, true, 0x1, 0x5, 5}, // separators take no bit
        {"0000000000001. 15", 14, true, 0x1000, 0x1FFF, 15},
        {"1x0xxxxxxxxx 5", 12, true, 0x1, 0x5, 5},
        {"1x0xxxxxxxxxxx 17", 14, true, 0x1, 0x5, 17}, // taken; the loader refuses the offset
        {"# 1x0xxxxxxxxxxx 5", 14, false, 0, 0, 0},
        {"%1x0xxxxxxxxxxx 5", 14, false, 0, 0, 0},
        {"1x0x", 14, false, 0, 0, 0},       // shorter than 6 characters
        {"1x0xxxxx 5", 14, false, 0, 0, 0}, // ends before 14 bits
        {"1x2xxxxxxxxxxx 5", 14, false, 0, 0, 0},
        {"1x0xxxxxxxxxxx", 14, false, 0, 0, 0}, // no offset number
        {"1x0xxxxxxxxxxx x", 14, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const auto p = parseNotfLine(c.line, c.bits);
        // Stops here on a mismatch, before the fields of a missing result could be read.
        ASSERT_EQ(p.has_value(), c.taken) << c.line;
        if (p) {
            EXPECT_EQ(p->value, c.value) << c.line;
            EXPECT_EQ(p->mask, c.mask) << c.line;
            EXPECT_EQ(p->offsetNum, c.offset) << c.line;
        }
    }
    // Each word holds the 4-bit offsets of four addresses, the lowest address in the lowest bits.
    // Of the addresses 0 to 15, those with address & 5 equal to 1 are 1, 3, 9 and 11. They are the
    // second and fourth places of words 0 and 2, giving 0x5F5F, and every other place keeps its
    // old F.
    std::vector<std::uint32_t> words(4, 0xFFFF);
    applyNotfPattern(words, {0x1, 0x5, 5});
    EXPECT_EQ(words, (std::vector<std::uint32_t>{0x5F5F, 0xFFFF, 0x5F5F, 0xFFFF}));
    // An offset has to fit its four bits, so 0 to 15 are valid.
    EXPECT_FALSE(validNotfOffset(16));
    EXPECT_FALSE(validNotfOffset(-1));
    EXPECT_TRUE(validNotfOffset(15));
}

// A short line replaces only its first columns: "9 10" after 1 to 8 gives 9 10 3 4 5 6 7 8. The
// blank line counts as a row and repeats that one whole. A ninth number is ignored, so the last
// value is 8. Seven lines are refused.
TEST(HeadDataText, OffsetRamKeepsTheColumnOfTheLineBefore)
{
    std::int32_t values[kOffsetRamValues] = {};
    std::istringstream eight("1 2 3 4 5 6 7 8\n9 10\n\n11 12 13 14 15 16 17 18\n1\n1\n1\n1 2 3 4 5 6 7 8 9\n");
    ASSERT_TRUE(readOffsetRamLines(eight, values));
    EXPECT_EQ(std::vector<std::int32_t>(values, values + 24),
              (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 3, 4, 5, 6, 7, 8, 9, 10, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(values[63], 8);
    std::istringstream seven("1\n2\n3\n4\n5\n6\n7\n");
    EXPECT_FALSE(readOffsetRamLines(seven, values));
}

std::string configPath(const char* name)
{
    return std::string(WAX_SOURCE_DIR) + "/tolmLib/sim/configs/" + name;
}

class HeadDataFiles : public ConsoleFixture {
protected:
    void SetUp() override
    {
        const std::string text = "chain = b45 b46\n[b45]\nboardVersion = 0x00040500\nheadType = 0\nheadImage = " +
                                 configPath("brantor-0.hcd") + "\n[b46]\nboardVersion = 0x00040600\nheadType = 0\n" +
                                 "headImage = " + configPath("brantor-1.hcd") + "\n";
        startConsole("console-hdf", text);
        const double scale = wax::Clock::instance().scale();
        // The scale is raised only for the discovery and then put back, since the clock is shared
        // by the whole process.
        wax::Clock::instance().setScale(1000.0); // the heads' start-up waits
        run("discoverHw");
        wax::Clock::instance().setScale(scale);
        run("mapTolm 1,1,1");
        run("mapTolm 1,2,2");
    }
    // Names are relative to the folder that startConsole entered, so the console's commands and
    // these helpers mean the same files. The stream closes within the statement, before a command
    // reads the file.
    static void write(const char* name, const std::string& text) { std::ofstream(name) << text; }
    static std::vector<std::string> lines(const char* name)
    {
        std::ifstream in(name);
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    }
};

TEST_F(HeadDataFiles, NotfPatternOnABoardBelow46Uses14AddressBits)
{
    // The first three lines are skipped without a message. The last one parses, so it is printed
    // before its offset 16 is refused, and the pattern loaded before it stays in force.
    write("notf.txt", "# a comment\n%another\nshort\n1x0xxxxxxxxxxx 5\n1x0xxxxxxxxxxx 16\n");
    EXPECT_EQ(run("loadNotfPatterns 1,1,notf.txt"),
              "patternAddress:0x1 patternMask:0x5 offsetNum:5\n"
              "patternAddress:0x1 patternMask:0x5 offsetNum:16\n"
              "Head::loadNotfPatterns:error..............bad offsetNum: 16 S/B 0 to 15.\n");
    run("dumpPatternRam 1,1,ram.txt");
    const auto ram = lines("ram.txt");
    ASSERT_EQ(ram.size(), 4096u);
    // Fourteen address bits at four addresses a word make 4096 words. Odd words have address bit 2
    // set and never match. In even words the second and fourth addresses match, which gives 5050.
    for (std::size_t w = 0; w < ram.size(); ++w)
        ASSERT_EQ(ram[w], w % 2 == 0 ? "5050" : "0") << w;
    // The head's pattern memory holds the same 16-bit words.
    EXPECT_EQ(driver_->headWord(0, 1, 0x70000), 0x5050u);
    EXPECT_EQ(driver_->headWord(0, 1, 0x70001), 0u);
    EXPECT_EQ(driver_->headWord(0, 1, 0x70FFE), 0x5050u);
}

TEST_F(HeadDataFiles, NotfPatternOnABoardOf46Uses12AddressBits)
{
    write("notf14.txt", "1x0xxxxxxxxxxx 5\n"); // a 14-bit pattern: read as 12 bits and an offset "x 5"
    write("notf12.txt", "1x0xxxxxxxxx 5\n");
    // A line that does not parse at this width is skipped silently, so nothing is printed.
    EXPECT_EQ(run("loadNotfPatterns 1,2,notf14.txt"), "");
    EXPECT_EQ(run("loadNotfPatterns 1,2,notf12.txt"), "patternAddress:0x1 patternMask:0x5 offsetNum:5\n");
    run("dumpPatternRam 1,2,ram.txt");
    const auto ram = lines("ram.txt");
    ASSERT_EQ(ram.size(), 4096u); // always 4096 lines, the loaded 1024 first
    // Twelve address bits fill 1024 words. Word 1022 is the last even one and holds the pattern,
    // 1023 is odd, and 1024 lies past the loaded part.
    EXPECT_EQ(ram[0], "5050");
    EXPECT_EQ(ram[1022], "5050");
    EXPECT_EQ(ram[1023], "0");
    EXPECT_EQ(ram[1024], "0");
}

TEST_F(HeadDataFiles, PatternRamRoundTripAndStandardOutputInHex)
{
    // The blank third line repeats 12, and the final 7 fills all the remaining words.
    write("pr.txt", "abcd\n0x12\n\n7\n");
    run("loadPatternRam 1,2,pr.txt");
    const std::string shown = run("dumpPatternRam 1,2");
    EXPECT_EQ(shown.substr(0, 20), "abcd 12 12 7 7 7 7 7");
    // One space follows each of the 4096 words, and a single line break ends the dump.
    EXPECT_EQ(std::count(shown.begin(), shown.end(), ' '), 4096);
    EXPECT_EQ(shown.back(), '\n');
    run("dumpPatternRam 1,2,pr_dump.txt");
    // The file dump has no 0x prefixes, so an equal result shows that the loader reads it back as
    // hexadecimal.
    run("loadPatternRam 1,2,pr_dump.txt");
    EXPECT_EQ(run("dumpPatternRam 1,2"), shown);
}

TEST_F(HeadDataFiles, OffsetRamNeedsEightLinesAndPacksTwoValuesAWord)
{
    write("seven.txt", "1 2 3 4 5 6 7 8\n1\n1\n1\n1\n1\n1\n");
    // The contents are taken before the refused load, to show that it changes nothing.
    const std::string before = run("dumpOffsetRam 1,1");
    EXPECT_EQ(run("loadOffsetRam 1,1,seven.txt"),
              "Head::loadOffsetRam:error..............need 8 lines of 8 per line\n");
    EXPECT_EQ(run("dumpOffsetRam 1,1"), before);
    // Builds the rows 100 to 163 with a space after each number, exactly as the dump prints them,
    // so input and dump can be compared as text.
    std::string eight;
    for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 8; ++c)
            eight += std::to_string(8 * r + c + 100) + " ";
        eight += "\n";
    }
    write("eight.txt", eight);
    EXPECT_EQ(run("loadOffsetRam 1,1,eight.txt"), "");
    EXPECT_EQ(run("dumpOffsetRam 1,1"), eight);
    run("dumpOffsetRam 1,1,offsets.txt");
    EXPECT_EQ(lines("offsets.txt").size(), 8u);
    EXPECT_EQ(lines("offsets.txt")[7], "156 157 158 159 160 161 162 163 ");
    // The even-numbered value sits in the low 9 bits and the next one above it. Word 0 holds 100
    // and 101, (101 << 9) | 100 = 0xCA64, and word 31 holds 162 and 163.
    for (std::uint32_t k = 0; k < 32; ++k)
        EXPECT_EQ(driver_->headWord(0, 0, 0x48000 + k), ((101 + 2 * k) << 9) | (100 + 2 * k)) << k;
}

TEST_F(HeadDataFiles, PerJetDumpsWriteOneNumberALine)
{
    run("setNorm 1,1,1,1,-1");
    run("dumpNorm 1,1,1,norm.txt");
    const auto norm = lines("norm.txt");
    ASSERT_EQ(norm.size(), 5544u);
    EXPECT_EQ(norm[0], "-1");
    run("dumpJetMask 1,1,mask.txt");
    EXPECT_EQ(lines("mask.txt").size(), 5544u);
    // Jets count from 1 in the command and lines from 0 here, so jet 2 is found at index 1.
    run("setAutofireMask 1,1,2,2");
    run("dumpAutofireMask 1,1,af.txt");
    EXPECT_EQ(lines("af.txt")[1], "2");
    // A folder that does not exist makes the open fail, which the console reports with the path.
    EXPECT_EQ(run("dumpNorm 1,1,1,/no/such/folder/norm.txt"),
              "Head::dumpNorm:file open error: /no/such/folder/norm.txt\n");
}

} // namespace
} // namespace tolm::console::test
