#include "machine/SerialPortThread.h"

#include "clock/Clock.h"
#include "linux/SerialLine.h"

#include <QFileInfo>
#include <QSerialPort>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <chrono>
#include <future>

#include <cerrno>
#include <unistd.h>

namespace {
// Handing a few bytes to the port thread and on to the device takes real time that does not shrink when
// the shared clock runs fast; a busy machine can take tens of milliseconds. Below this, a write would be
// given up only because the process was not scheduled.
constexpr std::int64_t kLeastRealWriteMs = 250;

int realMilliseconds(int simulatedMs)
{
    const auto real = wax::Clock::instance().toReal(std::chrono::milliseconds(simulatedMs));
    return static_cast<int>(
        std::max<std::int64_t>(kLeastRealWriteMs, std::chrono::duration_cast<std::chrono::milliseconds>(real).count()));
}
} // namespace

void SerialPortThread::post(std::function<void()> job)
{
    context_->push(std::move(job));
}

void SerialPortThread::runAndWait(const std::function<void()>& job)
{
    std::mutex mutex;
    std::condition_variable doneChanged;
    bool done = false;
    post([&] {
        job();
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
        doneChanged.notify_all();
    });
    std::unique_lock<std::mutex> lock(mutex);
    doneChanged.wait(lock, [&] { return done; });
}

SerialPortThread::SerialPortThread(DataHandler onData, PresenceHandler onPresence)
    : onData_(std::move(onData)), onPresence_(std::move(onPresence))
{
    thread_.setObjectName(QStringLiteral("serial port"));
}

SerialPortThread::~SerialPortThread()
{
    stop();
}

bool SerialPortThread::start(const QString& devicePath, qint32 baudRate, QString* error)
{
    stop();
    path_ = devicePath;
    baudRate_ = baudRate;
    context_ = std::make_unique<SerialPortJobQueue>();
    context_->moveToThread(&thread_);
    thread_.start();

    bool opened = false;
    QString reason;
    runAndWait([&] {
        reopenTimer_ = std::make_unique<QTimer>();
        reopenTimer_->setSingleShot(true);
        QObject::connect(reopenTimer_.get(), &QTimer::timeout, context_.get(), [this] { tryReopen(); });
        opened = openPort(&reason);
    });

    if (!opened) {
        if (error)
            *error = reason;
        stop();
    }
    return opened;
}

bool SerialPortThread::openPort(QString* reason)
{
    port_ = std::make_unique<QSerialPort>();
    port_->setPortName(path_);
    if (!port_->open(QIODevice::ReadWrite)) {
        *reason = port_->errorString();
        port_.reset();
        return false;
    }
    if (!port_->setBaudRate(baudRate_) || !port_->setDataBits(QSerialPort::Data8) ||
        !port_->setParity(QSerialPort::NoParity) || !port_->setStopBits(QSerialPort::OneStop) ||
        !port_->setFlowControl(QSerialPort::NoFlowControl)) {
        *reason = port_->errorString();
        port_.reset();
        return false;
    }
    port_->clear();
    shareHandle(port_->handle());
    QObject::connect(port_.get(), &QSerialPort::readyRead, context_.get(), [this] {
        const QByteArray bytes = port_->readAll();
        if (!bytes.isEmpty() && onData_)
            onData_(bytes.constData(), bytes.size());
    });
    // A vanished device keeps reporting errors at once: it is closed (after the signal has been delivered) and
    // opened again later. Qt reports a read that would have blocked (EAGAIN, which a busy computer meets now and
    // then) as a resource error too, and stops watching the port for data: that device is still there, so it is
    // only watched again.
    QObject::connect(port_.get(), &QSerialPort::errorOccurred, context_.get(),
                     [this](QSerialPort::SerialPortError code) {
                         if (!port_ || (code != QSerialPort::ResourceError && code != QSerialPort::ReadError))
                             return;
                         const bool hangUp = merrow::deviceHungUp(port_->handle());
                         const bool vanished = !hangUp && !QFileInfo::exists(path_);
                         if (!hangUp && !vanished) {
                             resumeReading();
                             return;
                         }
                         // Gone from now on: a write that failed on it reports so as it returns.
                         setPresent(false);
                         const QString reason = vanished ? QStringLiteral("the device disappeared")
                                                         : QStringLiteral("the device hung up");
                         QMetaObject::invokeMethod(
                             context_.get(),
                             [this, reason, lost = port_.get()] {
                                 if (port_.get() == lost)
                                     portLost(reason);
                             },
                             Qt::QueuedConnection);
                     });
    setPresent(true);
    return true;
}

