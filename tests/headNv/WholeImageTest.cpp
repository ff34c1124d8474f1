// Whole images of each head family, written by the image generator and read by the family model with every real
// section codec: decoded, described by the misc record, encoded back to the same bytes, and corrupted bit by bit.
#include "MemoryHead.h"
#include "TestSupport.h"

#include "HeadImageGenerator.h"
#include "headNv/models/CBrantorNv.h"
#include "headNv/models/CQuarlinNv.h"
#include "headNv/models/CVeldenNv.h"
#include "headNv/sections/NvPrinterVars.h"

#include <gmock/gmock.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace tolm::test {
namespace {

using testing::HasSubstr;

struct Family {
    const char* name;
    gen::HeadImageRecipe recipe;
    std::unique_ptr<CHeadNv> (*make)();
};

template <typename Model>
std::unique_ptr<CHeadNv> makeModel()
{
    return std::make_unique<Model>();
}

std::vector<Family> families()
{
    std::vector<Family> f;
    f.push_back({"Quarlin", gen::quarlinRecipe("Q00000000100"), makeModel<CQuarlinNv>});
    f.push_back({"Velden", gen::veldenRecipe("V00000000200"), makeModel<CVeldenNv>});
    f.push_back({"Brantor", gen::brantorRecipe("B0000000300"), makeModel<CBrantorNv>});
    return f;
}

std::vector<std::uint8_t> generated(const gen::HeadImageRecipe& recipe)
{
    std::vector<std::uint8_t> image;
    stdoutOf([&] { image = gen::makeHeadImage(recipe); });
    return image;
}

int decode(CHeadNv& model, std::vector<std::uint8_t> image, std::string* printed = nullptr)
{
    int status = 0;
    const std::string text = stdoutOf([&] { status = model.Decode(image); });
    if (printed)
        *printed = text;
    return status;
}

// What the family hands out for writing to the head, empty when it refuses.
std::vector<std::uint8_t> written(CHeadNv& model)
{
    std::uint8_t* image = nullptr;
    std::uint32_t size = 0;
    int answer = 0;
    stdoutOf([&] { answer = model.writeHcdImage(&image, &size); });
    return answer == 1 ? std::vector<std::uint8_t>(image, image + size) : std::vector<std::uint8_t>{};
}

class WholeImageTest : public NvFlagsTest {};

TEST_F(WholeImageTest, GeneratedImagesDecodeAndEncodeToTheSameBytes)
{
    for (const Family& family : families()) {
        SCOPED_TRACE(family.name);
        const auto image = generated(family.recipe);
        ASSERT_FALSE(image.empty());
        const auto model = family.make();
        std::string printed;
        ASSERT_EQ(decode(*model, image, &printed), kNvDecoded) << printed;
        EXPECT_EQ(model->header().waveCnt.value, family.recipe.waves.size());
        EXPECT_EQ(written(*model), image);
    }
}

TEST_F(WholeImageTest, MiscRecordOfEachGeneratedImage)
{
    struct Expected {
        const char* serial;
        int rowCount, rowDpi, jetsPerRow, bitsPerPixel, miscValue, firstDrop, secondDrop, usesJetCorrections;
        std::array<int, 4> slotRow, slotJetOffset;
    };
    const Expected expected[] = {
        // "E0200": two jet rows of 440 jets (300 dpi / 2 rows).
        {"Q00000000100", 2, 150, 440, 1, 3, -1, -1, 1, {0, 0, 1, 1}, {0, 1, 0, 1}},
        // "D0200": two rows; the Velden row resolution is half the Quarlin one.
        {"V00000000200", 2, 75, 618, 1, 3, -1, -1, 1, {0, 0, 1, 1}, {0, 1, 0, 1}},
        // Two colours, no grey scale: drop sizes 1 and 2 whatever the printer variables name.
        {"B0000000300", 2, 600, 2828, 1, 2, 1, 2, 0, {1, 0, 1, 0}, {0, 0, 1, 1}},
    };
    const auto all = families();
    for (std::size_t i = 0; i < all.size(); ++i) {
        const Family& family = all[i];
        const Expected& e = expected[i];
        SCOPED_TRACE(family.name);
        const auto model = family.make();
        ASSERT_EQ(decode(*model, generated(family.recipe)), kNvDecoded);
        HeadMiscInfo info{};
        info.firstWaveDropSize = -1; // Quarlin and Velden leave the drop sizes as they were
        info.secondWaveDropSize = -1;
        ASSERT_EQ(model->getHcdMiscInfo(&info), 1);
        EXPECT_STREQ(info.serial, e.serial);
        EXPECT_EQ(info.usesJetCorrections, e.usesJetCorrections);
        EXPECT_EQ(info.jetCount, family.recipe.jetCount);
        EXPECT_EQ(info.rowSpacingCount, family.recipe.rowCount);
        EXPECT_EQ(info.waveformCount, static_cast<int>(family.recipe.waves.size()));
        EXPECT_EQ(info.greyScaleMode, 0);
        EXPECT_EQ(info.rowCount, e.rowCount);
        EXPECT_EQ(info.rowDpi, e.rowDpi);
        EXPECT_EQ(info.jetsPerRow, e.jetsPerRow);
        EXPECT_EQ(info.bitsPerPixel, e.bitsPerPixel);
        EXPECT_EQ(info.miscValue, e.miscValue);
        EXPECT_EQ(info.firstWaveDropSize, e.firstDrop);
        EXPECT_EQ(info.secondWaveDropSize, e.secondDrop);
        EXPECT_EQ(info.slotsPerGroup, 4);
        EXPECT_EQ((std::array<int, 4>{info.slotRow[0], info.slotRow[1], info.slotRow[2], info.slotRow[3]}), e.slotRow);
        EXPECT_EQ((std::array<int, 4>{info.slotJetOffset[0], info.slotJetOffset[1], info.slotJetOffset[2],
                                      info.slotJetOffset[3]}),
                  e.slotJetOffset);
    }
}

// A bit of the image: byte offset and bit number.
struct Bit {
    std::size_t offset;
    int bit;
};

TEST_F(WholeImageTest, CorruptedBitsGiveTheirStatuses)
{
    constexpr std::size_t kPage = kNvPageBytes;
    struct Case {
        const char* what;
        std::vector<Bit> bits; // offsets from the start, or (at or above kFromEnd) from the end of the image
        int status;
        const char* message;
        bool repaired; // re-encoding the decoded model gives the original image
    };
    constexpr std::size_t kFromEnd = 1u << 20;
    const Case cases[] = {
        {"one data bit of page 0", {{5, 3}}, kNvHammingError, "Hamming error in 1st page of head NVRAM", false},
        {"check byte of page 0", {{15, 0}}, kNvHammingError, "Hamming error in 1st page of head NVRAM", false},
        {"one data bit of page 2", {{2 * kPage + 5, 3}}, kNvDecoded, "Hamming error: buf[37] changed to 0x", true},
        {"check byte of page 3", {{3 * kPage + 15, 6}}, kNvDecoded, "Hamming error: buf[63] changed to 0x", true},
        {"one bit in each of two pages",
         {{kPage + 1, 0}, {4 * kPage + 14, 7}},
         kNvDecoded,
         "Hamming error: buf[78] changed to 0x",
         true},
        {"one copy of the check value", {{kFromEnd + 6, 4}}, kNvDecoded, "", true},
        {"two data bits of page 1", {{kPage + 0, 0}, {kPage + 1, 0}}, kNvHammingError, "Hamming code failure\n", false},
        {"data bit and its page's check byte",
         {{2 * kPage + 7, 1}, {2 * kPage + 15, 2}},
         kNvHammingError,
         "Hamming code failure\n",
         false},
        {"the same bit of two check value copies",
         {{kFromEnd + 6, 4}, {kFromEnd + 4, 4}},
         kNvCheckValueError,
         "CRC errors, stored CRC=",
         false},
    };
    for (const Family& family : families()) {
        const auto image = generated(family.recipe);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(family.name) + ": " + c.what);
            auto bad = image;
            for (const Bit& b : c.bits) {
                const std::size_t at = b.offset >= kFromEnd ? bad.size() - (b.offset - kFromEnd) : b.offset;
                bad[at] = static_cast<std::uint8_t>(bad[at] ^ (1u << b.bit));
            }
            const auto model = family.make();
            std::string printed;
            EXPECT_EQ(decode(*model, bad, &printed), c.status) << printed;
            EXPECT_THAT(printed, HasSubstr(c.message));
            EXPECT_EQ(model->decodeStatus(), c.status);
            if (c.repaired) {
                EXPECT_EQ(written(*model), image);
            }
        }
    }
}

