#pragma once
// A serial line opened by its Windows-style name ("COM3"), exclusively, raw at 9600 baud 8N1. Reads return at
// once with what has arrived (nothing to wait for), so callers poll at their own pace.
//
// The device behind a name: the environment variable WAX_SERIAL_<NAME> (WAX_SERIAL_COM3), as the printer
// application finds its ports; without it "/dev/ttyS<n-1>" for "COM<n>".

#include "clock/Clock.h"

#include <chrono>
#include <cstddef>
#include <string>
#include <sys/types.h>

namespace tolm::platform {

class SerialPort {
public:
    SerialPort() = default;
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // The device path for a port name.
    static std::string devicePath(const std::string& portName);

    // Opens the port (closing one that is open); false when it cannot be opened or set up.
    bool open(const std::string& portName);
    void close();
    bool isOpen() const { return fd_ >= 0; }

    // The bytes written or read, -1 on failure (also when the port is not open).
    ssize_t write(const void* data, std::size_t size);
    ssize_t read(void* buffer, std::size_t size);
    // Waits up to realMs milliseconds of real time for bytes to arrive; true when some are there.
    bool waitReadable(int realMs);
    // Waits until bytes arrive, `clock` reaches `deadline` or real time reaches `realLimit`; true when some are
    // there. A manual clock moved by another thread is noticed within a few real milliseconds. False at once when
    // the line hangs up.
    bool waitReadableUntil(const wax::Clock& clock, wax::Clock::SteadyPoint deadline,
                           std::chrono::steady_clock::time_point realLimit);

private:
    enum class Readiness { Readable, Quiet, Gone };
    Readiness pollReadable(int realMs);

    int fd_ = -1;
};

} // namespace tolm::platform
