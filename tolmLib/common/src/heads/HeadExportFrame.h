#pragma once
// What every head-level export starts with: the head of the board it names. The export frame itself is
// board/ExportFrame.h.

#include "board/CTolmArray.h"
#include "board/ExportFrame.h"
#include "heads/CHead.h"

#include <climits>

namespace tolm {

// The head of board tolmNum, or null when the board or its head object is missing.
inline CHead* lookupHead(int tolmNum)
{
    CTolm* board = lookupBoard(tolmNum);
    return headOf(board);
}

// A waveform or heater number, counted from 1, as an index from 0. INT_MIN has no number below it and becomes -1,
// refused like every negative index, also where only an index's low byte counts (255 names no waveform).
inline int indexFromNumber(int number)
{
    return number == INT_MIN ? -1 : number - 1;
}

} // namespace tolm
