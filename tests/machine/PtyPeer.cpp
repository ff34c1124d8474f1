/*
 * Opens a pseudo-terminal and serves its master side from a reader thread. Bytes read there are
 * gathered into frames, checked and handed to the responder, whose answers go back through
 * writeRaw; requests without an answer then move a manual clock or call the silence handler. One
 * mutex guards the handlers, the records and the assembly buffer, shared by the reader and the
 * test's thread. ScopedEnv, separately, swaps an environment variable and puts it back.
 */
#include "PtyPeer.h"

#include "clock/Clock.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace {
constexpr unsigned char kHead = 0xAA, kTail = 0x55, kEsc = 0xA5;

// Unescapes one serial frame (without its header and tail pairs); false for a bad checksum or length.
bool unframe(const QByteArray& body, QByteArray* frame)
{
    QByteArray plain;
    for (int i = 0; i < body.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(body[i]);
        // An escape makes the next byte literal; one at the very end of the body has nothing to
        // escape and is kept as data.
        if (c == kEsc && i + 1 < body.size())
            c = static_cast<unsigned char>(body[++i]);
        plain.append(static_cast<char>(c));
    }
    if (plain.size() < 2)
        return false;
    // The sum runs modulo 256 over the unescaped bytes, the last of which is the checksum. The
    // body A5 AA A5 AA unescapes to AA AA: data AA, sum AA, so it passes.
    unsigned char sum = 0;
    for (int i = 0; i < plain.size() - 1; ++i)
        sum = static_cast<unsigned char>(sum + static_cast<unsigned char>(plain[i]));
    if (sum != static_cast<unsigned char>(plain.back()))
        return false;
    *frame = plain.left(plain.size() - 1);
    return true;
}
} // namespace

PtyPeer::PtyPeer()
{
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
        throw std::runtime_error("no pseudo-terminal");
    slavePath_ = ::ptsname(master_);
    // Keeping one slave descriptor open spares the master the hang-up between the link's closes and opens.
    slaveKeepAlive_ = ::open(slavePath_.c_str(), O_RDWR | O_NOCTTY);
    // Raw mode turns off echo and character translation; otherwise the terminal layer could alter
    // binary frames or send them back.
    termios raw{};
    ::tcgetattr(slaveKeepAlive_, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(slaveKeepAlive_, TCSANOW, &raw);
    // Started last, because the loop uses master_ as soon as it runs.
    reader_ = std::thread([this] { readLoop(); });
}

PtyPeer::~PtyPeer()
{
    // The reader must have ended before the descriptors it polls are closed.
    stop_ = true;
    if (reader_.joinable())
        reader_.join();
    if (master_ >= 0)
        ::close(master_);
    if (slaveKeepAlive_ >= 0)
        ::close(slaveKeepAlive_);
}

void PtyPeer::setSilenceHandler(SilenceHandler handler)
{
    std::lock_guard<std::mutex> lock(mutex_);
    silenceHandler_ = std::move(handler);
}

void PtyPeer::setResponder(Responder responder)
{
    std::lock_guard<std::mutex> lock(mutex_);
    responder_ = std::move(responder);
}

std::vector<CanFrame> PtyPeer::requests() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

QByteArray PtyPeer::received() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

bool PtyPeer::waitForRequests(std::size_t count, int realMs) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    // The wait is in real time, even on a manual clock, and count is the total since construction,
    // so requests already recorded satisfy it at once.
    return requestArrived_.wait_for(lock, std::chrono::milliseconds(realMs), [&] { return requests_.size() >= count; });
}

void PtyPeer::writeRaw(const QByteArray& bytes)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // After unplug() the bytes are dropped without an error; a short or failed write throws.
    if (master_ >= 0 && ::write(master_, bytes.constData(), static_cast<size_t>(bytes.size())) != bytes.size())
        throw std::runtime_error("pty write failed");
}

void PtyPeer::unplug()
{
    // Joins the reader, so this must not be called from a responder or silence handler, which run
    // on that thread.
    stop_ = true;
    if (reader_.joinable())
        reader_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    ::close(master_);
    // The -1 values keep the destructor from closing the descriptors twice and tell writeRaw that
    // the device is gone.
    master_ = -1;
    ::close(slaveKeepAlive_);
    slaveKeepAlive_ = -1;
}

void PtyPeer::readLoop()
{
    char buffer[1024];
    while (!stop_) {
        pollfd fd{master_, POLLIN, 0};
        // The 10 ms limit lets the loop notice stop_ even when no bytes arrive.
        if (::poll(&fd, 1, 10) <= 0 || !(fd.revents & POLLIN))
            continue;
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n > 0)
            takeBytes(buffer, n);
    }
}

