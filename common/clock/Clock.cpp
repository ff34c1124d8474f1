#include "clock/Clock.h"

#include <algorithm>
#include <climits>
#include <ctime>
#include <cstdlib>
#include <limits>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace wax {

namespace {
double scaleFromEnvironment()
{
    const char* text = std::getenv("WAX_CLOCK_SCALE");
    if (!text || !*text)
        return 1.0;
    char* end = nullptr;
    double value = std::strtod(text, &end);
    return (end && *end == '\0' && value > 0.0) ? value : 1.0;
}

// The kernel's wait on a word of this process: ends when the word no longer holds `seen`, when it is woken, or
// after `real` (an interruption or a spurious return ends it too: the caller looks again).
static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t) &&
              std::atomic<std::uint32_t>::is_always_lock_free);

void waitOnWord(std::atomic<std::uint32_t>& word, std::uint32_t seen, std::chrono::nanoseconds real)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(real);
    timespec timeout{};
    timeout.tv_sec = static_cast<time_t>(seconds.count());
    timeout.tv_nsec = static_cast<long>((real - seconds).count());
    ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT_PRIVATE, seen, &timeout, nullptr, 0);
}

// A waiter on a condition variable of its own can miss a wake-up that lands between its look at the clock and
// its sleep; it looks again after this much real time at the latest. Only how soon it notices depends on it. On a
// running clock only a change of scale or mode can be missed that way (its own deadline it sleeps to), and the
// next change or advance wakes it again; a printer's clock never changes. So the slice is long: every idle loop
// of the printer waits here, and each slice is a wake-up.
constexpr Clock::Duration kManualWaitSlice = std::chrono::milliseconds(5);
constexpr Clock::Duration kRunningWaitSlice = std::chrono::seconds(10);
} // namespace

Clock& Clock::instance()
{
    // Never destroyed: threads that sleep or wait on it may still run while the process's statics go.
    static Clock* const clock = new Clock();
    return *clock;
}

Clock::Clock()
    : realStart_(std::chrono::steady_clock::now()),
      wallStart_(std::chrono::system_clock::now()),
      realBase_(realStart_),
      scale_(scaleFromEnvironment())
{
}

Clock::Duration Clock::simulatedSinceStartLocked() const
{
    if (manual_)
        return simulatedBase_;
    const auto real = std::chrono::duration<double, Duration::period>(std::chrono::steady_clock::now() - realBase_);
    const double scaled = real.count() * scale_;
    // A huge scale left running long enough would leave the range of the clock's count: it stays at its end.
    constexpr Duration::rep kLast = std::numeric_limits<Duration::rep>::max() / 2;
    if (!(scaled < static_cast<double>(kLast - simulatedBase_.count())))
        return Duration(kLast);
    return simulatedBase_ + Duration(static_cast<Duration::rep>(scaled));
}

Clock::Duration Clock::calendarSinceStartLocked() const
{
    if (manual_)
        return calendarBase_;
    return calendarBase_ + std::chrono::duration_cast<Duration>(std::chrono::steady_clock::now() - realBase_);
}

Clock::Duration Clock::simulatedSinceStart() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return simulatedSinceStartLocked();
}

Clock::SteadyPoint Clock::nowLocked() const
{
    return realStart_ + simulatedSinceStartLocked();
}

Clock::SteadyPoint Clock::now() const
{
    return realStart_ + simulatedSinceStart();
}

Clock::WallPoint Clock::wallNow() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return wallStart_ + std::chrono::duration_cast<std::chrono::system_clock::duration>(calendarSinceStartLocked());
}

std::int64_t Clock::wallSeconds() const
{
    return std::chrono::duration_cast<std::chrono::seconds>(wallNow().time_since_epoch()).count();
}

std::int64_t Clock::wallMilliseconds() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(wallNow().time_since_epoch()).count();
}

std::uint32_t Clock::milliseconds() const
{
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(simulatedSinceStart()).count());
}

Clock::Duration Clock::toReal(Duration simulated) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (manual_)
        return kManualRealLimit;
    return std::chrono::duration_cast<Duration>(simulated / scale_);
}

void Clock::addDeadlineLocked(SteadyPoint deadline) const
{
    deadlines_.push_back(TimedWait{deadline, std::this_thread::get_id()});
    deadlinesChanged_.notify_all();
}

void Clock::removeDeadlineLocked(SteadyPoint deadline) const
{
    const std::thread::id self = std::this_thread::get_id();
    const auto found = std::find_if(deadlines_.begin(), deadlines_.end(), [&](const TimedWait& wait) {
        return wait.deadline == deadline && wait.thread == self;
    });
    if (found != deadlines_.end())
        deadlines_.erase(found);
}

