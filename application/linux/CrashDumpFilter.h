#pragma once
// The crash filter: when a thread dies of a fatal signal (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT) or an exception
// reaches the top of a thread, a crash report is written to "<log folder>/yyyyMMddhhmmss.dmp" (local time): the
// signal, the fault address, the thread and a back trace. It holds no memory contents, so nothing the process keeps
// in memory (passwords, keys) can end up in the log folder. The process then ends by the same signal.

#include <string>

namespace merrow {

// Installs the handlers for the life of the process. `logFolder` is made absolute now, so a later change of the
// working folder does not move the reports; the folder itself may be created later.
void installCrashDumpFilter(const std::string& logFolder);

// The report file name for a local time given as seconds since 1970 plus the local offset (for the name checks).
std::string crashDumpFileName(long long localSeconds);

} // namespace merrow
