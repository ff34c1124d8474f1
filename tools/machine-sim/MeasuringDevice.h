#pragma once
// The roll/stitch rig's measuring device: one channel per motor, read over a serial line (its own
// pseudo-terminal). A read request is "R", the channel number in two digits (from 01), a carriage return and a
// zero byte; "!@RST", a carriage return and a zero byte resets the device. A channel answers a read with its
// reading in millimetres as text of 12 to 50 bytes in one write, or with nothing (silent), or with text that is
// no number (garbage). A linked channel reads a motor position that the embedding supplies. Every request
// received is kept in order, and every request left unanswered is counted and reported the moment the device decides
// so (a test on a manual clock then ends the host's wait for the reply at once).

#include "PseudoTerminal.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace machinesim {

class MeasuringDevice {
public:
    enum class Mode { Fixed, Silent, Garbage, Linked };
    // The position of channel's motor in millimetres (channel from 1), none when there is no such motor.
    using PositionSource = std::function<std::optional<double>(int channel)>;

    // Starts serving at once; unconfigured channels read 0.000 mm.
    MeasuringDevice();
    ~MeasuringDevice();
    MeasuringDevice(const MeasuringDevice&) = delete;
    MeasuringDevice& operator=(const MeasuringDevice&) = delete;

    const std::string& device() const { return pty_.slavePath(); }

    void setFixed(int channel, double millimetres);
    void setSilent(int channel);
    void setGarbage(int channel);
    // Reads the source's position plus offsetMm.
    void setLinked(int channel, double offsetMm);
    void setPositionSource(PositionSource source);
    // Real time the device takes before each reply (0, the default: none), as a slow device or a busy computer.
    void setReplyDelay(std::chrono::milliseconds realDelay);

    // The requests received so far, each as its bytes ("R07\r" with the zero byte), and the resets among them.
    std::vector<std::string> requests() const;
    int resets() const;
    void clearRequests();
    // Waits until `count` resets have come since the last clearRequests, for at most `realLimit`; whether they came.
    bool awaitResets(int count, std::chrono::milliseconds realLimit) const;

    // Requests left unanswered so far: reads of silent channels and of linked ones without a motor, and requests
    // that are neither a read nor a reset (a reset never has an answer and is not counted).
    std::uint64_t unanswered() const;
    // Called with the new count, on the device's thread, each time it leaves a read request unanswered.
    void setUnansweredListener(std::function<void(std::uint64_t count)> listener);

    // The reply text for a reading.
    static std::string replyText(double millimetres);

private:
    struct Channel {
        Mode mode = Mode::Fixed;
        double value = 0.0; // Fixed: the reading; Linked: the offset
    };

    void serve();
    void handle(const std::string& request);
    void leaveUnanswered();

    PseudoTerminal pty_;
    mutable std::mutex mutex_;
    std::map<int, Channel> channels_;
    PositionSource source_;
    std::chrono::milliseconds replyDelay_{0};
    std::vector<std::string> requests_;
    int resets_ = 0;
    mutable std::condition_variable requestTaken_; // with mutex_
    std::uint64_t unanswered_ = 0;
    std::function<void(std::uint64_t)> unansweredListener_;
    std::string pending_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace machinesim