std::vector<std::uint32_t> disabledJetsOf(const NvScalarArr<std::uint8_t>& bitmap)
{
    std::vector<std::uint32_t> jets;
    for (std::uint32_t j = 0; j < 8 * bitmap.count(); ++j)
        if (bitmap.at(j / 8) & (1u << (j % 8)))
            jets.push_back(j);
    return jets;
}

TEST_F(WholeImageTest, QuarlinKeepsThePartitionsDisabledJetsThroughTheDecode)
{
    const gen::HeadImageRecipe recipe = gen::quarlinRecipe("Q00000000100");
    std::vector<std::uint8_t> memory;
    stdoutOf([&] { memory = gen::makeHeadMemory(recipe); });
    MemoryHead head(memory);
    CQuarlinNv model;
    const auto& vars = *model.sectionAs<NvPrinterVars>(NvSectionSlot::PrinterVars);
    // The first read (the model's jet count still 0) and a later one (880 from the decode) both keep the bitmap.
    for (int read = 1; read <= 2; ++read) {
        SCOPED_TRACE(read);
        int status = 0;
        const std::string printed = stdoutOf([&] {
            std::uint8_t* image = nullptr;
            std::uint32_t size = 0;
            ASSERT_EQ(model.readHcdImage(head, &image, &size), 1);
            status = model.Decode(std::span(image, size));
        });
        ASSERT_EQ(status, kNvDecoded) << printed;
        EXPECT_EQ(disabledJetsOf(vars.disabledJets), recipe.disabledJets);
        EXPECT_EQ(disabledJetsOf(vars.disabledJetsRef), recipe.disabledJets);
        EXPECT_EQ(vars.disabledJets.count(), 110u);
        EXPECT_TRUE(vars.jetDisabled(879));
        EXPECT_EQ(written(model), generated(recipe)); // format 45 stores no bitmap in the image
    }
}

