#pragma once
// Each connection's requests run on a worker of its own, so a displaced client's machine action (a test print's
// sweep and waits, a bus exchange, a firing being set up) can still run when the newcomer asks for one. Two
// clients must never drive the carriage or fire the heads at once: the first action holds the machine, and
// another connection's action meanwhile is refused as busy, touching nothing. A stop is no action and is never
// refused.

#include <mutex>

class MachineActionLock {
public:
    // Takes the machine for one action while it lives, if no other action holds it. A request that is no machine
    // action (`isAction` false: a stop, a look at the positions) takes nothing and is never refused.
    class Claim {
    public:
        explicit Claim(MachineActionLock& lock, bool isAction = true);
        ~Claim();
        Claim(const Claim&) = delete;
        Claim& operator=(const Claim&) = delete;
        // True when another action held the machine: this one must not run.
        bool refused() const { return refused_; }

    private:
        MachineActionLock& lock_;
        bool took_ = false;
        bool refused_ = false;
    };

private:
    std::mutex mutex_;
    bool taken_ = false;
};
