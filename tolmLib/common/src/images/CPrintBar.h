#pragma once
// A print bar: up to 20 heads, each on its own board, printing one swath side by side. The bar owns the
// images its heads print, hands each head its share of every image with the head's column window, and gives
// every image back once each head printing from the bar is done with it. Bars live in a process-wide table
// of slots 1..20 until the next initialisation or close.

#include "heads/HeadPrintBar.h"
#include "stream/PackedImageRecord.h"
#include "tolmapi.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

namespace tolm {

// An image handed to heads and not yet given back.
struct SharedImageEntry {
    SharedImage image;
    std::uint64_t id = 0;
    std::uint8_t taken[20] = {}; // per position: all its passes taken
    std::int32_t takeCount[20] = {};
    std::uint8_t released[20] = {}; // per position: all its passes released
    std::int32_t releaseCount[20] = {};
    std::int32_t activeHeads = 0; // heads that took a pass and have not released all of theirs
    std::uint32_t owedBy = 0;     // positions (bit p-1) that must still take and release their passes
};

class Gather;

class CPrintBar final : public HeadPrintBar {
public:
    static constexpr int kMaxBars = 20;
    static constexpr int kMaxHeads = 20;
    // The most image columns a head of any family can have (its memory states the jet count in 16 bits), and the
    // most columns of a bar of kMaxHeads such heads side by side: placements past them are refused.
    static constexpr int kMaxHeadImageColumns = 65535;
    static constexpr int kMaxBarColumns = kMaxHeads * kMaxHeadImageColumns;

    // ---- the table ----
    // The bar numbered n, or null (n outside 1..20 or no bar).
    static CPrintBar* find(int printBarNum);
    // 0, or -1 with its message for a bad number or a bar that exists.
    static int addPrintBar(int printBarNum);
    static int highestNumber();
    static void destroy(int printBarNum);
    // Every bar goes; the highest number created starts again at 0.
    static void destroyAll();

    explicit CPrintBar(std::uint32_t printBarNum);
    ~CPrintBar();
    CPrintBar(const CPrintBar&) = delete;
    CPrintBar& operator=(const CPrintBar&) = delete;

    // ---- heads ----
    // Replaces position `printBarHeadNum` (1..20). 0, or -1 with its message for a bad position or a placement
    // past the head's image columns or the bar's columns (the position then stays as it was).
    int addHead(int printBarHeadNum, int tolmNum, CHead* head, int firstPbCol, int firstHdCol, int lastHdCol);
    // Empties a position without message (unknown board); false for a bad position.
    bool clearHead(int printBarHeadNum) override;
    // 0, or -1 with its message for a missing position or a placement refused as by addHead.
    int configHead(int printBarHeadNum, int firstPbCol, int firstHdCol, int lastHdCol);
    const PrintBarHead* headAt(int printBarHeadNum) const override;
    void show() const;

    // ---- image sources ----
    void setPackedImageSource(TolmPackedImageCallback callback, void* userData);
    void clearPackedImageSource() override;
    void setFreeCallback(TolmFreePackedMemoryCallback callback, void* userData);
    // Stored images, sequence and counts go; the repeat loop returns to 1, 1, 0.
    void clearPackedImages();
    void resetSequencePosition() override;
    // Packs the composer's colour buffers into `record` (its colourCount and bitsPerPixel set by the caller) at
    // yResDpi along the print direction (the buffers' own when below 1): 0, or -1 for a colour without buffer.
    static int packImage(const Gather& gather, int yResDpi, bool reverse, PackedImageRecord& record);
    // Appends a packed record to the stored images, with count 1 and its number at the end of the sequence.
    void storePackedImage(PackedImageRecord record);
    void showImageList() const;

    // ---- hand-out (on the boards' image-transfer threads) ----
    // A head starts or stops printing from this bar. Images fetched while a head prints wait for it.
    void headStarted(int printBarHeadNum) override;
    void headFinished(int printBarHeadNum) override;
    // 0 or tolmHeadInitNotComplete; a null `window.image` means the head's data ends.
    TolmStatus getNextHeadImage(int printBarHeadNum, HeadImageWindow& window) override;
    // The head's buffer built from one pass of the image has been written.
    void releasePass(int printBarHeadNum, std::uint64_t imageId) override;
    // Gives every image in flight back at once and clears the free callback.
    void releasePackedImages() override;
    // A head prints from this bar: between its start and the end of its board's transfer.
    bool printing() const;
    // `head` prints from this bar at one of its positions.
    bool printsWith(const CHead* head) const;

