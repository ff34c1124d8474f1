#pragma once
// A client's requests run on a thread of the connection's own, one at a time and in the order they came, so a long
// machine action (a test print's sweep and waits, a bus exchange, a statement up to its budget) holds up only the
// client that asked it: the server thread goes on accepting and reading, and a newcomer is answered at once. The
// worker makes its own command set (its own database connection and query model) in its thread and ends it there.
// Replies never touch the socket from here: they are handed to the server thread, which owns every socket.

#include "remote/RemoteCommands.h"

#include <QByteArray>
#include <QThread>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class ConnectionWorker : public QThread {
public:
    // How the worker's results reach the server thread; each is called in the worker's thread and must hand over.
    struct Outlet {
        std::function<std::unique_ptr<RemoteCommands>()> makeCommands;
        std::function<void(const QByteArray&)> reply;
        // After a request's last reply: the connection may be read again.
        std::function<void()> requestDone;
        // The thread is about to end: it may be joined without a wait.
        std::function<void()> ended;
    };
    using Request = std::function<void(RemoteCommands*)>;

    explicit ConnectionWorker(Outlet outlet);
    // Asks the thread to stop (a wait for the GUI thread gives up), and joins it.
    ~ConnectionWorker() override;
    ConnectionWorker(const ConnectionWorker&) = delete;
    ConnectionWorker& operator=(const ConnectionWorker&) = delete;

    // Runs `request` with the worker's commands after the one under way (the server hands one at a time).
    void post(Request request);
    // Takes no more requests: the thread ends once the one under way has.
    void finish();
    // The reply of the request under way, to its client.
    void sendReply(const QByteArray& bytes) { outlet_.reply(bytes); }
    // The worker whose thread is calling, or none.
    static ConnectionWorker* current();

protected:
    void run() override;

private:
    // The next request, or none once finished.
    Request takeRequest();

    Outlet outlet_;
    std::mutex mutex_;
    std::condition_variable wake_;
    Request pending_;
    bool finishing_ = false;
};
