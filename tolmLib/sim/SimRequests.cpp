// Pending requests of the simulated boards: completion on the clock, cancellation, and waiting.

#include "sim/SimRequests.h"

#include <algorithm>

namespace tolm::sim {
namespace {

constexpr wax::Clock::Duration kLongestSlice = std::chrono::milliseconds(10);

class SimPendingRequest final : public port::PendingRequest {
public:
    SimPendingRequest(std::shared_ptr<SimRequests> requests, std::shared_ptr<SimOperation> operation)
        : requests_(std::move(requests)), operation_(std::move(operation))
    {
    }
    // Cancels a request still pending; after this the simulator never touches the caller's buffers.
    ~SimPendingRequest() override { requests_->abandon(*operation_); }

    bool wait(std::int64_t timeoutMs) override { return requests_->wait(*operation_, timeoutMs); }
    void cancel() override { requests_->abandon(*operation_); }
    std::uint32_t systemError() const override
    {
        std::lock_guard<std::mutex> lock(requests_->mutex());
        return operation_->done ? operation_->outcome.systemError : port::kErrorIoPending;
    }
    std::uint32_t bytesTransferred() const override
    {
        std::lock_guard<std::mutex> lock(requests_->mutex());
        return operation_->done ? operation_->outcome.bytes : 0;
    }

private:
    std::shared_ptr<SimRequests> requests_;
    std::shared_ptr<SimOperation> operation_;
};

} // namespace

std::shared_ptr<SimOperation> SimRequests::add(std::uint64_t sequence, int board, port::DeviceHandle handle)
{
    auto operation = std::make_shared<SimOperation>();
    operation->sequence = sequence;
    operation->board = board;
    operation->handle = handle;
    pending_.push_back(operation);
    return operation;
}

void SimRequests::complete(SimOperation& operation, SimOutcome outcome)
{
    if (operation.done)
        return;
    operation.done = true;
    operation.perform = nullptr;
    operation.outcome = std::move(outcome);
    pending_.remove_if([&](const std::shared_ptr<SimOperation>& p) { return p.get() == &operation; });
    if (observer_)
        observer_(operation);
    operation.outcome.loggedWords.clear();
    // Only the threads waiting for this request have something to see: a request completed while it is being
    // issued, with nobody waiting yet, wakes no one, and other requests' waiters sleep on.
    if (operation.waiters > 0)
        completed_.notify_all();
}

void SimRequests::completeIfDue(SimOperation& operation, wax::Clock::SteadyPoint now)
{
    if (operation.done || !operation.due || *operation.due > now || !operation.perform)
        return;
    complete(operation, operation.perform());
}

void SimRequests::completeDue()
{
    if (pending_.empty())
        return;
    const auto now = wax::Clock::instance().now();
    // complete() edits the list, so work on a copy.
    const std::vector<std::shared_ptr<SimOperation>> snapshot(pending_.begin(), pending_.end());
    for (const auto& operation : snapshot)
        completeIfDue(*operation, now);
}

void SimRequests::abort(const std::function<bool(const SimOperation&)>& which)
{
    const std::vector<std::shared_ptr<SimOperation>> snapshot(pending_.begin(), pending_.end());
    for (const auto& operation : snapshot)
        if (which(*operation))
            complete(*operation, SimOutcome{port::kErrorOperationAborted, 0, {}});
}

int SimRequests::pendingCount(int board) const
{
    return static_cast<int>(std::count_if(pending_.begin(), pending_.end(),
                                          [&](const auto& operation) { return operation->board == board; }));
}

bool SimRequests::wait(SimOperation& operation, std::int64_t timeoutMs)
{
    const auto& clock = wax::Clock::instance();
    std::unique_lock<std::mutex> lock(mutex_);
    const auto start = clock.now();
    const std::optional<wax::Clock::SteadyPoint> deadline = timeoutMs < 0
                                                                ? std::nullopt
                                                                : std::optional(start +
                                                                                std::chrono::milliseconds(timeoutMs));
    ++operation.waiters;
    struct Leave {
        int& waiters;
        ~Leave() { --waiters; }
    } leave{operation.waiters};
    for (;;) {
        if (tick_)
            tick_();
        const auto now = clock.now();
        completeIfDue(operation, now);
        if (operation.done)
            return true;
        if (deadline && now >= *deadline)
            return false;
        // Sleep until the earlier of the deadline and the request's own due time.
        std::optional<wax::Clock::SteadyPoint> until = deadline;
        if (operation.due && (!until || *operation.due < *until))
            until = operation.due;
        const bool timeDriven = timeDriven_ && timeDriven_();
        if (!timeDriven) {
            // Nothing here changes with time alone: sleep until the request completes, time-driven work starts,
            // or the deadline or due time comes, not in slices. A running clock wakes the wait at its end. On a
            // manual one the end is not counted among the clock's deadlines: the simulated boards' own time limits
            // (an idle interrupt thread's) must not be the next deadline a test advances to in place of the one it
            // waits for; the wait ends once the test's moves of the clock pass it.
            const std::uint64_t wakes = wakes_;
            ++eventSleepers_;
            const auto woken = [&] { return operation.done || wakes_ != wakes; };
            if (clock.isManual()) {
                const auto manualEnds = [&] { return woken() || !clock.isManual(); };
                // Without an end, the wait is not woken by each move of the clock (which changes nothing it
                // looks at), only by a completion, a wake or the clock's change of mode.
                clock.waitUntilUncounted(completed_, lock, until.value_or(wax::Clock::SteadyPoint::max()), manualEnds);
            } else if (!until) {
                // Without a limit, but a clock made manual meanwhile is followed as above.
                clock.waitFor(completed_, lock, wax::Clock::Duration(-1), [&] { return woken() || clock.isManual(); });
            } else {
                clock.waitUntil(completed_, lock, *until, woken);
            }
            --eventSleepers_;
            continue;
        }
        // Short real-time slices, so that a clock pushed forward by advance() is noticed soon.
        const auto real = until ? std::min<wax::Clock::Duration>(clock.toReal(*until - now), kLongestSlice)
                                : kLongestSlice;
        completed_.wait_for(lock, real, [&] { return operation.done; });
    }
}

void SimRequests::abandon(SimOperation& operation)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!operation.done)
        complete(operation, SimOutcome{port::kErrorOperationAborted, 0, {}});
}

std::unique_ptr<port::PendingRequest> SimRequests::pendingRequest(std::shared_ptr<SimOperation> operation)
{
    return std::make_unique<SimPendingRequest>(shared_from_this(), std::move(operation));
}

} // namespace tolm::sim
