#include "sim/SimEncoderFollower.h"

#include <clock/Clock.h>

#include <optional>

#include <pthread.h>

namespace tolm::sim {

namespace {
// How long the follower at rest sleeps, in real time, when nothing wakes it: a writer that does not wake its
// readers (a test writing the file by hand) is still followed, a link file that appears is found, and a stop
// that raced with the start of the sleep waits no longer than this.
constexpr std::chrono::milliseconds kRestLook{250};
} // namespace

SimEncoderFollower::SimEncoderFollower(const std::string& linkPath, std::function<void(std::int64_t)> advance)
    : link_(linkPath), advance_(std::move(advance)), start_(link_.read()), thread_([this] { follow(); })
{
}

SimEncoderFollower::~SimEncoderFollower()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    link_.wakeWaiters();
    thread_.join();
}

void SimEncoderFollower::follow()
{
    // Named as the simulator's own, so what a printer at rest costs is told apart from what only the stand-in runs.
    pthread_setname_np(pthread_self(), "sim encoder");
    // X when the boards came up is where the encoder count starts.
    std::optional<MachineLink::Record> last = start_;
    bool moved = false;
    for (;;) {
        if (waitForNextLook(last, moved))
            return;
        const std::optional<MachineLink::Record> record = link_.read();
        if (!record) {
            moved = false;
            continue;
        }
        // A new file is a machine started again: its X is where the count goes on from, not a move.
        moved = last && last->file == record->file && record->x != last->x;
        if (moved)
            advance_(record->x - last->x);
        last = record;
    }
}

bool SimEncoderFollower::waitForNextLook(const std::optional<MachineLink::Record>& record, bool moved)
{
    if (record && (record->moving || moved)) {
        std::unique_lock<std::mutex> lock(mutex_);
        // A wait, not a sleep: under a manual clock only an advance moves this thread on.
        return wax::Clock::instance().waitForMs(wake_, lock, 1, [this] { return stop_; });
    }
    if (record) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stop_)
                return true;
        }
        link_.waitForPublish(record->sequence, kRestLook);
        std::lock_guard<std::mutex> lock(mutex_);
        return stop_;
    }
    // No readable record to wait on: look again later.
    std::unique_lock<std::mutex> lock(mutex_);
    return wake_.wait_for(lock, kRestLook, [this] { return stop_; });
}

} // namespace tolm::sim
