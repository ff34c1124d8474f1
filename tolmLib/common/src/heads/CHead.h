#pragma once
// The head object a board owns: the operations initialisation needs today. The families fill in how their
// memory is reached; the calibration model and the rest of the head's interface grow on this base.

#include "heads/HeadImagePath.h"
#include "heads/HeadMiscInfo.h"
#include "tolmapi.h"

#include <cstdint>
#include <vector>

namespace tolm {

class CTolm;

class CHead {
public:
    explicit CHead(CTolm* board);
    virtual ~CHead();
    CHead(const CHead&) = delete;
    CHead& operator=(const CHead&) = delete;

    virtual CTolm* getBoard() const { return board; }
    virtual std::int32_t getNumJets() const { return jetCount; }

    // Raw head memory as bytes, and the bytes of the stored calibration image.
    virtual TolmStatus readHeadNvram(std::uint8_t* buffer, std::uint32_t address, std::int32_t count) = 0;
    virtual TolmStatus readHeadHcd(std::uint8_t* buffer, std::int32_t offset, std::uint32_t count) = 0;

    // Reads the calibration image from the head and takes it as the shadow copy.
    virtual TolmStatus loadShadowHcdFromHead(bool force);
    virtual TolmStatus getHcdMiscInfo(HeadMiscInfo* info, const char* caller);
    virtual bool isHcdDecoded() const { return decoded; }

    // Calibration lists the image path reads.
    // Columns (from 1) of a jet row that hold no jet, ascending and ended by a value above every column;
    // null when the row has a jet in every column.
    virtual TolmStatus getHcdJetMap(int jetRow, const std::uint32_t** list);
    // Physical rows (from 1) in the order the image columns cycle through them.
    virtual TolmStatus getHcdRowOrder(int* length, const std::int32_t** list);
    virtual TolmStatus getHcdRowSpacingList(int count, std::int32_t* list);
    virtual TolmStatus getYdelays(int waveIndex, int count, std::uint8_t* list);
    virtual TolmStatus getJetWfmMap(std::int32_t* map);
    virtual TolmStatus getHcdJetMaskList(int count, std::int32_t* list);
    virtual bool getReverseMounted() const { return false; }
    virtual TolmStatus configNonFire(std::uint8_t enable1, std::uint8_t enable2, std::uint32_t value);

    HeadImagePath& imagePath() { return imagePath_; }

    std::int32_t familyCode = -1;

protected:
    // Reads the image header and pages; false (with the reason printed) when it is no calibration image.
    bool readHcdImage();
    void fillStandardGeometry(HeadMiscInfo& info) const;

    std::int32_t jetCount = 0;
    CTolm* board;
    std::int32_t grayscaleFlag = 0;
    bool decoded = false;
    // The image as read from the head; it becomes the decoded model once the head-memory codec exists.
    std::vector<std::uint8_t> shadowImage;

private:
    HeadImagePath imagePath_{*this};
};

} // namespace tolm
