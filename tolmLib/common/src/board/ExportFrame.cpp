/*
 * Formats an export's arguments once for both the log and the echo, and turns an exception caught
 * by the frame into a status with a failure-trail line.
 */
#include "board/ExportFrame.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace tolm {

ExportFrame::ExportFrame(const char* name, Echo echo, const char* argFormat, ...) : name_(name), exitLine_(true)
{
    TraceLog& trace = TraceLog::instance();
    const bool echoed = echo == Echo::Yes && trace.echoes();
    if (!trace.isOpen() && !echoed)
        return; // nothing to write: the arguments are not even formatted
    va_list args;
    va_start(args, argFormat);
    // The first vsnprintf uses up args, so a second pass over long arguments needs its own copy.
    va_list again;
    va_copy(again, args);
    char text[512];
    const int length = std::vsnprintf(text, sizeof text, argFormat, args);
    va_end(args);
    const char* formatted = length < 0 ? "" : text;
    std::vector<char> longer;
    // vsnprintf returns the full length without the terminator: 511 characters fit, 512 need the
    // heap buffer.
    if (length >= static_cast<int>(sizeof text)) {
        try {
            longer.resize(static_cast<std::size_t>(length) + 1);
            std::vsnprintf(longer.data(), longer.size(), argFormat, again);
            formatted = longer.data();
        } catch (const std::bad_alloc&) {
            // The shortened arguments still name the call.
        }
    }
    va_end(again);
    trace.entry(name, "%s", formatted);
    if (echoed)
        trace.echo(name, "%s", formatted);
}

TolmStatus ExportFrame::failed(TolmStatus status, const char* what) const noexcept
{
    // A fixed buffer, because this also runs after a failed allocation; a longer line is cut.
    char line[512];
    std::snprintf(line, sizeof line, "%s() : %s, returned %s(%d)", name_, what, tolmStatusName(status), status);
    TraceLog::instance().publishTrail(line);
    return status;
}

} // namespace tolm
