#pragma once
// The axes' homing runs beside the server thread, which answers at once; every thread started here is joined
// before its owner ends (finished ones as new ones start).

#include <atomic>
#include <list>
#include <memory>
#include <thread>

class HomingThreads {
public:
    HomingThreads() = default;
    ~HomingThreads();
    HomingThreads(const HomingThreads&) = delete;
    HomingThreads& operator=(const HomingThreads&) = delete;

    void start(void (*task)());
    // Waits for every thread started so far.
    void joinAll();

private:
    struct Running {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    void joinFinished();

    std::list<Running> running_;
};