// A format-46 image's bitmap is the image's own: sizing for it replaces whatever the arrays held.
TEST_F(WholeImageTest, Format46BitmapComesFromTheImage)
{
    const gen::HeadImageRecipe recipe = gen::brantorRecipe("B0000000300");
    CBrantorNv model;
    auto& vars = *model.sectionAs<NvPrinterVars>(NvSectionSlot::PrinterVars);
    vars.disabledJets.resize(3);
    vars.disabledJets.set(0, 0xFF);
    vars.disabledJetsRef.resize(3);
    ASSERT_EQ(decode(model, generated(recipe)), kNvDecoded);
    EXPECT_EQ(vars.disabledJets.count(), 693u);
    EXPECT_EQ(disabledJetsOf(vars.disabledJets), recipe.disabledJets);
    EXPECT_EQ(disabledJetsOf(vars.disabledJetsRef), recipe.disabledJets);
}

// Compares `text` with the golden file at `path`: empty when they match, else what is wrong. With
// WAX_UPDATE_GOLDEN=1 a golden that differs (or is missing) is rewritten, and that is reported as a failure
// naming the file, so a rewrite is always a reviewed change; a golden that already matches is left alone.
std::string checkGoldenText(const std::string& path, const std::string& text)
{
    std::ifstream file(path, std::ios::binary);
    const bool present = static_cast<bool>(file);
    const std::string golden{std::istreambuf_iterator<char>(file), {}};
    if (present && golden == text)
        return {};
    const char* update = std::getenv("WAX_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        return "rewrote the golden " + path + "; review the change before committing it";
    }
    return present ? "differs from the golden " + path : "missing golden " + path;
}

// The full text report of each family's generated image, against the checked-in texts.
TEST_F(WholeImageTest, ReportOfEachFamilyMatchesItsGoldenText)
{
    for (const Family& family : families()) {
        SCOPED_TRACE(family.name);
        const auto model = family.make();
        ASSERT_EQ(decode(*model, generated(family.recipe)), kNvDecoded);
        const std::string report = stdoutOf([&] { model->printAll(); });
        std::string name = family.name;
        for (char& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const std::string path = std::string(WAX_SOURCE_DIR) + "/tests/fixtures/headNv/" + name + "-report.txt";
        EXPECT_EQ(checkGoldenText(path, report), "");
    }
}

// The rewrite mode: a golden that changes fails naming it, an unchanged one passes and is not touched.
TEST(GoldenText, RewriteFailsNamingTheFileUnlessNothingChanged)
{
    const std::string path = testing::TempDir() + "golden-text-check.txt";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "old\n";
    const auto read = [&] {
        std::ifstream file(path, std::ios::binary);
        return std::string{std::istreambuf_iterator<char>(file), {}};
    };
    const char* outer = std::getenv("WAX_UPDATE_GOLDEN");
    const std::string outerMode = outer ? outer : "";
    unsetenv("WAX_UPDATE_GOLDEN");
    EXPECT_EQ(checkGoldenText(path, "new\n"), "differs from the golden " + path);
    EXPECT_EQ(read(), "old\n");

    setenv("WAX_UPDATE_GOLDEN", "1", 1);
    EXPECT_EQ(checkGoldenText(path, "new\n"),
              "rewrote the golden " + path + "; review the change before committing it");
    EXPECT_EQ(read(), "new\n");
    EXPECT_EQ(checkGoldenText(path, "new\n"), "");
    unsetenv("WAX_UPDATE_GOLDEN");
    EXPECT_EQ(checkGoldenText(path, "new\n"), "");
    if (outer)
        setenv("WAX_UPDATE_GOLDEN", outerMode.c_str(), 1);
    std::remove(path.c_str());
}

} // namespace
} // namespace tolm::test
