#pragma once
// Three chained Quarlin boards whose heads hold an image, initialised; helpers to read what one board was asked.

#include "SimBoardsFixture.h"
#include "heads/CQuarlin.h"

#include <cstdint>
#include <vector>

namespace tolm::test {

// One register access as the board saw it.
struct RegAccess {
    bool write;
    std::uint32_t address;
    std::vector<std::uint32_t> data;
    bool operator==(const RegAccess&) const = default;
};

std::ostream& operator<<(std::ostream& out, const RegAccess& a);

// The jets (from 0) board 1's 880-jet head has masked, as tolmGetJetMaskList reports them.
std::vector<std::int32_t> maskedJets();

class HeadFixture : public SimBoardsFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    CQuarlin& head(int tolmNum = 1) const;
    // The register reads and writes of board `boardIndex` since the log was last cleared.
    std::vector<RegAccess> registerAccesses(int boardIndex = 0) const;
};

} // namespace tolm::test
