#pragma once
// Requests the simulated boards have not finished yet: the one lock every simulated block works under,
// pending operations, their completion on the clock, cancellation and the waiter's side of it.

#include "port/BoardDriverPort.h"

#include <clock/Clock.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace tolm::sim {

// How a request ended: system error, bytes transferred and, for the request log, the words it moved.
struct SimOutcome {
    std::uint32_t systemError = port::kErrorSuccess;
    std::uint32_t bytes = 0;
    std::vector<std::uint32_t> loggedWords;
};

struct SimOperation {
    std::uint64_t sequence = 0; // request log sequence
    int board = -1;
    port::DeviceHandle handle = port::kInvalidHandle;
    bool imageWrite = false; // aborted by the image-transfer cancel
    bool done = false;
    int waiters = 0; // threads asleep in SimRequests::wait on this request
    SimOutcome outcome;
    // Runs (under the lock) when a delayed request falls due; absent for requests only a cancel ends.
    std::function<SimOutcome()> perform;
    std::optional<wax::Clock::SteadyPoint> due;
};

class SimRequests : public std::enable_shared_from_this<SimRequests> {
public:
    using CompletionObserver = std::function<void(const SimOperation&)>;

    std::mutex& mutex() { return mutex_; }

    // All of the following run with mutex() held.
    std::shared_ptr<SimOperation> add(std::uint64_t sequence, int board, port::DeviceHandle handle);
    void complete(SimOperation& operation, SimOutcome outcome);
    // Completes the delayed requests whose time has come.
    void completeDue();
    // Completes pending requests with ERROR_OPERATION_ABORTED; `which` selects them.
    void abort(const std::function<bool(const SimOperation&)>& which);
    int pendingCount(int board) const;
    // Waiters asleep until an event look again (time-driven work may have started for them); the others
    // already look at the clock in short slices.
    void wake()
    {
        ++wakes_;
        if (eventSleepers_ > 0)
            completed_.notify_all();
    }
    void setObserver(CompletionObserver observer) { observer_ = std::move(observer); }
    // Waiters run `tick` (under the lock) as they look again, and keep looking in short slices while
    // `timeDriven` says that time alone may still complete something.
    void setTicker(std::function<void()> tick, std::function<bool()> timeDriven)
    {
        tick_ = std::move(tick);
        timeDriven_ = std::move(timeDriven);
    }

    // The waiter's side (takes the lock itself).
    bool wait(SimOperation& operation, std::int64_t timeoutMs);
    void abandon(SimOperation& operation);

    // A PendingRequest for an operation of this table.
    std::unique_ptr<port::PendingRequest> pendingRequest(std::shared_ptr<SimOperation> operation);

private:
    void completeIfDue(SimOperation& operation, wax::Clock::SteadyPoint now);

    std::mutex mutex_;
    std::condition_variable completed_;
    std::list<std::shared_ptr<SimOperation>> pending_;
    CompletionObserver observer_;
    std::function<void()> tick_;
    std::function<bool()> timeDriven_;
    std::uint64_t wakes_ = 0;
    int eventSleepers_ = 0;
};

} // namespace tolm::sim
