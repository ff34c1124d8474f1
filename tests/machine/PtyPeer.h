#pragma once
// The far side of a pseudo-terminal pair, driven by a test: it decodes the adapter frames the link writes
// (with a codec of its own, so a fault in the link's codec cannot hide itself) and answers as the test says.
// While the shared clock is manual, every request it leaves unanswered moves the clock to the end of the
// earliest timed wait (the exchange's time-out), or does what the owner set instead (setSilenceHandler), so a
// silent machine costs no real time and no guesswork.

#include "machine/CanFrame.h"

#include <QByteArray>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class PtyPeer {
public:
    // Serial bytes to write back for a request (empty: stay silent).
    using Responder = std::function<QByteArray(const CanFrame& request)>;

    PtyPeer();
    ~PtyPeer();
    PtyPeer(const PtyPeer&) = delete;
    PtyPeer& operator=(const PtyPeer&) = delete;

    const std::string& devicePath() const { return slavePath_; }
    void setResponder(Responder responder);
    // Called on the peer's thread for each request left unanswered while the clock is manual; `moreQueued` tells
    // whether another request is already there for the peer to read.
    using SilenceHandler = std::function<void(const std::function<bool()>& moreQueued)>;
    void setSilenceHandler(SilenceHandler handler);

    std::vector<CanFrame> requests() const;
    QByteArray received() const;
    bool waitForRequests(std::size_t count, int realMs = 2000) const;
    void writeRaw(const QByteArray& bytes);
    // The adapter disappears: writes on the device side fail from now on.
    void unplug();

    // Serial bytes of one frame, encoded here independently of the link.
    static QByteArray serial(const CanFrame& frame);
    static QByteArray serialOfBytes(const QByteArray& bytes);
    // An answer from a node: plain node id, the command byte, data bytes as given, length 8.
    static CanFrame answerFrame(std::uint32_t node, std::uint8_t command, std::vector<std::uint8_t> data = {});

private:
    void readLoop();
    void takeBytes(const char* bytes, long count);

    int master_ = -1;
    int slaveKeepAlive_ = -1;
    std::string slavePath_;
    std::atomic<bool> stop_{false};
    std::thread reader_;

    mutable std::mutex mutex_;
    mutable std::condition_variable requestArrived_;
    Responder responder_;
    SilenceHandler silenceHandler_;
    std::vector<CanFrame> requests_;
    QByteArray received_;
    QByteArray pending_; // bytes of a frame under assembly
};

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value);
    ~ScopedEnv();

private:
    std::string name_;
    std::string old_;
    bool hadOld_ = false;
};
