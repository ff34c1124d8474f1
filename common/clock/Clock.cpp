#include "clock/Clock.h"

#include <cstdlib>
#include <thread>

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
} // namespace

Clock& Clock::instance()
{
    static Clock clock;
    return clock;
}

Clock::Clock()
    : realStart_(std::chrono::steady_clock::now()),
      wallStart_(std::chrono::system_clock::now()),
      realBase_(realStart_),
      scale_(scaleFromEnvironment())
{
}

Clock::Duration Clock::simulatedSinceStart() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto real = std::chrono::steady_clock::now() - realBase_;
    return simulatedBase_ + std::chrono::duration_cast<Duration>(real * scale_);
}

Clock::SteadyPoint Clock::now() const
{
    return realStart_ + simulatedSinceStart();
}

Clock::WallPoint Clock::wallNow() const
{
    return wallStart_ + std::chrono::duration_cast<std::chrono::system_clock::duration>(simulatedSinceStart());
}

std::int64_t Clock::wallSeconds() const
{
    return std::chrono::duration_cast<std::chrono::seconds>(wallNow().time_since_epoch()).count();
}

std::uint32_t Clock::milliseconds() const
{
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(simulatedSinceStart()).count());
}

Clock::Duration Clock::toReal(Duration simulated) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return std::chrono::duration_cast<Duration>(simulated / scale_);
}

void Clock::sleepFor(Duration simulated) const
{
    if (simulated <= Duration::zero())
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (sleepsAdvance_) {
            simulatedBase_ += simulated;
            return;
        }
    }
    std::this_thread::sleep_for(toReal(simulated));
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
    std::lock_guard<std::mutex> lock(mutex_);
    auto realNow = std::chrono::steady_clock::now();
    simulatedBase_ += std::chrono::duration_cast<Duration>((realNow - realBase_) * scale_);
    realBase_ = realNow;
    scale_ = scale;
}

void Clock::advance(Duration by)
{
    if (by <= Duration::zero())
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    simulatedBase_ += by;
}

void Clock::setSleepsAdvance(bool on)
{
    std::lock_guard<std::mutex> lock(mutex_);
    sleepsAdvance_ = on;
}

bool Clock::sleepsAdvance() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return sleepsAdvance_;
}

} // namespace wax
