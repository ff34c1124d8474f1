#include "UnansweredWatch.h"

#include <sys/socket.h>
#include <unistd.h>
#include <utility>

UnansweredWatch::UnansweredWatch(const wiretest::SimProcess& process, const std::string& request, Report report)
    : socket_(process.openWatch(request)), report_(std::move(report))
{
    reader_ = std::thread([this] { run(); });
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

void UnansweredWatch::run()
{
    // The first line answers the request itself (the count so far); each later one is a request left unanswered.
    std::string input;
    bool first = true;
    char buffer[256];
    for (;;) {
        const ssize_t n = ::recv(socket_, buffer, sizeof buffer, 0);
        if (n <= 0 || stopping_)
            return;
        input.append(buffer, std::size_t(n));
        for (std::size_t end; (end = input.find('\n')) != std::string::npos;) {
            input.erase(0, end + 1);
            if (first)
                first = false;
            else if (!stopping_)
                report_(stopping_);
        }
    }
}
