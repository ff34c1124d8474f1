#include "remote/ReplyOutbox.h"

#include "core/ClockTimer.h"
#include "core/LogLine.h"
#include "linux/SocketSendQueue.h"

#include <QHostAddress>
#include <QTcpSocket>

#include <algorithm>
#include <vector>

#include <sys/socket.h>

namespace {

bool holdsConnection(const QTcpSocket& socket)
{
    return socket.state() == QAbstractSocket::ConnectedState || socket.state() == QAbstractSocket::ClosingState;
}

// Every byte of the connection's replies the client has not taken: those the socket still holds and those its
// kernel holds (a client that reads nothing leaves small replies there, once its own receive buffer is full).
qint64 unsentBytes(const QTcpSocket& socket)
{
    return socket.bytesToWrite() + kernelUnsentBytes(socket.socketDescriptor());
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
    if (!holdsConnection(*socket))
        return accepted;
    if (const auto entry = waiting_.find(socket); entry != waiting_.end())
        entry->second.handedInSinceLook += accepted;
    else if (unsentBytes(*socket) > 0)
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
    const wax::Clock::SteadyPoint now = wax::Clock::instance().now();
    waiting_.emplace(socket, Waiting{socket, now, socket->peerAddress().toString(), now, unsentBytes(*socket), 0});
    QObject::connect(socket, &QObject::destroyed, &context_, [this, socket] { forget(socket); });
    if (!timer_)
        timer_ = std::make_unique<ClockTimer>(&context_, limits_.checkPeriod, [this] { closeStalled(); });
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
    for (auto& [key, waiting] : waiting_) {
        const QTcpSocket* socket = waiting.socket;
        const qint64 unsent = socket && holdsConnection(*socket) ? unsentBytes(*socket) : 0;
        // Fewer bytes held than at the last look and handed in since: the client took some, at the earliest right
        // after that look. The socket's own signal would not do: it tells when the kernel took bytes from the socket,
        // which it does for a client that reads nothing as long as its buffers have room.
        if (unsent < waiting.unsentAtLook + waiting.handedInSinceLook)
            waiting.lastTaken = std::max(waiting.lastTaken, waiting.lastLook);
        waiting.lastLook = now;
        waiting.unsentAtLook = unsent;
        waiting.handedInSinceLook = 0;
        if (unsent == 0)
            gone.push_back(key);
        else if (now - waiting.lastTaken >= limits_.sendTimeout)
            stalled.push_back(key);
    }
    for (QTcpSocket* socket : gone)
        forget(socket);
    for (QTcpSocket* socket : stalled)
        close(socket, QStringLiteral("it took none of its %1 unsent reply bytes for %2 s")
                          .arg(unsentBytes(*socket))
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
