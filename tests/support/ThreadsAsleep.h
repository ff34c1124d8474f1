#pragma once
// Whether every thread of this process but the ones named sleeps in the kernel (on a lock, a condition, a timer, a
// read): then no thread has work in hand that needs no time, and a test's manual clock may move without racing a
// thread that merely has not had the processor yet.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace testsupport {

// The process's threads as the kernel sees them, asked again and again by one caller (a clock pump asks thousands of
// times a second): each thread's state file is opened once and read again in place, and the folder of threads is
// listed again only when its link count (two and the number of threads) moved or a thread's file could not be read:
// a thread started since is seen, and one that ended is let go.
class ThreadStates {
public:
    ThreadStates() : folder_(::open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    ~ThreadStates()
    {
        for (const Thread& thread : threads_)
            if (thread.fd >= 0)
                ::close(thread.fd);
        if (folder_ >= 0)
            ::close(folder_);
    }
    ThreadStates(const ThreadStates&) = delete;
    ThreadStates& operator=(const ThreadStates&) = delete;

    // True when no thread of this process other than `except` runs, waits for the processor or for a disk.
    bool othersAsleep(std::initializer_list<pid_t> except)
    {
        // The thread found at work by the last look is asked first: most often it still is.
        if (busy_ != nullptr) {
            const char state = stateOf(*busy_);
            if (state == 'R' || state == 'D')
                return false;
            busy_ = nullptr;
        }
        if (!listed() && !list())
            return false;
        for (Thread& thread : threads_) {
            if (std::find(except.begin(), except.end(), thread.tid) != except.end())
                continue;
            const char state = stateOf(thread);
            if (state == ' ') {
                // Ended meanwhile, or another thread took its number: the threads are listed again at the next look.
                links_ = 0;
                return false;
            }
            if (state == 'R' || state == 'D') {
                busy_ = &thread;
                return false;
            }
        }
        return true;
    }

private:
    struct Thread {
        pid_t tid;
        int fd;
    };

    // Whether the listing still holds every thread: the folder's link count is where it was at the listing.
    bool listed() const
    {
        struct stat info {};
        return links_ != 0 && ::fstat(folder_, &info) == 0 && info.st_nlink == links_;
    }

    // Lists the threads again, keeping the files of those still there. False when the folder cannot be read.
    bool list()
    {
        busy_ = nullptr;
        struct stat before {};
        if (folder_ < 0 || ::fstat(folder_, &before) != 0)
            return false;
        // A listing of its own on a copy of the folder's descriptor, from the start (the copy shares its offset).
        DIR* folder = ::fdopendir(::dup(folder_));
        if (!folder)
            return false;
        ::rewinddir(folder);
        std::vector<Thread> listed;
        while (const dirent* entry = ::readdir(folder)) {
            if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
                continue;
            const pid_t tid = static_cast<pid_t>(std::atoi(entry->d_name));
            auto kept = std::find_if(threads_.begin(), threads_.end(), [&](const Thread& t) { return t.tid == tid; });
            if (kept != threads_.end()) {
                listed.push_back(*kept);
                kept->fd = -1;
            } else {
                listed.push_back({tid, -1});
            }
        }
        ::closedir(folder);
        for (const Thread& gone : threads_)
            if (gone.fd >= 0)
                ::close(gone.fd);
        threads_ = std::move(listed);
        // A thread started or ended during the listing moved the count: such a listing is not trusted.
        struct stat after {};
        links_ = ::fstat(folder_, &after) == 0 && after.st_nlink == before.st_nlink ? after.st_nlink : 0;
        return links_ != 0;
    }

    // A thread's state letter ('R' running or ready to run, 'D' in uninterruptible I/O, 'S' asleep, ...); ' ' when
    // the thread has ended meanwhile.
    static char stateOf(Thread& thread)
    {
        if (thread.fd < 0) {
            const std::string path = "/proc/self/task/" + std::to_string(thread.tid) + "/stat";
            thread.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (thread.fd < 0)
                return ' ';
        }
        char line[1024];
        const ssize_t n = ::pread(thread.fd, line, sizeof line - 1, 0);
        if (n <= 0)
            return ' ';
        line[n] = '\0';
        // "tid (name) S ...": the name may hold spaces and parentheses, the state follows the last ')'.
        const char* close = std::strrchr(line, ')');
        return close && close[1] == ' ' && close[2] ? close[2] : ' ';
    }

    int folder_;
    nlink_t links_ = 0;
    std::vector<Thread> threads_;
    Thread* busy_ = nullptr;
};

} // namespace testsupport
