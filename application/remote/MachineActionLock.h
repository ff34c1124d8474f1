#pragma once
// Each connection's requests run on a worker of its own, so a displaced client's machine action (a test print's
// sweep and waits, a bus exchange, a firing being set up) can still run when the newcomer asks for one. Two
// clients must never drive the carriage or fire the heads at once: the first action holds the machine, and
// another connection's action meanwhile is refused as busy, touching nothing. The client that holds the machine may
// go on (a Y move while its X homes, as it always could). A stop is no action and is never refused.
//
// What the machine goes on doing after the reply holds it as well: a homing or a move until the axis has arrived,
// a firing until its count is fired or a stop ends it. That part runs on a thread of the lock's own, so the
// request's worker is free (and a displaced client's worker can end) while the machine still works.

#include "machine/WaitCancel.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

class MachineActionLock {
public:
    // What a held action waits for: motion until the machine is done, firing until done or a stop.
    enum class Held { Motion, Firing };
    using Work = std::function<void(const WaitCancel& cancel)>;

    MachineActionLock() = default;
    // Cuts short the waits of what still holds the machine and joins their threads.
    ~MachineActionLock();
    MachineActionLock(const MachineActionLock&) = delete;
    MachineActionLock& operator=(const MachineActionLock&) = delete;

    // Takes the machine for one action of the connection `owner` while it lives, if no other connection's action
    // holds it. A request that is no machine action (`isAction` false: a stop, a look at the positions) takes
    // nothing and is never refused.
    class Claim {
    public:
        Claim(MachineActionLock& lock, std::uint64_t owner, bool isAction = true);
        ~Claim();
        Claim(const Claim&) = delete;
        Claim& operator=(const Claim&) = delete;
        // True when another connection's action held the machine: this one must not run.
        bool refused() const { return refused_; }
        // Runs `work` (the machine's part after the reply) on a thread of the lock's: the machine stays held until
        // it has returned. Its waits end early only at the lock's end, and a firing's at a stop.
        void holdWhile(Held kind, Work work);

    private:
        MachineActionLock& lock_;
        std::uint64_t owner_;
        std::uint64_t stopsAtClaim_ = 0; // a stop after the claim ends a firing it was setting up
        bool took_ = false;
        bool refused_ = false;
    };

    // A stop of the jets: the firings that still hold the machine let it go before this returns.
    void firingStopped();
    // A number no other connection's command set has; each takes one as its owner's name.
    static std::uint64_t newOwner();

private:
    struct Running {
        std::thread thread;
        Held kind;
        std::shared_ptr<WaitCancel> cancel;
        std::shared_ptr<std::atomic<bool>> done;
    };
    void release();
    void joinFinished();

    std::mutex mutex_;
    std::uint64_t owner_ = 0;
    int holds_ = 0;
    std::uint64_t stops_ = 0; // stops of the jets so far
    // Only the threads that started and joined them touch this (under threadsMutex_).
    std::mutex threadsMutex_;
    std::list<Running> running_;
};
