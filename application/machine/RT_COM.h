#pragma once
// The serial side of the USB-CAN adapter: the port with its reader thread and the adapter's byte framing.
//
// Received bytes are decoded on the reader thread; every complete frame with a good checksum goes to
// onFrame. Writes send one whole serial frame. "COM n" is found through serialDevicePath.

#include "machine/AdapterFraming.h"
#include "machine/SerialPortThread.h"

#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

class RT_COM {
public:
    RT_COM();
    virtual ~RT_COM();
    RT_COM(const RT_COM&) = delete;
    RT_COM& operator=(const RT_COM&) = delete;

    // 1 when the port is open afterwards, 0 on failure (the reason in lastError()). The same port and baud
    // rate again does nothing; other values close the port first.
    int open(unsigned portNumber, int baudRate);
    void close();
    // Open, and the device there: false while a lost adapter is being opened again.
    bool isOpen() const { return open_.load() && port_.isPresent(); }
    // Counts the changes of the device's presence (a caller that saw it change checks the bus); it moves when
    // isOpen() does because the device went or came back.
    std::uint64_t presenceChanges() const { return port_.presenceChanges(); }

    // Serial bytes written for one frame, 0 on failure.
    unsigned writeFrame(const std::uint8_t* bytes, unsigned count, int timeoutMs);
    // Bus frames of 16 bytes each written one after the other in one go; their serial bytes, 0 when the write failed
    // (then none went out).
    unsigned writeFrames(const std::vector<std::array<std::uint8_t, 16>>& frames, int timeoutMs);

    std::uint64_t bytesReceived() const { return bytesReceived_.load(); }
    std::uint64_t framesReceived() const { return framesReceived_.load(); }
    std::uint64_t framesSent() const { return framesSent_.load(); }
    std::uint64_t bytesSent() const { return bytesSent_.load(); }
    std::uint64_t frameErrors() const { return frameErrors_.load(); }
    QString lastError() const;
    unsigned portNumber() const { return portNumber_; }

    const AdapterMarks& marks() const { return marks_; }

protected:
    // Both run on the reader thread.
    virtual void onFrame(const std::uint8_t* bytes, unsigned length);
    virtual void onRawData(const std::uint8_t* bytes, unsigned count);
    // On the port's thread, after isOpen() changed because the device went or came back.
    virtual void onPresenceChanged(bool /*present*/) {}

    void countFrameReceived() { ++framesReceived_; }

private:
    void handleData(const char* bytes, qint64 count);
    unsigned writeSerial(const QByteArray& serial, std::size_t frames, int timeoutMs);
    void presenceChanged(bool present, const QString& reason);
    void closeLocked();

    const AdapterMarks marks_{};
    AdapterFrameDecoder decoder_; // reader thread only
    SerialPortThread port_;

    std::mutex portMutex_; // open, close and writes
    std::atomic<bool> open_{false};
    unsigned portNumber_ = 0;
    int baudRate_ = 0;

    std::atomic<std::uint64_t> bytesReceived_{0};
    std::atomic<std::uint64_t> framesReceived_{0};
    std::atomic<std::uint64_t> framesSent_{0};
    std::atomic<std::uint64_t> bytesSent_{0};
    std::atomic<std::uint64_t> frameErrors_{0};

    mutable std::mutex errorMutex_;
    QString lastError_;
    QString portLabel_; // "COM16 (/dev/...)" of the open port, for its log lines
};
