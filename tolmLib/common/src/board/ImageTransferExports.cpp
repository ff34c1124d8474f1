// A board's image-transfer exports: the data source and free callback a transfer pulls from and hands buffers
// back to, waiting for the transfer's end and cancelling it.

#include "board/CTolmArray.h"
#include "board/TraceLog.h"
#include "tolmapi.h"

using namespace tolm;

namespace {
TolmStatus finish(TolmStatus status)
{
    TraceLog::instance().exit(status);
    return status;
}
} // namespace

extern "C" TOLM_API TolmStatus tolmSetupImageTransfer(int tolmNum, TolmImageCallback callback, void* userData)
{
    TraceLog::instance().entry("tolmSetupImageTransfer", "%d, %p, %p", tolmNum, reinterpret_cast<void*>(callback),
                               userData);
    CTolm* board = lookupBoard(tolmNum);
    if (!board)
        return finish(tolmFailure);
    return finish(board->imageTransfer.setImageCallbackHandler(callback, userData));
}

extern "C" TOLM_API TolmStatus tolmSetFreeMemoryCallback(int tolmNum, TolmFreeMemoryCallback callback, void* userData)
{
    TraceLog::instance().entry("tolmSetFreeMemoryCallback", "%d, %p, %p", tolmNum, reinterpret_cast<void*>(callback),
                               userData);
    CTolm* board = lookupBoard(tolmNum);
    if (!board)
        return finish(tolmFailure);
    board->imageTransfer.setFreeCallback(callback, userData);
    return finish(tolmSuccess);
}

extern "C" TOLM_API TolmStatus tolmWaitForImageTransferComplete(int tolmNum)
{
    TraceLog::instance().entry("tolmWaitForImageTransferComplete", "%d", tolmNum);
    CTolm* board = lookupBoard(tolmNum);
    if (!board)
        return finish(tolmFailure);
    board->imageTransfer.waitDone(-1);
    return finish(tolmSuccess);
}

extern "C" TOLM_API TolmStatus tolmWaitForImageTransferCompleteWto(int tolmNum, int timeoutMs)
{
    TraceLog::instance().entry("tolmWaitForImageTransferCompleteWto", "%d, %d", tolmNum, timeoutMs);
    CTolm* board = lookupBoard(tolmNum);
    if (!board)
        return finish(tolmFailure);
    const bool done = board->imageTransfer.waitDone(timeoutMs < 1 ? -1 : timeoutMs);
    return finish(done ? tolmSuccess : tolmWaitTimeout);
}

extern "C" TOLM_API TolmStatus tolmCancelImageTransfer(int tolmNum, bool wait)
{
    TraceLog::instance().entry("tolmCancelImageTransfer", "%d, %s", tolmNum, wait ? "true" : "false");
    CTolm* board = lookupBoard(tolmNum);
    if (!board)
        return finish(tolmFailure);
    return finish(board->imageTransfer.cancelImageTransfer(wait));
}
