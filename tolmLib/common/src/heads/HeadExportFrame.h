#pragma once
// The frame every head-level export shares: the trace entry and echo, the board and head lookup, the exit line.

#include "board/CTolmArray.h"
#include "board/TraceLog.h"
#include "heads/CHead.h"

namespace tolm {

// The head of board tolmNum, or null when the board or its head object is missing.
inline CHead* lookupHead(int tolmNum)
{
    CTolm* board = lookupBoard(tolmNum);
    return headOf(board);
}

class TracedHeadCall {
public:
    // Writes "\n<name>(<args>):<elapsed>" to the log and echoes "<name>(<args>)" when the trace level asks.
    template <typename... Args>
    TracedHeadCall(const char* name, const char* argFormat, Args... args)
    {
        TraceLog& trace = TraceLog::instance();
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        trace.entry(name, argFormat, args...);
        trace.echo(name, argFormat, args...);
#pragma GCC diagnostic pop
    }

    CHead* head(int tolmNum) const { return lookupHead(tolmNum); }

    // Writes the exit line and hands the status back.
    TolmStatus done(TolmStatus status) const
    {
        TraceLog::instance().exit(status);
        return status;
    }
};

} // namespace tolm