void Clock::sleepFor(Duration simulated) const
{
    if (simulated <= Duration::zero())
        return;
    std::unique_lock<std::mutex> lock(mutex_);
    const SteadyPoint deadline = nowLocked() + simulated;
    // A signal of its own, so that a move of the clock wakes only the sleeps it ends.
    SleepSignal signal;
    addSleeperLocked(deadline, signal);
    Duration jump{0};
    for (;;) {
        const SteadyPoint current = nowLocked();
        if (current >= deadline)
            break;
        // Also a sleep that began before the clock became manual: it ends by moving time to its end.
        if (manual_ && manualSleeps_ == ManualSleeps::Jump) {
            jump = deadline - current;
            break;
        }
        if (manual_) {
            signal.cv.wait(lock);
            continue;
        }
        // A wake moves the word under the lock: one that comes before the kernel wait ends it at once.
        signal.onWord = true;
        waitOnWordUnlocked(lock, signal.ownWord, signal.ownWord.load(std::memory_order_relaxed), deadline - current);
        signal.onWord = false;
    }
    removeSleeperLocked(deadline, signal);
    lock.unlock();
    if (jump > Duration::zero())
        const_cast<Clock*>(this)->advance(jump);
}

std::optional<bool> Clock::sleepUntilOnWord(SteadyPoint deadline, std::atomic<std::uint32_t>& stop) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (manual_)
        return std::nullopt;
    SleepSignal signal;
    signal.word = &stop;
    signal.onWord = true;
    addSleeperLocked(deadline, signal);
    std::optional<bool> reached;
    for (;;) {
        // A stop or a wake that comes after this look moves the word: the kernel wait then ends at once.
        const std::uint32_t seen = stop.load(std::memory_order_acquire);
        if (seen & 1u) {
            reached = false;
            break;
        }
        if (manual_)
            break;
        const SteadyPoint current = nowLocked();
        if (current >= deadline) {
            reached = true;
            break;
        }
        waitOnWordUnlocked(lock, stop, seen, deadline - current);
    }
    removeSleeperLocked(deadline, signal);
    return reached;
}

void Clock::addSleeperLocked(SteadyPoint deadline, SleepSignal& signal) const
{
    addDeadlineLocked(deadline);
    sleepers_.push_back(Sleeper{deadline, &signal});
}

void Clock::removeSleeperLocked(SteadyPoint deadline, const SleepSignal& signal) const
{
    sleepers_.erase(std::find_if(sleepers_.begin(), sleepers_.end(),
                                 [&](const Sleeper& sleeper) { return sleeper.signal == &signal; }));
    removeDeadlineLocked(deadline);
}

void Clock::waitOnWordUnlocked(std::unique_lock<std::mutex>& lock, std::atomic<std::uint32_t>& word, std::uint32_t seen,
                               Duration left) const
{
    const auto real = std::chrono::duration_cast<std::chrono::nanoseconds>(left / scale_);
    lock.unlock();
    waitOnWord(word, seen, real);
    lock.lock();
}

