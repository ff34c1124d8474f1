#pragma once
// The head's miscellaneous information record, filled from its calibration data.

#include <cstdint>

namespace tolm {

struct HeadMiscInfo {
    char serial[20];                // serial number text, zero-terminated
    std::int32_t usesJetCorrections;
    std::int32_t jetCount;
    std::int32_t rowDpi;            // 37 stands for 37.5
    std::int32_t rowSpacingCount;
    std::int32_t waveformCount;
    std::int32_t greyScaleMode;
    std::int32_t firstWaveDropSize;
    std::int32_t secondWaveDropSize;
    std::int32_t rowCount;
    std::int32_t slotsPerGroup;
    std::int32_t slotRow[4];
    std::int32_t slotJetOffset[4];
    std::int32_t bitsPerPixel;
    std::int32_t jetsPerRow;
    std::int32_t miscValue;
};

} // namespace tolm
