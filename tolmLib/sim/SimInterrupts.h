#pragma once
// A board's interrupt sources: their levels (the status register 0x1000C), the edge masks the driver was
// given, the edges latched since the last notification, and the one notification request it may hold.

#include "sim/SimRequests.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace tolm::sim {

class SimInterrupts {
public:
    std::uint32_t levels() const { return levels_; }
    std::uint32_t rising() const { return rising_; }
    std::uint32_t falling() const { return falling_; }
    std::uint32_t latched() const { return latched_; }

    // New source levels; an edge the masks select is latched until a notification reports it.
    void setLevels(std::uint32_t levels);
    void setMasks(std::uint32_t rising, std::uint32_t falling);
    void clearLatched(std::uint32_t bits) { latched_ &= ~bits; }

    bool notifyPending() const { return notify_ && !notify_->done; }
    // Holds the notification until a source in `sources` fires.
    void holdNotify(std::shared_ptr<SimOperation> operation, std::uint32_t sources, void* answer);
    // When the held notification can complete: writes the fired set into its answer, clears those latched
    // edges and hands the request back for completion.
    std::shared_ptr<SimOperation> takeReadyNotify(std::uint32_t& fired);

    // Power-on: masks and latched edges cleared. The levels are the outside world's and stay.
    void reset();

private:
    std::uint32_t levels_ = 0;
    std::uint32_t rising_ = 0;
    std::uint32_t falling_ = 0;
    std::uint32_t latched_ = 0;
    std::shared_ptr<SimOperation> notify_;
    std::uint32_t notifySources_ = 0;
    void* notifyAnswer_ = nullptr;
};

} // namespace tolm::sim
