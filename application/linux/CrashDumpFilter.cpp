/*
 * Writes a crash report when a fatal signal or an uncaught exception ends the process.
 * installCrashDumpFilter prepares the folder, the offset to local time, the unwinder and a signal
 * stack, then sets both handlers. Each handler first claims the report, so that one thread alone
 * writes, then opens the file, writes through ReportWriter and ends the process by the signal. If
 * the file cannot be opened, the process still ends the same way.
 */
#include "linux/CrashDumpFilter.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cxxabi.h>
#include <exception>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <typeinfo>
#include <unistd.h>

namespace merrow {

namespace {

// Everything the handler needs is prepared at installation: it may only use async-signal-safe calls.
char g_folder[PATH_MAX] = {};
// Taken once at installation, because localtime_r may take locks or read the time zone files,
// which a signal handler must not do.
long g_utcOffsetSeconds = 0;
std::atomic<bool> g_reporting{false};
// Lets claimReport tell a second failure of the reporting thread from a failure of another thread.
std::atomic<long> g_reportingThread{0};
// When a thread's stack has overflowed, a handler needs another stack to run on. sigaltstack
// applies to the calling thread, so this one serves the thread that installs the filter.
alignas(16) char g_alternateStack[64 * 1024];

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

// A small output buffer with formatting that needs no allocation and no locale.
struct ReportWriter {
    int fd;
    // Goes on after partial writes and interruptions; on any other error the rest of the text is
    // dropped, as a handler has nowhere to report it.
    void text(const char* s) const
    {
        std::size_t length = std::strlen(s);
        while (length > 0) {
            ssize_t written = ::write(fd, s, length);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return;
            s += written;
            length -= static_cast<std::size_t>(written);
        }
    }
    // Collects the digits lowest first and then reverses them: 255 in base 16 gives "ff". The do
    // loop makes 0 print as "0". A 64-bit value has at most 20 digits in base 10 and 16 in base
    // 16, so 32 places are enough for both; base 2 would be cut off.
    void number(unsigned long long value, unsigned base = 10, int width = 0) const
    {
        char digits[32];
        int count = 0;
        do {
            digits[count++] = "0123456789abcdef"[value % base];
            value /= base;
        } while (value && count < 32);
        while (count < width && count < 32)
            digits[count++] = '0';
        char out[33];
        for (int i = 0; i < count; ++i)
            out[i] = digits[count - 1 - i];
        out[count] = '\0';
        text(out);
    }
};

const char* signalName(int signal)
{
    switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    }
    return "signal";
}

// Civil date from days since 1970 (the proleptic Gregorian calendar), without the C library's time zone locks.
void civilFromDays(long long days, int& year, unsigned& month, unsigned& day)
{
    // Moves day 0 to 1 March of year 0, so that the leap day is the last day of a counted year. An
    // era is 400 years, 146097 days. Day 0 of 1970 becomes 719468: era 4, day of era 135080, year
    // of era 369, day of year 306.
    days += 719468;
    // Division truncates towards zero, so negative days are shifted first to round down.
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Months count from March as 0, and five months in a row from there have 153 days. Day of year
    // 306 gives month index 10 and day 1, which is 1 January.
    const unsigned monthIndex = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    // January and February belong to the counted year before, hence the added 1: 369 + 4 * 400 + 1
    // is 1970.
    year = static_cast<int>(yearOfEra + era * 400) + (month <= 2);
}

// "yyyyMMddhhmmss.dmp" into `out` (at least 19 bytes).
void formatDumpName(long long localSeconds, char* out)
{
    long long days = localSeconds / 86400;
    long long rest = localSeconds % 86400;
    // For times before 1970 the remainder is negative: -1 becomes second 86399 of day -1, which is
    // 1969-12-31 23:59:59.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    int year = 0;
    unsigned month = 0, day = 0;
    civilFromDays(days, year, month, day);
    const unsigned long long fields[] = {static_cast<unsigned long long>(year),
                                         month,
                                         day,
                                         static_cast<unsigned long long>(rest / 3600),
                                         static_cast<unsigned long long>(rest / 60 % 60),
                                         static_cast<unsigned long long>(rest % 60)};
    const int widths[] = {4, 2, 2, 2, 2, 2};
    char* p = out;
    for (int i = 0; i < 6; ++i) {
        unsigned long long value = fields[i];
        // Fills each field from its last digit, which gives the leading zeros.
        for (int w = widths[i] - 1; w >= 0; --w) {
            p[w] = static_cast<char>('0' + value % 10);
            value /= 10;
        }
        p += widths[i];
    }
    // Five bytes include the terminating zero; with the 14 digits that makes the 19 bytes asked
    // for.
    std::memcpy(p, ".dmp", 5);
}

long currentThreadId()
{
    return static_cast<long>(::syscall(SYS_gettid));
}

// Opens the report file; -1 when it cannot be made (no report then, the process still ends).
int openReport()
{
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    char name[24];
    formatDumpName(static_cast<long long>(now.tv_sec) + g_utcOffsetSeconds, name);
    char path[PATH_MAX + 32];
    std::size_t folderLength = std::strlen(g_folder);
    if (folderLength + std::strlen(name) + 1 >= sizeof(path))
        return -1;
    std::memcpy(path, g_folder, folderLength);
    std::memcpy(path + folderLength, name, std::strlen(name) + 1);
    // A report from the same second is overwritten. A symbolic link under this name is refused,
    // and only the owner can read the file.
    return ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
}

// backtrace_symbols_fd writes straight to the descriptor, whereas backtrace_symbols would
// allocate, which could hang if the crash happened inside malloc. At most 64 frames are listed.
void writeBackTrace(const ReportWriter& out)
{
    void* frames[64];
    int count = ::backtrace(frames, 64);
    out.text("back trace:\n");
    ::backtrace_symbols_fd(frames, count, out.fd);
}

// Only the first thread to fail writes; a second one waits for the process to end.
bool claimReport()
{
    bool expected = false;
    if (g_reporting.compare_exchange_strong(expected, true)) {
        g_reportingThread.store(currentThreadId());
        return true;
    }
    if (g_reportingThread.load() == currentThreadId())
        ::_exit(128 + SIGABRT); // failed again inside the report itself
    for (;;)
        ::pause();
}

// Restores the default action, so that raise() ends the process instead of entering the handler
// again. The signal is blocked while its own handler runs and must be unblocked first. The parent
// process then sees the true signal as the cause of death.
void endBySignal(int signal)
{
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, signal);
    ::sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    ::raise(signal);
}

