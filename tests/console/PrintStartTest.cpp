// Console print starts against simulated boards: the operator's stop flag ends printMultiPassPos's wait for
// page active.

#include "ConsoleFixture.h"

#include "console/ConsoleFlags.h"
#include "console/Corvane.h"
#include "port/BoardDriverPort.h"
#include "sim/SimBoardDriver.h"
#include "tolmapi.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <chrono>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include <unistd.h>

namespace tolm::console::test {
namespace {

namespace fs = std::filesystem;

class PrintStart : public ConsoleFixture {
protected:
    void SetUp() override
    {
        startConsole("console-print", defaultMachine());
        run("discoverHw");
        run("mapTolm 1,1,1");
    }
    void TearDown() override
    {
        stopPrinting();
        ConsoleFixture::TearDown();
    }

    // Runs the line on a thread of its own while `drive` is called until the line has ended (or a generous
    // safety net has passed); answers the line's output.
    template <typename Drive>
    std::string runWhile(const std::string& line, Drive drive)
    {
        std::atomic<bool> done{false};
        testing::internal::CaptureStdout();
        std::thread console([&] {
            corvane()->executeCmdLine(line.c_str(), false);
            done.store(true);
        });
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done.load() && std::chrono::steady_clock::now() < giveUp) {
            drive();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (!done.load())
            stopFlag.store(1); // let the thread end before the test fails
        console.join();
        EXPECT_TRUE(done.load()) << line << " did not end";
        return testing::internal::GetCapturedStdout();
    }
};

TEST_F(PrintStart, StopFlagEndsTheWait)
{
    run("setPrintStartPos 0,-1000");
    std::string out = runWhile("printMultiPassPos", [] { stopFlag.store(1); });
    EXPECT_NE(out.find("Waiting for printJob pass 1 completion"), std::string::npos) << out;
    EXPECT_EQ(corvane()->settings.dotClockType, 3);
    // No crop was set: the image length of 11 inches at 600 dpi crops every board to 1..6600.
    EXPECT_EQ(corvane()->settings.imageCropLead, 1);
    EXPECT_EQ(corvane()->settings.imageCropTrail, 6600);
}

// The carriage moves only while the console waits for the page signal of board 1 (it has armed the page-active
// edge): a page that came and went before the wait began would never be seen, as on the machine, where the
// motion starts after the print is set up.
TEST_F(PrintStart, MultiPassPrintEndsOnEncoderMoves)
{
    constexpr std::uint32_t kPageActiveBit = 0x10;
    run("mapTolm 1,2,2");
    run("mapTolm 1,3,3");
    for (const int passes : {1, 3}) {
        SCOPED_TRACE(passes);
        run("setPrintStartPos 0,-1000");
        run("setNumPasses " + std::to_string(passes));
        driver_->clearRequestLog();
        int moves = 0;
        const std::string out = runWhile("printMultiPassPos", [&] {
            if (((driver_->irqMask(0, true) | driver_->irqMask(0, false)) & kPageActiveBit) == 0)
                return;
            driver_->advanceEncoder(0, 500);
            ++moves;
        });
        for (int p = 1; p <= passes; ++p)
            EXPECT_NE(out.find("Waiting for printJob pass " + std::to_string(p) + " completion"), std::string::npos)
                << out;
        EXPECT_EQ(out.find("Waiting for printJob pass " + std::to_string(passes + 1)), std::string::npos);
        EXPECT_GT(moves, 0);
        for (int board = 0; board < 3; ++board)
            EXPECT_EQ(driver_->sourceLevels(board) & kPageActiveBit, 0u) << "the last page has ended on " << board;
    }
}

// The library's log of its calls: print registers every mapped board's interrupt handler again with the PLL bit
// (0x40) added to the rising mask exactly for the encoder sources (1, 3, 4); stop registers it without.
TEST_F(PrintStart, TheLogShowsThePllBitOnlyForEncoderSources)
{
    {
        std::ofstream create(dir_ / "tolmLog.txt");
    } // the library writes its log only where one exists
    run("discoverHw");
    std::size_t seen = 0;
    // Board numbers and rising masks of the handler registrations logged since the last call.
    auto registrations = [&] {
        std::ifstream in(dir_ / "tolmLog.txt", std::ios::binary);
        const std::string log{std::istreambuf_iterator<char>(in), {}};
        std::vector<std::pair<int, int>> found;
        const std::string fresh = log.substr(std::min(seen, log.size()));
        // Each line "tolmSetIrqHandler(<board>, <handler>, <rising>, <falling>, ...": board and rising mask.
        // (Parsed by hand: GCC's sanitizer build warns inside std::regex.)
        const std::string call = "tolmSetIrqHandler(";
        for (std::size_t at = fresh.find(call); at != std::string::npos; at = fresh.find(call, at + 1)) {
            const std::size_t handlerEnd = fresh.find(", ", fresh.find(", ", at) + 2);
            if (handlerEnd == std::string::npos)
                break;
            found.emplace_back(std::atoi(fresh.c_str() + at + call.size()), std::atoi(fresh.c_str() + handlerEnd + 2));
        }
        seen = log.size();
        return found;
    };
    registrations();
    run("print");
    run("stop");
    EXPECT_TRUE(registrations().empty()) << "no mapped head, no registration";

    const struct {
        const char* source;
        bool pll;
    } sources[] = {{"autofire", false}, {"autofireMaster", false}, {"external", false},
                   {"encoder", true},   {"encoderPos", true},      {"encoderDelay", true}};
    for (const int heads : {1, 3}) {
        for (int h = 1; h <= heads; ++h)
            run("mapTolm 1," + std::to_string(h) + "," + std::to_string(h));
        for (const auto& s : sources) {
            SCOPED_TRACE(std::to_string(heads) + " heads, " + s.source);
            run(std::string("setDotClockSource ") + s.source);
            registrations();
            run("print");
            std::vector<int> withPll;
            for (const auto& [board, rising] : registrations())
                if (rising & 0x40)
                    withPll.push_back(board);
            EXPECT_EQ(withPll.size(), s.pll ? std::size_t(heads) : 0u);
            run("stop");
            const auto stopped = registrations();
            EXPECT_EQ(stopped.size(), std::size_t(heads));
            for (const auto& [board, rising] : stopped)
                EXPECT_EQ(rising & 0x40, 0) << "board " << board;
        }
    }
}

// The first pass starts its page the non-fire length (320 pixels at 600 dpi: 13546 um) after the print-start
// position, before it in reverse; a crop longer than the 11-inch page is cut to it.
TEST_F(PrintStart, NonFireOffsetAndCropOfTheFirstPass)
{
    constexpr std::uint32_t kPageStartCount = 0x20024;
    const float countsPerInch = corvane()->settings.encoderResCountsPerInch;
    struct Case {
        const char* reverse;
        std::int32_t startUm; // print-start position + the pass offset
    };
    for (const Case c : {Case{"0", 0 + 13546}, Case{"1", -1000 - 13546}}) {
        SCOPED_TRACE(c.reverse);
        run("discoverHw"); // fresh heads: their non-fire length is still the full one
        run("mapTolm 1,1,1");
        run(std::string("setReversePrint ") + c.reverse);
        run("setPrintStartPos 0,-1000");
        run("cropImage 100,20000");
        runWhile("printMultiPassPos", [] { stopFlag.store(1); });
        EXPECT_EQ(corvane()->settings.imageCropLead, 100);
        EXPECT_EQ(corvane()->settings.imageCropTrail, 6699);
        const auto expected = static_cast<std::int32_t>(
            std::trunc(4.0 * double(float(c.startUm) * countsPerInch / 25400.0f)));
        EXPECT_EQ(expected, c.startUm > 0 ? 997 : -1071); // 467.55 counts per inch, four per count
        EXPECT_EQ(static_cast<std::int32_t>(driver_->writtenReg(0, kPageStartCount)), expected);
    }
    run("setReversePrint 0");
}

// A BMP as the image commands read it: rows in file order, the first pixel of a row in the highest bits, palette
// entries (blue, green, red, 0) given here by their blue byte.
void writeBmp(const fs::path& path, int bitsPerPixel, int yDpi, const std::vector<std::uint8_t>& blues,
              const std::vector<std::vector<int>>& rows)
{
    const int width = static_cast<int>(rows.front().size());
    const int stride = ((width * bitsPerPixel + 7) / 8 + 3) / 4 * 4;
    const auto palette = static_cast<std::uint32_t>(blues.size());
    const std::uint32_t dataOffset = 14 + 40 + 4 * palette;
    std::vector<std::uint8_t> bytes;
    auto u16 = [&](std::uint32_t v) {
        bytes.push_back(std::uint8_t(v));
        bytes.push_back(std::uint8_t(v >> 8));
    };
    auto u32 = [&](std::uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    u16(0x4D42);
    u32(dataOffset + static_cast<std::uint32_t>(stride) * static_cast<std::uint32_t>(rows.size()));
    u32(0);
    u32(dataOffset);
    u32(40);
    u32(static_cast<std::uint32_t>(width));
    u32(static_cast<std::uint32_t>(rows.size()));
    u16(1);
    u16(static_cast<std::uint32_t>(bitsPerPixel));
    u32(0);
    u32(0);
    u32(23622);                                          // 600 dpi across
    u32(static_cast<std::uint32_t>(yDpi * 10000 / 254)); // along the pass
    u32(palette);
    u32(0);
    for (const std::uint8_t blue : blues)
        u32(blue);
    for (const auto& row : rows) {
        std::vector<std::uint8_t> packed(static_cast<std::size_t>(stride), 0);
        for (int x = 0; x < width; ++x) {
            const int bit = x * bitsPerPixel;
            packed[static_cast<std::size_t>(bit / 8)] |= static_cast<std::uint8_t>(row[static_cast<std::size_t>(x)]
                                                                                   << (8 - bitsPerPixel - bit % 8));
        }
        bytes.insert(bytes.end(), packed.begin(), packed.end());
    }
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

using ImageCommands = PrintStart;

// packImageToFile on the default machine (heads of two colours, one bit per pixel): two 3 x 5 BMPs at 300 dpi
// along the pass, packed at the 600 dpi print resolution, against a packing worked out by hand below.
TEST_F(ImageCommands, PackImageToFileWritesThePackingWorkedOutByHand)
{
    // Colour 1, a 4-bit BMP; blue 0, 100, 200 and 255 read as levels 3, 2, 1 and 0. Palette index per line:
    //   line 0: 1 0 2    line 1: 0 1 3    line 2: 3 3 0    line 3: 0 2 1    line 4: 1 0 1
    writeBmp(dir_ / "one.bmp", 4, 300, {255, 0, 100, 200}, {{1, 0, 2}, {0, 1, 3}, {3, 3, 0}, {0, 2, 1}, {1, 0, 1}});
    // Colour 2, a 1-bit BMP, black (level 3) where 1:
    //   line 0: 1 1 0    line 1: 0 0 0    line 2: 1 0 1    line 3: 0 1 0    line 4: 0 0 1
    writeBmp(dir_ / "two.bmp", 1, 300, {255, 0}, {{1, 1, 0}, {0, 0, 0}, {1, 0, 1}, {0, 1, 0}, {0, 0, 1}});
    run("resetGather"); // the images go into fresh buffers, not into ones composed before
    run("loadImageFile 1,one.bmp");
    run("loadImageFile 2,two.bmp");
    const std::string out = run("packImageToFile 1,packed.pi");
    EXPECT_NE(out.find("packedImgHeight = 10"), std::string::npos) << out;

    // 300 dpi packed at 600: ten pixels per row, pixel k from line k / 2. One bit per pixel keeps the level's
    // low bit, so level 2 (palette index 2) prints nothing. Each BMP column is one packed row:
    //   colour 1, column 0: lines 1 0 1 0 1 -> pixels 1100110011 -> 0x333
    //             column 1: lines 0 1 1 0 0 -> pixels 0011110000 -> 0x03C
    //             column 2: lines 0 1 0 1 1 -> pixels 0011001111 -> 0x3CC
    //   colour 2, column 0: lines 1 0 1 0 0 -> pixels 1100110000 -> 0x033
    //             column 1: lines 1 0 0 1 0 -> pixels 1100001100 -> 0x0C3
    //             column 2: lines 0 0 1 0 1 -> pixels 0000110011 -> 0x330
    // (pixel 0 is the lowest bit).
    const std::vector<std::uint32_t> expected = {0, 0, 2,     1,     3,     10,    600,   600,  0,
                                                 0, 0, 0x333, 0x03C, 0x3CC, 0x033, 0x0C3, 0x330};
    std::ifstream file(dir_ / "packed.pi", std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(file), {}};
    ASSERT_EQ(bytes.size(), expected.size() * 4);
    std::vector<std::uint32_t> words(expected.size());
    for (std::size_t i = 0; i < words.size(); ++i)
        for (int b = 0; b < 4; ++b)
            words[i] |= std::uint32_t(static_cast<std::uint8_t>(bytes[i * 4 + std::size_t(b)])) << (8 * b);
    EXPECT_EQ(words, expected);
    run("resetGather");
}

} // namespace
} // namespace tolm::console::test
