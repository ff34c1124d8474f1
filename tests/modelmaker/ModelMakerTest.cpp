/*
 * Checks the text drawing parser for its error messages, then takes a drawing all the way round:
 * parsed, written as a model file plus a layer folder, and read back through the settings and
 * layer classes. The second test runs in that order because each step needs the one before, so
 * those steps use ASSERT and the value checks use EXPECT. It compares single pixels of the
 * unpacked layers, then uses the binary header to cut both pictures out of the model file.
 */
#include "LayerSource.h"
#include "ModelDrawing.h"
#include "ModelMaker.h"
#include "ModelSettings.h"
#include "core/MrvHeader.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

namespace {

// Two layers, three columns of 4 pixels by two rows of 2; the second layer differs so a layer mix-up shows.
const char* kDrawing = "# test\n"
                       "dpiX=600\ndpiY=300\nlayerHeight=0.05\nextraBlankPixel=3\npassCnt=4\n"
                       "pixelsX=999\n" // replaced: it follows from the drawing
                       "cell=4x2\n"
                       "layer 1\n"
                       "#s.\n"
                       "..#\n"
                       "layer 2\n"
                       "s\n";

// Pixels are packed eight to a byte with the leftmost in the highest bit: x = 11 is byte 1 of its
// row, mask 0x80 >> 3 = 0x10.
bool pixel(const std::vector<std::uint8_t>& image, std::size_t bytesPerRow, int x, int y)
{
    return image[std::size_t(y) * bytesPerRow + std::size_t(x) / 8] & (0x80u >> (x % 8));
}

TEST(ModelDrawing, RefusesWhatIsNoDrawingAndNamesTheLine)
{
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"dpiX=600\n", "no layer is drawn"},
        {"layer 2\n#\n", "line 1: layer 2 follows layer 0"},
        {"layer 1\n#\nlayers 3-4\n#\n", "line 3: layer 3 follows layer 1"},
        {"layers 2-1\n#\n", "line 1: expected \"layer <k>\" or \"layers <first>-<last>\""},
        {"cell=8\nlayer 1\n#\n", "line 1: expected cell=<width>x<height> in pixels"},
        {"layer 1\n#\n\nx#\n", "line 4: expected key=value, a layer line or a drawn row"},
        {"layer 1\n\n", "the layers are empty"},
    };
    for (const auto& c : cases) {
        ModelDrawing drawing;
        std::string error;
        EXPECT_FALSE(drawing.parse(c.text, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

TEST(ModelMaker, TheSlicerStandInCopiesTheDrawnLayersFromTheWrittenModel)
{
    ModelDrawing drawing;
    std::string parseError;
    ASSERT_TRUE(drawing.parse(kDrawing, parseError)) << parseError;
    QTemporaryDir dir;
    const QString model = dir.filePath("part.mrv"), layers = dir.filePath("part.layers");
    QString error;
    ASSERT_TRUE(ModelMaker(drawing).write(model, layers, {}, {}, error)) << error.toStdString();

    // The stand-in reads the model file's ini text and copies the layers from the folder it names.
    ModelSettings settings;
    std::string loadError;
    ASSERT_TRUE(settings.load(model.toStdString(), loadError)) << loadError;
    // Three columns of 4 pixels give 12, not the 999 the text claims.
    EXPECT_EQ(settings.number("pixelsX"), 12);
    EXPECT_EQ(settings.number("pixelsY"), 4);
    EXPECT_EQ(settings.number("layerCnt"), 2);
    // 4 pixels at dpiY 300 are 4 * 25.4 / 300 = 0.339 mm, written with two decimals; extentZ is 2
    // layers of 0.05.
    EXPECT_EQ(settings.text("extentY"), "0.34");
    EXPECT_EQ(settings.text("extentZ"), "0.10");
    LayerSource source;
    ASSERT_TRUE(source.configure(settings, loadError)) << loadError;
    ASSERT_EQ(source.layerCount(), 2);
    ASSERT_EQ(source.geometry().width, 32u); // 12 + 2 * 3, padded to a word
    std::vector<std::uint8_t> structure, support;
    ASSERT_TRUE(source.layer(1, structure, support, loadError)) << loadError;
    const std::size_t row = source.geometry().bytesPerRow();
    // Layer 1: structure at pixels 3-6 of rows 0-1 and 11-14 of rows 2-3, support at 7-10 of rows 0-1; the
    // margins (0-2, 15-17) stay blank.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 32; ++x) {
            const bool top = y < 2;
            EXPECT_EQ(pixel(structure, row, x, y), top ? x >= 3 && x < 7 : x >= 11 && x < 15) << x << "," << y;
            EXPECT_EQ(pixel(support, row, x, y), top && x >= 7 && x < 11) << x << "," << y;
        }
    // Layer 2 draws one support cell and no second row, so support covers pixels 3-6 of rows 0-1
    // and the rest stays blank, including every structure byte.
    ASSERT_TRUE(source.layer(2, structure, support, loadError)) << loadError;
    EXPECT_EQ(std::count(structure.begin(), structure.end(), 0), std::ptrdiff_t(structure.size()));
    EXPECT_TRUE(pixel(support, row, 3, 1));
    EXPECT_FALSE(pixel(support, row, 3, 2));

    // Both pictures are where the header says, and are pictures.
    QFile file(model);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    std::uint8_t raw[kMrvHeaderSize];
    std::copy_n(bytes.constData(), kMrvHeaderSize, reinterpret_cast<char*>(raw));
    const MrvHeader header = decodeMrvHeader(raw);
    // The ini text is the last part of the file, so its end must be the file's end.
    EXPECT_EQ(header.iniOffset + header.iniSize, bytes.size());
    EXPECT_FALSE(QImage::fromData(bytes.mid(int(header.smallPictureOffset), header.smallPictureSize)).isNull());
    EXPECT_FALSE(QImage::fromData(bytes.mid(int(header.viewPictureOffset), header.viewPictureSize)).isNull());
}

} // namespace
