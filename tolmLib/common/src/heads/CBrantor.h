#pragma once
// Brantor heads (5544 jets): the calibration image lives in the head's SPI flash, read through the 16-bit
// view two bytes per word, at a base that depends on the head FPGA version. The hardware loads of this family
// come with its own work; until then they change nothing and the head reads its image only.

#include "heads/CHead.h"

namespace tolm {

class CBrantor : public CHead {
public:
    explicit CBrantor(CTolm* board);

    TolmStatus writeHeadNvram(const std::uint8_t*, std::uint32_t, std::int32_t) override { return tolmNotApplicable; }
    TolmStatus readHeadNvram(std::uint8_t* buffer, std::uint32_t offset, std::int32_t count) override;
    TolmStatus readHeadHcd(std::uint8_t* buffer, std::int32_t offset, std::uint32_t count) override;
    TolmStatus writeHeadHcd(const std::uint8_t*, std::int32_t, std::uint32_t) override { return tolmNotApplicable; }

    TolmStatus loadHcdWaveformData(std::int32_t) override { return tolmNotApplicable; }
    TolmStatus loadNormValues(std::int32_t, const std::int8_t*) override { return tolmNotApplicable; }
    TolmStatus loadHcdToHead() override { return tolmSuccess; }
    TolmStatus loadHcdNormVals(std::int32_t) override { return tolmNotApplicable; }
    TolmStatus loadHcdYNormVals(std::int32_t) override { return tolmNotApplicable; }
    TolmStatus applyHcdWaveCal() override { return tolmSuccess; }
    TolmStatus flashFpga(const char*, std::uint8_t) override { return tolmNotApplicable; }
    TolmStatus verifyFpga(const char*, std::uint8_t) override { return tolmNotApplicable; }
    TolmStatus copyHeadFlashSector(std::uint32_t, std::uint32_t) override { return tolmNotApplicable; }

    TolmStatus getHeaterTemp(std::int32_t, float*) override { return tolmNotApplicable; }
    TolmStatus getHeaterSetpoint(std::int32_t, float*) override { return tolmNotApplicable; }

    static constexpr std::uint32_t kFlashWindow = 0xC00000;

private:
    std::uint32_t headFpgaVersion_ = 0;
};

} // namespace tolm
