#include "remote/CTcpServer.h"

#include "core/LogLine.h"
#include "core/SqliteUtil.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>

#include <chrono>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr quint16 kDefaultPort = 6666;
// A stop waits this long for the request under way to end by itself, then cuts client work short and waits up to
// the deadline: longer than the longest wait a request cut short may still finish (a machine-bus exchange's, a
// call into the GUI thread's).
constexpr unsigned long kStopGraceMs = 500;
constexpr unsigned long kStopRetryMs = 100;
constexpr qint64 kStopDeadlineMs = 35000;
// Displaced clients whose request still runs keep a thread and a socket each. Beyond these a newcomer is still
// taken (its heartbeats are answered at once), but its first request waits for a worker until one of them has
// ended, so a client that keeps reconnecting cannot pile up threads (at most one more than these is retiring).
constexpr std::size_t kMaxRetiringWorkers = 4;
// While a client's request runs, what it sends out of turn is held up to this, as the kernel's buffer would hold
// it when nobody reads.
constexpr qint64 kBusyReadBufferBytes = 64 * 1024;

QHostAddress addressFromEnvironment()
{
    const QString text = qEnvironmentVariable("MERROW_REMOTE_ADDRESS");
    QHostAddress address(text);
    if (!text.isEmpty() && address.isNull())
        MLOG(QStringLiteral("MERROW_REMOTE_ADDRESS \"%1\" is no address, listening on any").arg(text));
    return address.isNull() ? QHostAddress(QHostAddress::Any) : address;
}

quint16 portFromEnvironment()
{
    const QString text = qEnvironmentVariable("MERROW_REMOTE_PORT");
    if (text.isEmpty())
        return kDefaultPort;
    bool ok = false;
    const uint port = text.toUInt(&ok);
    if (!ok || port > 65535) {
        MLOG(QStringLiteral("MERROW_REMOTE_PORT \"%1\" is no port, listening on %2").arg(text).arg(kDefaultPort));
        return kDefaultPort;
    }
    return quint16(port);
}

} // namespace

CTcpServer::CTcpServer()
    : QThread(nullptr), NetWorkProtocol(), m_address(addressFromEnvironment()), m_port(portFromEnvironment())
{
}

CTcpServer::~CTcpServer()
{
    stop();
    // QThread's join is invisible to the thread checker; taking the lock run() released last makes the hand-back
    // of the client slot visible to it as well.
    std::lock_guard<std::mutex> lock(m_listenMutex);
}

bool CTcpServer::stop()
{
    requestInterruption();
    quit();
    if (wait(kStopGraceMs))
        return true;
    MLOG(QStringLiteral("remote server still busy with a client's request at its stop: cutting the request short"));
    // Repeated: a statement that only starts after one interrupt is caught by the next.
    QDeadlineTimer deadline(kStopDeadlineMs);
    while (!deadline.hasExpired()) {
        clientWork().interrupt();
        if (wait(kStopRetryMs))
            return true;
    }
    MLOG(QStringLiteral("remote server has not stopped %1 s after its stop: left running").arg(kStopDeadlineMs / 1000));
    return false;
}

void CTcpServer::setListenEndpoint(const QHostAddress& address, quint16 port)
{
    m_address = address;
    m_port = port;
}

quint16 CTcpServer::waitForListening(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_listenMutex);
    m_listenDecided.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_listenTried; });
    return m_listeningPort;
}

QString CTcpServer::listenFailure()
{
    std::lock_guard<std::mutex> lock(m_listenMutex);
    return m_listenFailure;
}

void CTcpServer::run()
{
    const ThreadConnectionsRelease databaseConnections;
    // The listening socket and every client socket live and die in this thread.
    auto server = std::make_unique<QTcpServer>();
    m_pTcpServer = server.get();
    QObject::connect(m_pTcpServer, &QTcpServer::newConnection, m_pTcpServer, [this] { onNewConnection(); });
    openOutbox(m_sendLimits);
    quint16 listening = 0;
    QString failure;
    if (m_pTcpServer->listen(m_address, m_port)) {
        listening = m_pTcpServer->serverPort();
    } else {
        qDebug() << "m_pTcpServer->listen() error";
        // Clients cannot reach the printer at all: the operator is told where and why, not only a debug line.
        failure = QStringLiteral("remote control not served on %1 port %2: %3")
                      .arg(m_address.toString())
                      .arg(m_port)
                      .arg(m_pTcpServer->errorString());
        MLOG(failure);
    }
    // An upload cut short by a crash left its hidden file; it never became a model.
    QFile::remove(uploadTemporaryPath());
    makeCommands();
    setRequestRunner([this](QTcpSocket* socket, const QByteArray& frame) { runOnWorker(socket, frame); });
    {
        std::lock_guard<std::mutex> lock(m_listenMutex);
        m_listenTried = true;
        m_listeningPort = listening;
        m_listenFailure = failure;
        m_listenDecided.notify_all();
    }
    if (!failure.isEmpty() && m_onListenFailure)
        m_onListenFailure(failure);
    exec();
    endWorkers();
    abandonFileReceive();
    dropCommands();
    // Before the sockets go: its timer's ticks and the sockets' signals end with it.
    closeOutbox();
    std::lock_guard<std::mutex> lock(m_listenMutex);
    client()->clear();
    m_pTcpServer = nullptr;
}

