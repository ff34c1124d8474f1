#pragma once
// Whether every thread of this process but the ones named sleeps in the kernel (on a lock, a condition, a timer, a
// read): then no thread has work in hand that needs no time, and a test's manual clock may move without racing a
// thread that merely has not had the processor yet.

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>

namespace testsupport {

// A thread's state letter from /proc ('R' running or ready to run, 'D' in uninterruptible I/O, 'S' asleep, ...);
// ' ' when the thread has ended meanwhile.
inline char threadState(const std::filesystem::path& task)
{
    std::ifstream file(task / "stat");
    std::string line;
    if (!std::getline(file, line))
        return ' ';
    // "tid (name) S ...": the name may hold spaces and parentheses, the state follows the last ')'.
    const std::size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : ' ';
}

// True when no thread of this process other than `except` runs, waits for the processor or for a disk.
inline bool otherThreadsAsleep(std::initializer_list<pid_t> except)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", error)) {
        const pid_t tid = static_cast<pid_t>(std::stol(entry.path().filename().string()));
        if (std::find(except.begin(), except.end(), tid) != except.end())
            continue;
        const char state = threadState(entry.path());
        if (state == 'R' || state == 'D')
            return false;
    }
    return !error;
}

} // namespace testsupport
