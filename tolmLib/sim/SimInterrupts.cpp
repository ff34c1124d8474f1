// Edge latching and the pending notification of one board.

#include "sim/SimInterrupts.h"

#include <cstring>

namespace tolm::sim {

// Turns level changes into latched edges and matches them with one held notification. setLevels
// latches the edges the current masks select, so masks must be set before the change;
// takeReadyNotify then reports and clears those the notification asked for.
void SimInterrupts::setLevels(std::uint32_t levels)
{
    const std::uint32_t changed = levels_ ^ levels;
    latched_ |= (changed & levels & rising_) | (changed & ~levels & falling_);
    levels_ = levels;
}

void SimInterrupts::setMasks(std::uint32_t rising, std::uint32_t falling)
{
    rising_ = rising;
    falling_ = falling;
}

void SimInterrupts::holdNotify(std::shared_ptr<SimOperation> operation, std::uint32_t sources, void* answer)
{
    notify_ = std::move(operation);
    notifySources_ = sources;
    notifyAnswer_ = answer;
}

std::shared_ptr<SimOperation> SimInterrupts::takeReadyNotify(std::uint32_t& fired)
{
    if (!notify_)
        return nullptr;
    if (notify_->done) { // cancelled or closed: its buffer is the caller's again
        notify_.reset();
        notifyAnswer_ = nullptr;
        return nullptr;
    }
    fired = latched_ & notifySources_;
    if (fired == 0)
        return nullptr;
    // Edges outside the requested sources stay latched: with 6 latched and 2 requested, 2 is
    // reported and 4 remains.
    latched_ &= ~fired;
    if (notifyAnswer_)
        std::memcpy(notifyAnswer_, &fired, sizeof fired);
    notifyAnswer_ = nullptr;
    // Moving out empties the slot, so a request is handed back once.
    return std::move(notify_);
}

void SimInterrupts::reset()
{
    rising_ = falling_ = latched_ = 0;
}

} // namespace tolm::sim
