#pragma once
// The control socket: a Unix-domain stream socket that takes one text command per line from any number of clients
// and answers each with one line. The socket file is removed again when the channel ends.

#include "CommandInterpreter.h"

#include <string>
#include <vector>

namespace machinesim {

class ControlChannel {
public:
    // Replaces a stale socket file at `path`; refuses (throws) when something else is there.
    ControlChannel(const std::string& path, CommandInterpreter& interpreter);
    ~ControlChannel();
    ControlChannel(const ControlChannel&) = delete;
    ControlChannel& operator=(const ControlChannel&) = delete;

    int listenFd() const { return listen_; }
    std::vector<int> clientFds() const;
    void onAccept();
    void onClientReadable(int fd);
    // One line to every client that asked with "watch unanswered" (a test that moves its own clock past the
    // time-out of each request the machine leaves unanswered, as soon as the machine has decided so).
    void tellWatchers(const std::string& line);
    // The same for the card reader board's frames, to clients that asked with "card watch unanswered".
    void tellCardWatchers(const std::string& line);

private:
    struct Client {
        int fd;
        std::string input;
        bool watching = false;
        bool watchingCards = false;
    };
    void drop(int fd);
    void tell(bool Client::*watching, const std::string& line);

    static constexpr std::size_t kMaxLine = 4096;
    std::string path_;
    CommandInterpreter& interpreter_;
    int listen_ = -1;
    std::vector<Client> clients_;
};

} // namespace machinesim
