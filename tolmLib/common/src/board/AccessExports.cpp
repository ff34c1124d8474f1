// Register and head-memory reads for callers, and the console's 16-bit head write. Untraced: the board
// object's failure trail reports what goes wrong.

#include "board/BoardAccess.h"
#include "board/CTolmArray.h"
#include "board/ExportFrame.h"
#include "tolmapi.h"

#include <limits>

using namespace tolm;

namespace {
// The board object counts in signed words; larger counts are refused rather than wrapped.
bool fitsCount(u32 count)
{
    return count <= static_cast<u32>(std::numeric_limits<std::int32_t>::max());
}
} // namespace

extern "C" TOLM_API TolmStatus tolmReadTolm(int tolmNum, u32 address, u32* buffer, u32 count)
{
    return ExportFrame("tolmReadTolm").run([&]() -> TolmStatus {
        CTolm* board = lookupBoard(tolmNum);
        if (!board || !fitsCount(count))
            return tolmFailure;
        return board->readRegs(address, buffer, static_cast<std::int32_t>(count), "tolmReadTolm");
    });
}

extern "C" TOLM_API TolmStatus tolmReadHead(int tolmNum, u32 wordAddress, u32* buffer, u32 count)
{
    return ExportFrame("tolmReadHead").run([&]() -> TolmStatus {
        CTolm* board = lookupBoard(tolmNum);
        if (!board || !fitsCount(count))
            return tolmFailure;
        return board->readHead(wordAddress, buffer, static_cast<std::int32_t>(count), "tolmReadHead");
    });
}

extern "C" TOLM_API TolmStatus tolmReadHead16(int tolmNum, u32 wordAddress, void* buffer, u32 count)
{
    return ExportFrame("tolmReadHead16").run([&]() -> TolmStatus {
        CTolm* board = lookupBoard(tolmNum);
        if (!board || !fitsCount(count))
            return tolmFailure;
        return board->readHead16(wordAddress, buffer, static_cast<std::int32_t>(count), "tolmReadHead16");
    });
}

TolmStatus tolmWriteHead16(int tolmNum, u32 wordAddress, const void* data, u32 count)
{
    CTolm* board = lookupBoard(tolmNum);
    if (!board || !fitsCount(count))
        return tolmFailure;
    return board->writeHead16(wordAddress, data, static_cast<std::int32_t>(count), "tolmWriteHead16");
}
