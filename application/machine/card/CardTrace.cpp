/*
 * Formats trace text and hands it to one process-wide sink, or to standard output while none is
 * set. Both trace functions end in emit, which shares a mutex with the sink setter, so a sink can
 * be replaced while other threads trace.
 */
#include "machine/card/CardTrace.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace {
std::mutex sinkMutex;
std::function<void(const std::string&)>& sink()
{
    static std::function<void(const std::string&)> s;
    return s;
}

void emit(const std::string& text)
{
    // The lock is held while the sink runs, so a sink must not trace or set another sink itself.
    std::lock_guard<std::mutex> lock(sinkMutex);
    if (sink()) {
        sink()(text);
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}
} // namespace

void cardTrace(const char* format, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // vsnprintf returns the untruncated length: a 600-character text gives n = 600, but 511
    // characters are passed on.
    if (n > 0)
        emit(std::string(buffer, std::size_t(n) < sizeof buffer ? std::size_t(n) : sizeof buffer - 1));
}

void cardTraceBytes(const char* label, const std::uint8_t* bytes, int count)
{
    std::string text = label;
    char hex[4];
    for (int i = 0; i < count; ++i) {
        std::snprintf(hex, sizeof hex, "%.2X ", bytes[i]);
        text += hex;
    }
    text += '\n';
    emit(text);
}

void setCardTraceSink(std::function<void(const std::string&)> newSink)
{
    std::lock_guard<std::mutex> lock(sinkMutex);
    sink() = std::move(newSink);
}
