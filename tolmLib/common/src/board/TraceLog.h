#pragma once
// The process-wide trace: the optional log "tolmLog.txt", the time base of its elapsed seconds, the trace
// level that echoes calls on standard output, and the failure trail that board accesses publish.

#include "tolmapi.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

namespace tolm {

class TraceLog {
public:
    static TraceLog& instance();

    // Takes the new time base; returns the local time in the fixed 24-character form.
    std::string restartClock();
    // Closes the log and opens "tolmLog.txt" again only when it already exists, then writes the
    // initialisation line.
    void reopen(bool masterPc, const std::string& formattedTime);

    bool isOpen() const { return file_.load() != nullptr; }
    int level() const { return level_.load(); }
    void setLevel(int level) { level_.store(level); }
    bool echoes() const { return level() > 99; }
    // Whole seconds since the last initialisation.
    std::int64_t elapsed() const;

    // "\n<name>(<args>):<elapsed>" when the log is open.
    void entry(const char* name, const char* argFormat, ...) __attribute__((format(printf, 3, 4)));
    // "<name>(<args>)\n" on standard output when the trace level asks for echoes.
    void echo(const char* name, const char* argFormat, ...) __attribute__((format(printf, 3, 4)));
    // " : rtn(<status name>):<elapsed>" and a flush, when the log is open.
    void exit(TolmStatus status);
    // Free text into the log when it is open (not flushed).
    void write(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void flush();
    // A failure trail line: "\n# <line>:<elapsed>" into the log (flushed), "\n<line>\n" on standard output.
    void publishTrail(const char* line);

    // Local time as "Www Mmm dd hh:mm:ss yyyy", independent of the process locale.
    static std::string formatLocalTime(std::int64_t secondsSince1970);

private:
    TraceLog() = default;

    // Held around every use of the stream: board threads publish failure trails while initialisation may be
    // replacing the log.
    std::mutex mutex_;
    std::atomic<std::FILE*> file_{nullptr};
    std::atomic<std::int64_t> startTime_{0};
    std::atomic<int> level_{0};
};

// The failure trail of the board accesses; a null caller prints as "unknown".
void traceReadFailure(int tolmNum, const char* operation, std::uint32_t address, const void* buffer, int count,
                      const char* caller, TolmStatus status);
void traceWriteFailure(int tolmNum, const char* operation, std::uint32_t address, const void* data,
                       std::uint32_t firstWord, int count, const char* caller, TolmStatus status);
void traceBusyPollFailure(int tolmNum, std::uint32_t address, const void* buffer, const char* caller,
                          TolmStatus status);

} // namespace tolm
