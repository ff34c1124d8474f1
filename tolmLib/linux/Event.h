#pragma once
// A signalled/unsignalled flag that threads can wait on, with manual or automatic reset.
// Time-outs run on the shared clock, so tests can scale waits instead of sleeping through them.

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace tolm {

class Event {
public:
    enum class Reset { Manual, Automatic };

    explicit Event(Reset reset = Reset::Manual, bool signalled = false);
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void set();
    void reset();
    bool isSet() const;
    // Waits at most timeoutMs of clock time (negative: without limit). True when the event was signalled;
    // an automatic-reset event is then cleared again for the next waiter.
    bool wait(std::int64_t timeoutMs);

private:
    const Reset reset_;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool signalled_;
};

} // namespace tolm
