#pragma once
// A serial port in raw mode served by a thread of its own.
//
// QSerialPort is not thread-safe, so the port lives in one QThread: received bytes are handed to the data
// handler on that thread as soon as they arrive, and writes from any thread are carried over to it.

#include "machine/SerialPortJobQueue.h"

#include <QByteArray>
#include <QString>
#include <QThread>

#include <functional>
#include <memory>

class QSerialPort;

class SerialPortThread {
public:
    using DataHandler = std::function<void(const char* bytes, qint64 count)>;

    explicit SerialPortThread(DataHandler onData);
    ~SerialPortThread();
    SerialPortThread(const SerialPortThread&) = delete;
    SerialPortThread& operator=(const SerialPortThread&) = delete;

    // Opens the device (8 data bits, no parity, one stop bit, no flow control) and starts serving it.
    bool start(const QString& devicePath, qint32 baudRate, QString* error);
    void stop();
    bool isRunning() const { return context_ != nullptr; }

    // Bytes written within timeoutMs of the shared clock; 0 when the port is gone or the write failed.
    qint64 write(const QByteArray& bytes, int timeoutMs);

private:
    void post(std::function<void()> job);
    void runAndWait(const std::function<void()>& job);

    DataHandler onData_;
    QThread thread_;
    std::unique_ptr<SerialPortJobQueue> context_;     // lives in thread_; every port call runs through it
    std::unique_ptr<QSerialPort> port_;     // created, used and destroyed on thread_
};
