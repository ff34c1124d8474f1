#pragma once
// Waits until a thread of this process sleeps in the kernel on a lock or condition (a futex): the proof that it
// reached a wait, where a test would otherwise have to guess with a pause that it got there by now.

#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace testsupport {

// The calling thread's id as the kernel knows it, to hand to waitUntilParked from another thread.
inline pid_t currentThreadId()
{
    return gettid();
}

// True once thread `tid` sleeps in a futex wait; false only when that did not happen within `net`, a bound that
// keeps a broken run from hanging and never decides a passing one.
inline bool waitUntilParked(pid_t tid, std::chrono::milliseconds net = std::chrono::seconds(60))
{
    const std::string path = "/proc/self/task/" + std::to_string(tid) + "/syscall";
    const auto end = std::chrono::steady_clock::now() + net;
    while (std::chrono::steady_clock::now() < end) {
        std::ifstream file(path);
        long number = -1;
        if (file >> number && number == SYS_futex)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

} // namespace testsupport
