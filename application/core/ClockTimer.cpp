#include "core/ClockTimer.h"

#include <clock/Clock.h>

ClockTimer::ClockTimer(QObject* context, std::chrono::milliseconds period, std::function<void()> onTick,
                       std::function<bool()> due)
    : context_(context),
      period_(period),
      onTick_(std::move(onTick)),
      due_(std::move(due)),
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

void ClockTimer::run()
{
    const auto& clock = wax::Clock::instance();
    auto next = next_;
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        const auto current = clock.now();
        if (next > current) {
            // Until the tick's own time: a span worked out from `current` would end late if the clock moved
            // in between, and a manual clock's advance to exactly `next` would not end it.
            clock.waitUntil(stop_, lock, next, [this] { return stopping_; });
            continue;
        }
        if (!due_ || due_())
            QMetaObject::invokeMethod(context_, onTick_, Qt::QueuedConnection);
        // Ticks already past when this one fell due are dropped; one due right then is not. The time is the one
        // read before the tick went out: a jump of the clock made after the tick arrived (its receiver may run
        // before this thread gets here) must bring the next tick, not swallow it.
        do
            next += period_;
        while (next < current);
    }
}
