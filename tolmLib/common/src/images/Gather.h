#pragma once
// The process-wide image composer: four colour buffers of drop levels (one byte per pixel, 0 = no drop, 3 = the
// largest), filled from BMP and "[ID]" raster files, caller arrays, rectangles and text, written out as TIFF, and
// gathered into the word stream of one head. The console, print scripts and the print bars share one object,
// used from one thread at a time.

#include "TextRasteriser.h"
#include "heads/GatheredImage.h"
#include "stream/SampleColumns.h"
#include "tolmapi.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tolm {

class CHead;

// Merge modes of every write into a colour buffer.
inline std::uint8_t mergeLevel(std::uint8_t old, std::uint8_t value, int mode)
{
    switch (mode) {
    case 1: return value;
    case 2: return static_cast<std::uint8_t>(old ^ value);
    case 3: return static_cast<std::uint8_t>(old & value);
    default: return static_cast<std::uint8_t>(old | value);
    }
}

struct BmpHeader {
    std::uint16_t signature = 0;
    std::uint32_t fileSize = 0;
    std::uint32_t reserved = 0;
    std::uint32_t dataOffset = 0;
    std::uint32_t infoHeaderSize = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint16_t numPlanes = 0;
    std::uint16_t bitsPerPixel = 0;
    std::uint32_t compressionType = 0;
    std::uint32_t imageSize = 0;
    std::int32_t xPixelsPerM = 0;
    std::int32_t yPixelsPerM = 0;
    std::uint32_t numColors = 0;
    std::uint32_t numImportantColors = 0;
};

struct GatherColourBuffer {
    std::vector<std::uint8_t> buffer; // width x height, row 0 first; empty = the colour has no buffer
    std::uint64_t bufferSize = 0;
    std::uint64_t pixelCount = 0;
    std::int32_t height = 0;
    std::int32_t xResDpi = 0, yResDpi = 0;
    std::int32_t bitsPerPixel = 0;
    std::int32_t width = 0;
    std::optional<std::string> fileName;

    bool exists() const { return !buffer.empty(); }
};

class Gather {
public:
    // The largest buffer a file's header may ask for.
    static constexpr std::uint64_t kMaxBufferBytes = 1ull << 30;
    // The largest image a gather or a pack makes from the buffers (a print resolution multiplies their lines):
    // far more than a head prints in one pass.
    static constexpr std::uint64_t kMaxImageBytes = 256ull << 20;

    // The process-wide object, made on first use and never destroyed.
    static Gather& instance();

    Gather() = default;
    Gather(const Gather&) = delete;
    Gather& operator=(const Gather&) = delete;

    int reset();
    int loadImageFile(int colour, const char* fileName, int xResDpi, int yResDpi, int mode, int xStartOffsetPixels,
                      int yStartOffsetPixels);
    int loadBmpFile(int colour, const char* fileName, int xResDpi, int yResDpi, int mode, int xStartOffsetPixels,
                    int yStartOffsetPixels);
    int loadIdFile(int colour, const char* fileName, int xResDpi, int yResDpi, int mode, int xStartOffsetPixels,
                   int yStartOffsetPixels);
    int createImageBuffer(int colour, int widthPixels, int heightPixels, int xResDpi, int yResDpi);
    int loadImage(int colour, int x, int y, int width, int height, const std::uint8_t* data, int mode);
    int fillImageRect(int colour, int x, int y, int width, int height, std::uint8_t value, int mode);
    int saveToTiffFile(int colour, const char* fileName);

    // One line of text, ink as level 3, through the rasteriser (the system's fonts unless a test set another).
    int drawText(int colour, int x, int y, int orientation, int justification, int mirror, int fontNum, int sizePts,
                 int weight, const char* text, int mode);
    void setRasteriser(TextRasteriser* rasteriser) { rasteriser_ = rasteriser; }

    // Gathers the buffers into the data stream of the head of board tolmNum (or of `head`).
    int gatherImage(int tolmNum, int colOffset, int firstHeadCol, int lastHeadCol, int yOffset, int yResDpi,
                    bool reverse);
    int gatherImage(CHead* head, int colOffset, int firstHeadCol, int lastHeadCol, int yOffset, int yResDpi,
                    bool reverse);
    // The last gather's image as a record of the head's list; the block passes to the caller.
    GatheredImage takeGatheredImage();

    // The colour's buffer record (colour 1..4), or null.
    GatherColourBuffer* colourBuffer(int colour);
    const GatherColourBuffer* colourBuffer(int colour) const;

    // ---- fields ----
    BmpHeader bmpHeader;
    HeadMiscInfo headMisc{};
    std::int32_t colOffset = 0, yOffset = 0;
    AlignedWords imageBlock;
    std::int32_t imageBytes = 0;
    std::int32_t firstHeadCol = 0, lastHeadCol = 0;
    std::int32_t firstImageCol = 0, lastImageCol = 0;
    std::int32_t yResDpi = 0;
    bool reverse = false;
    std::optional<std::string> fileNames[4];
    std::uint32_t dotCounts[4][4] = {};
    GatherColourBuffer colours[4];
    // What packs the buffer columns a head's whole words are taken from; none takes every word sample by sample
    // (the reference the packed words are checked against).
    std::optional<ColumnKernel> columnKernel = fastestColumnKernel();

private:
    // Sizes, allocates and zero-fills a colour's buffer; false (with a message naming `what`) when it cannot be.
    // A size read from a file's header is outside input and stays within kMaxBufferBytes; a caller's own size
    // is limited only by memory.
    bool makeBuffer(GatherColourBuffer& colour, std::int64_t width, std::int64_t height, int xRes, int yRes,
                    const char* what, bool sizedByFile = true);
    int gatherOneOrTwoBit(CHead& head);

    // The buffer columns the last gather packed for each row, kept so that the next gather reuses their pages.
    std::vector<std::uint32_t> packedScratch_[4];

    TextRasteriser* rasteriser_ = nullptr;
};

// Process-wide non-fire insert of the one-bit gather; set by the console.
struct NonFireInsert {
    std::int32_t patternBitCount = 0;
    std::uint32_t pattern = 0xFFFFFFFF;
    std::int32_t nonFireInsertOffset = 0;

    static NonFireInsert& instance();
};

} // namespace tolm
