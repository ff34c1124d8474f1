#pragma once
// Boards initialised on the simulator with an empty request log, and the register traffic of one board as
// readable lines ("W 0x20004 = 0x0", "R 0x90000 -> 0xc01f", "W 0xc0000 x880", "H16 1 = 0x0").

#include "SimBoardsFixture.h"
#include "board/CTolmArray.h"

#include <string>
#include <vector>

namespace tolm::test {

class RegisterSequenceFixture : public SimBoardsFixture {
public:
    static std::string write(std::uint32_t address, std::uint32_t value);
    static std::string read(std::uint32_t address, std::uint32_t value);

protected:
    // The machine of default.sim: three Quarlin boards chained board0 -> board1 -> board2.
    void startMachine();
    // One board with a head of the given type code.
    CTolm& startOne(std::uint32_t headTypeCode = 1);

    // Register reads and writes and head writes of one board, in order; the interrupt thread's status reads
    // are left out.
    std::vector<std::string> accesses(int boardIndex) const;
    // Only the register writes, as accesses() shows them.
    std::vector<std::string> writes(int boardIndex) const;

    void failRegisterWrite(int boardIndex, std::uint32_t address, int count = 1);
};

} // namespace tolm::test
