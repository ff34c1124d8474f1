#include "core/ClockTimer.h"

ClockTimer::ClockTimer(QObject* context, std::chrono::milliseconds period, std::function<void()> onTick,
                       std::function<Duration()> untilDue)
    : context_(context),
      period_(period),
      onTick_(std::move(onTick)),
      untilDue_(std::move(untilDue)),
      next_(wax::Clock::instance().now() + period),
      thread_([this] { run(); })
{
}

ClockTimer::~ClockTimer()
{
    stop();
}

void ClockTimer::stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    stop_.notify_all();
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        thread_.join();
}

void ClockTimer::wake()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!asleepUntilWoken_)
            return;
        // The tick after the last one asked, or the first still to come when the sleep outlasted it: from the time
        // of the wake, not of the thread's turn, which may come after the clock moved on.
        next_ = tickFrom(next_, wax::Clock::instance().now());
        woken_ = true;
    }
    stop_.notify_all();
}

ClockTimer::Duration ClockTimer::simulatedSpanOf(std::chrono::milliseconds calendar)
{
    const wax::Clock& clock = wax::Clock::instance();
    if (clock.isManual())
        return calendar;
    return std::chrono::duration_cast<Duration>(std::chrono::duration<double, std::nano>(calendar) * clock.scale());
}

std::chrono::steady_clock::time_point ClockTimer::tickFrom(std::chrono::steady_clock::time_point tick,
                                                           std::chrono::steady_clock::time_point from) const
{
    if (tick >= from)
        return tick;
    const auto periods = (from - tick + period_ - Duration(1)) / period_;
    return tick + periods * period_;
}

bool ClockTimer::caughtUp() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return waiting_ && !woken_ && (asleepUntilWoken_ || next_ > wax::Clock::instance().now());
}

void ClockTimer::run()
{
    const auto& clock = wax::Clock::instance();
    std::unique_lock<std::mutex> lock(mutex_);
    const auto wokenOrStopped = [this] { return stopping_ || woken_; };
    while (!stopping_) {
        if (woken_) {
            woken_ = false;
            asleepUntilWoken_ = false;
        }
        const auto current = clock.now();
        if (asleepUntilWoken_ || next_ > current) {
            // Until the tick's own time: a span worked out from `current` would end late if the clock moved
            // in between, and a manual clock's advance to exactly `next_` would not end it.
            waiting_ = true;
            if (asleepUntilWoken_)
                clock.waitFor(stop_, lock, Duration(-1), wokenOrStopped);
            else
                clock.waitUntil(stop_, lock, next_, wokenOrStopped);
            waiting_ = false;
            continue;
        }
        const Duration left = untilDue_ ? untilDue_() : Duration::zero();
        if (left <= Duration::zero())
            QMetaObject::invokeMethod(context_, onTick_, Qt::QueuedConnection);
        // Ticks already past when this one fell due are dropped; one due right then is not. The time is the one
        // read before the tick went out: a jump of the clock made after the tick arrived (its receiver may run
        // before this thread gets here) must bring the next tick, not swallow it.
        next_ = tickFrom(next_ + period_, current);
        if (left == kUntilWoken)
            asleepUntilWoken_ = true;
        else if (left > Duration::zero())
            next_ = tickFrom(next_, current + left);
    }
}
