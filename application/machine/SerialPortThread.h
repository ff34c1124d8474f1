#pragma once
// A serial port in raw mode served by a thread of its own.
//
// QSerialPort is not thread-safe, so the port lives in one QThread: received bytes are handed to the data
// handler on that thread as soon as they arrive. A short write (a frame) goes straight to the device from the
// writer's thread when the device takes it at once, so a request wakes the port thread only for its answer; longer
// writes, and whatever the device does not take at once, are carried over to the port thread.
//
// A USB adapter can be pulled out or glitch: when the device hangs up or disappears, the port is closed and
// opened again by its path, after a pause that doubles from kFirstReopenPauseMs up to kLastReopenPauseMs, until it
// is back. The presence handler hears of both changes; writes meanwhile fail.

#include "machine/SerialPortJobQueue.h"

#include <QByteArray>
#include <QString>
#include <QThread>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class QSerialPort;
class QTimer;

class SerialPortThread {
public:
    using DataHandler = std::function<void(const char* bytes, qint64 count)>;
    // On the port thread: false with the device's error when the device went, true when it is open again.
    using PresenceHandler = std::function<void(bool present, const QString& reason)>;

    // Real milliseconds between tries to open a lost device again.
    static constexpr int kFirstReopenPauseMs = 100;
    static constexpr int kLastReopenPauseMs = 3200;
    // Writes up to this many bytes go straight to the device (a set of bus requests sent together); a device's buffer
    // takes so few whole, and what it does not take goes on from the port thread.
    static constexpr int kDirectWriteLimit = 512;

    explicit SerialPortThread(DataHandler onData, PresenceHandler onPresence = {});
    ~SerialPortThread();
    SerialPortThread(const SerialPortThread&) = delete;
    SerialPortThread& operator=(const SerialPortThread&) = delete;

    // Opens the device (8 data bits, no parity, one stop bit, no flow control) and starts serving it.
    bool start(const QString& devicePath, qint32 baudRate, QString* error);
    void stop();
    bool isRunning() const { return context_ != nullptr; }
    // True while started and the device is there (false from its loss until it is open again).
    bool isPresent() const { return present_.load(); }
    // Counts the changes of isPresent() (the start included); it moves when isPresent() does.
    std::uint64_t presenceChanges() const { return presenceChanges_.load(); }

    // Bytes written within timeoutMs of the shared clock; 0 when the port is gone or the write failed.
    qint64 write(const QByteArray& bytes, int timeoutMs);

private:
    void post(std::function<void()> job);
    void runAndWait(const std::function<void()>& job);
    // On the port thread.
    bool openPort(QString* reason);
    void portLost(const QString& reason);
    void tryReopen();
    // After an error that left the device in place (a read that would have blocked).
    void resumeReading();
    void setPresent(bool present);
    // The open device's descriptor for writes from other threads, or -1; set and cleared on the port thread.
    void shareHandle(int handle);
    // Bytes written straight to the device; -1 when nothing was (gone, or it would have had to wait).
    qint64 writeDirectly(const QByteArray& bytes);

    DataHandler onData_;
    PresenceHandler onPresence_;
    QString path_;
    qint32 baudRate_ = 0;
    std::atomic<bool> present_{false};
    std::atomic<std::uint64_t> presenceChanges_{0};
    int reopenPauseMs_ = kFirstReopenPauseMs;
    std::unique_ptr<QTimer> reopenTimer_; // created, used and destroyed on thread_
    QThread thread_;
    std::unique_ptr<SerialPortJobQueue> context_; // lives in thread_; every port call runs through it
    std::unique_ptr<QSerialPort> port_;           // created, used and destroyed on thread_
    // Held by a direct write and by the port thread while it changes the handle, so the descriptor is never
    // closed (and its number taken by another file) under a write.
    std::mutex handleMutex_;
    int handle_ = -1;
};
