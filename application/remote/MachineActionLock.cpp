#include "remote/MachineActionLock.h"

MachineActionLock::Claim::Claim(MachineActionLock& lock, bool isAction) : lock_(lock)
{
    if (!isAction)
        return;
    // One connection's requests run one at a time: a claim that finds the machine taken meets another connection's.
    std::lock_guard<std::mutex> guard(lock_.mutex_);
    refused_ = lock_.taken_;
    took_ = !refused_;
    lock_.taken_ = true;
}

MachineActionLock::Claim::~Claim()
{
    if (!took_)
        return;
    std::lock_guard<std::mutex> guard(lock_.mutex_);
    lock_.taken_ = false;
}
