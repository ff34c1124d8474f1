/*
 * Gives gather tests a head whose layout they can set directly. The constructor fills `misc`, and
 * getHcdMiscInfo hands out a copy of it as it stands at the call, so a test changes the layout by
 * writing to `misc` before it gathers. The other overrides return tolmFailure and leave their
 * arguments alone.
 */
#pragma once
// A head without a board: decoded, with the machine's two-row layout (or one of the test's choosing).

#include "heads/CHead.h"

namespace tolm::test {

class FakeHead : public CHead {
public:
    explicit FakeHead(int jetsPerRow = 440, int rowDpi = 150);

    TolmStatus writeHeadNvram(const std::uint8_t*, std::uint32_t, std::int32_t) override { return tolmFailure; }
    TolmStatus readHeadNvram(std::uint8_t*, std::uint32_t, std::int32_t) override { return tolmFailure; }
    TolmStatus readHeadHcd(std::uint8_t*, std::int32_t, std::uint32_t) override { return tolmFailure; }
    TolmStatus writeHeadHcd(const std::uint8_t*, std::int32_t, std::uint32_t) override { return tolmFailure; }
    TolmStatus loadHcdWaveformData(std::int32_t) override { return tolmFailure; }
    TolmStatus loadNormValues(std::int32_t, const std::int8_t*) override { return tolmFailure; }
    TolmStatus loadHcdToHead() override { return tolmFailure; }
    TolmStatus loadHcdNormVals(std::int32_t) override { return tolmFailure; }
    TolmStatus loadHcdYNormVals(std::int32_t) override { return tolmFailure; }
    TolmStatus flashFpga(const char*, std::uint8_t) override { return tolmFailure; }
    TolmStatus verifyFpga(const char*, std::uint8_t) override { return tolmFailure; }
    TolmStatus copyHeadFlashSector(std::uint32_t, std::uint32_t) override { return tolmFailure; }
    TolmStatus getHeaterTemp(std::int32_t, float*) override { return tolmFailure; }
    TolmStatus getHeaterSetpoint(std::int32_t, float*) override { return tolmFailure; }
    TolmStatus getHcdMiscInfo(HeadMiscInfo* info, const char* caller) override;

    // Changing jetCount here does not change the base class's own jetCount, which the constructor
    // sets to the same number.
    HeadMiscInfo misc{};
};

} // namespace tolm::test
