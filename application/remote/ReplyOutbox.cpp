#include "remote/ReplyOutbox.h"

#include "core/ClockTimer.h"
#include "core/LogLine.h"

#include <QHostAddress>
#include <QTcpSocket>

#include <vector>

#include <sys/socket.h>

namespace {

bool holdsConnection(const QTcpSocket& socket)
{
    return socket.state() == QAbstractSocket::ConnectedState || socket.state() == QAbstractSocket::ClosingState;
}

} // namespace

ReplyOutbox::ReplyOutbox(Limits limits) : limits_(limits)
{
}

ReplyOutbox::~ReplyOutbox()
{
    // The timer's thread is joined before the context its ticks go to ends.
    timer_.reset();
}

qint64 ReplyOutbox::writeNow(QTcpSocket* socket, const QByteArray& bytes)
{
    const qint64 written = socket->write(bytes);
    // What the kernel takes now leaves now; the rest goes from the event loop as the client reads.
    socket->flush();
    return written < 0 ? 0 : written;
}

qint64 ReplyOutbox::send(QTcpSocket* socket, const QByteArray& bytes)
{
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return 0;
    const qint64 unsent = socket->bytesToWrite();
    if (unsent > 0 && unsent + bytes.size() > limits_.backlogBytes) {
        close(socket, QStringLiteral("%1 bytes of its replies still unsent and %2 more to send, more than %3")
                          .arg(unsent)
                          .arg(bytes.size())
                          .arg(limits_.backlogBytes));
        return 0;
    }
    const qint64 accepted = writeNow(socket, bytes);
    if (holdsConnection(*socket) && socket->bytesToWrite() > 0)
        watch(socket);
    return accepted;
}

void ReplyOutbox::closeAfterReplies(QTcpSocket* socket)
{
    if (!socket)
        return;
    if (socket->state() != QAbstractSocket::UnconnectedState) {
        QObject::connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
        // With replies still unsent the socket closes once they have left, or when the time-out ends the wait.
        socket->disconnectFromHost();
    }
    if (socket->state() == QAbstractSocket::UnconnectedState) {
        socket->deleteLater();
        return;
    }
    watch(socket);
}

void ReplyOutbox::watch(QTcpSocket* socket)
{
    if (waiting_.count(socket))
        return;
    // The time-out runs from the last bytes the client took, not from the last reply: one that sends requests but
    // reads nothing must not keep its connection by them.
    waiting_.emplace(socket, Waiting{socket, wax::Clock::instance().now(), socket->peerAddress().toString()});
    QObject::connect(socket, &QAbstractSocket::bytesWritten, &context_, [this, socket] { bytesTaken(socket); });
    QObject::connect(socket, &QObject::destroyed, &context_, [this, socket] { forget(socket); });
    if (!timer_)
        timer_ = std::make_unique<ClockTimer>(&context_, limits_.checkPeriod, [this] { closeStalled(); });
}

void ReplyOutbox::bytesTaken(QTcpSocket* socket)
{
    const auto entry = waiting_.find(socket);
    if (entry == waiting_.end())
        return;
    entry->second.lastTaken = wax::Clock::instance().now();
    if (socket->bytesToWrite() == 0)
        forget(socket);
}

void ReplyOutbox::forget(QTcpSocket* socket)
{
    const auto entry = waiting_.find(socket);
    if (entry == waiting_.end())
        return;
    if (QTcpSocket* alive = entry->second.socket)
        QObject::disconnect(alive, nullptr, &context_, nullptr);
    waiting_.erase(entry);
    if (waiting_.empty())
        timer_.reset();
}

void ReplyOutbox::closeStalled()
{
    const wax::Clock::SteadyPoint now = wax::Clock::instance().now();
    std::vector<QTcpSocket*> gone;
    std::vector<QTcpSocket*> stalled;
    for (const auto& [key, waiting] : waiting_) {
        const QTcpSocket* socket = waiting.socket;
        if (!socket || !holdsConnection(*socket) || socket->bytesToWrite() == 0)
            gone.push_back(key);
        else if (now - waiting.lastTaken >= limits_.sendTimeout)
            stalled.push_back(key);
    }
    for (QTcpSocket* socket : gone)
        forget(socket);
    for (QTcpSocket* socket : stalled)
        close(socket, QStringLiteral("it took none of its %1 unsent reply bytes for %2 s")
                          .arg(socket->bytesToWrite())
                          .arg(std::chrono::duration_cast<std::chrono::seconds>(limits_.sendTimeout).count()));
}

void ReplyOutbox::close(QTcpSocket* socket, const QString& why)
{
    const auto entry = waiting_.find(socket);
    const QString peer = entry != waiting_.end() ? entry->second.peer : socket->peerAddress().toString();
    MLOG(QStringLiteral("remote client %1 closed: %2").arg(peer, why));
    forget(socket);
    // The unsent bytes go with the connection, the kernel's share too (the close resets it): a client that takes
    // none of them would otherwise keep them held for minutes more.
    const linger reset{1, 0};
    if (socket->socketDescriptor() >= 0)
        ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    socket->abort();
}
