/*
 * Serves text commands over a Unix-domain stream socket without threads or waiting of its own. The
 * owner watches the descriptors from listenFd and clientFds and calls onAccept or onClientReadable
 * when one is ready. Received bytes gather in the client's buffer, and each complete line goes to
 * the interpreter, whose answer is sent straight back. Lines for watchers go out through tell, to
 * the clients whose flag is set.
 */
#include "ControlChannel.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace machinesim {

namespace {
// False when the client cannot take the answer: gone, or not reading its answers (the simulator never waits for a
// control client).
bool writeAll(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        // MSG_NOSIGNAL turns a vanished client into an error return instead of a SIGPIPE that
        // would end the process. A full socket buffer also counts as failure, so a client may have
        // received part of a line before it is dropped.
        const ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += std::size_t(n);
    }
    return true;
}
} // namespace

ControlChannel::ControlChannel(const std::string& path, CommandInterpreter& interpreter)
    : path_(path), interpreter_(interpreter)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path_.empty() || path_.size() >= sizeof address.sun_path)
        throw std::runtime_error("control socket path is empty or longer than " +
                                 std::to_string(sizeof address.sun_path - 1) + " bytes: " + path_);
    std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);

    // lstat does not follow a symbolic link, so a link at the path counts as something other than
    // a socket and is refused.
    struct stat st {};
    if (lstat(path_.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode))
            throw std::runtime_error(path_ + " exists and is not a socket; not replacing it");
        ::unlink(path_.c_str());
    }
    listen_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_ < 0)
        throw std::runtime_error(std::string("control socket: ") + std::strerror(errno));
    if (::bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listen_, 8) != 0) {
        // The text is taken before close, which may change errno.
        const std::string reason = std::strerror(errno);
        ::close(listen_);
        throw std::runtime_error("control socket " + path_ + ": " + reason);
    }
}

ControlChannel::~ControlChannel()
{
    for (const Client& client : clients_)
        ::close(client.fd);
    ::close(listen_);
    ::unlink(path_.c_str());
}

std::vector<int> ControlChannel::clientFds() const
{
    std::vector<int> fds;
    for (const Client& client : clients_)
        fds.push_back(client.fd);
    return fds;
}

void ControlChannel::onAccept()
{
    const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0)
        clients_.push_back(Client{fd, {}});
}

void ControlChannel::drop(int fd)
{
    ::close(fd);
    clients_.erase(std::remove_if(clients_.begin(), clients_.end(), [fd](const Client& c) { return c.fd == fd; }),
                   clients_.end());
}

void ControlChannel::tellWatchers(const std::string& line)
{
    tell(&Client::watching, line);
}

void ControlChannel::tellCardWatchers(const std::string& line)
{
    tell(&Client::watchingCards, line);
}

void ControlChannel::tell(bool Client::*watching, const std::string& line)
{
    // drop erases from clients_, which would invalidate the running loop, so the failed
    // descriptors are collected first.
    std::vector<int> gone;
    for (const Client& client : clients_)
        if (client.*watching && !writeAll(client.fd, line + "\n"))
            gone.push_back(client.fd);
    for (int fd : gone)
        drop(fd);
}

void ControlChannel::onClientReadable(int fd)
{
    // A client may have been dropped since the caller collected its descriptors; an unknown one is
    // ignored.
    auto it = std::find_if(clients_.begin(), clients_.end(), [fd](const Client& c) { return c.fd == fd; });
    if (it == clients_.end())
        return;
    char buffer[1024];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) {
        if (n < 0 && errno == EINTR)
            return;
        drop(fd);
        return;
    }
    it->input.append(buffer, std::size_t(n));
    std::size_t end;
    // One read may bring several commands or only part of one; an unfinished tail stays in the
    // buffer for the next call.
    while ((end = it->input.find('\n')) != std::string::npos) {
        std::string line = it->input.substr(0, end);
        it->input.erase(0, end + 1);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // The flag is set before the line is replaced by the plain query, so the client gets the
        // current answer at once and later lines through tell.
        if (line == "watch unanswered") {
            it->watching = true;
            line = "unanswered";
        }
        if (line == "card watch unanswered") {
            it->watchingCards = true;
            line = "card unanswered";
        }
        if (!writeAll(fd, interpreter_.execute(line) + "\n")) {
            drop(fd);
            return;
        }
    }
    // Only the unfinished rest is measured here, after the complete lines have been taken out.
    // This bounds what a client can pile up without sending a newline.
    if (it->input.size() > kMaxLine) {
        writeAll(fd, "error line longer than " + std::to_string(kMaxLine) + " bytes\n");
        drop(fd);
    }
}

} // namespace machinesim
