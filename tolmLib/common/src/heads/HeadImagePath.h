#pragma once
// The head's image path: how its jets map to image columns, its print settings, its membership of a print
// bar, and the production of its data stream from the bar's images while its board's transfer runs. A head
// owns one; the transfer thread reaches it through the callbacks it installs on the board.

#include "headNv/models/HeadMiscInfo.h"
#include "heads/HeadImageList.h"
#include "heads/HeadPrintBar.h"
#include "stream/AlignedWords.h"
#include "stream/HeadDataStream.h"
#include "tolmapi.h"

#include <cstdint>
#include <list>
#include <mutex>
#include <vector>

namespace tolm {

class CHead;

// Column table values.
inline constexpr std::uint32_t kNoJetColumn = 65534;
inline constexpr std::uint32_t kMaskedJetColumn = 65535;

class HeadImagePath {
public:
    explicit HeadImagePath(CHead& head);
    ~HeadImagePath();
    HeadImagePath(const HeadImagePath&) = delete;
    HeadImagePath& operator=(const HeadImagePath&) = delete;

    // ---- columns and resolution ----
    // jetsPerRow, or 0 when the head memory is not decoded.
    int getNumHeadImgCols();
    // rowDpi (37.5 for 37), or 0 when the head memory is not decoded.
    float getNumJetsPerInch();
    // Each table is rowCount rows of jetsPerRow words (resized here).
    TolmStatus getImgColJetIndexes(std::vector<std::vector<std::uint32_t>>& out);
    // The physical jet row (from 0) behind each image column, by the head's row order.
    TolmStatus getImgColRowIndexes(std::vector<std::vector<std::uint32_t>>& out);
    TolmStatus getHmjImgColMask(std::vector<std::vector<std::uint32_t>>& out);
    TolmStatus getImgColOffsets(int dpi, bool applyYdelays, bool applyJetMask,
                                std::vector<std::vector<std::uint32_t>>& out, bool reverse);
    // Marks 65535 in the bar's per-colour masks at the bar columns of this head's masked jets.
    TolmStatus loadHmjMask(std::vector<std::uint32_t> (&barMask)[4], int firstPbCol, int firstHdCol, int lastHdCol);
    // Spreads the pixels of the columns `mask` marks 65535 over their neighbours (see spreadHiddenColumns);
    // rowWords must hold columns firstCol - 1 .. firstCol + count.
    TolmStatus hideHmjImgCols(std::uint32_t* const rowWords[], int firstCol, int wordCount, const std::uint32_t* mask,
                              int maskStart, int count);

    // ---- settings ----
    void setNonFireParams(bool enable, int minPixelCnt, int maxPixelCnt, int minNfCnt, std::uint32_t maxNfCnt);
    TolmStatus getNonFireLength(std::uint32_t* length);
    void setImageGap(std::uint32_t gap) { imageGap = gap; }
    void setImageStartOffset(int offset) { imageStartOffset = offset > 0 ? offset : 0; }
    void setMarginCrop(int lead, int trail);
    void setImageCrop(int leadImagePixel, int trailImagePixel);
    void configHmjHiding(bool hide) { hideHiddenJets = hide; }
    void setUsePackedImages(bool use) { usePackedImages = use; }
    TolmStatus addToPrintBar(HeadPrintBar* bar, int printBarHeadNum);
    HeadPrintBar* printBar() const { return bar_; }
    int printBarPosition() const { return barPosition_; }

    // ---- printing ----
    TolmStatus enablePrinting();
    // Ends the printing and returns once the board's transfer thread has ended.
    TolmStatus stopPrinting(bool release);
    // The board's transfer has ended: this head is done with its bar's images.
    void releasePrintBarImages();
    TolmStatus nextImageDataFromPacked(void** data, std::uint32_t* byteCount);
    TolmStatus freeImageData(void* data);
    bool isPrintingEnabled() const { return printingEnabled_; }
    // The per-jet work arrays of the data stream: made by enablePrinting, freed by stopPrinting or here.
    void freeImageArrays();
    bool imageArraysAllocated();