    // ---- hidden-jet masks ----
    TolmStatus loadHmjMask() override;
    void freeHmjMask();
    // The mask of colour `colour` (0..3) at bar column `column` (from 1): 65535 where a hidden jet lies.
    std::uint32_t hmjMaskAt(int colour, int column) const override;

    // ---- fields ----
    const std::uint32_t printBarNum;
    std::array<std::unique_ptr<PrintBarHead>, kMaxHeads> heads;
    std::int32_t minHeadNum = kMaxHeads;
    std::int32_t maxHeadNum = 0;
    float printBarResDpi = 0;
    std::vector<std::uint32_t> hmjMask[4];
    std::atomic<bool> hmjMaskStale{true}; // every hand-out marks it, on any board's thread
    std::vector<PackedImageRecord> packedImages;
    std::vector<std::int32_t> imageSequence;
    std::vector<std::int32_t> imageCounts;
    std::int32_t seqIndex = 0;
    std::int32_t repeatStartSeq = 1;
    std::int32_t repeatStopSeq = 0;
    std::int32_t countIndex = 0;
    std::int32_t repeatCounter = 0;
    std::int32_t seqRepeatCount = 1;
    bool sequenceDone = false;
    std::int32_t numPasses = 0;
    std::vector<std::uint8_t> passRevPrint;
    std::vector<std::int32_t> passImgColOffset;
    std::vector<std::int32_t> passHdColOffset;
    float headPrintXResDpi = 0;
    float multiPassImagingResDpi = 0;
    std::int32_t widthCropLeft = 0;
    std::int32_t widthCropRight = 0;

private:
    struct Ratios {
        float bar = 1, pass = 1, head = 1;
    };
    Ratios ratiosFor(const PackedImageRecord& image, float headJetsPerInch) const;
    // Takes the next pass of the oldest image this head has not taken all passes of; listMutex held.
    bool takeShared(int position, HeadImageWindow& window);
    void passWindow(int position, int pass, HeadImageWindow& window) const;
    void applyWidthCrop(int position, HeadImageWindow& window) const;
    // The next image of the caller's callback or of the stored sequence; null when there is none.
    SharedImage fetchImage();
    SharedImage nextStoredImage();
    void makeReversedCopy(PackedImageRecord& image) const;
    // Images taken off the list under its lock and handed to the free callback after it is let go: a callback
    // may call the library (clear every board's gathered images, say) and wait for a head whose board thread
    // waits for the list.
    struct GiveBack {
        TolmFreePackedMemoryCallback callback = nullptr;
        void* userData = nullptr;
        std::vector<SharedImage> images;
    };
    GiveBack giveBackTo() const { return GiveBack{freeCallback_, freeUserData_, {}}; }
    // Takes the entries no head owes anything any more; listMutex held.
    void takeSettled(GiveBack& out);
    // Takes every entry and clears the free callback; listMutex held.
    void takeAll(GiveBack& out);
    // Calls the free callback for each image, one give-back at a time; listMutex not held.
    void handBack(const GiveBack& giveBack);
    bool printingAt(int position) const { return (printingHeads_ >> (position - 1)) & 1u; }

    mutable std::recursive_mutex listMutex_;
    // Keeps the caller's free callbacks of this bar one at a time, as they were while the list's lock held them.
    std::recursive_mutex giveBackMutex_;
    std::recursive_mutex fetchMutex_;
    mutable std::recursive_mutex hmjMaskMutex_;
    std::list<SharedImageEntry> sharedImages_;
    std::uint64_t nextImageId_ = 1;
    std::uint32_t printingHeads_ = 0; // positions (bit p-1) printing from this bar now
    TolmPackedImageCallback packedImageCallback_ = nullptr;
    void* callbackUserData_ = nullptr;
    bool useCallback_ = false;
    TolmFreePackedMemoryCallback freeCallback_ = nullptr;
    void* freeUserData_ = nullptr;
};

} // namespace tolm
