// The composer's TIFF files read back by an independent reader.

#include "images/Gather.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

TEST(GatherTiff, LibtiffReadsBackSizeResolutionAndPixels)
{
    // The process id keeps test runs going on at the same time from writing to one another's file.
    const std::string name =
        (std::filesystem::temp_directory_path() / ("gather-tiff-" + std::to_string(::getpid()) + ".tif")).string();
    tolm::Gather g;
    ASSERT_EQ(g.createImageBuffer(1, 3, 2, 300, 600), 0);
    const std::uint8_t levels[6] = {0, 1, 2, 3, 3, 0};
    g.loadImage(1, 0, 0, 3, 2, levels, 1);
    testing::internal::CaptureStdout();
    ASSERT_EQ(g.saveToTiffFile(1, name.c_str()), 0);
    // The six levels hold 0 twice, 1 once, 2 once and 3 twice; the two 3s are counted under 255,
    // the value they have in the file.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Saving mono tiff to file " + name +
                                                          "\nimage buffer writes 2\nhistogram[0] = 2\nhistogram[1] = "
                                                          "1\nhistogram[2] = 1\nhistogram[255] = 2\n");

    TIFFSetWarningHandler(nullptr);
    // unique_ptr skips its deleter for a null pointer, so a failed open reaches the assertion
    // without a call to TIFFClose.
    std::unique_ptr<TIFF, void (*)(TIFF*)> tiff(TIFFOpen(name.c_str(), "r"), TIFFClose);
    ASSERT_TRUE(tiff);
    std::uint32_t width = 0, height = 0;
    float xRes = 0, yRes = 0;
    // PHOTOMETRIC_MINISWHITE is 0, so a start of 0 would hide a missing tag; 9 makes the check
    // fail.
    std::uint16_t bits = 0, photometric = 9;
    TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
    TIFFGetField(tiff.get(), TIFFTAG_XRESOLUTION, &xRes);
    TIFFGetField(tiff.get(), TIFFTAG_YRESOLUTION, &yRes);
    TIFFGetField(tiff.get(), TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetField(tiff.get(), TIFFTAG_PHOTOMETRIC, &photometric);
    EXPECT_EQ(width, 3u);
    EXPECT_EQ(height, 2u);
    EXPECT_EQ(xRes, 300.0f);
    EXPECT_EQ(yRes, 600.0f);
    EXPECT_EQ(bits, 8);
    EXPECT_EQ(photometric, PHOTOMETRIC_MINISWHITE);
    std::uint8_t row[3];
    // Row 1 was loaded as 3, 3, 0: full level 3 reads back as 255, while 0, 1 and 2 stay as they
    // are.
    const std::uint8_t expected[2][3] = {{0, 1, 2}, {255, 255, 0}};
    for (std::uint32_t r = 0; r < 2; ++r) {
        ASSERT_EQ(TIFFReadScanline(tiff.get(), row, r, 0), 1);
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(row[c], expected[r][c]) << "row " << r << " column " << c;
    }
    // Closes the file before it is removed.
    tiff.reset();
    std::filesystem::remove(name);
}
