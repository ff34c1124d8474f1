#pragma once
// The process-wide registry of board objects: indexed by driver index, numbered by the daisy chain.

#include "board/CTolm.h"
#include "board/DriverAccess.h"

#include <array>
#include <cstdint>
#include <memory>

namespace tolm {

class CTolmArray {
public:
    // Created empty on first use; destroyInstance frees it and the next call creates a fresh one.
    static CTolmArray& getInstance();
    static void destroyInstance();

    // Walks the daisy chain and numbers the boards 1..n in chain order. 0, or -1 when the chain has no
    // single master or not every board was found in it.
    int mapTolmMasterSlaveOrder(bool masterPc);

    // The board with that number, or null when there is none (number outside 1..16, unmapped, no object).
    CTolm* boardByNumber(int tolmNum) const;
    // Appends a board in driver-index order.
    void addBoard(std::unique_ptr<CTolm> board);

    std::int32_t boardCount = 0;
    std::int32_t capacity = static_cast<std::int32_t>(kMaxBoards);
    std::int32_t masterIndex = -1;
    std::array<std::unique_ptr<CTolm>, kMaxBoards> boards;
    std::array<std::int32_t, kMaxBoards> chainOrder;

private:
    CTolmArray() { chainOrder.fill(-1); }
};

// The board an export addresses, or null (the export then fails with tolmFailure without any I/O).
CTolm* lookupBoard(int tolmNum);

} // namespace tolm
