/*
 * Diverts standard output through two temporary files and copies it to a log and to standard error
 * from a thread of its own. start() launches run() and blocks on a promise until the takeover has
 * succeeded or failed. run() then swaps the files until stop() or the destructor raises stop_. On
 * the way out standard output must be restored before the last copies, or late text would stay
 * behind in a temporary file.
 */
#include "console/ConsoleLog.h"

#include "clock/Clock.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <unistd.h>

namespace tolm::console {
namespace {

constexpr std::int64_t kTimeStampSeconds = 600;
// The copy loop only has to keep up with a person reading; without a pause it would use a whole core.
constexpr auto kCopyPause = std::chrono::milliseconds(20);

// The text from ctime_r ends in a newline, so the log lines built from it add none of their own.
std::string ctimeNow()
{
    const std::time_t now = static_cast<std::time_t>(wax::Clock::instance().wallSeconds());
    char text[32] = {};
    ctime_r(&now, text);
    return text;
}

// Paths are fixed when the log starts, so a later change of working folder does not affect opening
// or unlinking. If getcwd fails, the name is used as it is.
std::string absolutePath(const std::string& name)
{
    if (!name.empty() && name.front() == '/')
        return name;
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd))
        return name;
    return std::string(cwd) + "/" + name;
}

// Points standard output back at the saved descriptor on every way out of the thread, so that a failure
// inside the copy loop never leaves the console writing into a temporary file nobody reads.
class StdoutRestore {
public:
    explicit StdoutRestore(int saved) : saved_(saved) {}
    ~StdoutRestore() { restore(); }
    bool restore()
    {
        // A negative saved_ means the work is done, so the explicit call in run() and the one from
        // the destructor restore only once.
        if (saved_ < 0)
            return true;
        // Text still in the buffer belongs to the temporary file, where the final copyOut picks it
        // up.
        std::fflush(stdout);
        const bool ok = dup2(saved_, STDOUT_FILENO) >= 0;
        if (!ok)
            std::fprintf(stderr, "Can't _dup2 originalStdout, stdout: %s\n", std::strerror(errno));
        close(saved_);
        saved_ = -1;
        return ok;
    }

private:
    int saved_;
};

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    // Two owners would close the same descriptor twice, and by then its number could belong to
    // another file.
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Temporary files are opened without following a symbolic link: a link planted under their name must not
// make the log truncate some other file.
int openTemp(const std::string& path)
{
    return open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
}

bool pointStdoutAt(int fd, const char* what)
{
    // Flushing must come before dup2, so that buffered text lands in the file standard output is
    // leaving, which is copied next. Null flushes every output stream, so the log file is also
    // brought up to date at each swap.
    std::fflush(nullptr);
    if (dup2(fd, STDOUT_FILENO) >= 0)
        return true;
    std::fprintf(stderr, "%s: %s\n", what, std::strerror(errno));
    return false;
}

// Copies what the file holds into the log and onto standard error, then empties it.
void copyOut(int fd, std::FILE* log)
{
    char piece[500];
    off_t offset = 0;
    for (;;) {
        // pread keeps its own offset and leaves the file position alone, which this descriptor
        // shares with standard output after dup2.
        const ssize_t got = pread(fd, piece, sizeof piece, offset);
        if (got <= 0)
            break;
        offset += got;
        std::fwrite(piece, 1, static_cast<std::size_t>(got), log);
        // write may take only part of a piece, so the rest is offered again. If standard error
        // fails, the remainder of the piece is dropped there, but the log already has it.
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = write(STDERR_FILENO, piece + done, static_cast<std::size_t>(got - done));
            if (put <= 0)
                break;
            done += put;
        }
    }
    // Truncating does not move the file position. Without the seek, after 300 copied bytes the
    // next output would start at offset 300 behind a gap of zero bytes.
    if (ftruncate(fd, 0) == 0)
        lseek(fd, 0, SEEK_SET);
}

} // namespace

ConsoleLog::~ConsoleLog()
{
    // Destroying a joinable std::thread ends the program, so the thread is joined here, without
    // the pauses of stop().
    if (thread_.joinable()) {
        stop_.store(1);
        thread_.join();
    }
}

bool ConsoleLog::start(const std::string& fileName, const std::string& tempFolder)
{
    if (thread_.joinable()) {
        std::printf("logConsole: already logging\n");
        return false;
    }
    const std::string folder = tempFolder.empty() ? absolutePath(".") : tempFolder;
    // An earlier stop() leaves the flag at 1, so it is cleared before the thread exists; otherwise
    // the copy loop would end at once.
    stop_.store(0);
    std::promise<void> ready;
    std::future<void> started = ready.get_future();
    thread_ = std::thread(&ConsoleLog::run, this, fileName, absolutePath(fileName), folder + "/tmp1.tmp1",
                          folder + "/tmp2.tmp2", std::move(ready));
    started.wait();
    return true;
}

