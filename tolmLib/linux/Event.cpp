#include "Event.h"

#include "clock/Clock.h"

namespace tolm {

Event::Event(Reset reset, bool signalled) : reset_(reset), signalled_(signalled)
{
}

void Event::set()
{
    // Notified under the lock: a waiter that wakes may destroy the event as soon as it has the lock.
    std::lock_guard<std::mutex> lock(mutex_);
    signalled_ = true;
    if (reset_ == Reset::Manual)
        cv_.notify_all();
    else
        cv_.notify_one();
}

void Event::reset()
{
    std::lock_guard<std::mutex> lock(mutex_);
    signalled_ = false;
}

bool Event::isSet() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return signalled_;
}

bool Event::wait(std::int64_t timeoutMs)
{
    std::unique_lock<std::mutex> lock(mutex_);
    bool signalled = wax::Clock::instance().waitForMs(cv_, lock, timeoutMs, [this] { return signalled_; });
    if (signalled && reset_ == Reset::Automatic)
        signalled_ = false;
    return signalled;
}

} // namespace tolm
