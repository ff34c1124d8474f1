/*
 * Holds a connection to the simulator's control socket and calls the handler for each unanswered
 * request it announces. The constructor connects, subscribes and starts the reader thread, or
 * throws. The handler runs on that thread and receives the stopping flag, so a long wait inside it
 * can be broken off by stop().
 */
#include "UnansweredWatch.h"

#include <cstring>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

UnansweredWatch::UnansweredWatch(const std::string& controlPath, Report report) : report_(std::move(report))
{
    socket_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, controlPath.c_str(), sizeof address.sun_path - 1);
    const std::string request = "watch unanswered\n";
    if (socket_ < 0 || ::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::send(socket_, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size())) {
        // A throwing constructor gets no destructor call, so the socket is closed by hand.
        if (socket_ >= 0)
            ::close(socket_);
        throw std::runtime_error("cannot watch the simulator's unanswered requests at " + controlPath);
    }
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
    // The flag ends a handler's wait and the shutdown wakes a blocked recv; closing waits for the
    // join, so the reader never uses a closed descriptor.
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
        // One recv may bring several lines or part of one; an unfinished line stays in input until
        // its newline arrives.
        for (std::size_t end; (end = input.find('\n')) != std::string::npos;) {
            input.erase(0, end + 1);
            if (first)
                first = false;
            else if (!stopping_)
                report_(stopping_);
        }
    }
}
