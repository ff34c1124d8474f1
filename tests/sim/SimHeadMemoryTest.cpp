// Head memory behind the simulated boards: the two views, each family's lanes, and the image file.

#include "SimDriverHarness.h"
#include "sim/SimHeadMemory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

using namespace tolm;
using namespace tolm::sim;
using namespace tolm::sim::test;

namespace {

constexpr std::uint32_t k32 = port::kHeadSpace32;
constexpr std::uint32_t k16 = port::kHeadSpace16;

// The stream is closed on return, so the bytes are in the file before a simulator loads it. Binary
// mode keeps bytes such as 0x0A from being translated on Windows.
void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened gives an empty vector and no error, so callers check the size
// before indexing.
std::vector<std::uint8_t> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Describes a machine with a single head. The tests pass 1 for Quarlin, 2 for Velden, and 0 or
// 0x11223344 for Brantor. The default version has major number 4, which puts a Brantor calibration
// image at word 0xCC0000.
SimDescription oneBoard(std::uint32_t headType, std::uint32_t headVersion = 0x00040600)
{
    SimDescription d;
    SimBoardDescription b;
    b.name = "board0";
    b.headTypeCode = headType;
    b.headVersion = headVersion;
    d.boards.push_back(b);
    return d;
}

} // namespace

TEST(SimHeadMemory, QuarlinViewsShareOnePlainWord)
{
    SimDriverHarness sim(oneBoard(1));
    sim.open(0);
    ASSERT_EQ(sim.writeHead(0, k32, 0x1004F, {0x12345678, 0x9ABCDEF0}).systemError, 0u);
    std::vector<std::uint32_t> words;
    // Starts one word before the written pair and ends one after it, so the zeros at both ends
    // show that the write did not spill over.
    const Done done = sim.readHead(0, k32, 0x1004E, words, 4);
    EXPECT_EQ(done.bytes, 16u);
    EXPECT_EQ(words, (std::vector<std::uint32_t>{0, 0x12345678, 0x9ABCDEF0, 0}));
    // The 16-bit view uses the same word addresses and returns the low half of each word:
    // 0x12345678 reads as 0x5678.
    sim.readHead(0, k16, 0x1004F, words, 2);
    EXPECT_EQ(words, (std::vector<std::uint32_t>{0x5678, 0xDEF0}));
    // A 16-bit write takes the element's low half only.
    sim.writeHead(0, k16, 1, {0xFFFF0001});
    EXPECT_EQ(sim.driver().headWord(0, k32, 1), 1u);

    const auto log = sim.logOf(RequestKind::ReadHead);
    // The log is filtered by kind, so the writes above do not count. Addresses in it are in words,
    // while byteCount is in bytes: 4 words give 16.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].space, k32);
    EXPECT_EQ(log[0].address, 0x1004Eu);
    EXPECT_EQ(log[0].byteCount, 16u);
    EXPECT_EQ(log[1].space, k16);
}

TEST(SimHeadMemory, QuarlinImageBytesSitInTheLowByteFromWord2048AndAreSavedBack)
{
    TempDir dir;
    const std::string image = dir.file("head0.hcd");
    // Much shorter than the 32768 bytes the head holds, so the checks on index 300 can show that
    // the rest is filled with zeros.
    std::vector<std::uint8_t> bytes(300);
    for (std::size_t k = 0; k < bytes.size(); ++k)
        bytes[k] = static_cast<std::uint8_t>(k * 7 + 46);
    writeFile(image, bytes);
    auto description = oneBoard(2); // Velden keeps its image the same way
    description.boards[0].headImageFile = image;
    description.boards[0].saveHeadImage = true;
    {
        SimDriverHarness sim(description);
        sim.open(0);
        std::vector<std::uint32_t> words;
        // Word 2047 lies just before the image and stays 0; image byte k sits in word 2048 + k.
        sim.readHead(0, k32, 2047, words, 3);
        EXPECT_EQ(words, (std::vector<std::uint32_t>{0, bytes[0], bytes[1]}));
        EXPECT_EQ(sim.driver().headWord(0, k32, 2048 + 299), bytes[299]);
        EXPECT_EQ(sim.driver().headWord(0, k32, 2048 + 300), 0u);
        // One byte per word on the way back: the high bits of the word are not part of the image.
        sim.writeHead(0, k32, 2048 + 1, {0x1FF});
        sim.driver().close(sim.handle(0)); // the last close saves
        const auto saved = readFile(image);
        // The save writes the head's full image size, not the 300 bytes that were loaded. The
        // assertion also guards the indexing below.
        ASSERT_EQ(saved.size(), 32768u);
        EXPECT_EQ(saved[0], bytes[0]);
        EXPECT_EQ(saved[1], 0xFF);
        EXPECT_EQ(saved[299], bytes[299]);
        EXPECT_EQ(saved[300], 0);
        // No file with the .saving suffix may be left beside the image once the save is done.
        EXPECT_FALSE(std::filesystem::exists(image + ".saving"));
    }
}

