#pragma once
// One simulated board with a Brantor head (5544 jets) whose flash holds a generated calibration image.

#include "SimBoardsFixture.h"
#include "heads/CBrantor.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace tolm::test {

class BrantorFixture : public SimBoardsFixture {
protected:
    // Wave calibration at initialisation waits ten settling times: the clock is manual and sleeps jump.
    void SetUp() override;
    void TearDown() override;

    // Installs the board with head FPGA `headVersion` (0x00MMmm00) and initialises the library.
    void start(std::uint32_t headVersion = 0x00040600);
    // Applied to the board's description before it is installed.
    std::function<void(sim::SimBoardDescription&)> adjustBoard;
    CBrantor& head() const;
    // Head memory requests (writes or reads) since the log was last cleared, in order.
    std::vector<sim::RequestRecord> headRequests(sim::RequestKind kind) const;
    // Head words the host wrote at `address` with one request of the 32-bit view.
    std::vector<std::uint32_t> headWrite(std::uint32_t address) const;
};

} // namespace tolm::test
