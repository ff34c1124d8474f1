#include "machine/card/CardPort.h"

#include "clock/Clock.h"
#include "core/LogLine.h"
#include "core/SerialLinkTime.h"
#include "linux/SerialLine.h"
#include "linux/SerialPortMap.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include <sys/eventfd.h>
#include <unistd.h>

namespace {
// A read returns at once with what has arrived, or waits this long on the shared clock for the first byte.
constexpr auto kReadTimeout = std::chrono::milliseconds(1500);
// Real milliseconds between tries to open a reader board that went (a pulled-out or glitching USB adapter): a try
// on a device that is not there costs nothing, and one plugged back is found within this.
constexpr int kReopenPauseMs = 100;
// Bytes the board sent that no read took yet are kept up to this many, as a serial driver's buffer would; more
// is lost, as on an overrun line (the board only ever answers what it was asked).
constexpr std::size_t kMaxUnread = 4096;
// A line that says it is readable and then gives nothing is looked at again after this many real milliseconds.
constexpr int kEmptyReadPauseMs = 10;

std::atomic<int> readsAwaitingAnswer{0};

// What the board sent, handed from the listening thread to the reads.
struct Received {
    std::mutex mutex;
    std::condition_variable arrived; // with mutex: bytes came, or the line went
    std::deque<std::uint8_t> unread; // with mutex
    bool lineGone = false;           // with mutex
};

// Takes what the board sends as it comes, on a thread of its own, so that a read waits on the shared clock like
// every other wait of the machine and still returns the moment a byte arrives. Ends with the line's hang-up or
// with the object.
class LineListener {
public:
    LineListener(merrow::SerialLine& line, Received& into) : line_(line), into_(into), wake_(::eventfd(0, EFD_CLOEXEC))
    {
        thread_ = std::thread([this] { listen(); });
    }
    ~LineListener()
    {
        stopping_ = true;
        const std::uint64_t one = 1;
        if (wake_ >= 0)
            (void)!::write(wake_, &one, sizeof one);
        thread_.join();
        if (wake_ >= 0)
            ::close(wake_);
    }
    LineListener(const LineListener&) = delete;
    LineListener& operator=(const LineListener&) = delete;

private:
    void listen()
    {
        std::uint8_t buffer[256];
        // Without its wake-up the thread still sees the stop within a slice.
        const int sliceMs = wake_ >= 0 ? -1 : 100;
        while (!stopping_) {
            const int n = line_.readSome(buffer, int(sizeof buffer), sliceMs, wake_);
            if (stopping_)
                return;
            std::unique_lock<std::mutex> lock(into_.mutex);
            if (n > 0) {
                const std::size_t room = kMaxUnread - std::min(kMaxUnread, into_.unread.size());
                into_.unread.insert(into_.unread.end(), buffer, buffer + std::min(room, std::size_t(n)));
                into_.arrived.notify_all();
            }
            if (line_.gone()) {
                into_.lineGone = true;
                into_.arrived.notify_all();
                return;
            }
            lock.unlock();
            if (n <= 0 && sliceMs < 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(kEmptyReadPauseMs));
        }
    }

    merrow::SerialLine& line_;
    Received& into_;
    int wake_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

// The reader board's serial device. When it goes, every read and write fails and the device is opened again by its
// path, kReopenPauseMs after the last try, the next time the card library or the card watch looks at the port.
class SerialCardPort : public CardPort {
public:
    using RealClock = std::chrono::steady_clock;

    SerialCardPort(QString label, std::string path, int baud, std::unique_ptr<merrow::SerialLine> line)
        : label_(std::move(label)), path_(std::move(path)), baud_(baud), line_(std::move(line))
    {
        // Without a line the board is not there yet: it is opened once it appears.
        if (line_)
            listener_ = std::make_unique<LineListener>(*line_, received_);
        else
            nextTry_ = RealClock::now() + std::chrono::milliseconds(kReopenPauseMs);
    }
    ~SerialCardPort() override { listener_.reset(); }

