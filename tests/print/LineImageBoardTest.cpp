// A pass image on its way to a simulated board: a drop at pixel 1 of a layer row must reach the jet that prints that
// row as its second fired pixel, one position after a drop at pixel 0, and exactly as a packed image with pixel 1 set
// by hand (first pixel in the lowest bit) would. The boards are the default machine's, as the application sets up
// print bar 1; what each board receives is captured.
#include "PrintTestSupport.h"

#include "print/SliceToImage.h"

#include <tolmapi.h>

#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

constexpr int kJetCount = 880;
constexpr int kBarRows = 1320;

std::vector<std::uint8_t> readFile(const QString& path)
{
    std::ifstream in(path.toStdString(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Bit positions of one stream slot's set bits (word k of slot s is word k x 880 + s).
std::vector<std::size_t> slotBits(const std::vector<std::uint8_t>& stream, int slot)
{
    std::vector<std::size_t> bits;
    for (std::size_t word = std::size_t(slot); (word + 1) * 4 <= stream.size(); word += kJetCount)
        for (int b = 0; b < 32; ++b)
            if ((stream[word * 4 + std::size_t(b) / 8] >> (b % 8)) & 1)
                bits.push_back(word / kJetCount * 32 + std::size_t(b));
    return bits;
}

struct Pass {
    const std::uint32_t* plane[2];
    std::uint32_t pixels;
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
    out->pixelsPerRow = pass.pixels;
    out->rows = kBarRows;
    out->bitsPerPixel = 1;
    out->xResDpi = 150;
    out->yResDpi = 600;
    out->reverse = 1; // a forward pass
    return 0;
}

class LineImageBoardTest : public WorkFolderFixture {
protected:
    void SetUp() override
    {
        WorkFolderFixture::SetUp();
        openCapturingBoards(boardsPath);
    }
    void TearDown() override
    {
        tolmCloseAllBoards();
        WorkFolderFixture::TearDown();
    }
    // The board library reads its description once per process and keeps writing to the capture files it names:
    // both last as long as the process, so a repeated run finds the boards' captures where they are written.
    static QString boardsPath(const QString& name)
    {
        static QTemporaryDir boards;
        return boards.filePath(name);
    }

    // Prints one pass and returns what board 1 received for it.
    std::vector<std::uint8_t> print(const std::uint32_t* support, const std::uint32_t* model, std::uint32_t pixels)
    {
        const std::size_t before = readFile(boardsPath(QStringLiteral("board0.bin"))).size();
        Pass pass{{support, model}, pixels};
        EXPECT_EQ(tolmSetupPackedImageTransfer(1, nextImage, &pass), tolmSuccess);
        EXPECT_EQ(tolmEnablePrintingWDelay(0, 0), tolmSuccess);
        for (int board = 1; board <= 3; ++board)
            EXPECT_EQ(tolmWaitForImageTransferCompleteWto(board, 10000), tolmSuccess);
        std::vector<std::uint8_t> received = readFile(boardsPath(QStringLiteral("board0.bin")));
        received.erase(received.begin(), received.begin() + std::ptrdiff_t(before));
        return received;
    }
};

TEST_F(LineImageBoardTest, ADropAtLayerPixelOneIsTheJetsSecondFiredPixel)
{
    // Layer 64 pixels wide, 8 rows, passCnt 4: the pass of band 0 from line row 0 takes layer rows 0 and 4.
    writeModelFile(QStringLiteral("dot"), "pixelsX=1024\nextraBlankPixel=0\npixelsY=8\npassCnt=4\n");
    SliceToImage slicer;
    ASSERT_EQ(slicer.loadModelParams(QStringLiteral("dot")), 0);
    QDir().mkpath(QStringLiteral("../.MerrowTemp/dot"));
    // The model layer, rows top first as the slicer packs them (first pixel in the top bit): pixel 1 of row 0.
    QByteArray model(128 * 8, '\0');
    model[0] = char(0x40);
    writeAll(slicer.modelLayerPath(1), layerFile(bottomFirst(model, 128)));
    writeAll(slicer.supportLayerPath(1), layerFile(QByteArray(128 * 8, '\0')));
    ASSERT_TRUE(slicer.loadLayer(1));

    QImage lineModel, lineSupport;
    slicer.renderPass(&lineModel, &lineSupport, 0, 0, true);
    const auto fromLayer = print(reinterpret_cast<const std::uint32_t*>(lineSupport.constBits()),
                                 reinterpret_cast<const std::uint32_t*>(lineModel.constBits()), 1024);

    // The same drop packed by hand, and one at pixel 0.
    std::vector<std::uint32_t> blank(std::size_t(kBarRows) * 32, 0), atOne = blank, atZero = blank;
    atOne[0] = 1u << 1;
    atZero[0] = 1u << 0;
    const auto byHand = print(blank.data(), atOne.data(), 1024);
    const auto first = print(blank.data(), atZero.data(), 1024);

    // Line row 0 is head 1's column 1; the model plane is its second jet row: stream slot 2.
    const auto bits = slotBits(fromLayer, 2);
    ASSERT_EQ(bits.size(), 1u);
    EXPECT_EQ(fromLayer, byHand);
    const auto firstBits = slotBits(first, 2);
    ASSERT_EQ(firstBits.size(), 1u);
    EXPECT_EQ(bits[0], firstBits[0] + 1);
    for (int slot = 0; slot < kJetCount; ++slot) {
        if (slot != 2) {
            EXPECT_TRUE(slotBits(fromLayer, slot).empty()) << slot;
        }
    }
}

} // namespace
