#include "machine/SerialPortThread.h"

#include "clock/Clock.h"
#include "linux/SerialLine.h"

#include <QFileInfo>

#include <algorithm>
#include <future>
#include <string>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {
// Handing a few bytes to the port thread and on to the device takes real time that does not shrink when
// the shared clock runs fast; a busy machine can take tens of milliseconds. Below this, a write would be
// given up only because the process was not scheduled.
constexpr std::int64_t kLeastRealWriteMs = 250;
// One read takes this much; a fuller buffer is read again at once.
constexpr std::size_t kReadChunk = 4096;
constexpr short kHangUpEvents = POLLHUP | POLLERR | POLLNVAL;

int realMilliseconds(int simulatedMs)
{
    const auto real = wax::Clock::instance().toReal(std::chrono::milliseconds(simulatedMs));
    return static_cast<int>(
        std::max<std::int64_t>(kLeastRealWriteMs, std::chrono::duration_cast<std::chrono::milliseconds>(real).count()));
}

// Whole milliseconds until `deadline` for poll(2), rounded up so a wait never ends before it; 0 once it has passed.
int millisecondsUntil(std::chrono::steady_clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<std::int64_t>(0, left.count()));
}
} // namespace

SerialPortThread::SerialPortThread(DataHandler onData, PresenceHandler onPresence)
    : onData_(std::move(onData)), onPresence_(std::move(onPresence))
{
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
    QString reason;
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd_ < 0)
        reason = QStringLiteral("eventfd: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    else if (!openPort(&reason)) {
        ::close(wakeFd_);
        wakeFd_ = -1;
    }
    if (wakeFd_ < 0) {
        if (error)
            *error = reason;
        return false;
    }
    stopping_ = false;
    reopenPending_ = false;
    thread_ = std::thread([this] { serve(); });
    return true;
}

void SerialPortThread::stop()
{
    if (!thread_.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(jobsMutex_);
        stopping_ = true;
    }
    wake();
    thread_.join();
    closePort();
    setPresent(false);
    {
        // A write still queued fails: its caller hears of it through the broken promise.
        std::lock_guard<std::mutex> lock(jobsMutex_);
        jobs_.clear();
    }
    ::close(wakeFd_);
    wakeFd_ = -1;
}

void SerialPortThread::post(std::function<void()> job)
{
    {
        std::lock_guard<std::mutex> lock(jobsMutex_);
        jobs_.push_back(std::move(job));
    }
    wake();
}

void SerialPortThread::wake()
{
    const std::uint64_t one = 1;
    // The counter only saturates after 2^64 - 1 unread wake-ups; a failed write leaves it readable anyway.
    (void)!::write(wakeFd_, &one, sizeof one);
}

bool SerialPortThread::stopping()
{
    std::lock_guard<std::mutex> lock(jobsMutex_);
    return stopping_;
}

void SerialPortThread::serve()
{
    pthread_setname_np(pthread_self(), "serial port");
    for (;;) {
        pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {fd_, POLLIN, 0}};
        if (::poll(fds, fd_ >= 0 ? 2 : 1, pollTimeoutMs()) < 0)
            continue; // interrupted by a signal
        // The device first: a write queued after it hung up then finds it gone (and reports so as it returns).
        if (fd_ >= 0 && (fds[1].revents & POLLIN))
            readAvailable();
        // Whatever arrived before the hang-up has been handed on; a hung-up device stays readable, so it is
        // closed now rather than polled again.
        if (fd_ >= 0 && (fds[1].revents & kHangUpEvents))
            portLost(lossReason());
        if (fds[0].revents & POLLIN) {
            std::uint64_t count = 0;
            (void)!::read(wakeFd_, &count, sizeof count);
            std::deque<std::function<void()>> due;
            {
                std::lock_guard<std::mutex> lock(jobsMutex_);
                if (stopping_)
                    return;
                due.swap(jobs_);
            }
            for (auto& job : due)
                job();
        }
        if (reopenPending_ && millisecondsUntil(reopenAt_) == 0)
            tryReopen();
    }
}

int SerialPortThread::pollTimeoutMs() const
{
    // Nothing but the device and the wake-up can need the thread, except a lost device's next try.
    return reopenPending_ ? millisecondsUntil(reopenAt_) : -1;
}