    int read(std::uint8_t* buffer, int count) override
    {
        if (count <= 0 || cancelled() || !present())
            return -1;
        const auto& clock = wax::Clock::instance();
        const auto deadline = clock.now() + kReadTimeout;
        const auto realDeadline = RealClock::now() + kReadTimeout;
        std::unique_lock<std::mutex> lock(received_.mutex);
        const auto ready = [&] { return !received_.unread.empty() || received_.lineGone || cancelled(); };
        struct Awaiting {
            Awaiting() { ++readsAwaitingAnswer; }
            ~Awaiting() { --readsAwaitingAnswer; }
        } awaiting;
        readDeadline_ = deadline;
        // The deadline is looked at in the condition too: a test's manual clock moved exactly to it ends the wait.
        clock.waitFor(received_.arrived, lock, kReadTimeout, [&] { return ready() || clock.now() >= deadline; });
        // The environment is asked only when the clock's span ran out with nothing read.
        if (!ready() && !clock.isManual() && linkAnswersGetRealTime(clock))
            received_.arrived.wait_until(lock, realDeadline, ready);
        readDeadline_.reset();
        if (!received_.unread.empty()) {
            const int n = int(std::min(std::size_t(count), received_.unread.size()));
            std::copy_n(received_.unread.begin(), n, buffer);
            received_.unread.erase(received_.unread.begin(), received_.unread.begin() + n);
            return n;
        }
        if (received_.lineGone) {
            lock.unlock();
            lost("the device hung up");
        }
        return -1;
    }
    int write(const std::uint8_t* bytes, int count) override
    {
        if (!present()) {
            error_ = "the port is gone";
            return -1;
        }
        const int written = line_->writeAll(bytes, count);
        if (written < 0) {
            error_ = std::strerror(errno);
            if (line_->gone())
                lost(error_);
        }
        return written;
    }
    void discardUnread() override
    {
        std::lock_guard<std::mutex> lock(received_.mutex);
        received_.unread.clear();
    }
    std::string lastError() const override { return error_; }
    std::optional<RealClock::time_point> readDeadline() const override
    {
        std::lock_guard<std::mutex> lock(received_.mutex);
        return readDeadline_;
    }

    bool present() override
    {
        if (line_) {
            // Asked of the device itself: the listening thread may not have seen the hang-up yet.
            if (!line_->hungUp())
                return true;
            lost("the device hung up");
        }
        if (RealClock::now() < nextTry_)
            return false;
        std::string error;
        line_ = merrow::SerialLine::open(path_, baud_, &error);
        if (line_) {
            MLOG(QStringLiteral("%1 is back").arg(label_));
            listener_ = std::make_unique<LineListener>(*line_, received_);
            return true;
        }
        nextTry_ = RealClock::now() + std::chrono::milliseconds(kReopenPauseMs);
        return false;
    }

private:
    void lost(const std::string& reason)
    {
        MLOG(QStringLiteral("%1 is gone (%2): opening it again").arg(label_, QString::fromStdString(reason)));
        listener_.reset();
        line_.reset();
        {
            // What came before the loss belongs to the old line.
            std::lock_guard<std::mutex> lock(received_.mutex);
            received_.unread.clear();
            received_.lineGone = false;
        }
        nextTry_ = RealClock::now() + std::chrono::milliseconds(kReopenPauseMs);
    }

    QString label_;
    std::string path_;
    int baud_;
    std::unique_ptr<merrow::SerialLine> line_;
    // Declared after the line and the received bytes: it goes first, before what it reads from and writes to.
    mutable Received received_;
    std::unique_ptr<LineListener> listener_;
    std::optional<RealClock::time_point> readDeadline_; // with received_.mutex
    std::string error_;
    RealClock::time_point nextTry_{};
};
} // namespace

int cardReadsAwaitingAnswer()
{
    return readsAwaitingAnswer.load();
}

std::unique_ptr<CardPort> openComPort(const char* portName, int baud)
{
    QString error;
    const QString path = serialDevicePath(QString::fromLatin1(portName), &error);
    if (path.isEmpty()) {
        MLOG(error);
        return nullptr;
    }
    std::string lineError;
    auto line = merrow::SerialLine::open(path.toStdString(), baud, &lineError);
    if (!lineError.empty())
        MLOG(QString::fromStdString(lineError));
    // A board missing now is looked for again by its path whenever the port is asked whether it is there.
    return std::make_unique<SerialCardPort>(QStringLiteral("%1 (%2)").arg(QString::fromLatin1(portName), path),
                                            path.toStdString(), baud, std::move(line));
}
