#include "remote/CTcpServer.h"

#include "core/LogLine.h"
#include "core/SqliteUtil.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>

#include <chrono>
#include <memory>
#include <utility>

namespace {

constexpr quint16 kDefaultPort = 6666;
// A stop waits this long for the request under way to end by itself, then cuts client work short and waits up to
// the deadline: longer than the send path's wait for a client that does not read, the longest wait left then.
constexpr unsigned long kStopGraceMs = 500;
constexpr unsigned long kStopRetryMs = 100;
constexpr qint64 kStopDeadlineMs = 35000;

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

}  // namespace

CTcpServer::CTcpServer() : QThread(nullptr), NetWorkProtocol(), m_address(addressFromEnvironment()),
    m_port(portFromEnvironment())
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

void CTcpServer::run()
{
    const ThreadConnectionsRelease databaseConnections;
    // The listening socket and every client socket live and die in this thread.
    auto server = std::make_unique<QTcpServer>();
    m_pTcpServer = server.get();
    QObject::connect(m_pTcpServer, &QTcpServer::newConnection, m_pTcpServer, [this] { onNewConnection(); });
    quint16 listening = 0;
    if (m_pTcpServer->listen(m_address, m_port))
        listening = m_pTcpServer->serverPort();
    else
        qDebug() << "m_pTcpServer->listen() error";
    // An upload cut short by a crash left its hidden file; it never became a model.
    QFile::remove(uploadTemporaryPath());
    makeCommands();
    {
        std::lock_guard<std::mutex> lock(m_listenMutex);
        m_listenTried = true;
        m_listeningPort = listening;
        m_listenDecided.notify_all();
    }
    exec();
    abandonFileReceive();
    dropCommands();
    std::lock_guard<std::mutex> lock(m_listenMutex);
    client()->socket.clear();
    client()->buffer.clear();
    m_pTcpServer = nullptr;
}

void CTcpServer::onNewConnection()
{
    // The newcomer is served after the running request, whose reply goes to the client that asked.
    if (m_handling) {
        m_acceptDeferred = true;
        return;
    }
    ClientConnection& connection = *client();
    // The newcomer's bytes are not the old client's model.
    abandonFileReceive();
    if (QTcpSocket* previous = connection.socket) {
        connection.socket.clear();
        previous->disconnect(m_pTcpServer);
        previous->disconnectFromHost();
        // Displaced clients would otherwise pile up as children of the listening socket.
        previous->deleteLater();
    }
    connection.buffer.clear();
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
}

void CTcpServer::onReadyRead()
{
    if (m_handling) {
        m_readDeferred = true;
        return;
    }
    struct Handling {
        CTcpServer& server;
        explicit Handling(CTcpServer& s) : server(s) { server.m_handling = true; }
        ~Handling()
        {
            server.m_handling = false;
            if (server.m_readDeferred || server.m_acceptDeferred)
                QMetaObject::invokeMethod(server.m_pTcpServer, [s = &server] { s->serveDeferred(); },
                                          Qt::QueuedConnection);
        }
    } handling(*this);
    readData(*client());
}

void CTcpServer::serveDeferred()
{
    if (m_handling)
        return;
    const bool read = std::exchange(m_readDeferred, false);
    // A newcomer takes over: what the client before it still sent goes with it.
    if (std::exchange(m_acceptDeferred, false))
        onNewConnection();
    else if (read && client()->socket && client()->socket->bytesAvailable() > 0)
        onReadyRead();
}

void CTcpServer::onClientDisconnected(const QString& peer) { MLOG(QStringLiteral("%1 disconnect").arg(peer)); }
