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
    const wax::Clock& clock = wax::Clock::instance();
    // A clock whose sleeps are the way its time moves would never end a wait of this kind (nobody else moves it): the
    // sleep is taken as such, and the token looked at after it.
    if (clock.isManual() && clock.manualSleeps() == wax::Clock::ManualSleeps::Jump) {
        if (cancelled())
            return false;
        clock.sleepMs(ms < 0 ? 0 : ms);
        return !cancelled();
    }
    std::unique_lock<std::mutex> lock(mutex_);
    return !clock.waitForMs(changed_, lock, ms < 0 ? 0 : ms, [this] { return cancelled_; });
}

bool sleepUnlessCancelled(const WaitCancel* cancel, int ms)
{
    if (cancel)
        return cancel->sleepMs(ms);
    wax::Clock::instance().sleepMs(ms);
    return true;
}