    // ---- the head's own gathered images (HeadImagePathList.cpp) ----
    // Appends a gathered image; from now on the head prints its own list.
    TolmStatus addImage(GatheredImage image);
    TolmStatus clearGatheredImages();
    TolmStatus getLastGatheredImage(void** data, std::uint32_t* size);
    TolmStatus showGatheredImages();
    void setImageSequence(const std::int32_t* nums, int n);
    void setImageCount(const std::int32_t* counts, int n);
    void setSeqRepeatCount(std::uint32_t repeatCount, int repeatStartSeq, int repeatStopSeq);
    // The next buffer of the list's data, copied from its images in sequence order.
    TolmStatus nextImageDataFromList(void** data, std::uint32_t* byteCount);

    // The transfer callbacks; `userData` is the head.
    static int onNextImageData(std::int32_t tolmNum, void** data, std::uint32_t* byteCount, void* userData);
    static int onFreeImageData(std::int32_t tolmNum, void* data, void* userData);

    // ---- settings fields ----
    bool nonFireEnable = true;
    std::int32_t minPixelCnt = 10, maxPixelCnt = 30, minNfCnt = 66, maxNfCnt = 199;
    std::int32_t nonFireFixedLen = 0;
    std::uint32_t imageGap = 0;
    std::int32_t imageStartOffset = 0;
    std::int32_t leadMargin = 0, trailMargin = 0;
    std::int32_t leadImagePixel = 1, trailImagePixel = 0;
    bool hideHiddenJets = false;
    bool usePackedImages = true;

private:
    // A buffer handed to the transfer, with the image passes whose data it carries.
    struct HandedBuffer {
        AlignedWords memory;
        std::vector<std::uint64_t> imageIds;
    };
    int tolmNum() const;
    TolmStatus miscInfo(HeadMiscInfo& info, const char* caller);
    // Visits the head's columns in slot order: f(row, column) for every column below jetsPerRow.
    template <class F>
    static void visitColumns(const HeadMiscInfo& info, F&& f);
    TolmStatus buildStreamJets(const HeadMiscInfo& info, int printResDpi, std::vector<StreamJet>& jets);
    void buildNonFirePatterns(const HeadMiscInfo& info);
    // The stream's per-jet arrays, one entry per jet; tolmMemoryError when memory ran out (nothing is then held).
    TolmStatus allocateImageArrays(const HeadMiscInfo& info);
    // Turns one window into the stream's image description; false when the window is empty.
    bool describeImage(HeadImageWindow& window, const HeadMiscInfo& info, StreamImage& image);
    // With hiding on: the rows of the bar's hidden columns and their neighbours become spread copies.
    void hideHiddenColumns(const HeadMiscInfo& info, std::size_t wordsPerRow, StreamImage& image);
    // Ends the data: what the stream still holds goes out as the last buffer.
    void endOfData(void** data, std::uint32_t* byteCount);
    void handOut(AlignedWords memory, std::size_t words, std::vector<std::uint64_t> imageIds, void** data,
                 std::uint32_t* byteCount);
    void releaseImages(const std::vector<std::uint64_t>& imageIds);

    CHead& head_;
    HeadImageList imageList_;
    HeadPrintBar* bar_ = nullptr;
    int barPosition_ = 0;
    bool printingEnabled_ = false;
    bool dataPending_ = false;
    bool onBar_ = false; // started printing from bar_ and not finished yet
    HeadDataStream stream_;
    std::vector<std::uint64_t> unhandedImages_; // image passes built into the stream and not yet handed out
    std::vector<std::vector<std::uint32_t>> hiddenRowCopies_; // rows changed by hiding, for the image in hand
    std::uint32_t nonFireWords_ = 0;
    std::vector<std::vector<std::uint32_t>> nonFirePatterns_;
    std::uint32_t spreadPixels_ = 0;
    bool firstImage_ = true;
    std::list<HandedBuffer> handedBuffers_;
    std::recursive_mutex imageMutex_;
    std::recursive_mutex bufferListMutex_;
};

} // namespace tolm
