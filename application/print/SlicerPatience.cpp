#include "print/SlicerPatience.h"

#include <algorithm>

void SlicerPatience::observe(int layersDone, Point now)
{
    if (layersDone <= layers_)
        return;
    // Layers reported after the first report took the time since the report before, shared among them; the wait
    // for the first report also holds the slicer's start, which says nothing of its layers.
    if (layers_ >= 0)
        slowest_ = std::max(slowest_, (now - lastLayerAt_) / (layersDone - layers_));
    layers_ = layersDone;
    lastLayerAt_ = now;
    waitingSince_ = now;
}

SlicerPatience::Duration SlicerPatience::bound() const
{
    return std::max<Duration>(kLeast, slowest_ * kSlowestLayerTimes);
}
