#pragma once
// The serial line to the card reader board as the card library sees it. The library only reads and writes bytes;
// what sits behind (a serial device, a test's byte source) is the owner's choice.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class CardPort {
public:
    virtual ~CardPort() = default;
    // Up to `count` bytes: what has arrived, or what comes within the port's time-out. -1 when nothing came.
    virtual int read(std::uint8_t* buffer, int count) = 0;
    // Every byte; -1 when the write failed or wrote nothing.
    virtual int write(const std::uint8_t* bytes, int count) = 0;
    // The board's device is there: false from the moment it hung up or went away until it is back (it is then
    // opened again at once).
    virtual bool present() { return true; }
    // Drops what arrived and no read took: the answers of requests given up on, which must not be taken for the
    // answer to the next one.
    virtual void discardUnread() {}
    // Why the last write failed, for the trace.
    virtual std::string lastError() const { return {}; }
    // When the read waiting now gives up, on the shared clock; nothing while no read waits. A test whose reader
    // board has left a frame unanswered moves its manual clock exactly there.
    virtual std::optional<std::chrono::steady_clock::time_point> readDeadline() const { return std::nullopt; }
    // A read waiting for its time-out gives up soon after this turns true (null: never).
    void setCancel(const std::atomic<bool>* cancel) { cancel_ = cancel; }

protected:
    bool cancelled() const { return cancel_ && cancel_->load(); }

private:
    const std::atomic<bool>* cancel_ = nullptr;
};

// The reader board's port: "COM5" and the like, found through the serial port map. Null when it cannot be opened.
std::unique_ptr<CardPort> openComPort(const char* portName, int baud);

// How many reads of reader-board ports in the process wait for an answer right now. A test that moves a manual
// clock in steps holds it meanwhile, as it does while the machine bus awaits an answer.
int cardReadsAwaitingAnswer();

inline int comRead(CardPort* port, std::uint8_t* buffer, int count)
{
    return port ? port->read(buffer, count) : -1;
}

inline int comWrite(CardPort* port, const std::uint8_t* bytes, int count)
{
    return port ? port->write(bytes, count) : -1;
}
