// Programming and verifying the board FPGA's configuration flash through the SPI window, and the PCIe
// disconnect time-out.

#include "PeripheryFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace tolm::test {
namespace {

// Drives the flash exports and the lower-level spiEraseSector() and spiProgram() against a
// simulated board, and compares the simulated flash's contents and its log of operations with what
// the file should have produced. Most tests write an image file, run it through flashFrom(), which
// captures the printed output, and then look at flash() and operations(). Erase and program times
// pass on the fixture's clock, so long waits can be measured exactly. The flash holds 0x200000
// bytes, that is 32 sectors of 0x10000. The last test covers the PCIe time-out register instead.
constexpr std::size_t kFlashBytes = 0x200000;

// The fixed seed gives the same bytes on every run, so a failure can be repeated. The cast keeps
// the low eight bits of each number.
std::vector<std::uint8_t> randomBytes(std::size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<std::uint8_t> bytes(count);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(random());
    return bytes;
}

class FpgaFlash : public PeripheryFixture {
protected:
    // The temporary stream is destroyed at the end of its statement, so the file is flushed and
    // closed before the path is handed to the code under test. An empty vector still creates a
    // file, of zero length.
    std::string writeImage(const std::string& name, const std::vector<std::uint8_t>& bytes)
    {
        const std::string path = (dir / name).string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    // Copies the contents out inside the callback, so the caller keeps a snapshot that later
    // erases or programs do not change.
    std::vector<std::uint8_t> flash()
    {
        std::vector<std::uint8_t> contents;
        withPeriphery([&](sim::SimPeriphery& p) { contents = p.flash().contents(); });
        return contents;
    }
    // Returns the simulated flash's own record of erases and programs as text, in the order they
    // happened.
    std::vector<std::string> operations()
    {
        std::vector<std::string> done;
        withPeriphery([&](sim::SimPeriphery& p) { done = p.flash().operations(); });
        return done;
    }
    // Always flashes board 1. The printed text comes back through output, because the status alone
    // does not tell which step failed.
    TolmStatus flashFrom(const std::string& path, std::string& output)
    {
        TolmStatus status = tolmSuccess;
        output = captureStdout([&] { status = tolmFlashFpgaFromFile(1, path.c_str()); });
        return status;
    }
};

TEST_F(FpgaFlash, WholeFlashProgramsVerifiesAndIsSavedByteForByte)
{
    sim::SimPeripheryDescription periphery;
    // Naming an image file makes the simulated flash save its contents there, which the end of the
    // test reads back.
    periphery.flash.imageFile = (dir / "fpga-flash.bin").string();
    startBoard(periphery);
    const auto image = randomBytes(kFlashBytes, 7);
    std::string output;
    ASSERT_EQ(flashFrom(writeImage("image.bin", image), output), tolmSuccess) << output;
    EXPECT_NE(output.find("Verification successful\n"), std::string::npos);
    EXPECT_EQ(flash(), image);
    // 32 sector erases of 600 ms of clock time each, polled every 100 ms.
    EXPECT_GE(clock->elapsedMs(), 32 * 600);

    // The boards are closed before the saved file is opened, so it is complete. The check for
    // ".tmp" makes sure that no partial file is left beside it.
    captureStdout([] { tolmCloseAllBoards(); });
    std::ifstream saved(periphery.flash.imageFile, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, image);
    EXPECT_FALSE(std::filesystem::exists(periphery.flash.imageFile + ".tmp"));
}

// A bad file must be refused while the old flash contents are still intact, since an erase cannot
// be undone.
TEST_F(FpgaFlash, FilesThatCannotBeFlashedAreRefusedBeforeAnyErase)
{
    startBoard();
    std::filesystem::create_directory(dir / "folder");
    // The oversized file exceeds the flash by a single byte, which pins the limit. A folder is
    // reported like a file that cannot be opened.
    const struct {
        std::string path;
        const char* message;
    } cases[] = {
        {writeImage("big.bin", std::vector<std::uint8_t>(kFlashBytes + 1, 0x5A)),
         "TOLM FPGA SPI Flash program too big to fit\n"},
        {writeImage("empty.bin", {}), "FPGA binary file is empty\n"},
        {(dir / "missing.bin").string(), "Error opening FPGA binary file\n"},
        {(dir / "folder").string(), "Error opening FPGA binary file\n"},
    };
    for (const auto& c : cases) {
        std::string output;
        EXPECT_EQ(flashFrom(c.path, output), tolmFailure) << c.path;
        EXPECT_NE(output.find(c.message), std::string::npos) << output;
    }
    EXPECT_TRUE(operations().empty());
    // Stricter than the empty operation list: not even a register write may have reached the
    // board.
    EXPECT_TRUE(requests(sim::RequestKind::WriteRegs, 0).empty());
}

// Programming works in words of four bytes, so five bytes are rounded up to eight. The padding is
// 0xFF, the same value an erased byte has.
TEST_F(FpgaFlash, FiveBytesProgramEightAndVerifyTheFifthAlone)
{
    startBoard();
    const std::vector<std::uint8_t> image{0x12, 0x34, 0x56, 0x78, 0x9A};
    std::string output;
    ASSERT_EQ(flashFrom(writeImage("five.bin", image), output), tolmSuccess) << output;
    EXPECT_EQ(operations(), (std::vector<std::string>{"erase 0x0", "program 0x0 8"}));
    const auto contents = flash();
    // The ninth byte lies beyond the programmed range and must still read as erased.
    EXPECT_EQ(std::vector<std::uint8_t>(contents.begin(), contents.begin() + 9),
              (std::vector<std::uint8_t>{0x12, 0x34, 0x56, 0x78, 0x9A, 0xFF, 0xFF, 0xFF, 0xFF}));
    // The verify reads one word, then the last byte alone through the one-byte held window.
    std::vector<std::uint32_t> reads;
    for (const auto& r : requests(sim::RequestKind::ReadRegs, 0))
        if (r.address >= 0x8000 && r.address < 0xC000 && r.address != 0xA400)
            reads.push_back(r.address);
    EXPECT_EQ(reads.back(), 0x8000u);
    std::size_t lastByteReads = 0;
    // Exactly one single-word read of 0xA400 may return the fifth byte, 0x9A. The comparison
    // counts as 0 or 1 in the sum.
    for (const auto& r : requests(sim::RequestKind::ReadRegs, 0))
        lastByteReads += r.address == 0xA400 && r.data.size() == 1 && r.data[0] == 0x9A;
    EXPECT_EQ(lastByteReads, 1u);
}

// 16 bytes from 0x1FC cross the 256-byte page boundary at 0x200, so they are split into 4 bytes
// before it and 12 after.
TEST_F(FpgaFlash, ProgramSplitsAtPageBoundaries)
{
    CTolm& board = startBoard();
    std::uint32_t words[4] = {0x01020304, 0x05060708, 0x090A0B0C, 0x0D0E0F10};
    EXPECT_EQ(board.spiEraseSector(0), 0);
    EXPECT_EQ(board.spiProgram(0x1FC, words, 16), 0);
    EXPECT_EQ(operations(), (std::vector<std::string>{"erase 0x0", "program 0x1fc 4", "program 0x200 12"}));
    const auto contents = flash();
    // Words go into the flash with the most significant byte first: 0x01020304 puts 0x01 at 0x1FC.
    // The last byte, 0x10, lands at 0x1FC + 15 = 0x20B.
    EXPECT_EQ(contents[0x1FC], 0x01);
    EXPECT_EQ(contents[0x200], 0x05);
    EXPECT_EQ(contents[0x20B], 0x10);
}

// The third case starts inside the flash but ends at 0x1FFFFC + 8 = 0x200004, and the message
// gives that end address in decimal, 2097156.
TEST_F(FpgaFlash, ProgramArgumentChecks)
{
    CTolm& board = startBoard();
    std::uint32_t word = 0;
    const struct {
        std::uint32_t address, bytes;
        const char* message;
    } cases[] = {
        {0, 3, "\n###  CTolm::spiProgram(): byte count isn't a multiple of 4: 3.  ###\n\n"},
        {2, 4, "\n###  CTolm::spiProgram(): addr isn't a multiple of 4: 2.  ###\n\n"},
        {0x1FFFFC, 8, "\n###  CTolm::spiProgram():  Attempt to write past end of SPI Flash memory: 2097156.  ###\n\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(captureStdout([&] { EXPECT_EQ(board.spiProgram(c.address, &word, c.bytes), -1); }), c.message);
    // 0x200000 is the first address past the flash and is refused, while -1 is accepted as the
    // request for a bulk erase.
    EXPECT_EQ(captureStdout([&] { EXPECT_EQ(board.spiEraseSector(0x200000), -1); }),
              "\nspiEraseSector(): addr is too large: \n");
    EXPECT_TRUE(operations().empty());
}

// The protection is noticed before programming, and the message carries the status value as a
// decimal number.
TEST_F(FpgaFlash, ProtectedFlashIsRefusedWithItsStatus)
{
    sim::SimPeripheryDescription periphery;
    periphery.flash.protect = true;
    CTolm& board = startBoard(periphery);
    std::uint32_t word = 0;
    EXPECT_EQ(captureStdout([&] { EXPECT_EQ(board.spiProgram(0, &word, 4), -1); }),
              "\n###  CTolm::spiProgram(): SPI Flash is write-protected: 28.  ###\n\n");
}

TEST_F(FpgaFlash, BulkEraseWaitsOnTheClock)
{
    CTolm& board = startBoard();
    std::uint32_t word = 0;
    // The sector is erased and a zero word is programmed first, so that 0xFF at 0x30000 afterwards
    // is proof of the bulk erase. The clock is read after this, which leaves the sector's own
    // erase time out.
    ASSERT_EQ(board.spiEraseSector(0x30000), 0);
    ASSERT_EQ(board.spiProgram(0x30000, &word, 4), 0);
    const auto before = clock->elapsedMs();
    EXPECT_EQ(board.spiEraseSector(-1), 0);
    EXPECT_EQ(clock->elapsedMs() - before, 20000); // polled once a second until the 20 s erase ends
    EXPECT_EQ(operations().back(), "bulk erase");
    EXPECT_EQ(flash()[0x30000], 0xFF);
}

// Each fault is checked from the detailed message up to the export's closing one where both are
// listed, and the status must be tolmFailure every time.
TEST_F(FpgaFlash, EachFlashFaultEndsInItsMessageAndFailure)
{
    const struct {
        const char* name;
        std::function<void(sim::SimFlashDescription&)> fault;
        std::vector<const char*> messages;
    } cases[] = {
        {"erase stuck",
         [](auto& f) { f.eraseStuck = true; },
         {"\nspiEraseSector():  Sector erase didn't finish within 3.3 seconds.\n", "Error erasing FPGA SPI sector\n",
          "Failed FLASH of FPGA\n"}},
        {"program stuck",
         [](auto& f) { f.programStuck = true; },
         {"\n###  CTolm::spiProgram(): page write didn't complete within ~30ms.  ###\n\n",
          "Error prograqmming FPGA SPI sector\n", "Failed FLASH of FPGA\n"}},
        {"write enable lost",
         [](auto& f) { f.welLost = true; },
         {"\nspiEraseSector(): SPI Flash is not write-enabled.\n", "Error erasing FPGA SPI sector\n"}},
        {"stuck bits",
         [](auto& f) {
             // A stuck bit reads as 0 although 1 was programmed. Byte 0x10005 is the second of the
             // word at 0x10004, so the difference appears as 0x00000000 in the flash against
             // 0x00810000 in the file.
             f.stuckBits = {{0x10005, 0x81}};
         },
         {"\nSPI Flash verify failure:    0x10004: 0x00000000 <> 0x00810000\n",
          "\n\nSPI Flash verify completed with 1 errors.\n\n", "\nVERIFCATION FAILED for FLASHED FPGA\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::SimPeripheryDescription periphery;
        c.fault(periphery.flash);
        startBoard(periphery);
        // 0x10010 bytes reach 16 bytes into the second sector, so the stuck byte is tested beyond
        // the first sector.
        std::vector<std::uint8_t> image(0x10010, 0);
        image[0x10005] = 0x81;
        std::string output;
        EXPECT_EQ(flashFrom(writeImage("image.bin", image), output), tolmFailure);
        for (const char* message : c.messages)
            EXPECT_NE(output.find(message), std::string::npos) << message << "\nin:\n" << output;
        // Each case needs a board with its own fault, so the fixture is taken down and set up
        // again by hand. After the last case it is left set up for GoogleTest's own TearDown().
        TearDown();
        SetUp();
    }
}

TEST_F(FpgaFlash, ProgressOfThreeSectors)
{
    startBoard();
    std::string output;
    // Three full sectors end at 3 x 0x10000 - 1 = 0x2FFFF, the address in the progress text. The
    // whole output is compared, so any extra line fails the test.
    ASSERT_EQ(flashFrom(writeImage("three.bin", randomBytes(3 * 0x10000, 3)), output), tolmSuccess);
    EXPECT_EQ(output, "\nAddress:        0x0    0x10000    0x20000 "
                      "\nSPI Flash programmed through address    0x2ffff.\n"
                      "VerifyFpga\n"
                      "\nAddress:        0x0    0x10000    0x20000 "
                      "\n\nSPI Flash verify completed without errors.\n\n"
                      "Verification successful\n");
}

// All 256 words differ, since an erased flash reads 0xFFFFFFFF and the file holds zeros. The
// report stops after 22 of them: the last is at 21 x 4 = 0x54 and 0x58 must not appear.
TEST_F(FpgaFlash, VerifyReportsAtMostTwentyTwoDifferences)
{
    startBoard();
    std::string output;
    TolmStatus status = tolmSuccess;
    const std::string path = writeImage("zeros.bin", std::vector<std::uint8_t>(1024, 0));
    output = captureStdout([&] { status = tolmVerifyFpgaFromFile(1, path.c_str()); });
    EXPECT_EQ(status, tolmFailure);
    EXPECT_NE(output.find("\n\nSPI Flash verify completed with 22 errors.\n\n"), std::string::npos);
    EXPECT_NE(output.find("\nSPI Flash verify failure:       0x54: 0xffffffff <> 0x00000000\n"), std::string::npos);
    EXPECT_EQ(output.find("0x58:"), std::string::npos);
}

// The word holds the ticks above an 8-bit mask. The values fit a tick of 0.96 us, rounded down:
// 1000 / 0.96 = 1041.67 gives 1041. Negative times become 0, and from 16106128 us on the count is
// held at its 24-bit maximum, 0xFFFFFF. A mask of 0x1FF is cut to 0xFF, so it cannot spill into
// the ticks.
TEST_F(FpgaFlash, PcieDisconnectTicks)
{
    startBoard();
    const struct {
        int timeoutUs, mask;
        std::uint32_t word;
    } cases[] = {
        {1000, 1, (1041u << 8) | 1}, {-5, 0x1FF, 0xFF},           {16106127, 2, 0xFFFFFF02},
        {16106128, 3, 0xFFFFFF03},   {0x7FFFFFFF, 0, 0xFFFFFF00},
    };
    for (const auto& c : cases) {
        driver->clearRequestLog();
        EXPECT_EQ(tolmConfigPCIeDisconnect(1, c.timeoutUs, c.mask), tolmSuccess);
        EXPECT_EQ(writes(0), std::vector<std::string>{write(0x18, c.word)}) << c.timeoutUs;
    }
    EXPECT_EQ(tolmConfigPCIeDisconnect(2, 1000, 1), tolmFailure);
}

} // namespace
} // namespace tolm::test