void SerialPortThread::resumeReading()
{
    port_->clearError();
    // Reading through the device is what turns Qt's watch for data back on; what it still held is handed on.
    const QByteArray bytes = port_->readAll();
    if (!bytes.isEmpty() && onData_)
        onData_(bytes.constData(), bytes.size());
}

void SerialPortThread::setPresent(bool present)
{
    if (present_.exchange(present) != present)
        ++presenceChanges_;
}

void SerialPortThread::shareHandle(int handle)
{
    std::lock_guard<std::mutex> lock(handleMutex_);
    handle_ = handle;
}

void SerialPortThread::portLost(const QString& reason)
{
    if (!port_)
        return;
    setPresent(false);
    shareHandle(-1);
    port_.reset();
    if (onPresence_)
        onPresence_(false, reason);
    reopenPauseMs_ = kFirstReopenPauseMs;
    reopenTimer_->start(reopenPauseMs_);
}

void SerialPortThread::tryReopen()
{
    QString reason;
    if (openPort(&reason)) {
        if (onPresence_)
            onPresence_(true, QString());
        return;
    }
    reopenPauseMs_ = std::min(2 * reopenPauseMs_, kLastReopenPauseMs);
    reopenTimer_->start(reopenPauseMs_);
}

void SerialPortThread::stop()
{
    if (!context_)
        return;
    if (thread_.isRunning()) {
        runAndWait([this] {
            reopenTimer_.reset();
            shareHandle(-1);
            port_.reset();
        });
        thread_.quit();
        thread_.wait();
    }
    context_->lockOnce(); // the port thread's last touch of the queue comes before its destruction here
    setPresent(false);
    shareHandle(-1);
    reopenTimer_.reset();
    port_.reset();
    context_.reset();
}

qint64 SerialPortThread::writeDirectly(const QByteArray& bytes)
{
    std::lock_guard<std::mutex> lock(handleMutex_);
    if (handle_ < 0)
        return -1;
    // The device is open without blocking: it takes the bytes now or says it would have to wait.
    ssize_t written = 0;
    do {
        written = ::write(handle_, bytes.constData(), static_cast<std::size_t>(bytes.size()));
    } while (written < 0 && errno == EINTR);
    return written < 0 ? -1 : static_cast<qint64>(written);
}

qint64 SerialPortThread::write(const QByteArray& bytes, int timeoutMs)
{
    if (!context_ || bytes.isEmpty())
        return 0;
    const qint64 direct = bytes.size() <= kDirectWriteLimit ? writeDirectly(bytes) : -1;
    if (direct == bytes.size())
        return direct;
    if (direct > 0)
        return write(bytes.mid(direct), timeoutMs) == bytes.size() - direct ? bytes.size() : 0;
    const int realMs = realMilliseconds(timeoutMs);
    // A write the caller stopped waiting for must not go out later: the caller has reported it as not sent,
    // and a machine acting on it (or answering it) would be taken for another request's doing. So the port
    // thread writes only if it claims the write before the caller gives it up.
    enum : int { Queued, Started, Abandoned };
    auto state = std::make_shared<std::atomic<int>>(Queued);
    auto done = std::make_shared<std::promise<qint64>>();
    std::future<qint64> result = done->get_future();
    post([this, bytes, realMs, done, state] {
        int expected = Queued;
        if (!state->compare_exchange_strong(expected, Started)) {
            done->set_value(0);
            return;
        }
        qint64 written = 0;
        if (port_ && port_->isOpen() && port_->write(bytes) == bytes.size()) {
            while (port_->isOpen() && port_->bytesToWrite() > 0 && port_->waitForBytesWritten(realMs)) {}
            if (port_->isOpen() && port_->bytesToWrite() == 0)
                written = bytes.size();
            else if (port_->isOpen())
                port_->clear(QSerialPort::Output); // no half frame may go out later
        }
        done->set_value(written);
    });
    try {
        if (result.wait_for(std::chrono::milliseconds(realMs)) != std::future_status::ready) {
            int expected = Queued;
            if (state->compare_exchange_strong(expected, Abandoned))
                return 0;
            // Already under way: it ends within its own time-out, and its outcome is the result.
        }
        return result.get();
    } catch (const std::future_error&) {
        return 0; // the port thread stopped before it got to the write
    }
}
