// Interrupt exports: the user callback and the waits on page active and DMA under-run.

#include "board/CTolmArray.h"
#include "board/ExportFrame.h"
#include "board/TraceLog.h"
#include "tolmapi.h"

using namespace tolm;

namespace {
// Lets a caller hook a board's interrupts or block until one of two interrupt levels is reached.
// The two wait exports differ only in the bit and the names they pass to one helper, which looks
// the board up inside the export frame and hands the wait on to it. A board that is not found
// gives tolmFailure in all three exports.
constexpr u32 kPageActiveBit = 0x10;
constexpr u32 kDmaUnderRunBit = 0x1000000;

TolmStatus waitForLevel(const char* exportName, const char* caller, u32 bit, int tolmNum, bool level, int timeoutMs)
{
    ExportFrame frame(exportName, ExportFrame::Echo::No, "%d, %d, %d", tolmNum, level ? 1 : 0, timeoutMs);
    return frame.run([&]() -> TolmStatus {
        CTolm* board = lookupBoard(tolmNum);
        // `timeoutMs` goes through unchecked, so any special value is for the board's wait to
        // interpret.
        return board ? board->waitForIrqLevel(bit, level, timeoutMs, caller) : tolmFailure;
    });
}
} // namespace

extern "C" TOLM_API TolmStatus tolmSetIrqHandler(int tolmNum, TolmIrqCallback callback, u32 risingMask, u32 fallingMask,
                                                 void* userData)
{
    // The masks are cast to int for %d, so a mask with bit 31 set shows as a negative number.
    ExportFrame frame("tolmSetIrqHandler", ExportFrame::Echo::No, "%d, %p, %d, %d, %p", tolmNum,
                      reinterpret_cast<void*>(callback), static_cast<int>(risingMask), static_cast<int>(fallingMask),
                      userData);
    return frame.run([&]() -> TolmStatus {
        CTolm* board = lookupBoard(tolmNum);
        if (!board)
            return tolmFailure;
        board->setIrqHandler(callback, risingMask, fallingMask, userData);
        return tolmSuccess;
    });
}

extern "C" TOLM_API TolmStatus tolmWaitForPageActive(int tolmNum, bool active, int timeoutMs)
{
    return waitForLevel("tolmWaitForPageActive", "CTolm::waitForPageActive", kPageActiveBit, tolmNum, active,
                        timeoutMs);
}

extern "C" TOLM_API TolmStatus tolmWaitForDmaUnderRun(int tolmNum, bool underRun, int timeoutMs)
{
    return waitForLevel("tolmWaitForDmaUnderRun", "CTolm::waitForDmaUnderRun", kDmaUnderRunBit, tolmNum, underRun,
                        timeoutMs);
}
