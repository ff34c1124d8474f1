// Brantor head FPGA images written into the simulated head's SPI flash and verified, with the size and version
// rules, and an old head's calibration moved out of the working image's way.

#include "BrantorFixture.h"

#include <gtest/gtest.h>

#include <fstream>

namespace tolm::test {
namespace {

using BrantorFlash = BrantorFixture;

std::string imageFile(const std::filesystem::path& dir, const std::string& name, std::size_t bytes)
{
    const std::string path = (dir / name).string();
    std::vector<char> data(bytes);
    // The i / 251 term breaks the 256-byte period of i * 7: byte 0 is 0 but byte 256 is 1, so a
    // block written to the wrong place does not compare equal. Content depends on the position
    // alone, so two files of the same size are identical whatever their names.
    for (std::size_t i = 0; i < bytes; ++i)
        data[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    // The stream is a temporary, so the file is flushed and closed before the path is returned.
    std::ofstream(path, std::ios::binary).write(data.data(), static_cast<std::streamsize>(bytes));
    return path;
}

TolmStatus flash(CBrantor& head, const std::string& path, bool golden, std::string* out = nullptr)
{
    TolmStatus status = tolmSuccess;
    // captureStdout() returns only the text, so the status leaves the lambda by reference.
    std::string text = captureStdout([&] { status = head.flashFpga(path.c_str(), golden ? 1 : 0); });
    if (out)
        *out = text;
    return status;
}

TEST_F(BrantorFlash, GoldenSizeLimitEndsWithHeadFpga45)
{
    start(0x00040400);
    const std::string big = imageFile(dir, "golden.bin", 700000);
    std::string out;
    EXPECT_EQ(flash(head(), big, true, &out), tolmFailure);
    EXPECT_EQ(out, "\nError: fpga binary is too large for golden copy storage: 700000.\n");
    // The size is checked before the head is touched: a refused image causes no write at all.
    EXPECT_TRUE(headRequests(sim::RequestKind::WriteHead).empty());
    TearDown();
    SetUp();
    start(0x00040500);
    const std::string again = imageFile(dir, "golden.bin", 700000);
    EXPECT_EQ(flash(head(), again, true, &out), tolmSuccess) << out;
    EXPECT_NE(out.find("Verification successful.\n"), std::string::npos);
}

TEST_F(BrantorFlash, TheWorkingImageBeforeFpga45NeedsAGoldenOneFirst)
{
    start(0x00040400);
    const std::string working = imageFile(dir, "working.bin", 100000);
    std::string out;
    EXPECT_EQ(flash(head(), working, false, &out), tolmFailure);
    EXPECT_EQ(out, "\nError: flashing working copy of fpga requires current fpga version 4.5 or greater.\n");
    // The head stays at 4.4 throughout, so it is this golden image, and no version change, that
    // makes the same working file acceptable on the second attempt.
    EXPECT_EQ(flash(head(), imageFile(dir, "golden.bin", 1000), true), tolmSuccess);
    EXPECT_EQ(flash(head(), working, false, &out), tolmSuccess) << out;
    EXPECT_NE(out.find("Start flashing file:  " + working + ", at address 0x50000.\n"), std::string::npos);
}

TEST_F(BrantorFlash, OneFullChunkLeavesTheNextSectorAlone)
{
    start();
    // 65536 bytes are 0x8000 words and fill 0xC00000 to 0xC07FFF exactly. The marker sits in the
    // first word after them and would be lost if the end of the image also erased or wrote the
    // next sector.
    driver->setHeadWord(0, port::kHeadSpace16, 0xC08000, 0x1234);
    std::string out;
    EXPECT_EQ(flash(head(), imageFile(dir, "golden.bin", 65536), true, &out), tolmSuccess) << out;
    EXPECT_EQ(driver->headWord(0, port::kHeadSpace16, 0xC08000), 0x1234u);
    EXPECT_NE(out.find("containing 65536 bytes.\n"), std::string::npos);
    EXPECT_EQ(flash(head(), imageFile(dir, "empty.bin", 0), true, &out), tolmFailure);
}

TEST_F(BrantorFlash, AFlashThatDiffersStopsReportingAfterTwentyTwoBytes)
{
    start();
    const std::string path = imageFile(dir, "golden.bin", 5000);
    ASSERT_EQ(flash(head(), path, true), tolmSuccess);
    // Word 0x100 is byte 0x200, the address the first message names. The file's bytes there run 2,
    // 9, 16 and so on up to 205, none of them 0, so all 30 zeroed bytes differ and the limit of 22
    // is reached before they end.
    for (std::uint32_t k = 0; k < 15; ++k) // 30 bytes
        driver->setHeadWord(0, port::kHeadSpace16, 0xC00100 + k, 0x0000);
    std::string out;
    TolmStatus status = tolmSuccess;
    out = captureStdout([&] { status = head().verifyFpga(path.c_str(), 1); });
    EXPECT_EQ(status, tolmFailure);
    std::size_t lines = 0;
    // Stepping one past each hit keeps find() from returning the same line again.
    for (std::size_t at = 0; (at = out.find("Mismatch at address", at)) != std::string::npos; ++at)
        ++lines;
    EXPECT_EQ(lines, 22u);
    EXPECT_NE(out.find("Mismatch at address 00000200:  read 00000000"), std::string::npos) << out;
    EXPECT_NE(out.find("Exiting after 22 error limit reached.\n"), std::string::npos);
    EXPECT_EQ(out.find("Reached end-of-file"), std::string::npos);

    // A chunk the board does not write is found by the verification.
    sim::FaultRule fail;
    fail.kind = sim::RequestKind::WriteHead;
    fail.addressLow = 0xC00000;
    // The range holds 4096 words, more than the 2500 of the image, so none of its data arrives.
    // other.bin has the same bytes as golden.bin, so a flash left untouched differs from it only
    // through the words zeroed above.
    fail.addressHigh = 0xC00FFF;
    fail.count = -1;
    driver->addFault(fail);
    EXPECT_EQ(flash(head(), imageFile(dir, "other.bin", 5000), true, &out), tolmFailure);
    EXPECT_TRUE(out.ends_with("Verification FAILED.\n")) << out;
}

TEST_F(BrantorFlash, AnOldHeadKeepsItsCalibrationThroughAnUpgrade)
{
    start(0x00030900);
    std::vector<std::uint32_t> calibration(256);
    // Sector 12 starts at word 12 * 0x8000 = 0x60000, where a head before 4.0 keeps its
    // calibration; sector 24 starts at 0xC0000, where the last loop looks for the same words.
    for (std::uint32_t k = 0; k < calibration.size(); ++k)
        calibration[k] = driver->headWord(0, port::kHeadSpace16, 0xC60000 + k);
    // The first flashing moves the sectors, the next finds them moved.
    std::string out;
    // This golden image is also what allows the working image below on a head older than 4.5.
    ASSERT_EQ(flash(head(), imageFile(dir, "golden.bin", 1000), true, &out), tolmSuccess);
    EXPECT_NE(out.find("Copying head spi flash sector 12 to 24\n"), std::string::npos);
    EXPECT_NE(out.find("Copying head spi flash sector 11 to 23\n"), std::string::npos);
    ASSERT_EQ(flash(head(), imageFile(dir, "working.bin", 0xC0000), false, &out), tolmSuccess) << out.substr(0, 2000);
    EXPECT_EQ(out.find("Copying head spi flash sector 12"), std::string::npos);
    // Where head FPGA 4.0 and later read the calibration image.
    for (std::uint32_t k = 0; k < calibration.size(); ++k)
        ASSERT_EQ(driver->headWord(0, port::kHeadSpace16, 0xCC0000 + k), calibration[k]) << k;
}

} // namespace
} // namespace tolm::test
