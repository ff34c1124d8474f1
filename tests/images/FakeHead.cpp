/*
 * Fills in a two-row layout of 2 * jetsPerRow jets, 880 by default, in which each group of four
 * slots takes two neighbouring jets from each row. Asking for the layout succeeds even with a null
 * pointer.
 */
#include "FakeHead.h"

#include "board/CTolm.h"

namespace tolm::test {

FakeHead::FakeHead(int jetsPerRow, int rowDpi) : CHead(nullptr)
{
    familyCode = kHeadQuarlin;
    jetCount = 2 * jetsPerRow;
    decoded = true;
    misc.jetCount = jetCount;
    misc.rowDpi = rowDpi;
    misc.rowSpacingCount = 1;
    misc.rowCount = 2;
    misc.slotsPerGroup = 4;
    const std::int32_t rows[4] = {0, 0, 1, 1}, offsets[4] = {0, 1, 0, 1};
    for (int k = 0; k < 4; ++k) {
        misc.slotRow[k] = rows[k];
        misc.slotJetOffset[k] = offsets[k];
    }
    misc.bitsPerPixel = 1;
    misc.jetsPerRow = jetsPerRow;
}

TolmStatus FakeHead::getHcdMiscInfo(HeadMiscInfo* info, const char*)
{
    if (info)
        *info = misc;
    return tolmSuccess;
}

} // namespace tolm::test
