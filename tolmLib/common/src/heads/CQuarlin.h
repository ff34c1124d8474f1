#pragma once
// Quarlin heads (880 jets): one image byte in the low byte of each head word, calibration image at word 2048.

#include "heads/CHead.h"

namespace tolm {

class CQuarlin : public CHead {
public:
    explicit CQuarlin(CTolm* board);

    TolmStatus readHeadNvram(std::uint8_t* buffer, std::uint32_t address, std::int32_t count) override;
    TolmStatus readHeadHcd(std::uint8_t* buffer, std::int32_t offset, std::uint32_t count) override;

    static constexpr std::uint32_t kHcdBaseWord = 2048;
};

} // namespace tolm
