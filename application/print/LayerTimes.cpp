#include "print/LayerTimes.h"

#include <algorithm>

namespace {

constexpr double kSecondsPerHour = 60.0 * 60.0;

} // namespace

double LayerTimes::add(double seconds)
{
    // A clock set back meanwhile gives no layer a negative time.
    seconds = std::max(seconds, 0.0);
    if (timed_ < kTimedLayers) {
        firstSeconds_ += seconds;
        ++timed_;
    }
    return seconds / kSecondsPerHour;
}

std::optional<double> LayerTimes::leftSeconds(int layersLeft) const
{
    if (timed_ < kTimedLayers)
        return std::nullopt;
    return std::max(layersLeft, 0) * firstSeconds_ / kTimedLayers;
}
