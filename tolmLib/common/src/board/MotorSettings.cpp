#include "board/MotorSettings.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace tolm {

MotorSettings& motorSettings()
{
    static MotorSettings settings;
    return settings;
}

namespace motor {
namespace {
// trunc(value) when it lies in [low, high].
bool truncatedIn(double value, double low, double high, std::int64_t& out)
{
    if (!std::isfinite(value))
        return false;
    const double t = std::trunc(value);
    if (t < low || t > high)
        return false;
    out = static_cast<std::int64_t>(t);
    return true;
}
} // namespace

bool currentWord(float amps, std::uint32_t& word)
{
    std::int64_t v = 0;
    if (!truncatedIn(amps * 255.0 / kCurrentFullScale, 0, 255, v))
        return false;
    word = static_cast<std::uint32_t>(v);
    return true;
}

bool velocityWord(float stepsPerSecond, std::uint32_t& word)
{
    std::int64_t v = 0;
    if (!truncatedIn(stepsPerSecond * 32767.0 / kVelocityFullScale, -32768, 32767, v))
        return false;
    word = static_cast<std::uint32_t>(static_cast<std::int32_t>(v));
    return true;
}

bool moveTimeWord(double seconds, std::uint32_t& word)
{
    // Ticks minus 1: no time at all is the all-ones word; the largest move is all-ones ticks.
    std::int64_t ticks = 0;
    if (!truncatedIn(seconds / kTickSeconds, 0, 0xFFFFFFFF, ticks))
        return false;
    word = static_cast<std::uint32_t>(ticks - 1);
    return true;
}

bool onTimeWord(float seconds, std::uint32_t& word)
{
    if (std::isnan(seconds))
        return false;
    if (seconds < 0) {
        word = kUnlimitedOnTime;
        return true;
    }
    // The register takes every tick count; the two marker words (unlimited 0x40000001, all-ones off) lie
    // between the counts a single-precision time can truncate to, so no positive time turns into a marker.
    std::int64_t ticks = 0;
    if (!truncatedIn(seconds / kTickSeconds, 0, 0xFFFFFFFF, ticks))
        return false;
    word = static_cast<std::uint32_t>(ticks);
    return true;
}

bool positionWord(float steps, std::uint32_t& word)
{
    std::int64_t v = 0;
    if (!truncatedIn(steps * 256.0, 0, std::numeric_limits<std::int32_t>::max(), v))
        return false;
    word = static_cast<std::uint32_t>(v);
    return true;
}
} // namespace motor

} // namespace tolm
