#include "remote/MachineActionLock.h"

#include <utility>

MachineActionLock::~MachineActionLock()
{
    std::lock_guard<std::mutex> guard(threadsMutex_);
    for (Running& entry : running_)
        entry.cancel->cancel();
    for (Running& entry : running_)
        entry.thread.join();
    running_.clear();
}

std::uint64_t MachineActionLock::newOwner()
{
    static std::atomic<std::uint64_t> next{1};
    return next++;
}

MachineActionLock::Claim::Claim(MachineActionLock& lock, std::uint64_t owner, bool isAction)
    : lock_(lock), owner_(owner)
{
    if (!isAction)
        return;
    std::lock_guard<std::mutex> guard(lock_.mutex_);
    refused_ = lock_.holds_ > 0 && lock_.owner_ != owner;
    if (refused_)
        return;
    took_ = true;
    stopsAtClaim_ = lock_.stops_;
    lock_.owner_ = owner;
    ++lock_.holds_;
}

MachineActionLock::Claim::~Claim()
{
    if (took_)
        lock_.release();
}

void MachineActionLock::release()
{
    std::lock_guard<std::mutex> guard(mutex_);
    if (--holds_ == 0)
        owner_ = 0;
}

void MachineActionLock::Claim::holdWhile(Held kind, Work work)
{
    if (!took_) {
        // No action (nothing was taken), or refused: nothing of the machine's to wait for.
        if (!refused_)
            work(WaitCancel());
        return;
    }
    if (kind == Held::Firing) {
        // A stop that came while this firing was being set up (it waited for the boards the set-up held, so it
        // reached them after the start) has ended it already: there is nothing left to hold the machine for.
        std::lock_guard<std::mutex> guard(lock_.mutex_);
        if (lock_.stops_ != stopsAtClaim_)
            return;
    }
    // The hold passes to the thread: it ends when the work has.
    took_ = false;
    auto cancel = std::make_shared<WaitCancel>();
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::lock_guard<std::mutex> guard(lock_.threadsMutex_);
    lock_.joinFinished();
    MachineActionLock* lock = &lock_;
    lock_.running_.push_back(Running{std::thread([lock, work = std::move(work), cancel, done] {
                                         work(*cancel);
                                         lock->release();
                                         done->store(true);
                                     }),
                                     kind, cancel, done});
}

void MachineActionLock::firingStopped()
{
    {
        std::lock_guard<std::mutex> guard(mutex_);
        ++stops_;
    }
    std::lock_guard<std::mutex> guard(threadsMutex_);
    for (Running& entry : running_)
        if (entry.kind == Held::Firing)
            entry.cancel->cancel();
    // The stop is answered once the firings have let the machine go, so a client told of the stop may act at once.
    for (auto it = running_.begin(); it != running_.end();) {
        if (it->kind != Held::Firing) {
            ++it;
            continue;
        }
        it->thread.join();
        it = running_.erase(it);
    }
}

void MachineActionLock::joinFinished()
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