void crashDumpFilter(int signal, siginfo_t* info, void*)
{
    claimReport();
    int fd = openReport();
    if (fd >= 0) {
        ReportWriter out{fd};
        out.text("crash report\nsignal: ");
        out.number(static_cast<unsigned long long>(signal));
        out.text(" (");
        out.text(signalName(signal));
        out.text(")\ncode: ");
        // si_code can be negative; the cast to unsigned prints -6 as 4294967290.
        out.number(static_cast<unsigned long long>(static_cast<unsigned>(info ? info->si_code : 0)));
        out.text("\nfault address: 0x");
        out.number(reinterpret_cast<unsigned long long>(info ? info->si_addr : nullptr), 16);
        out.text("\nprocess: ");
        out.number(static_cast<unsigned long long>(::getpid()));
        out.text("\nthread: ");
        out.number(static_cast<unsigned long long>(currentThreadId()));
        out.text("\n");
        writeBackTrace(out);
        ::close(fd);
    }
    endBySignal(signal);
}

// An exception that nobody caught: report its type and text, then end by SIGABRT without a second report.
void terminateHandler()
{
    claimReport();
    int fd = openReport();
    if (fd >= 0) {
        ReportWriter out{fd};
        out.text("crash report\nuncaught exception");
        if (std::type_info* type = abi::__cxa_current_exception_type()) {
            out.text(": ");
            out.text(type->name());
        }
        if (std::exception_ptr current = std::current_exception()) {
            // Rethrowing is the way to reach what() of an exception known only by its pointer.
            // Types not derived from std::exception are swallowed here; for them the report has
            // the type name alone.
            try {
                std::rethrow_exception(current);
            } catch (const std::exception& error) {
                out.text("\nwhat: ");
                out.text(error.what());
            } catch (...) {
            }
        }
        out.text("\nprocess: ");
        out.number(static_cast<unsigned long long>(::getpid()));
        out.text("\nthread: ");
        out.number(static_cast<unsigned long long>(currentThreadId()));
        out.text("\n");
        writeBackTrace(out);
        ::close(fd);
    }
    endBySignal(SIGABRT);
    // Reached only if raise() returned; a terminate handler must not return.
    std::_Exit(128 + SIGABRT);
}

} // namespace

// Uses the same formatting as the handler; 0 gives "19700101000000.dmp".
std::string crashDumpFileName(long long localSeconds)
{
    char name[24];
    formatDumpName(localSeconds, name);
    return name;
}

void installCrashDumpFilter(const std::string& logFolder)
{
    std::string folder = logFolder;
    if (folder.empty() || folder.front() != '/') {
        char cwd[PATH_MAX];
        if (::getcwd(cwd, sizeof(cwd)))
            folder = std::string(cwd) + "/" + folder;
    }
    // openReport appends the file name directly, so the folder must end with a slash.
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    // At most PATH_MAX - 1 bytes are copied, so the last byte of the zeroed array stays the
    // terminator.
    std::strncpy(g_folder, folder.c_str(), sizeof(g_folder) - 1);

    std::time_t now = std::time(nullptr);
    struct tm local {};
    ::localtime_r(&now, &local);
    g_utcOffsetSeconds = local.tm_gmtoff;

    // The first call loads the unwinder, which must not happen for the first time inside a signal handler.
    void* frames[4];
    ::backtrace(frames, 4);

    stack_t stack{};
    stack.ss_sp = g_alternateStack;
    stack.ss_size = sizeof(g_alternateStack);
    ::sigaltstack(&stack, nullptr);

    struct sigaction action {};
    action.sa_sigaction = crashDumpFilter;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    // No other signal is blocked during the handler, so a different fatal signal raised while
    // reporting reaches claimReport, which ends the process with status 134 (128 + SIGABRT).
    sigemptyset(&action.sa_mask);
    for (int signal : kFatalSignals)
        ::sigaction(signal, &action, nullptr);
    std::set_terminate(terminateHandler);
}

} // namespace merrow
