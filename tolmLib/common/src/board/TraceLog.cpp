/*
 * Keeps the process-wide trace stream and builds the failure lines that board accesses send to it.
 * A traced call is written in pieces: entry starts a line with the name and arguments, write may
 * add text, and exit appends the status and flushes. reopen decides whether there is a stream at
 * all; while file_ is null, the log writers return without output. The trace…Failure functions
 * format one line in a stack buffer and pass it to publishTrail, which also prints it on standard
 * output.
 */
#include "board/TraceLog.h"

#include "clock/Clock.h"

#include <cinttypes>
#include <cstdarg>
#include <ctime>

namespace tolm {

namespace {
constexpr const char* kLogFileName = "tolmLog.txt";
constexpr std::size_t kTrailMax = 1024; // one line of at most 1023 characters

const char* orUnknown(const char* caller)
{
    return caller ? caller : "unknown";
}
} // namespace

TraceLog& TraceLog::instance()
{
    // Built on the first call; the language guarantees a single construction even when several
    // threads arrive together.
    static TraceLog log;
    return log;
}

std::string TraceLog::formatLocalTime(std::int64_t secondsSince1970)
{
    // Indexed by tm_wday (0 is Sunday) and tm_mon (0 is January), so the order of both tables
    // matters.
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::time_t t = static_cast<std::time_t>(secondsSince1970);
    std::tm local{};
    // Fills the caller's own struct; plain localtime shares one static result between threads.
    localtime_r(&t, &local);
    char text[64];
    // The day is padded with a space, which keeps the length fixed: second 0 in a UTC zone gives
    // "Thu Jan  1 00:00:00 1970". tm_year counts from 1900.
    std::snprintf(text, sizeof text, "%s %s %2d %02d:%02d:%02d %d", days[local.tm_wday % 7], months[local.tm_mon % 12],
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, local.tm_year + 1900);
    return text;
}

std::string TraceLog::restartClock()
{
    std::int64_t now = wax::Clock::instance().wallSeconds();
    // The same reading feeds the time base and the returned text, so the two agree.
    startTime_.store(now);
    return formatLocalTime(now);
}

// Takes no lock, because entry, exit and publishTrail call it while they hold mutex_, which is not
// recursive.
std::int64_t TraceLog::elapsed() const
{
    return wax::Clock::instance().wallSeconds() - startTime_.load();
}

void TraceLog::reopen(bool masterPc, const std::string& formattedTime)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // file_ becomes null before the close, so the unlocked isOpen does not report a closed stream,
    // and the early returns below leave the log off.
    if (std::FILE* old = file_.exchange(nullptr))
        std::fclose(old);
    // The log is written only when the operator created the file beforehand.
    std::FILE* probe = std::fopen(kLogFileName, "r");
    if (!probe)
        return;
    std::fclose(probe);
    // Mode "a+" would create a missing file, so the probe has to come first. Existing text stays
    // and new text is appended.
    std::FILE* file = std::fopen(kLogFileName, "a+");
    if (!file) {
        std::printf("Error opening log file: %s\n", kLogFileName);
        return;
    }
    std::fprintf(file, "\n\n\n%s(%s)  ---  %s\n", "tolmInitAllBoards", masterPc ? "true" : "false",
                 formattedTime.c_str());
    // Stored last, so isOpen turns true only after the heading has been written.
    file_.store(file);
}

void TraceLog::entry(const char* name, const char* argFormat, ...)
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::FILE* file = file_.load();
    if (!file)
        return;
    // The newline comes first because exit ends its text without one.
    std::fprintf(file, "\n%s(", name);
    va_list args;
    va_start(args, argFormat);
    std::vfprintf(file, argFormat, args);
    va_end(args);
    std::fprintf(file, "):%" PRId64, elapsed());
}

void TraceLog::echo(const char* name, const char* argFormat, ...)
{
    // Needs a level of 100 or more. This path does not touch the log stream and so takes no lock.
    if (!echoes())
        return;
    std::printf("%s(", name);
    va_list args;
    va_start(args, argFormat);
    std::vprintf(argFormat, args);
    va_end(args);
    std::printf(")\n");
}

void TraceLog::exit(TolmStatus status)
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::FILE* file = file_.load();
    if (!file)
        return;
    std::fprintf(file, " : rtn(%s):%" PRId64, tolmStatusName(status), elapsed());
    // entry and write leave their text in the stream buffer; this flush pushes out the whole call
    // once it has finished.
    std::fflush(file);
}

void TraceLog::write(const char* format, ...)
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::FILE* file = file_.load();
    if (!file)
        return;
    va_list args;
    va_start(args, format);
    std::vfprintf(file, format, args);
    va_end(args);
}

void TraceLog::flush()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (std::FILE* file = file_.load())
        std::fflush(file);
}

void TraceLog::publishTrail(const char* line)
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (std::FILE* file = file_.load()) {
        std::fprintf(file, "\n# %s:%" PRId64, line, elapsed());
        std::fflush(file);
    }
    // Released before printing, so a slow console does not hold up threads waiting for the log.
    // The console line appears even when the log is closed.
    lock.unlock();
    std::printf("\n%s\n", line);
}

void traceReadFailure(int tolmNum, const char* operation, std::uint32_t address, const void* buffer, int count,
                      const char* caller, TolmStatus status)
{
    char line[kTrailMax];
    // snprintf cuts a longer line to 1023 characters and still terminates it.
    std::snprintf(line, sizeof line, "tolm %d : %s(0x%x, %p, %d) called by %s() returned %s(%d)", tolmNum, operation,
                  address, buffer, count, orUnknown(caller), tolmStatusName(status), status);
    TraceLog::instance().publishTrail(line);
}

void traceWriteFailure(int tolmNum, const char* operation, std::uint32_t address, const void* data,
                       std::uint32_t firstWord, int count, const char* caller, TolmStatus status)
{
    char line[kTrailMax];
    // firstWord has meaning only when data is present, so a null pointer prints "?" in its place.
    // The word is shown signed: 0xffffffff appears as -1.
    if (data)
        std::snprintf(line, sizeof line, "tolm %d : %s(0x%x, %p(%d), %d) called by %s() returned %s(%d)", tolmNum,
                      operation, address, data, static_cast<int>(firstWord), count, orUnknown(caller),
                      tolmStatusName(status), status);
    else
        std::snprintf(line, sizeof line, "tolm %d : %s(0x%x, %p(?), %d) called by %s() returned %s(%d)", tolmNum,
                      operation, address, data, count, orUnknown(caller), tolmStatusName(status), status);
    TraceLog::instance().publishTrail(line);
}

void traceBusyPollFailure(int tolmNum, std::uint32_t address, const void* buffer, const char* caller, TolmStatus status)
{
    char line[kTrailMax];
    std::snprintf(line, sizeof line, "tolm %d : readRegs(0x%x, %p, 1) called by %s() returned %s(%d)", tolmNum, address,
                  buffer, orUnknown(caller), tolmStatusName(status), status);
    TraceLog::instance().publishTrail(line);
}

} // namespace tolm
