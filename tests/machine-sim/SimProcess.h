#pragma once
// Starts the machine-sim program in a temporary folder, opens its adapter device the way a host does (raw, no
// echo) and its control socket, and stops it again (SIGTERM, then waits) when the object ends. A test whose host is
// the application's own link leaves the device to it.

#include "WireFraming.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace wiretest {

class SimProcess {
public:
    enum class Device { Open, LeaveToHost };

    explicit SimProcess(std::vector<std::string> extraArgs = {}, bool withLog = true, Device device = Device::Open);
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // Stops the program; returns its exit status (-1 when it did not exit normally).
    int stop();

    const std::string& stdoutLine() const { return stdoutLine_; }
    const std::string& folder() const { return folder_; }
    std::string linkPath() const { return folder_ + "/adapter"; }
    std::string controlPath() const { return folder_ + "/control"; }
    std::string logPath() const { return folder_ + "/bus.log"; }

    // One control command; the answer without its line end.
    std::string control(const std::string& command);
    // A connection of its own to the control channel that has sent `request` (a "watch ..." command): the caller
    // reads the lines that follow and closes it. Throws when it cannot be made.
    int openWatch(const std::string& request) const;

    void send(const Bytes& wire);
    void send(const Frame& frame) { send(encode(frame)); }
    // Reads until `count` whole frames have come (or a generous guard time passed); returns the raw bytes.
    Bytes readFrames(std::size_t count);
    // Sends one request and returns the one frame that answers it.
    Bytes exchange(const Frame& frame);
    std::string logText() const;
    // The device as the host holds it; reopenDevice() closes it and opens the link path again (after a re-plug).
    int deviceFd() const { return device_; }
    void reopenDevice();

private:
    void openDevice();

    std::string folder_;
    std::string stdoutLine_;
    pid_t pid_ = -1;
    int device_ = -1;
    int control_ = -1;
    std::string controlInput_;
    std::size_t owedAnswers_ = 0; // answers to commands sent and not read yet, the last one's included
};

} // namespace wiretest
