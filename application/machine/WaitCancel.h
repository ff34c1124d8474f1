#pragma once
// Lets another thread end a machine wait early (a stopped print, a closing service).
//
// Sleeps through a token wake up at once when it is cancelled; the token stays cancelled until reset. On a manual
// clock whose sleeps move its time they are sleeps like any other (the token is looked at before and after).

#include <condition_variable>
#include <mutex>

class WaitCancel {
public:
    void cancel();
    void reset();
    bool cancelled() const;

    // Sleeps ms on the shared clock; false when the token is (or becomes) cancelled.
    bool sleepMs(int ms) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool cancelled_ = false;
};

// The same for an optional token: without one it is a plain sleep that always returns true.
bool sleepUnlessCancelled(const WaitCancel* cancel, int ms);
inline bool isCancelled(const WaitCancel* cancel)
{
    return cancel && cancel->cancelled();
}
