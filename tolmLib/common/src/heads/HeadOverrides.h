#pragma once
// Process-wide switches with which a test operator skips parts of the head start-up. All off at start; only
// tolmSetOverrides changes them.

#include <atomic>

namespace tolm {

struct HeadOverrides {
    std::atomic<bool> skipWaveCal{false};     // the stored wave calibration is not applied
    std::atomic<bool> skipHcdRead{false};     // board initialisation does not read the calibration image
    std::atomic<bool> skipHcdHwUpdate{false}; // decoded calibration is not loaded into the head hardware

    static HeadOverrides& instance();
};

} // namespace tolm
