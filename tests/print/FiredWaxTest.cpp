// The wax a pass fires leaves the heads that fire it: the simulated boards count the drops of the image data they
// take per jet group (the heads' first two slots of every four print the support plane, the other two the model
// plane), and machine-sim takes each head's wax by those drops times the mass of a drop. Print bar 1 is set up as
// the application sets it; what board 1 received is read back from its capture, slot by slot.
#include "PrintTestSupport.h"
#include "SimulatedMachine.h"

#include <tolmapi.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

constexpr int kJetCount = 880;
constexpr int kBarRows = 1320;
constexpr std::size_t kRowWords = 32; // 1024 pixels a row
// A drop of a quarter milligram: four drops take one level (a level counts milligrams).
constexpr long long kDropNanograms = 250000;

struct Pass {
    const std::uint32_t* plane[2];
    bool handedOut = false;
};

int nextImage(int32_t, PackedImage* out, void* userData)
{
    auto& pass = *static_cast<Pass*>(userData);
    if (pass.handedOut)
        return 0;
    pass.handedOut = true;
    out->plane[0] = const_cast<std::uint32_t*>(pass.plane[0]);
    out->plane[1] = const_cast<std::uint32_t*>(pass.plane[1]);
    out->pixelsPerRow = kRowWords * 32;
    out->rows = kBarRows;
    out->bitsPerPixel = 1;
    out->xResDpi = 150;
    out->yResDpi = 600;
    out->reverse = 1; // a forward pass
    return 0;
}

// Sets `pixels` pixels from the start of each of `rows` line rows from `first`.
void draw(std::vector<std::uint32_t>& plane, int first, int rows, int pixels)
{
    for (int r = first; r < first + rows; ++r)
        for (int p = 0; p < pixels; ++p)
            plane[std::size_t(r) * kRowWords + std::size_t(p) / 32] |= 1u << (p % 32);
}

class FiredWaxTest : public WorkFolderFixture {
protected:
    void SetUp() override
    {
        WorkFolderFixture::SetUp();
        openCapturingBoards(
            boardsPath, QStringLiteral("dotGroups = 0 0 1 1\ndotLink = %1\n").arg(boardsPath(QStringLiteral("drops"))));
    }
    void TearDown() override
    {
        tolmCloseAllBoards();
        WorkFolderFixture::TearDown();
    }
    // The board library reads its description once per process and keeps the files it names: they last as long as
    // the process.
    static QString boardsPath(const QString& name)
    {
        static QTemporaryDir boards;
        return boards.filePath(name);
    }

    // Prints one pass; the drops of board 1's part of it per slot pair (support, model), read from its capture.
    std::array<long long, 2> print(const std::vector<std::uint32_t>& support, const std::vector<std::uint32_t>& model)
    {
        const std::string capture = boardsPath(QStringLiteral("board0.bin")).toStdString();
        const std::size_t before = readFile(capture).size();
        Pass pass{{support.data(), model.data()}};
        EXPECT_EQ(tolmSetupPackedImageTransfer(1, nextImage, &pass), tolmSuccess);
        EXPECT_EQ(tolmEnablePrintingWDelay(0, 0), tolmSuccess);
        for (int board = 1; board <= 3; ++board)
            EXPECT_EQ(tolmWaitForImageTransferCompleteWto(board, 10000), tolmSuccess);
        const std::vector<std::uint8_t> received = readFile(capture);
        std::array<long long, 2> drops{};
        for (std::size_t word = 0; before + (word + 1) * 4 <= received.size(); ++word)
            for (int bit = 0; bit < 32; ++bit)
                if ((received[before + word * 4 + std::size_t(bit) / 8] >> (bit % 8)) & 1)
                    ++drops[(word % kJetCount) % 4 < 2 ? 0 : 1];
        return drops;
    }
    static std::vector<std::uint8_t> readFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

TEST_F(FiredWaxTest, APassTakesTheWaxOfItsDropsFromTheHeadsThatFiredThem)
{
    SimulatedMachine machine(0.0, {"--dot-link", boardsPath(QStringLiteral("drops")).toStdString(), "--set",
                                   "head.drop-ng=" + std::to_string(kDropNanograms)});
    const auto level = [&](int head, const char* wax) {
        return machine.get("head." + std::to_string(head) + "." + wax);
    };
    ASSERT_EQ(level(1, "str"), 50000);

    // Head 1 (line rows 0-439) fires 10 rows of 100 model drops and 3 rows of 40 support drops; head 2 (rows
    // 442-877) 5 rows of 64 model drops; head 3 fires nothing.
    std::vector<std::uint32_t> support(std::size_t(kBarRows) * kRowWords, 0), model = support;
    draw(model, 100, 10, 100);
    draw(support, 20, 3, 40);
    draw(model, 500, 5, 64);
    const auto received = print(support, model);
    EXPECT_EQ(received[0], 120);
    EXPECT_EQ(received[1], 1000);

    EXPECT_EQ(machine.get("head.1.str.drops"), 1000);
    EXPECT_EQ(machine.get("head.1.sup.drops"), 120);
    EXPECT_EQ(machine.get("head.2.str.drops"), 320);
    EXPECT_EQ(level(1, "str"), 50000 - 1000 / 4);
    EXPECT_EQ(level(1, "sup"), 50000 - 120 / 4);
    EXPECT_EQ(level(2, "str"), 50000 - 320 / 4);
    EXPECT_EQ(level(2, "sup"), 50000);
    EXPECT_EQ(level(3, "str"), 50000);
    EXPECT_EQ(level(3, "sup"), 50000);

    // A layer with no support: the model's drops again, and no support wax goes.
    const std::vector<std::uint32_t> none(support.size(), 0);
    const auto again = print(none, model);
    EXPECT_EQ(again[0], 0);
    EXPECT_EQ(level(1, "str"), 50000 - 2 * 1000 / 4);
    EXPECT_EQ(level(2, "str"), 50000 - 2 * 320 / 4);
    EXPECT_EQ(level(1, "sup"), 50000 - 120 / 4);
    EXPECT_EQ(level(2, "sup"), 50000);
    EXPECT_EQ(level(3, "sup"), 50000);
}

} // namespace
