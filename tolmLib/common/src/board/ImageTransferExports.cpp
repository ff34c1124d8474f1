// A board's image-transfer exports: the data source and free callback a transfer pulls from and hands buffers
// back to, waiting for the transfer's end and cancelling it.

#include "board/CallerCallback.h"
#include "board/CTolmArray.h"
#include "board/ExportFrame.h"
#include "board/TraceLog.h"
#include "tolmapi.h"

using namespace tolm;

extern "C" TOLM_API TolmStatus tolmSetupImageTransfer(int tolmNum, TolmImageCallback callback, void* userData)
{
    // The function pointer is cast because %p expects a void pointer.
    ExportFrame frame("tolmSetupImageTransfer", ExportFrame::Echo::No, "%d, %p, %p", tolmNum,
                      reinterpret_cast<void*>(callback), userData);
    return frame.run([&]() -> TolmStatus {
        // Asked before the lookup, so a refused call never reaches the board.
        if (CallerCallback::refuses("tolmSetupImageTransfer"))
            return tolmFailure;
        CTolm* board = lookupBoard(tolmNum);
        if (!board)
            return tolmFailure;
        return board->imageTransfer.setImageCallbackHandler(callback, userData);
    });
}

// Unlike the other exports here, this one does not consult CallerCallback, and once the board is
// found it answers tolmSuccess.
extern "C" TOLM_API TolmStatus tolmSetFreeMemoryCallback(int tolmNum, TolmFreeMemoryCallback callback, void* userData)
{
    ExportFrame frame("tolmSetFreeMemoryCallback", ExportFrame::Echo::No, "%d, %p, %p", tolmNum,
                      reinterpret_cast<void*>(callback), userData);
    return frame.run([&]() -> TolmStatus {
        CTolm* board = lookupBoard(tolmNum);
        if (!board)
            return tolmFailure;
        board->imageTransfer.setFreeCallback(callback, userData);
        return tolmSuccess;
    });
}

extern "C" TOLM_API TolmStatus tolmWaitForImageTransferComplete(int tolmNum)
{
    ExportFrame frame("tolmWaitForImageTransferComplete", ExportFrame::Echo::No, "%d", tolmNum);
    return frame.run([&]() -> TolmStatus {
        if (CallerCallback::refuses("tolmWaitForImageTransferComplete"))
            return tolmFailure;
        CTolm* board = lookupBoard(tolmNum);
        if (!board)
            return tolmFailure;
        // The result of the wait is not passed on: the caller gets tolmSuccess when it returns and
        // must ask for the state of the transfer elsewhere.
        board->imageTransfer.waitDone(-1);
        return tolmSuccess;
    });
}

// The variant with a time limit: it reports tolmWaitTimeout when waitDone answers false, where the
// plain wait has no such status.
extern "C" TOLM_API TolmStatus tolmWaitForImageTransferCompleteWto(int tolmNum, int timeoutMs)
{
    ExportFrame frame("tolmWaitForImageTransferCompleteWto", ExportFrame::Echo::No, "%d, %d", tolmNum, timeoutMs);
    return frame.run([&]() -> TolmStatus {
        if (CallerCallback::refuses("tolmWaitForImageTransferCompleteWto"))
            return tolmFailure;
        CTolm* board = lookupBoard(tolmNum);
        if (!board)
            return tolmFailure;
        // Anything below 1 becomes -1, the value the plain wait uses. A timeout of 0 is therefore
        // not a quick poll but the same wait as tolmWaitForImageTransferComplete; the shortest
        // real limit is 1 ms.
        const bool done = board->imageTransfer.waitDone(timeoutMs < 1 ? -1 : timeoutMs);
        return done ? tolmSuccess : tolmWaitTimeout;
    });
}

extern "C" TOLM_API TolmStatus tolmCancelImageTransfer(int tolmNum, bool wait)
{
    ExportFrame frame("tolmCancelImageTransfer", ExportFrame::Echo::No, "%d, %s", tolmNum, wait ? "true" : "false");
    return frame.run([&]() -> TolmStatus {
        if (CallerCallback::refuses("tolmCancelImageTransfer"))
            return tolmFailure;
        CTolm* board = lookupBoard(tolmNum);
        if (!board)
            return tolmFailure;
        // Whether to wait is left to the transfer object, and its status goes back to the caller
        // unchanged.
        return board->imageTransfer.cancelImageTransfer(wait);
    });
}