void Clock::wakeWord(std::atomic<std::uint32_t>& word)
{
    ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

std::optional<Clock::Duration> Clock::waitSlice(const std::optional<SteadyPoint>& deadline) const
{
    // An end that never comes is no end to look at: only a wake ends the wait.
    if (!deadline || *deadline == SteadyPoint::max())
        return std::nullopt;
    std::lock_guard<std::mutex> lock(mutex_);
    const Duration left = *deadline - nowLocked();
    if (left <= Duration::zero())
        return Duration::zero();
    if (manual_)
        return kManualWaitSlice;
    return std::min(std::chrono::duration_cast<Duration>(left / scale_), kRunningWaitSlice);
}

Clock::WaiterRegistration::WaiterRegistration(const Clock& clock, std::condition_variable& cv,
                                              std::optional<SteadyPoint> deadline, bool counted)
    : clock_(clock), cv_(cv), deadline_(deadline), counted_(counted)
{
    {
        std::lock_guard<std::mutex> lock(clock_.waitersMutex_);
        clock_.waiters_.push_back(Waiter{&cv_, deadline_});
    }
    if (deadline_ && counted_) {
        std::lock_guard<std::mutex> lock(clock_.mutex_);
        clock_.addDeadlineLocked(*deadline_);
    }
}

Clock::WaiterRegistration::~WaiterRegistration()
{
    if (deadline_ && counted_) {
        std::lock_guard<std::mutex> lock(clock_.mutex_);
        clock_.removeDeadlineLocked(*deadline_);
    }
    std::lock_guard<std::mutex> lock(clock_.waitersMutex_);
    const auto found = std::find_if(clock_.waiters_.begin(), clock_.waiters_.end(),
                                    [this](const Waiter& waiter) { return waiter.cv == &cv_; });
    if (found != clock_.waiters_.end())
        clock_.waiters_.erase(found);
}

void Clock::wake(const std::optional<SteadyPoint>& reached) const
{
    const auto due = [&](const std::optional<SteadyPoint>& end) { return !reached || !end || *end <= *reached; };
    {
        // Held while notifying: a sleeper leaves (and its condition variable ends) only after this.
        std::lock_guard<std::mutex> lock(mutex_);
        for (const Sleeper& sleeper : sleepers_)
            if (due(sleeper.deadline)) {
                if (sleeper.signal->onWord) {
                    // Bit 0 of a stop's word is the stop's own.
                    sleeper.signal->word->fetch_add(2, std::memory_order_release);
                    wakeWord(*sleeper.signal->word);
                } else {
                    sleeper.signal->cv.notify_all();
                }
            }
    }
    // Held while notifying: a waiter leaves (and its condition variable may end) only after this.
    std::lock_guard<std::mutex> lock(waitersMutex_);
    for (const Waiter& waiter : waiters_)
        if (due(waiter.deadline))
            waiter.cv->notify_all();
}

double Clock::scale() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return scale_;
}

void Clock::setScale(double scale)
{
    if (!(scale > 0.0))
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        simulatedBase_ = simulatedSinceStartLocked();
        calendarBase_ = calendarSinceStartLocked();
        realBase_ = std::chrono::steady_clock::now();
        scale_ = scale;
    }
    wake();
}

void Clock::setManual(ManualSleeps sleeps)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        simulatedBase_ = simulatedSinceStartLocked();
        calendarBase_ = calendarSinceStartLocked();
        manual_ = true;
        manualSleeps_ = sleeps;
    }
    wake();
}

void Clock::setRunning()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        simulatedBase_ = simulatedSinceStartLocked();
        calendarBase_ = calendarSinceStartLocked();
        realBase_ = std::chrono::steady_clock::now();
        manual_ = false;
    }
    wake();
}

bool Clock::isManual() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return manual_;
}

Clock::ManualSleeps Clock::manualSleeps() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return manualSleeps_;
}

void Clock::advance(Duration by)
{
    if (by <= Duration::zero())
        return;
    std::optional<SteadyPoint> reached;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        simulatedBase_ += by;
        calendarBase_ += by;
        if (manual_)
            reached = nowLocked();
    }
    wake(reached);
}

int Clock::timedWaiters() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(deadlines_.size());
}

std::optional<Clock::SteadyPoint> Clock::nextDeadline() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::optional<SteadyPoint> earliest;
    for (const TimedWait& wait : deadlines_)
        if (!earliest || wait.deadline < *earliest)
            earliest = wait.deadline;
    return earliest;
}

std::optional<Clock::SteadyPoint> Clock::nextDeadlineOf(std::thread::id thread) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::optional<SteadyPoint> earliest;
    for (const TimedWait& wait : deadlines_)
        if (wait.thread == thread && (!earliest || wait.deadline < *earliest))
            earliest = wait.deadline;
    return earliest;
}

bool Clock::advanceToNextDeadline(Duration realLimit)
{
    Duration by{0};
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!deadlinesChanged_.wait_for(lock, realLimit, [this] { return !deadlines_.empty(); }))
            return false;
        by = std::min_element(deadlines_.begin(), deadlines_.end(),
                              [](const TimedWait& a, const TimedWait& b) { return a.deadline < b.deadline; })
                 ->deadline -
             nowLocked();
    }
    if (by > Duration::zero())
        advance(by);
    else
        wake();
    return true;
}

ManualClock::ManualClock(Clock::ManualSleeps sleeps)
    : wasManual_(Clock::instance().isManual()),
      sleeps_(Clock::instance().manualSleeps()),
      scale_(Clock::instance().scale())
{
    Clock::instance().setManual(sleeps);
}

ManualClock::~ManualClock()
{
    Clock::instance().setScale(scale_);
    if (wasManual_)
        Clock::instance().setManual(sleeps_);
    else
        Clock::instance().setRunning();
}

} // namespace wax