void ConsoleLog::stop()
{
    if (!thread_.joinable())
        return;
    wax::Clock::instance().sleepMs(1000);
    stop_.store(1);
    std::printf("\n");
    std::fflush(stdout);
    wax::Clock::instance().sleepMs(1000);
    thread_.join();
}

void ConsoleLog::run(std::string fileName, std::string logPath, std::string tmp1Path, std::string tmp2Path,
                     std::promise<void> ready)
{
    // Tells start() that standard output is taken over, or that it never will be, on every way out.
    struct ReadySignal {
        std::promise<void>& promise;
        bool sent = false;
        void send()
        {
            // A second set_value would throw, and the destructor calls send() again after the
            // normal call.
            if (!sent)
                promise.set_value();
            sent = true;
        }
        ~ReadySignal() { send(); }
    } readySignal{ready};
    const int logFd = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    // Other writers are shut out while the log runs.
    if (logFd < 0 || flock(logFd, LOCK_EX | LOCK_NB) != 0) {
        if (logFd >= 0)
            close(logFd);
        std::printf("Error opening console log file: %s\n", fileName.c_str());
        std::fflush(stdout);
        return;
    }
    // From here the stream owns logFd: fclose closes the descriptor and with it gives up the lock.
    std::FILE* log = fdopen(logFd, "a");
    if (!log) {
        close(logFd);
        std::printf("Error opening console log file: %s\n", fileName.c_str());
        return;
    }
    std::fprintf(log, "\n****************************************************\n");
    std::fprintf(log, "******** Start Console Log: %s", ctimeNow().c_str());
    std::fprintf(log, "****************************************************\n");
    std::fflush(log);

    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    if (saved < 0) {
        std::printf("logConsoleThread _dup() failed...\n");
        std::fprintf(log, "\nlogConsoleThread _dup() failed...");
        std::fclose(log);
        return;
    }
    StdoutRestore restore(saved);
    Fd tmp1(openTemp(tmp1Path));
    if (tmp1.get() < 0) {
        std::printf("Can't open tmp1.tmp1 'data'\n\n");
        std::fclose(log);
        return;
    }
    Fd tmp2(openTemp(tmp2Path));
    if (tmp2.get() < 0) {
        std::printf("Can't open tmp2.tmp2 'data'\n\n");
        std::fclose(log);
        unlink(tmp1Path.c_str());
        return;
    }
    // The loop's first swap moves output to tmp1 and empties tmp2, so output has to begin in tmp2.
    bool ok = pointStdoutAt(tmp2.get(), "Can't _dup2 tmpFile2, stdout");
    readySignal.send();
    auto lastStamp = wax::Clock::instance().now();
    while (ok && !stop_.load()) {
        const auto now = wax::Clock::instance().now();
        // The stamp goes into the log alone, not to standard error, once more than 600 seconds
        // have passed since the last one.
        if (now - lastStamp > std::chrono::seconds(kTimeStampSeconds)) {
            std::fprintf(log, "\nTIMESTAMP ***** %s", ctimeNow().c_str());
            lastStamp = now;
        }
        sched_yield();
        // Output moves to the other file before this one is read, so nothing is written to
        // standard output between the copy and the truncation and lost.
        ok = pointStdoutAt(tmp1.get(), "Can't _dup2 tmpFile, stdout");
        if (!ok)
            break;
        copyOut(tmp2.get(), log);
        sched_yield();
        ok = pointStdoutAt(tmp2.get(), "Can't _dup2 tmpFile2, stdout");
        if (!ok)
            break;
        copyOut(tmp1.get(), log);
        std::this_thread::sleep_for(kCopyPause);
    }
    std::fflush(nullptr);
    restore.restore();
    // This order keeps the text in sequence. After a normal stop tmp1 is already empty and tmp2
    // holds the rest; if the swap back to tmp2 failed, tmp2 was just emptied and tmp1 holds the
    // newest text.
    copyOut(tmp2.get(), log);
    copyOut(tmp1.get(), log);
    std::fprintf(log, "logConsoleThread... Done\n");
    std::fclose(log);
    unlink(tmp1Path.c_str());
    unlink(tmp2Path.c_str());
    std::printf("logConsoleThread... Done\n");
    std::fflush(stdout);
}

} // namespace tolm::console
