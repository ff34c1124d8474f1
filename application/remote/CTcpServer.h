#pragma once
// The remote-control server: a thread of its own that listens for one client at a time (a newcomer takes over)
// and reads that client's frames in its own event loop. The requests the commands answer run on the connection's
// own worker thread, one at a time: the server reads the connection again only once the request's replies have
// gone, so each client gets its replies in order, while a long action of one client never holds up a newcomer.
// The protocol has no login: whoever reaches the port controls the printer, so the address and port it listens on
// are settings (MERROW_REMOTE_ADDRESS, MERROW_REMOTE_PORT; any address, port 6666 by default).

#include "remote/ConnectionWorker.h"
#include "remote/NetWorkProtocol.h"

#include <QHostAddress>
#include <QPointer>
#include <QThread>

#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QTcpServer;

class CTcpServer : public QThread, public NetWorkProtocol {
public:
    CTcpServer();
    // Stops and joins the thread.
    ~CTcpServer() override;
    // Ends the event loop, and a wait for the GUI thread that has not started, and joins the thread. A client's
    // request still running after a short grace is cut short; true once the thread has ended, false when it still
    // runs at the deadline (logged; the object must then not be destroyed).
    bool stop();

    // Where run() listens; read from the environment by the constructor, changeable before start().
    void setListenEndpoint(const QHostAddress& address, quint16 port);
    // The bound and the time-out of each connection's unsent replies; changeable before start().
    void setSendLimits(const ReplyOutbox::Limits& limits) { m_sendLimits = limits; }
    // Waits until run() has tried to listen: the port it listens on, or 0 when listening failed or the wait ran
    // out.
    quint16 waitForListening(int timeoutMs);
    // Why the server does not listen, with the address and port it tried; empty while it listens or has not tried.
    QString listenFailure();
    // Called on the server's thread with listenFailure()'s text when listening fails; set before start().
    void setListenFailureHandler(std::function<void(const QString&)> handler)
    {
        m_onListenFailure = std::move(handler);
    }

protected:
    void run() override;

private:
    void onNewConnection();
    void onReadyRead();
    // Handles what a socket event left while a request was being handled, once it is done.
    void serveDeferred();
    void onClientDisconnected(const QString& peer);

    // A displaced client whose request still runs: its socket stays open for that request's replies, then closes.
    struct Retiring {
        QPointer<QTcpSocket> socket;
        std::unique_ptr<ConnectionWorker> worker;
        bool busy = false;
    };
    // Hands a request the commands answer to the client's worker (made on its first request).
    void runOnWorker(QTcpSocket* socket, const QByteArray& frame);
    std::unique_ptr<ConnectionWorker> makeWorker();
    // Server thread: what the workers hand over, in the order they did.
    void deliverReply(ConnectionWorker* worker, const QByteArray& bytes);
    void requestDone(ConnectionWorker* worker);
    void workerEnded(ConnectionWorker* worker);
    Retiring* retiringOf(ConnectionWorker* worker);
    // The client's worker goes with its client; one still running a request keeps the client's socket open.
    void retireWorker(QTcpSocket* socket);
    // Stops every worker and joins it (the server's end).
    void endWorkers();
    std::vector<ConnectionWorker*> allWorkers() const;
    // Runs `work` as the handling of a socket event: events it reports meanwhile are served after it.
    void whileHandling(const std::function<void()>& work);

    QTcpServer* m_pTcpServer = nullptr;
    // A request is being handled: socket events that come meanwhile (a connection closed for its unsent replies
    // while a reply is handed over reports its end at once) are served after it, so no request starts inside
    // another and no socket goes while one uses it.
    bool m_handling = false;
    // The client's request runs on its worker: its connection is not read until the request is done.
    bool m_workerBusy = false;
    std::unique_ptr<ConnectionWorker> m_worker;
    std::list<Retiring> m_retiring;
    // The client's request that waits for room for a worker (see kMaxRetiringWorkers).
    struct WaitingRequest {
        QPointer<QTcpSocket> socket;
        QByteArray frame;
    };
    std::optional<WaitingRequest> m_waitingRequest;
    bool m_readDeferred = false;
    bool m_acceptDeferred = false;
    QHostAddress m_address;
    quint16 m_port;
    ReplyOutbox::Limits m_sendLimits;
    std::mutex m_listenMutex;
    std::condition_variable m_listenDecided;
    bool m_listenTried = false;
    quint16 m_listeningPort = 0;
    QString m_listenFailure;
    std::function<void(const QString&)> m_onListenFailure;
};
