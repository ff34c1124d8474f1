/*
 * Wraps a single register read in one trace line, so the value read and the final status stand
 * beside the call that asked for them.
 */
#include "board/TracedRegisterRead.h"

#include "board/CTolmArray.h"
#include "board/TraceLog.h"

#include <cinttypes>
#include <cstdio>

namespace tolm {

TolmStatus tracedRegisterRead(const char* exportName, int tolmNum, u32* out, u32 address, const char* caller,
                              const char* failureMessage)
{
    TraceLog& trace = TraceLog::instance();
    trace.write("\n%s(%d, %p", exportName, tolmNum, static_cast<void*>(out));
    CTolm* board = lookupBoard(tolmNum);
    TolmStatus status = tolmFailure;
    // An unknown board number keeps tolmFailure and skips failureMessage, but the trace line is
    // still completed below.
    if (board) {
        status = board->readRegs(address, out, 1, caller);
        if (status != tolmSuccess && failureMessage)
            std::printf("%s", failureMessage);
    }
    trace.write("{%d}):%" PRId64, out ? static_cast<int>(*out) : -1, trace.elapsed());
    trace.exit(status);
    return status;
}

} // namespace tolm
