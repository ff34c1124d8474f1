/*
 * Puts the test program's own read() in front of the library's and makes a chosen number of reads
 * of one device fail before any byte is taken. Arming stores the resolved path first and the count
 * after it, so a reader that sees the new count compares against the new path.
 */
#include "ReadFaults.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include <sys/syscall.h>
#include <unistd.h>

namespace {
std::atomic<int> failuresLeft{0};
std::mutex targetMutex;
std::string targetPath; // the device's real path

std::string realPathOf(const std::string& path)
{
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

bool isTarget(int fd)
{
    char link[64];
    char target[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = ::readlink(link, target, sizeof target - 1);
    if (length <= 0)
        return false;
    std::lock_guard<std::mutex> lock(targetMutex);
    return std::string(target, static_cast<std::size_t>(length)) == targetPath;
}

bool takeFailure(int fd)
{
    if (failuresLeft.load() <= 0 || !isTarget(fd))
        return false;
    int left = failuresLeft.load();
    // A failed exchange reloads left, so two readers racing for the last failure get one between
    // them and the count stops at 0.
    while (left > 0 && !failuresLeft.compare_exchange_weak(left, left - 1)) {}
    return left > 0;
}
} // namespace

namespace ReadFaults {
void failReadsWithEagain(const std::string& devicePath, int count)
{
    {
        std::lock_guard<std::mutex> lock(targetMutex);
        targetPath = realPathOf(devicePath);
    }
    failuresLeft.store(count);
}

int pendingFailures()
{
    return failuresLeft.load();
}
} // namespace ReadFaults

extern "C" ssize_t read(int fd, void* buffer, size_t count)
{
    if (takeFailure(fd)) {
        errno = EAGAIN;
        return -1;
    }
    // The raw system call, because calling read() here would re-enter this function.
    return ::syscall(SYS_read, fd, buffer, count);
}
