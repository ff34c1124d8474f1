#pragma once
// A small SMTP server on 127.0.0.1 for the mail tests: takes one client, offers AUTH PLAIN, accepts everything and
// records what it was told. It runs on a thread of its own, which the destructor joins.

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class LoopbackSmtpServer {
public:
    LoopbackSmtpServer();
    ~LoopbackSmtpServer();
    LoopbackSmtpServer(const LoopbackSmtpServer&) = delete;
    LoopbackSmtpServer& operator=(const LoopbackSmtpServer&) = delete;

    int port() const { return port_; }

    struct Transcript {
        std::vector<std::string> commands; // every command line, as received
        std::string authPlain;             // the decoded AUTH PLAIN credentials
        std::string data;                  // the mail as received between DATA and ".", dots as sent
        bool finished = false;             // the client said QUIT
    };
    // Waits (at most two minutes, a net for a broken run) until the client has said QUIT or gone, then hands over the
    // transcript.
    Transcript transcript();

private:
    void serve();
    void converse(int client);

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    Transcript transcript_;
    bool done_ = false;
    std::thread thread_;
};
