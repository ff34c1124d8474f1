#pragma once
// A thread kept for work done beside the caller's, for the layer read's two images: starting a thread for every
// layer would cost about as much as the work it takes over.

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

class SideWorker {
public:
    // Starts the thread; without one (the system refused it) together() does both pieces itself.
    SideWorker()
    {
        try {
            thread_ = std::jthread([this](std::stop_token stop) { serve(stop); });
        } catch (const std::system_error&) {
        }
    }
    // Stops the thread and waits for it.
    ~SideWorker()
    {
        if (!thread_.joinable())
            return;
        {
            std::lock_guard lock(mutex_);
            thread_.request_stop();
        }
        changed_.notify_all();
        thread_.join();
    }
    SideWorker(const SideWorker&) = delete;
    SideWorker& operator=(const SideWorker&) = delete;

    // Runs `first` on the worker and `second` on the caller's thread, and returns when both are done; what `first`
    // threw is thrown here then. Without a worker both run here, `first` first. The two must not touch the same
    // data, and one caller at a time.
    template <class First, class Second>
    void together(First&& first, Second&& second)
    {
        if (!thread_.joinable()) {
            first();
            second();
            return;
        }
        {
            std::lock_guard lock(mutex_);
            job_ = [&first] { first(); };
            done_ = false;
            failed_ = nullptr;
        }
        changed_.notify_all();
        // The worker's piece must end before this frame goes, whatever `second` does.
        struct AwaitWorker {
            SideWorker& worker;
            ~AwaitWorker()
            {
                std::unique_lock lock(worker.mutex_);
                worker.changed_.wait(lock, [this] { return worker.done_; });
            }
        };
        {
            AwaitWorker await{*this};
            second();
        }
        std::exception_ptr failed;
        {
            std::lock_guard lock(mutex_);
            failed = std::exchange(failed_, nullptr);
        }
        if (failed)
            std::rethrow_exception(failed);
    }

private:
    void serve(const std::stop_token& stop)
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return job_ || stop.stop_requested(); });
            if (stop.stop_requested())
                return;
            std::function<void()> job = std::move(job_);
            job_ = nullptr;
            lock.unlock();
            std::exception_ptr failed;
            try {
                job();
            } catch (...) {
                failed = std::current_exception();
            }
            lock.lock();
            failed_ = failed;
            done_ = true;
            changed_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::function<void()> job_;
    bool done_ = true;
    std::exception_ptr failed_;
    std::jthread thread_; // last: it starts once everything it uses is there
};
