#pragma once
// The head object a board owns: the operations initialisation needs today. The families fill in how their
// memory is reached; the calibration model and the rest of the head's interface grow on this base.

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

    std::int32_t familyCode = -1;

protected:
    // Reads the image header and pages; false (with the reason printed) when it is no calibration image.
    bool readHcdImage();

    std::int32_t jetCount = 0;
    CTolm* board;
    std::int32_t grayscaleFlag = 0;
    bool decoded = false;
    // The image as read from the head; it becomes the decoded model once the head-memory codec exists.
    std::vector<std::uint8_t> shadowImage;
};

} // namespace tolm
