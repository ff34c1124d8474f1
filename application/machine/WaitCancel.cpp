#include "machine/WaitCancel.h"

#include "clock/Clock.h"

void WaitCancel::cancel()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        cancelled_ = true;
    }
    changed_.notify_all();
}

void WaitCancel::reset()
{
    std::lock_guard<std::mutex> lock(mutex_);
    cancelled_ = false;
}

bool WaitCancel::cancelled() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return cancelled_;
}

bool WaitCancel::sleepMs(int ms) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    return !wax::Clock::instance().waitForMs(changed_, lock, ms < 0 ? 0 : ms, [this] { return cancelled_; });
}

bool sleepUnlessCancelled(const WaitCancel* cancel, int ms)
{
    if (cancel)
        return cancel->sleepMs(ms);
    wax::Clock::instance().sleepMs(ms);
    return true;
}
