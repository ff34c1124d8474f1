#pragma once
// A serial port in raw mode served by a thread of its own.
//
// The thread sleeps in poll(2) on the device and on a wake-up descriptor, so an idle port costs nothing between
// the bytes it receives: they are handed to the data handler on that thread as soon as they arrive. A short write
// (a frame) goes straight to the device from the writer's thread when the device takes it at once, so a request
// wakes the port thread only for its answer; longer writes, and whatever the device does not take at once, are
// carried over to the port thread.
//
// A USB adapter can be pulled out or glitch: when the device hangs up or disappears, the port is closed and
// opened again by its path, after a pause that doubles from kFirstReopenPauseMs up to kLastReopenPauseMs, until it
// is back. The presence handler hears of both changes; writes meanwhile fail.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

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
    bool isRunning() const { return thread_.joinable(); }
    // True while started and the device is there (false from its loss until it is open again).
    bool isPresent() const { return present_.load(); }
    // Counts the changes of isPresent() (the start included); it moves when isPresent() does.
    std::uint64_t presenceChanges() const { return presenceChanges_.load(); }

    // Bytes written within timeoutMs of the shared clock; 0 when the port is gone or the write failed.
    qint64 write(const QByteArray& bytes, int timeoutMs);

private:
    // Queues a job for the port thread and wakes it; jobs run there in the order they were posted.
    void post(std::function<void()> job);
    void wake();
    // The port thread's loop, until stop().
    void serve();
    // On the port thread (and in start() before it runs).
    bool openPort(QString* reason);
    void closePort();
    void readAvailable();
    QString lossReason() const;
    void portLost(const QString& reason);
    void scheduleReopen();
    void tryReopen();
    int pollTimeoutMs() const;
    // Every byte within realMs, waiting for the device to take them; what it has not taken then is dropped.
    bool writeAll(const QByteArray& bytes, int realMs);
    void setPresent(bool present);
    bool stopping();
    // Bytes written straight to the device; -1 when nothing was (gone, or it would have had to wait).
    qint64 writeDirectly(const QByteArray& bytes);

    DataHandler onData_;
    PresenceHandler onPresence_;
    QString path_;
    qint32 baudRate_ = 0;
    std::atomic<bool> present_{false};
    std::atomic<std::uint64_t> presenceChanges_{0};
    int reopenPauseMs_ = kFirstReopenPauseMs;
    bool reopenPending_ = false;
    std::chrono::steady_clock::time_point reopenAt_;
    std::thread thread_;
    int wakeFd_ = -1; // an eventfd: a job or stop() is waiting
    // Jobs for the port thread. A standard mutex hands them over, so the thread checker sees every hand-over.
    std::mutex jobsMutex_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    // Held by a direct write and by the port thread while it changes the descriptor, so the descriptor is never
    // closed (and its number taken by another file) under a write. The port thread reads fd_ without it: no
    // other thread changes it while that thread runs.
    std::mutex handleMutex_;
    int fd_ = -1;
};