void CTcpServer::onNewConnection()
{
    // The newcomer is served after the request being handled here, whose reply goes to the client that asked.
    if (m_handling) {
        m_acceptDeferred = true;
        return;
    }
    ClientConnection& connection = *client();
    // The newcomer's bytes are not the old client's model.
    abandonFileReceive();
    retireWorker(connection.socket);
    connection.clear();
    QTcpSocket* socket = m_pTcpServer->nextPendingConnection();
    if (!socket)
        return;
    connection.socket = socket;
    // Taken now: a closed socket no longer knows its peer.
    const QString peer = socket->peerAddress().toString();
    MLOG(QStringLiteral("%1 connect").arg(peer));
    QObject::connect(socket, &QTcpSocket::readyRead, m_pTcpServer, [this] { onReadyRead(); });
    QObject::connect(socket, &QTcpSocket::disconnected, m_pTcpServer, [this, peer, socket] {
        // A displaced client's goodbye must not end the newcomer's upload.
        if (client()->socket == socket)
            abandonFileReceive();
        onClientDisconnected(peer);
    });
    // A connection taken late (it waited behind a request or for a displaced client's worker) may have sent its
    // request already: the socket read it, and said so, before anything listened. Nothing else would come.
    if (socket->bytesAvailable() > 0) {
        m_readDeferred = true;
        QMetaObject::invokeMethod(
            m_pTcpServer, [this] { serveDeferred(); }, Qt::QueuedConnection);
    }
}

void CTcpServer::retireWorker(QTcpSocket* socket)
{
    if (socket)
        socket->disconnect(m_pTcpServer);
    // A request that waited for a worker goes with its client, never run.
    if (m_waitingRequest) {
        m_waitingRequest.reset();
        m_workerBusy = false;
    }
    const bool busy = m_worker && m_workerBusy;
    m_workerBusy = false;
    if (m_worker) {
        if (!busy)
            m_worker->finish();
        m_retiring.push_back(Retiring{socket, std::move(m_worker), busy});
    }
    // Displaced clients would otherwise pile up as children of the listening socket.
    if (socket && !busy)
        outbox()->closeAfterReplies(socket);
}

void CTcpServer::runOnWorker(QTcpSocket* socket, const QByteArray& frame)
{
    if (!m_worker && m_retiring.size() > kMaxRetiringWorkers) {
        // No room for another thread: the request waits (and the connection is not read) until a displaced
        // client's worker has ended.
        m_waitingRequest = WaitingRequest{socket, frame};
        m_workerBusy = true;
        if (socket)
            socket->setReadBufferSize(kBusyReadBufferBytes);
        return;
    }
    if (!m_worker) {
        m_worker = makeWorker();
        m_worker->start();
    }
    m_workerBusy = true;
    if (socket)
        socket->setReadBufferSize(kBusyReadBufferBytes);
    m_worker->post([this, socket, frame](RemoteCommands* commands) { handleRequest(commands, socket, frame); });
}

std::unique_ptr<ConnectionWorker> CTcpServer::makeWorker()
{
    // Every hand-over is queued on the listening socket, in the server thread; it outlives the workers.
    QTcpServer* context = m_pTcpServer;
    ConnectionWorker::Outlet outlet;
    outlet.makeCommands = [this] { return newCommands(); };
    outlet.reply = [this, context](const QByteArray& bytes) {
        ConnectionWorker* worker = ConnectionWorker::current();
        QMetaObject::invokeMethod(
            context, [this, worker, bytes] { deliverReply(worker, bytes); }, Qt::QueuedConnection);
    };
    outlet.requestDone = [this, context] {
        ConnectionWorker* worker = ConnectionWorker::current();
        QMetaObject::invokeMethod(
            context, [this, worker] { requestDone(worker); }, Qt::QueuedConnection);
    };
    outlet.ended = [this, context] {
        ConnectionWorker* worker = ConnectionWorker::current();
        QMetaObject::invokeMethod(
            context, [this, worker] { workerEnded(worker); }, Qt::QueuedConnection);
    };
    return std::make_unique<ConnectionWorker>(std::move(outlet));
}