bool SerialPortThread::openPort(QString* reason)
{
    const QByteArray path = path_.toLocal8Bit();
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *reason = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // No other program may open the adapter while this one has it (where refused, the port is still used).
    (void)::ioctl(fd, TIOCEXCL);
    std::string settingsError;
    if (!merrow::configureRawLine(fd, baudRate_, &settingsError)) {
        *reason = QString::fromStdString(settingsError);
        ::close(fd);
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(handleMutex_);
        fd_ = fd;
    }
    setPresent(true);
    return true;
}

void SerialPortThread::closePort()
{
    std::lock_guard<std::mutex> lock(handleMutex_);
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

void SerialPortThread::readAvailable()
{
    char buffer[kReadChunk];
    for (;;) {
        const ssize_t count = ::read(fd_, buffer, sizeof buffer);
        if (count > 0) {
            if (onData_)
                onData_(buffer, count);
            if (static_cast<std::size_t>(count) < sizeof buffer)
                return;
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        // Data was announced and none could be read: a busy computer meets this now and then, and the device is
        // still there; the next poll tells again.
        if (count < 0 && errno == EAGAIN)
            return;
        // The end of the device's data (a hang-up), or a read error (EIO, ENXIO) of a device that went.
        portLost(lossReason());
        return;
    }
}

QString SerialPortThread::lossReason() const
{
    if (!merrow::deviceHungUp(fd_) && !QFileInfo::exists(path_))
        return QStringLiteral("the device disappeared");
    return QStringLiteral("the device hung up");
}

void SerialPortThread::setPresent(bool present)
{
    if (present_.exchange(present) != present)
        ++presenceChanges_;
}

void SerialPortThread::portLost(const QString& reason)
{
    // Gone from now on: a write that failed on it reports so as it returns.
    setPresent(false);
    closePort();
    if (onPresence_)
        onPresence_(false, reason);
    reopenPauseMs_ = kFirstReopenPauseMs;
    scheduleReopen();
}

void SerialPortThread::scheduleReopen()
{
    reopenPending_ = true;
    reopenAt_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(reopenPauseMs_);
}

void SerialPortThread::tryReopen()
{
    reopenPending_ = false;
    QString reason;
    if (openPort(&reason)) {
        if (onPresence_)
            onPresence_(true, QString());
        return;
    }
    reopenPauseMs_ = std::min(2 * reopenPauseMs_, kLastReopenPauseMs);
    scheduleReopen();
}

qint64 SerialPortThread::writeDirectly(const QByteArray& bytes)
{
    std::lock_guard<std::mutex> lock(handleMutex_);
    if (fd_ < 0)
        return -1;
    // The device is open without blocking: it takes the bytes now or says it would have to wait.
    ssize_t written = 0;
    do {
        written = ::write(fd_, bytes.constData(), static_cast<std::size_t>(bytes.size()));
    } while (written < 0 && errno == EINTR);
    return written < 0 ? -1 : static_cast<qint64>(written);
}

bool SerialPortThread::writeAll(const QByteArray& bytes, int realMs)
{
    if (fd_ < 0)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
    const char* next = bytes.constData();
    std::size_t left = static_cast<std::size_t>(bytes.size());
    bool watchWake = true; // for stop(); a job posted meanwhile waits for this write anyway
    while (left > 0) {
        const ssize_t written = ::write(fd_, next, left);
        if (written > 0) {
            next += written;
            left -= static_cast<std::size_t>(written);
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        if (written == 0 || errno != EAGAIN || millisecondsUntil(deadline) == 0)
            break;
        pollfd fds[2] = {{fd_, POLLOUT, 0}, {wakeFd_, POLLIN, 0}};
        if (::poll(fds, watchWake ? 2 : 1, millisecondsUntil(deadline)) <= 0)
            continue;
        if (fds[0].revents & kHangUpEvents)
            break;
        if (watchWake && (fds[1].revents & POLLIN)) {
            if (stopping())
                break;
            watchWake = false;
        }
    }
    if (left == 0)
        return true;
    ::tcflush(fd_, TCOFLUSH); // no half frame may go out later
    // A device that went during the write is gone from now on, so the failed write reports so as it returns; the
    // loop closes it next.
    if (merrow::deviceHungUp(fd_) || !QFileInfo::exists(path_))
        setPresent(false);
    return false;
}

qint64 SerialPortThread::write(const QByteArray& bytes, int timeoutMs)
{
    if (!isRunning() || bytes.isEmpty())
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
        done->set_value(writeAll(bytes, realMs) ? bytes.size() : 0);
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
