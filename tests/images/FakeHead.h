#pragma once
// A head without a board: decoded, with the machine's two-row layout (or one of the test's choosing).

#include "heads/CHead.h"

namespace tolm::test {

class FakeHead : public CHead {
public:
    explicit FakeHead(int jetsPerRow = 440, int rowDpi = 150);

    TolmStatus readHeadNvram(std::uint8_t*, std::uint32_t, std::int32_t) override { return tolmFailure; }
    TolmStatus readHeadHcd(std::uint8_t*, std::int32_t, std::uint32_t) override { return tolmFailure; }
    TolmStatus getHcdMiscInfo(HeadMiscInfo* info, const char* caller) override;

    HeadMiscInfo misc{};
};

} // namespace tolm::test