CTcpServer::Retiring* CTcpServer::retiringOf(ConnectionWorker* worker)
{
    for (Retiring& entry : m_retiring)
        if (entry.worker.get() == worker)
            return &entry;
    return nullptr;
}

void CTcpServer::deliverReply(ConnectionWorker* worker, const QByteArray& bytes)
{
    QTcpSocket* socket = nullptr;
    if (worker == m_worker.get())
        socket = client()->socket;
    else if (Retiring* entry = retiringOf(worker))
        socket = entry->socket;
    whileHandling([&] { sendToClient(socket, bytes); });
}

void CTcpServer::requestDone(ConnectionWorker* worker)
{
    if (worker == m_worker.get()) {
        m_workerBusy = false;
        if (QTcpSocket* socket = client()->socket)
            socket->setReadBufferSize(0);
        // What the client sent meanwhile is read now, after the replies.
        m_readDeferred = true;
        serveDeferred();
        return;
    }
    Retiring* entry = retiringOf(worker);
    if (!entry)
        return;
    entry->busy = false;
    entry->worker->finish();
    // The request's last reply may still be on its way: the client gets it whole before the connection ends.
    outbox()->closeAfterReplies(entry->socket);
}

void CTcpServer::workerEnded(ConnectionWorker* worker)
{
    for (auto it = m_retiring.begin(); it != m_retiring.end(); ++it) {
        if (it->worker.get() == worker) {
            // The thread is at its end: the join does not wait.
            m_retiring.erase(it);
            break;
        }
    }
    if (m_waitingRequest && m_retiring.size() <= kMaxRetiringWorkers) {
        const WaitingRequest waiting = *std::exchange(m_waitingRequest, std::nullopt);
        m_workerBusy = false;
        if (waiting.socket && waiting.socket == client()->socket)
            runOnWorker(waiting.socket, waiting.frame);
    }
    serveDeferred();
}

void CTcpServer::endWorkers()
{
    // Everyone is asked first, so each gives up its wait for the GUI thread at once, then each is joined.
    for (ConnectionWorker* worker : allWorkers()) {
        worker->requestInterruption();
        worker->finish();
    }
    m_worker.reset();
    m_workerBusy = false;
    m_waitingRequest.reset();
    m_retiring.clear();
}

std::vector<ConnectionWorker*> CTcpServer::allWorkers() const
{
    std::vector<ConnectionWorker*> workers;
    if (m_worker)
        workers.push_back(m_worker.get());
    for (const Retiring& entry : m_retiring)
        workers.push_back(entry.worker.get());
    return workers;
}

void CTcpServer::onReadyRead()
{
    if (m_handling || m_workerBusy) {
        m_readDeferred = true;
        return;
    }
    whileHandling([this] { readData(*client()); });
}

void CTcpServer::whileHandling(const std::function<void()>& work)
{
    struct Handling {
        CTcpServer& server;
        explicit Handling(CTcpServer& s) : server(s) { server.m_handling = true; }
        ~Handling()
        {
            server.m_handling = false;
            if (server.m_readDeferred || server.m_acceptDeferred)
                QMetaObject::invokeMethod(
                    server.m_pTcpServer, [s = &server] { s->serveDeferred(); }, Qt::QueuedConnection);
        }
    } handling(*this);
    work();
}

void CTcpServer::serveDeferred()
{
    if (m_handling)
        return;
    // A newcomer takes over: what the client before it still sent goes with it.
    if (std::exchange(m_acceptDeferred, false)) {
        m_readDeferred = false;
        // Each connection that came meanwhile had its one signal: all are taken in turn, the last one stays.
        do
            onNewConnection();
        while (!m_acceptDeferred && m_pTcpServer->hasPendingConnections());
        return;
    }
    if (m_workerBusy)
        return;
    const bool read = std::exchange(m_readDeferred, false);
    if (read && client()->socket && client()->socket->bytesAvailable() > 0)
        onReadyRead();
}

void CTcpServer::onClientDisconnected(const QString& peer)
{
    MLOG(QStringLiteral("%1 disconnect").arg(peer));
}