TEST(SimHeadMemory, BrantorFlashLanesRoundTripThroughBothViews)
{
    // An unfamiliar type code such as this one behaves as a Brantor head, just as code 0 does in
    // the tests below.
    SimDriverHarness sim(oneBoard(0x11223344));
    sim.open(0);
    // Blank flash is erased flash.
    EXPECT_EQ(sim.driver().headWord(0, k16, 0xCC0000), 0xFFFFu);
    // The library's packing: word k = data[2k] << 9 | data[2k+1].
    const std::uint32_t written = (0xA5u << 9) | 0x3Cu;
    sim.writeHead(0, k32, 0xCC0000, {written});
    std::vector<std::uint32_t> words;
    sim.readHead(0, k16, 0xCC0000, words, 1);
    // The 32-bit view spreads the two bytes over 9-bit lanes, bits 0-8 and 9-17, while flash
    // stores them side by side: 0x14A3C is kept as 0xA53C.
    EXPECT_EQ(words[0], 0xA53Cu);
    sim.readHead(0, k32, 0xCC0000, words, 1);
    EXPECT_EQ(words[0], written); // a 32-bit copy reads what a 32-bit write wants
    // The ninth bit of each lane is not stored.
    sim.writeHead(0, k32, 0xCC0001, {(1u << 17) | (0x1FFu << 9) | 0x100u});
    // The high lane 0x1FF loses its top bit and becomes 0xFF; the low lane 0x100 has nothing but
    // its ninth bit and becomes 0x00.
    EXPECT_EQ(sim.driver().headWord(0, k16, 0xCC0001), 0xFF00u);
    // Outside the flash window a Brantor head has plain words.
    sim.writeHead(0, k32, 0x100, {0x12345});
    EXPECT_EQ(sim.driver().headWord(0, k32, 0x100), 0x12345u);
}

TEST(SimHeadMemory, BrantorSectorEraseAcceptsTheAddressWithAndWithoutTheWindowBase)
{
    // Both addresses name the same sector: 0xCC0000 less the window base 0xC00000 is 0xC0000. A
    // sector has 0x8000 words, so this is sector 24, ending at 0xCC7FFF.
    for (const std::uint32_t eraseAddress : {0xCC0000u, 0xC0000u}) {
        SCOPED_TRACE(eraseAddress);
        SimDriverHarness sim(oneBoard(0));
        sim.open(0);
        sim.driver().setHeadWord(0, k16, 0xCC0000, 0x1234);
        sim.driver().setHeadWord(0, k16, 0xCC7FFF, 0x5678);
        sim.driver().setHeadWord(0, k16, 0xCC8000, 0x9ABC); // next sector
        // Without the arming write a single all-ones word is just data.
        sim.writeHead(0, k32, eraseAddress, {0xFFFFFFFF});
        EXPECT_EQ(sim.driver().headWord(0, k16, 0xCC7FFF), 0x5678u);
        // Writing 1 to word 0xFFFF arms the erase. The all-ones word that follows then clears the
        // whole sector to 0xFFFF and leaves the next sector alone.
        sim.writeHead(0, k32, 0xFFFF, {1});
        sim.writeHead(0, k32, eraseAddress, {0xFFFFFFFF});
        EXPECT_EQ(sim.driver().headWord(0, k16, 0xCC0000), 0xFFFFu);
        EXPECT_EQ(sim.driver().headWord(0, k16, 0xCC7FFF), 0xFFFFu);
        EXPECT_EQ(sim.driver().headWord(0, k16, 0xCC8000), 0x9ABCu);
    }
}

TEST(SimHeadMemory, StrictBrantorFlashProgramsOnlyZeros)
{
    auto description = oneBoard(0);
    description.boards[0].strictFlash = true;
    SimDriverHarness sim(description);
    sim.open(0);
    sim.writeHead(0, k16, 0xCC0000, {0xF0F0});
    sim.writeHead(0, k16, 0xCC0000, {0x0FFF}); // no erase between: bits only clear
    // Strict flash ands new data into the old: 0xF0F0 & 0x0FFF is 0x00F0. After the erase below,
    // the same write starts from 0xFFFF and is stored unchanged.
    EXPECT_EQ(sim.driver().headWord(0, k16, 0xCC0000), 0x00F0u);
    sim.writeHead(0, k32, 0xFFFF, {1});
    sim.writeHead(0, k32, 0xCC0000, {0xFFFFFFFF});
    sim.writeHead(0, k16, 0xCC0000, {0x0FFF});
    EXPECT_EQ(sim.driver().headWord(0, k16, 0xCC0000), 0x0FFFu);
}

