// The image generator: the simulated machine's head images are its own output, and a Quarlin head memory carries
// the disabled-jet partition the family model reads.
#include "MemoryHead.h"
#include "TestSupport.h"
#include "WaveCatalog.h"

#include "HeadImageGenerator.h"
#include "PageSeal.h"
#include "headNv/models/CQuarlinNv.h"

#include <fstream>
#include <iterator>
#include <vector>

namespace tolm::test {
namespace {

// The file is read in binary so no byte is translated. If it cannot be opened, the iterators meet
// at once and the result is an empty vector, so the comparison in the caller fails instead of
// throwing.
std::vector<std::uint8_t> readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

TEST(HeadImageGenerator, SimulatedMachineHeadsHoldGeneratedImages)
{
    for (int i = 0; i < 3; ++i) {
        const std::string serial = "Q0000000010" + std::to_string(i);
        std::vector<std::uint8_t> generated;
        // The recipe depends on the serial alone, so a checked-in image stays equal only while the
        // generator's output for that serial is unchanged byte for byte.
        stdoutOf([&] { generated = gen::makeHeadMemory(gen::quarlinRecipe(serial)); });
        EXPECT_EQ(readFile(std::string(WAX_SOURCE_DIR) + "/tolmLib/sim/configs/quarlin-" + std::to_string(i) + ".hcd"),
                  generated)
            << "regenerate with: headimage-gen quarlin " << serial << " tolmLib/sim/configs/quarlin-" << i << ".hcd";
    }
}

TEST(HeadImageGenerator, QuarlinPartitionHoldsTheChosenDisabledJets)
{
    gen::HeadImageRecipe recipe = gen::quarlinRecipe("Q00000000999");
    // The picks cover the edges of the bitmap: jet 0 is bit 0 of byte 0, jet 9 bit 1 of byte 1,
    // jet 440 bit 0 of byte 55, and jet 879 bit 7 of byte 109, the last one.
    recipe.disabledJets = {0, 9, 440, 879};
    std::vector<std::uint8_t> memory;
    stdoutOf([&] { memory = gen::makeHeadMemory(recipe); });
    ASSERT_EQ(memory.size(), gen::kDisabledJetPartitionOffset + 144);
    MemoryHead head(memory);
    CQuarlinNv model(realWaveCatalog());
    std::uint8_t* image = nullptr;
    std::uint32_t size = 0;
    std::string text;
    int answer = 0;
    text = stdoutOf([&] { answer = model.readHcdImage(head, &image, &size); });
    ASSERT_EQ(answer, 1);
    EXPECT_EQ(std::vector<std::uint8_t>(image, image + size), gen::makeHeadImage(recipe));
    // A rejected partition would only show in the printed text, since the answer of 1 and the
    // image do not speak about it.
    EXPECT_EQ(text.find("HMJ partition of head is invalid"), std::string::npos);
    const auto& jets = model.sectionAs<FakePrinterVars>(NvSectionSlot::PrinterVars)->disabledJets;
    ASSERT_EQ(jets.count(), 110u);
    std::vector<std::uint32_t> disabled;
    // Bits count from the lowest of each byte, and the ascending scan gives the order in which the
    // recipe lists its jets.
    for (std::uint32_t j = 0; j < 880; ++j)
        if (jets.at(j / 8) & (1u << (j % 8)))
            disabled.push_back(j);
    EXPECT_EQ(disabled, recipe.disabledJets);
}

// The generator's own page layer, against the defined values (it shares no code with the library's).
TEST(HeadImageGenerator, PageLayerMeetsItsDefinition)
{
    const std::uint8_t abc[] = {'a', 'b', 'c'};
    EXPECT_EQ(gen::imageCheckValue(abc), 0x7620);
    EXPECT_EQ(gen::imageCheckValue({}), 0);
    EXPECT_EQ(gen::imageCheckValue(std::vector<std::uint8_t>(40, 0)), 0);
    std::vector<std::uint8_t> page(15, 0x00);
    EXPECT_EQ(gen::pageCheckByte(page), 0x9A);
    page.assign(15, 0xFF);
    // Flipping all 120 data bits leaves the check byte alone: their position codes 8 to 127 cancel
    // under XOR, and so does 0x80 taken an even number of times.
    EXPECT_EQ(gen::pageCheckByte(page), 0x9A);
    // A flipped data bit at byte i, bit b changes the check byte by 0x80 + (15 - i) x 8 + b.
    for (std::size_t i = 0; i < 15; ++i)
        for (int b = 0; b < 8; ++b) {
            auto flipped = page;
            flipped[i] = static_cast<std::uint8_t>(flipped[i] ^ (1u << b));
            EXPECT_EQ(gen::pageCheckByte(flipped) ^ 0x9A, 0x80 + (15 - static_cast<int>(i)) * 8 + b) << i << " " << b;
        }
    // Thirty bytes fill two pages of 15 and still count as three, so one page comes on top of
    // those the data needs; byte 31 opens another.
    EXPECT_EQ(gen::pagesForStream(30), 3u);
    EXPECT_EQ(gen::pagesForStream(31), 4u);
}

TEST(HeadImageGenerator, RecipesThatCannotBeStoredAreRefused)
{
    gen::HeadImageRecipe recipe = gen::brantorRecipe("B01234567890123456"); // 18 characters
    std::string text;
    EXPECT_TRUE(stdoutOf([&] { EXPECT_TRUE(gen::makeHeadImage(recipe).empty()); }).find("16 serial") !=
                std::string::npos);
    // A fresh recipe drops the overlong serial, so the message can only concern the purge
    // waveform.
    recipe = gen::quarlinRecipe("Q1");
    recipe.purgeWave = 3;
    EXPECT_TRUE(stdoutOf([&] { EXPECT_TRUE(gen::makeHeadImage(recipe).empty()); }).find("purges") != std::string::npos);
}

} // namespace
} // namespace tolm::test
