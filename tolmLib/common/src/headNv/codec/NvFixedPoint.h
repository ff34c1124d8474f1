#pragma once
// Conversions of the model's floating values into the image's fixed-point fields. A value that does not fit its
// field is clamped to the field's range: a calibration value out of range must never turn into an arbitrary
// pattern (or undefined behaviour) on its way into the image.

#include <cmath>
#include <cstdint>
#include <limits>

namespace tolm {

// Truncated toward zero, clamped to Int's range; not-a-number gives 0.
template <typename Int>
Int nvTruncate(double v)
{
    if (std::isnan(v))
        return 0;
    constexpr double lo = static_cast<double>(std::numeric_limits<Int>::min());
    constexpr double hi = static_cast<double>(std::numeric_limits<Int>::max());
    if (v <= lo)
        return std::numeric_limits<Int>::min();
    if (v >= hi)
        return std::numeric_limits<Int>::max();
    return static_cast<Int>(v);
}

// The image's rounding: 0.5 is added and the result truncated toward zero.
template <typename Int>
Int nvRound(double v)
{
    return nvTruncate<Int>(v + 0.5);
}

} // namespace tolm
