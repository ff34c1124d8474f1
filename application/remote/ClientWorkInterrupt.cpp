#include "remote/ClientWorkInterrupt.h"

#include <utility>

ClientWorkInterrupt::Scope::Scope(ClientWorkInterrupt& owner, std::function<void()> cutShort) : owner_(owner)
{
    std::lock_guard<std::mutex> lock(owner_.mutex_);
    entry_ = owner_.cutShort_.insert(owner_.cutShort_.end(), std::move(cutShort));
}

ClientWorkInterrupt::Scope::~Scope()
{
    // Taken under the lock: once the scope has gone, no interrupt can still be calling into the work.
    std::lock_guard<std::mutex> lock(owner_.mutex_);
    owner_.cutShort_.erase(entry_);
}

void ClientWorkInterrupt::interrupt()
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (const std::function<void()>& cutShort : cutShort_)
        cutShort();
}
