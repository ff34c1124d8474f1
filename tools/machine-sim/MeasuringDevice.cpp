/*
 * Plays a serial measuring device on a thread of its own. That thread collects bytes from the
 * pseudo-terminal, cuts them into requests at each zero byte, and answers according to the
 * channel's setting. Other threads change settings and read the records through the public
 * methods, with one mutex guarding everything shared. Waiting, writing and the listener call
 * happen outside that mutex.
 */
#include "MeasuringDevice.h"

#include <cerrno>
#include <cstdio>
#include <poll.h>
#include <unistd.h>

namespace machinesim {

namespace {
constexpr int kServePollMs = 5;
// The zero byte is added separately because a string built from a literal stops before its
// terminator.
const std::string kReset = std::string("!@RST\r") + '\0';
} // namespace

// The thread may use the other members at once, which holds because thread_ is declared last and
// so is constructed last.
MeasuringDevice::MeasuringDevice() : thread_([this] { serve(); })
{
}

MeasuringDevice::~MeasuringDevice()
{
    // The thread sees the flag after at most one poll timeout, plus any reply delay it is sleeping
    // through; the join keeps the members alive until then.
    stop_.store(true);
    thread_.join();
}

void MeasuringDevice::setFixed(int channel, double millimetres)
{
    std::lock_guard lock(mutex_);
    channels_[channel] = {Mode::Fixed, millimetres};
}

void MeasuringDevice::setSilent(int channel)
{
    std::lock_guard lock(mutex_);
    channels_[channel] = {Mode::Silent, 0.0};
}

void MeasuringDevice::setGarbage(int channel)
{
    std::lock_guard lock(mutex_);
    channels_[channel] = {Mode::Garbage, 0.0};
}

void MeasuringDevice::setLinked(int channel, double offsetMm)
{
    std::lock_guard lock(mutex_);
    channels_[channel] = {Mode::Linked, offsetMm};
}

void MeasuringDevice::setPositionSource(PositionSource source)
{
    std::lock_guard lock(mutex_);
    source_ = std::move(source);
}

void MeasuringDevice::setReplyDelay(std::chrono::milliseconds realDelay)
{
    std::lock_guard lock(mutex_);
    replyDelay_ = realDelay;
}

std::vector<std::string> MeasuringDevice::requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

int MeasuringDevice::resets() const
{
    std::lock_guard lock(mutex_);
    return resets_;
}

void MeasuringDevice::clearRequests()
{
    std::lock_guard lock(mutex_);
    requests_.clear();
    resets_ = 0;
}

bool MeasuringDevice::awaitResets(int count, std::chrono::milliseconds realLimit) const
{
    std::unique_lock lock(mutex_);
    // The wait releases the mutex, so the device thread can go on counting; resets that came
    // before the call count too.
    return requestTaken_.wait_for(lock, realLimit, [&] { return resets_ >= count; });
}

std::uint64_t MeasuringDevice::unanswered() const
{
    std::lock_guard lock(mutex_);
    return unanswered_;
}

void MeasuringDevice::setUnansweredListener(std::function<void(std::uint64_t count)> listener)
{
    std::lock_guard lock(mutex_);
    unansweredListener_ = std::move(listener);
}

// Sign, zero padding and four decimals fill at least nine characters: 1.5 gives "+001.5000mm" with
// carriage return and line feed, 13 bytes. Very large readings are cut at 50 bytes.
std::string MeasuringDevice::replyText(double millimetres)
{
    char text[64];
    std::snprintf(text, sizeof text, "%+09.4fmm\r\n", millimetres);
    std::string reply(text);
    if (reply.size() < 12)
        reply.insert(0, 12 - reply.size(), ' ');
    return reply.substr(0, 50);
}

void MeasuringDevice::serve()
{
    const int fd = pty_.masterFd();
    while (!stop_.load()) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, kServePollMs) <= 0 || !(p.revents & POLLIN))
            continue;
        char buffer[256];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0)
            continue;
        // A request may arrive split over several reads, so the rest stays here for the next one.
        // Only the device thread touches pending_, hence no lock.
        pending_.append(buffer, static_cast<std::size_t>(got));
        // Every request ends with its zero byte.
        for (std::size_t end = pending_.find('\0'); end != std::string::npos; end = pending_.find('\0')) {
            const std::string request = pending_.substr(0, end + 1);
            pending_.erase(0, end + 1);
            handle(request);
        }
    }
}

void MeasuringDevice::handle(const std::string& request)
{
    std::string reply;
    std::chrono::milliseconds delay{0};
    {
        std::lock_guard lock(mutex_);
        delay = replyDelay_;
        requests_.push_back(request);
        // Waiters cannot test their condition until this block gives up the mutex, so they see the
        // reset counted below.
        requestTaken_.notify_all();
        if (request == kReset) {
            ++resets_;
            return;
        }
        // "R07" with its two end bytes has size 5 and gives 0 * 10 + 7 = channel 7.
        if (request.size() == 5 && request[0] == 'R' && request[3] == '\r') {
            const int channel = (request[1] - '0') * 10 + (request[2] - '0');
            const Channel setting = channels_.count(channel) ? channels_[channel] : Channel{};
            switch (setting.mode) {
            case Mode::Fixed: reply = replyText(setting.value); break;
            case Mode::Silent: break;
            case Mode::Garbage: reply = "?ERR?ERR?ERR\r\n"; break;
            case Mode::Linked:
                // The source runs with the mutex held, so it must not call this device's locking
                // methods.
                if (const std::optional<double> position = source_ ? source_(channel) : std::nullopt)
                    reply = replyText(*position + setting.value);
                break;
            }
        }
    }
    // An empty text stands for no answer: a silent channel, a linked one without a position, or an
    // unknown request.
    if (reply.empty()) {
        leaveUnanswered();
        return;
    }
    if (delay > std::chrono::milliseconds::zero())
        std::this_thread::sleep_for(delay);
    // One write: the host's polls take a reply whole.
    const ssize_t written = ::write(pty_.masterFd(), reply.data(), reply.size());
    (void)written;
}

void MeasuringDevice::leaveUnanswered()
{
    std::function<void(std::uint64_t)> listener;
    std::uint64_t count = 0;
    {
        std::lock_guard lock(mutex_);
        count = ++unanswered_;
        listener = unansweredListener_;
    }
    // Outside the lock: the listener may look at the device.
    if (listener)
        listener(count);
}

} // namespace machinesim
