/*
 * Runs each task on its own thread with a shared done flag, so a new start joins the finished
 * threads without waiting for running ones.
 */
#include "remote/HomingThreads.h"

HomingThreads::~HomingThreads()
{
    joinAll();
}

void HomingThreads::start(void (*task)())
{
    joinFinished();
    auto done = std::make_shared<std::atomic<bool>>(false);
    running_.push_back(Running{std::thread([task, done] {
                                   task();
                                   // Set last, so joining a thread whose flag is true hardly
                                   // waits.
                                   done->store(true);
                               }),
                               done});
}

void HomingThreads::joinAll()
{
    for (Running& entry : running_)
        entry.thread.join();
    // Joined entries must go: joining one again, as the destructor would, throws.
    running_.clear();
}

void HomingThreads::joinFinished()
{
    for (auto it = running_.begin(); it != running_.end();) {
        if (it->done->load()) {
            it->thread.join();
            it = running_.erase(it);
        } else {
            ++it;
        }
    }
}
