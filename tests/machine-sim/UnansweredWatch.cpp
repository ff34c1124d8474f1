#include "UnansweredWatch.h"

#include <cerrno>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace {
// Only a guard against a hung simulator; no test relies on it for its result.
constexpr int kGuardMs = 60000;

// Reads up to the end of the first line (the simulator's answer to the watch request); what follows it is left in
// `rest`. False when the connection ends or the guard runs out first.
bool readFirstLine(int socket, std::string& rest)
{
    std::string input;
    char buffer[256];
    for (;;) {
        if (const auto end = input.find('\n'); end != std::string::npos) {
            rest = input.substr(end + 1);
            return true;
        }
        pollfd p{socket, POLLIN, 0};
        const int ready = ::poll(&p, 1, kGuardMs);
        if (ready < 0 && errno == EINTR)
            continue; // a signal is no end of the wait
        if (ready <= 0)
            return false;
        const ssize_t n = ::recv(socket, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        input.append(buffer, std::size_t(n));
    }
}
} // namespace

UnansweredWatch::UnansweredWatch(const wiretest::SimProcess& process, const std::string& request, Report report)
    : socket_(process.openWatch(request)), report_(std::move(report))
{
    // The simulator tells only the watchers it already knows: until it has answered the request, a request left
    // unanswered would go unreported and its exchange would wait for ever on a manual clock.
    std::string rest;
    if (!readFirstLine(socket_, rest)) {
        ::close(socket_);
        throw std::runtime_error("machine-sim did not answer '" + request + "'");
    }
    reader_ = std::thread([this, rest = std::move(rest)] { run(rest); });
}

UnansweredWatch::~UnansweredWatch()
{
    stop();
}

void UnansweredWatch::stop()
{
    if (!reader_.joinable())
        return;
    stopping_ = true;
    ::shutdown(socket_, SHUT_RDWR);
    reader_.join();
    ::close(socket_);
}

void UnansweredWatch::run(std::string input)
{
    // Each line after the answer to the request is a request left unanswered.
    char buffer[256];
    const std::function<bool()> moreQueued = [this, &input] {
        pollfd p{socket_, POLLIN, 0};
        return input.find('\n') != std::string::npos || ::poll(&p, 1, 0) > 0;
    };
    for (;;) {
        for (std::size_t end; (end = input.find('\n')) != std::string::npos;) {
            input.erase(0, end + 1);
            if (!stopping_)
                report_(stopping_, moreQueued);
        }
        const ssize_t n = ::recv(socket_, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR && !stopping_)
            continue; // a signal ends no watch: the reports after it would be missed
        if (n <= 0 || stopping_)
            return;
        input.append(buffer, std::size_t(n));
    }
}
