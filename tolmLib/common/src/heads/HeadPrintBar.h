#pragma once
// The print bar as a head's image path sees it: the head's position on the bar, the images handed to it pass
// by pass, and the hidden-jet masks of the bar. The print bars implement it on the floor above; a head never
// knows more of its bar than this.

#include "stream/PackedImageRecord.h"
#include "tolmapi.h"

#include <cstdint>

namespace tolm {

class CHead;

// One head position of a bar. Columns count from 1; head column c (firstHdCol <= c <= lastHdCol) prints bar
// column firstPbCol + (c - firstHdCol).
struct PrintBarHead {
    std::int32_t tolmNum = 0;
    CHead* head = nullptr; // the board's head; not owned
    std::int32_t firstPbCol = 1;
    std::int32_t firstHdCol = 1;
    std::int32_t lastHdCol = 0; // 0: up to the head's last image column
};

// What a head gets for its next pass: the image, where in it the head starts and the pass direction.
struct HeadImageWindow {
    SharedImage image;            // null: no more images for this head
    std::uint64_t imageId = 0;    // names the image when the head releases its pass
    std::int32_t firstImgCol = 1; // first image column (packed row, from 1) the head prints
    std::int32_t firstHdCol = 1;
    std::int32_t lastHdCol = 0;
    float printResDpi = 0;
    bool reverse = false;
};

class HeadPrintBar {
public:
    // Empties a position without message (unknown board); false for a bad position.
    virtual bool clearHead(int printBarHeadNum) = 0;
    virtual const PrintBarHead* headAt(int printBarHeadNum) const = 0;

    virtual void clearPackedImageSource() = 0;
    virtual void resetSequencePosition() = 0;

    // A head starts or stops printing from this bar. Images fetched while a head prints wait for it.
    virtual void headStarted(int printBarHeadNum) = 0;
    virtual void headFinished(int printBarHeadNum) = 0;
    // 0 or tolmHeadInitNotComplete; a null `window.image` means the head's data ends.
    virtual TolmStatus getNextHeadImage(int printBarHeadNum, HeadImageWindow& window) = 0;
    // The head's buffer built from one pass of the image has been written.
    virtual void releasePass(int printBarHeadNum, std::uint64_t imageId) = 0;
    // Gives every image in flight back at once and clears the free callback.
    virtual void releasePackedImages() = 0;

    virtual TolmStatus loadHmjMask() = 0;
    // The mask of colour `colour` (0..3) at bar column `column` (from 1): 65535 where a hidden jet lies.
    virtual std::uint32_t hmjMaskAt(int colour, int column) const = 0;

protected:
    // Bars are owned and destroyed as bars, never through this view.
    ~HeadPrintBar() = default;
};

} // namespace tolm
