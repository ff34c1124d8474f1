#include "MeasuringDevice.h"

#include <cerrno>
#include <cstdio>
#include <poll.h>
#include <unistd.h>

namespace machinesim {

namespace {
constexpr int kServePollMs = 5;
const std::string kReset = std::string("!@RST\r") + '\0';
} // namespace

MeasuringDevice::MeasuringDevice() : thread_([this] { serve(); }) {}

MeasuringDevice::~MeasuringDevice()
{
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
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
        if (request == kReset) {
            ++resets_;
            return;
        }
        if (request.size() != 5 || request[0] != 'R' || request[3] != '\r')
            return;
        const int channel = (request[1] - '0') * 10 + (request[2] - '0');
        const Channel setting = channels_.count(channel) ? channels_[channel] : Channel{};
        switch (setting.mode) {
        case Mode::Fixed: reply = replyText(setting.value); break;
        case Mode::Silent: return;
        case Mode::Garbage: reply = "?ERR?ERR?ERR\r\n"; break;
        case Mode::Linked: {
            const std::optional<double> position = source_ ? source_(channel) : std::nullopt;
            if (!position)
                return;
            reply = replyText(*position + setting.value);
            break;
        }
        }
    }
    // One write: the host's polls take a reply whole.
    const ssize_t written = ::write(pty_.masterFd(), reply.data(), reply.size());
    (void)written;
}

} // namespace machinesim
