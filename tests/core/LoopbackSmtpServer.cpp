/*
 * Plays an SMTP server on the loopback address for a single client and records what it was sent.
 * The constructor opens the listener and starts a thread, which accepts one connection, answers
 * its commands and then sets done_. transcript() waits for that and returns the record. The thread
 * and the caller share transcript_ and done_ under mutex_, while stopping_ ends the wait for a
 * client that does not come.
 */
#include "LoopbackSmtpServer.h"

#include <QByteArray>

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// MSG_NOSIGNAL turns a vanished client into a failed send; without it SIGPIPE could end the whole
// test process.
bool sendLine(int fd, const std::string& line)
{
    const std::string out = line + "\r\n";
    return ::send(fd, out.data(), out.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(out.size());
}

// Only keeps a broken run from hanging: every wait of the server ends on its event (a line, the client going).
constexpr int kNetMs = 120000;

// Reads one CR LF line (without it); false when the client is gone or silent for kNetMs.
bool readLine(int fd, std::string& buffer, std::string& line)
{
    // The buffer belongs to the caller and outlives the call, because one recv may bring several
    // lines or part of one: from "NOOP\r\nQU" this returns "NOOP" and keeps "QU" for the next
    // call.
    for (;;) {
        const auto end = buffer.find("\r\n");
        if (end != std::string::npos) {
            line = buffer.substr(0, end);
            buffer.erase(0, end + 2);
            return true;
        }
        pollfd wait{fd, POLLIN, 0};
        if (::poll(&wait, 1, kNetMs) <= 0)
            return false;
        char chunk[4096];
        const ssize_t got = ::recv(fd, chunk, sizeof(chunk), 0);
        if (got <= 0)
            return false;
        buffer.append(chunk, static_cast<std::size_t>(got));
    }
}

} // namespace

LoopbackSmtpServer::LoopbackSmtpServer()
{
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    // Port 0 lets the kernel pick a free port, which getsockname then reports. If a step fails, no
    // thread is started and port_ is not set here.
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(listener_, 1) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return;
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
}

LoopbackSmtpServer::~LoopbackSmtpServer()
{
    // The flag must be set before the join: serve() looks at it at least every 100 ms while no
    // client has come. The listener is closed last because the thread polls it.
    stopping_ = true;
    if (thread_.joinable())
        thread_.join();
    if (listener_ >= 0)
        ::close(listener_);
}

void LoopbackSmtpServer::serve()
{
    while (!stopping_) {
        pollfd wait{listener_, POLLIN, 0};
        if (::poll(&wait, 1, 100) <= 0)
            continue;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        converse(client);
        ::close(client);
        std::lock_guard<std::mutex> lock(mutex_);
        done_ = true;
        return;
    }
}

void LoopbackSmtpServer::converse(int client)
{
    std::string buffer;
    std::string line;
    sendLine(client, "220 loopback ESMTP ready");
    while (readLine(client, buffer, line)) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            transcript_.commands.push_back(line);
        }
        const std::string verb = line.substr(0, line.find(' '));
        if (verb == "EHLO") {
            sendLine(client, "250-loopback");
            sendLine(client, "250-8BITMIME");
            sendLine(client, "250 AUTH PLAIN LOGIN");
        } else if (verb == "AUTH") {
            // "AUTH PLAIN " is 11 characters long, so the rest is the Base64 part; a shorter line
            // gives an empty string.
            const std::string encoded = line.size() > 11 ? line.substr(11) : std::string();
            const QByteArray decoded = QByteArray::fromBase64(QByteArray::fromStdString(encoded));
            std::lock_guard<std::mutex> lock(mutex_);
            transcript_.authPlain = decoded.toStdString();
            sendLine(client, "235 2.7.0 authenticated");
        } else if (verb == "DATA") {
            sendLine(client, "354 go ahead");
            std::string data;
            // Mail lines are collected here up to the lone dot, so they do not appear among the
            // commands; readLine took off the CR LF, which is put back.
            while (readLine(client, buffer, line) && line != ".")
                data += line + "\r\n";
            std::lock_guard<std::mutex> lock(mutex_);
            transcript_.data = data;
            sendLine(client, "250 2.0.0 queued");
        } else if (verb == "QUIT") {
            sendLine(client, "221 bye");
            std::lock_guard<std::mutex> lock(mutex_);
            transcript_.finished = true;
            return;
        } else {
            sendLine(client, "250 ok");
        }
    }
}

LoopbackSmtpServer::Transcript LoopbackSmtpServer::transcript()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kNetMs);
    for (;;) {
        {
            // The copy is made under the lock, and the lock is released before the sleep so that
            // the server thread can go on recording. After kNetMs the caller gets whatever has
            // been recorded so far.
            std::lock_guard<std::mutex> lock(mutex_);
            if (done_ || std::chrono::steady_clock::now() > deadline)
                return transcript_;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}