void PtyPeer::takeBytes(const char* bytes, long count)
{
    // Answers are collected here and written after the lock is released, since writeRaw takes the
    // same non-recursive mutex.
    std::vector<QByteArray> answers;
    int unanswered = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        received_.append(bytes, static_cast<int>(count));
        pending_.append(bytes, static_cast<int>(count));
        // One read may hold several frames or only part of one; an incomplete frame stays in
        // pending_ for the next call.
        for (;;) {
            const int start = pending_.indexOf(QByteArray("\xAA\xAA", 2));
            if (start < 0)
                break;
            // The tail pair is the first unescaped 55 55 after the header.
            int end = -1;
            for (int i = start + 2; i + 1 < pending_.size(); ++i) {
                if (static_cast<unsigned char>(pending_[i]) == kEsc) {
                    // Skips the escaped byte, so it cannot count as tail. In AA AA 01 54 A5 55 55
                    // 55 the checksum 55 is escaped, and the tail is the last two bytes.
                    ++i;
                    continue;
                }
                if (static_cast<unsigned char>(pending_[i]) == kTail &&
                    static_cast<unsigned char>(pending_[i + 1]) == kTail) {
                    end = i;
                    break;
                }
            }
            if (end < 0)
                break;
            QByteArray frame;
            if (unframe(pending_.mid(start + 2, end - start - 2), &frame) && frame.size() == 16) {
                const CanFrame request = CanFrame::fromBytes(reinterpret_cast<const std::uint8_t*>(frame.constData()));
                requests_.push_back(request);
                // The responder runs with the mutex held, so it must not call this peer's locking
                // methods, such as requests() or writeRaw().
                answers.push_back(responder_ ? responder_(request) : QByteArray());
                if (answers.back().isEmpty())
                    ++unanswered;
            }
            // Also discards stray bytes before the header. A frame that fails the checks goes the
            // same way, neither recorded nor counted as unanswered.
            pending_.remove(0, end + 2);
        }
    }
    // Waiters may wake before the answers below have been written.
    requestArrived_.notify_all();
    for (const QByteArray& answer : answers)
        if (!answer.isEmpty())
            writeRaw(answer);
    // On a manual clock, the time-out of an exchange left unanswered passes once the peer has decided so: the
    // simulated machine's silence, not the speed of this machine, ends the wait.
    SilenceHandler silenceHandler;
    int master = -1;
    {
        // Works on a copy, so the handler runs unlocked and may call requests() or writeRaw().
        std::lock_guard<std::mutex> lock(mutex_);
        silenceHandler = silenceHandler_;
        master = master_;
    }
    auto& clock = wax::Clock::instance();
    for (int i = 0; i < unanswered && clock.isManual(); ++i) {
        const std::function<bool()> moreQueued = [i, unanswered, master] {
            pollfd fd{master, POLLIN, 0};
            // With three unanswered requests, the first two rounds report true from the count
            // alone; the last polls the master without waiting.
            return i + 1 < unanswered || ::poll(&fd, 1, 0) > 0;
        };
        if (silenceHandler)
            silenceHandler(moreQueued);
        else
            clock.advanceToNextDeadline();
    }
}

QByteArray PtyPeer::serialOfBytes(const QByteArray& bytes)
{
    QByteArray out("\xAA\xAA", 2);
    unsigned char sum = 0;
    // Escapes each byte that could be mistaken for a header, tail or escape.
    auto put = [&out](unsigned char c) {
        if (c == kHead || c == kTail || c == kEsc)
            out.append(static_cast<char>(kEsc));
        out.append(static_cast<char>(c));
    };
    for (char c : bytes) {
        sum = static_cast<unsigned char>(sum + static_cast<unsigned char>(c));
        put(static_cast<unsigned char>(c));
    }
    // The checksum covers the bytes before escaping and may itself need an escape.
    put(sum);
    out.append("\x55\x55", 2);
    return out;
}

QByteArray PtyPeer::serial(const CanFrame& frame)
{
    const auto bytes = frame.toBytes();
    return serialOfBytes(QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size())));
}

CanFrame PtyPeer::answerFrame(std::uint32_t node, std::uint8_t command, std::vector<std::uint8_t> data)
{
    CanFrame frame;
    frame.nodeId = node;
    frame.data[0] = command;
    // Data starts after the command byte; whatever does not fit in the frame is dropped.
    for (std::size_t i = 0; i < data.size() && i + 1 < frame.data.size(); ++i)
        frame.data[i + 1] = data[i];
    frame.length = 8;
    return frame;
}

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name)
{
    if (const char* old = std::getenv(name)) {
        hadOld_ = true;
        // Copied before setenv, which may invalidate the pointer from getenv.
        old_ = old;
    }
    ::setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv()
{
    // hadOld_ tells a variable that was set but empty from one that was not set, which has to be
    // removed again.
    if (hadOld_)
        ::setenv(name_.c_str(), old_.c_str(), 1);
    else
        ::unsetenv(name_.c_str());
}
