#pragma once
// Whether every thread of this process but the ones named sleeps in the kernel (on a lock, a condition, a timer, a
// read): then no thread has work in hand that needs no time, and a test's manual clock may move without racing a
// thread that merely has not had the processor yet.

#include <dirent.h>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

// The process's threads as the kernel sees them, asked again and again by one caller (a clock pump asks thousands of
// times a second): each thread's state file is opened once and read again in place, the folder of threads listed at
// each look, so that a thread started since is seen and one that ended is let go.
class ThreadStates {
public:
    ThreadStates() = default;
    ~ThreadStates()
    {
        for (const auto& [tid, fd] : files_)
            ::close(fd);
    }
    ThreadStates(const ThreadStates&) = delete;
    ThreadStates& operator=(const ThreadStates&) = delete;

    // True when no thread of this process other than `except` runs, waits for the processor or for a disk.
    bool othersAsleep(std::initializer_list<pid_t> except)
    {
        // The thread found at work by the last look is asked first: most often it still is, and the listing of
        // every thread is left for the looks that may find them all asleep.
        if (busy_ != 0) {
            const char state = stateOf(busy_);
            if (state == 'R' || state == 'D')
                return false;
            busy_ = 0;
        }
        DIR* folder = ::opendir("/proc/self/task");
        if (!folder)
            return false;
        listed_.clear();
        bool asleep = true;
        while (const dirent* entry = ::readdir(folder)) {
            if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
                continue;
            const pid_t tid = static_cast<pid_t>(std::atoi(entry->d_name));
            if (std::find(except.begin(), except.end(), tid) != except.end())
                continue;
            listed_.push_back(tid);
            const char state = stateOf(tid);
            if (state == 'R' || state == 'D') {
                busy_ = tid;
                asleep = false;
                break;
            }
        }
        ::closedir(folder);
        // The files of threads that ended are closed once a whole listing shows them gone.
        if (asleep)
            for (auto it = files_.begin(); it != files_.end();) {
                if (std::find(listed_.begin(), listed_.end(), it->first) == listed_.end()) {
                    ::close(it->second);
                    it = files_.erase(it);
                } else {
                    ++it;
                }
            }
        return asleep;
    }

private:
    // A thread's state letter ('R' running or ready to run, 'D' in uninterruptible I/O, 'S' asleep, ...); ' ' when
    // the thread has ended meanwhile.
    char stateOf(pid_t tid)
    {
        auto file = files_.find(tid);
        if (file == files_.end()) {
            const std::string path = "/proc/self/task/" + std::to_string(tid) + "/stat";
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                return ' ';
            file = files_.emplace(tid, fd).first;
        }
        char line[1024];
        const ssize_t n = ::pread(file->second, line, sizeof line - 1, 0);
        if (n <= 0) {
            ::close(file->second);
            files_.erase(file);
            return ' ';
        }
        line[n] = '\0';
        // "tid (name) S ...": the name may hold spaces and parentheses, the state follows the last ')'.
        const char* close = std::strrchr(line, ')');
        return close && close[1] == ' ' && close[2] ? close[2] : ' ';
    }

    std::map<pid_t, int> files_;
    std::vector<pid_t> listed_;
    pid_t busy_ = 0;
};

} // namespace testsupport
