#pragma once
// What every head-level export starts with: the head of the board it names. The export frame itself is
// board/ExportFrame.h.

#include "board/CTolmArray.h"
#include "board/ExportFrame.h"
#include "heads/CHead.h"

namespace tolm {

// The head of board tolmNum, or null when the board or its head object is missing.
inline CHead* lookupHead(int tolmNum)
{
    CTolm* board = lookupBoard(tolmNum);
    return headOf(board);
}

} // namespace tolm
