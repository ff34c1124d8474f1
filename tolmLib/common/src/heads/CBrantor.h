#pragma once
// Brantor heads (5544 jets): the calibration image lives in the head's SPI flash, read through the 16-bit
// view two bytes per word, at a base that depends on the head FPGA version.

#include "heads/CHead.h"

namespace tolm {

class CBrantor : public CHead {
public:
    explicit CBrantor(CTolm* board);

    TolmStatus readHeadNvram(std::uint8_t* buffer, std::uint32_t offset, std::int32_t count) override;
    TolmStatus readHeadHcd(std::uint8_t* buffer, std::int32_t offset, std::uint32_t count) override;

    static constexpr std::uint32_t kFlashWindow = 0xC00000;

private:
    std::uint32_t headFpgaVersion_ = 0;
};

} // namespace tolm