TEST(SimHeadMemory, BrantorFlashEndsAfterItsSectors)
{
    // Flash ends at 0xC00000 + sectors * 0x8000, and the whole request has to fit below that. With
    // 25 sectors the end is 0xCC8000, so sector 24 is reachable; with 24 it is 0xCC0000, and the
    // same request is refused.
    const struct {
        std::uint32_t sectors;
        std::uint32_t word;
        std::uint32_t count;
        bool accepted;
    } cases[] = {
        {32, 0xC00000 + 32 * 32768 - 2, 2, true},  // the last two words of sector 31
        {32, 0xC00000 + 32 * 32768 - 1, 2, false}, // one word into sector 32
        {32, 0xC00000 + 32 * 32768, 1, false},
        {32, 0xFFFFFF, 1, false},
        {25, 0xCC0000, 4, true}, // sector 24, the calibration image
        {24, 0xCC0000, 4, false},
        {24, 0x10045, 1, true}, // head registers are no flash
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sectors << " sectors, word 0x" << std::hex << c.word);
        auto description = oneBoard(0);
        description.boards[0].headFlashSectors = c.sectors;
        SimDriverHarness sim(description);
        sim.open(0);
        std::vector<std::uint32_t> words;
        // Reads through the 16-bit view and writes through the 32-bit view have to agree on the
        // same limit.
        EXPECT_EQ(sim.readHead(0, k16, c.word, words, c.count).systemError == 0, c.accepted);
        EXPECT_EQ(sim.writeHead(0, k32, c.word, std::vector<std::uint32_t>(c.count, 0)).systemError == 0, c.accepted);
    }
}

TEST(SimHeadMemory, ACalibrationImagePastTheFlashIsRefused)
{
    TempDir dir;
    writeFile(dir.file("brantor.hcd"), {46, 0, 3});
    // 24 sectors are numbered 0 to 23, while version 4.6 keeps its image in sector 24. The three
    // bytes are refused for where they would go, not for their size.
    SimHeadMemory memory(HeadFamily::Brantor, 0x00040600, false, 24);
    std::string error;
    EXPECT_FALSE(memory.loadImage(dir.file("brantor.hcd"), error));
    EXPECT_NE(error.find("past the head's flash of 24 sectors"), std::string::npos) << error;
    // Major version 3 puts the image at 0xC60000, which is 0x60000 words into the window, or
    // sector 12, so the same small flash holds it.
    SimHeadMemory older(HeadFamily::Brantor, 0x00030900, false, 24); // image in sector 12
    EXPECT_TRUE(older.loadImage(dir.file("brantor.hcd"), error)) << error;
}

TEST(SimHeadMemory, BrantorImageBaseFollowsTheHeadFpgaMajorVersion)
{
    TempDir dir;
    const std::string image = dir.file("brantor.hcd");
    writeFile(image, {46, 0x00, 0x03, 0x7F, 0xEE});
    const struct {
        std::uint32_t headVersion;
        std::uint32_t firstWord;
    } cases[] = {{0x00030900, 0xC60000}, {0x00040000, 0xCC0000}, {0x00040600, 0xCC0000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.headVersion);
        auto description = oneBoard(0, c.headVersion);
        description.boards[0].headImageFile = image;
        SimDriverHarness sim(description);
        sim.open(0);
        std::vector<std::uint32_t> words;
        // One word more than the five bytes fill, to show that the flash behind the image stays
        // erased.
        sim.readHead(0, k16, c.firstWord, words, 4);
        // Bytes two to a word, the first in bits 8-15; an odd last byte pairs with erased flash.
        EXPECT_EQ(words, (std::vector<std::uint32_t>{0x2E00, 0x037F, 0xEEFF, 0xFFFF}));
    }
}

TEST(SimHeadMemory, ImageFileLargerThanTheHeadHoldsIsReported)
{
    TempDir dir;
    SimHeadMemory memory(HeadFamily::Quarlin, 0, false);
    // One byte over the limit, so the refusal is tested right at the boundary.
    writeFile(dir.file("big.hcd"), std::vector<std::uint8_t>(32769, 1));
    std::string error;
    EXPECT_FALSE(memory.loadImage(dir.file("big.hcd"), error));
    EXPECT_NE(error.find("32769 bytes, more than the 32768"), std::string::npos) << error;
    // A missing file is reported through the same return value and replaces the earlier message,
    // so the text tells the two failures apart.
    EXPECT_FALSE(memory.loadImage(dir.file("missing.hcd"), error));
    EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
}
