#pragma once
// A serial device in the raw mode the card reader board needs: 8 data bits, no parity, one stop bit, no flow
// control, DTR and RTS raised, nothing translated. Reads return what has arrived, or wait a while for a first byte.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace merrow {

// True when the device behind the open descriptor has hung up (a pulled-out adapter, a closed pseudo-terminal);
// it is asked without reading.
bool deviceHungUp(int fd);

// Puts the open device into that raw mode at `baud` (a standard rate) and drops whatever was pending either way.
// False with the reason in *error.
bool configureRawLine(int fd, int baud, std::string* error);

class SerialLine {
public:
    // The device at `path` at 9600 baud when 9600 is asked for, else 115200. Null with the reason in *error.
    static std::unique_ptr<SerialLine> open(const std::string& path, int baud, std::string* error);
    ~SerialLine();
    SerialLine(const SerialLine&) = delete;
    SerialLine& operator=(const SerialLine&) = delete;

    // Up to `count` bytes: what has arrived, else what the first arrival brings within `timeoutMs` (negative:
    // without limit). -1 when nothing came or the read failed, and at once when `wakeFd` (when not -1) turns
    // readable: another thread's way to end the wait.
    int readSome(std::uint8_t* buffer, int count, int timeoutMs, int wakeFd = -1);
    // Writes every byte; -1 when a write fails or writes nothing.
    int writeAll(const std::uint8_t* bytes, int count);
    // True once the device hung up or reported itself gone (a pulled-out adapter): nothing more will come through
    // this line; the device must be opened again. Any thread.
    bool gone() const { return gone_.load(); }
    // Asks the device now, without reading: true when it has hung up (then gone() is true too). Any thread.
    bool hungUp();

private:
    explicit SerialLine(int fd) : fd_(fd) {}
    void noteError(int error);
    int fd_ = -1;
    // Set by a read on one thread, a write on another.
    std::atomic<bool> gone_{false};
};

} // namespace merrow
