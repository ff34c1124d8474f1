#pragma once
// Replies leave without the server thread waiting for them: what a client's socket cannot take at once stays in the
// socket's buffer and goes as the client reads, so a client that reads slowly, or not at all, holds up no other
// (a newcomer is taken in and answered at once). Each connection's replies still go in the order they were handed
// in: one buffer per socket, written in the server thread only. The backlog is bounded all the same: a client whose
// unsent replies would pass the bound with another one, or that takes none of their bytes for the send time-out (on
// the shared clock), is closed with a log line. The kernel's share of the unsent bytes counts as well: small replies
// leave the socket's buffer at once, and a client that takes none of them holds them there just the same.

#include <clock/Clock.h>

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <map>
#include <memory>

class ClockTimer;
class QTcpSocket;

class ReplyOutbox {
public:
    struct Limits {
        // Unsent bytes a connection may hold with its next reply. A single reply larger than this still goes to a
        // client that has taken everything before it: a long listing to a client that reads is no backlog.
        qint64 backlogBytes = 8 << 20;
        // How long a connection with unsent replies may take none of their bytes.
        std::chrono::milliseconds sendTimeout{30000};
        // How often the connections with unsent replies are looked at, while there are any.
        std::chrono::milliseconds checkPeriod{1000};
    };

    // Made, used and ended in the thread that owns the sockets.
    explicit ReplyOutbox(Limits limits);
    ~ReplyOutbox();
    ReplyOutbox(const ReplyOutbox&) = delete;
    ReplyOutbox& operator=(const ReplyOutbox&) = delete;

    // Puts the bytes behind the connection's unsent replies and hands the kernel what it takes now: the number of
    // bytes accepted, or 0 when the socket is not connected or was closed for its backlog.
    qint64 send(QTcpSocket* socket, const QByteArray& bytes);
    // The write of a sender without an outbox: no bound and no time-out, and no wait either.
    static qint64 writeNow(QTcpSocket* socket, const QByteArray& bytes);
    // Lets the connection go once its replies have left (a displaced client still gets its last answer), or once it
    // is closed for taking none of them for the send time-out; the socket is deleted then.
    void closeAfterReplies(QTcpSocket* socket);
    // Closes every connection that has taken none of its unsent bytes for the send time-out; the outbox's timer
    // calls it once per check period while any connection has unsent replies.
    void closeStalled();
    // How many connections hold unsent replies.
    std::size_t waitingConnections() const { return waiting_.size(); }

private:
    struct Waiting {
        QPointer<QTcpSocket> socket;
        // When the connection last took bytes, or began to hold some.
        wax::Clock::SteadyPoint lastTaken;
        QString peer;
        // When the unsent bytes were last looked at, how many there were, and the bytes of replies handed in since:
        // fewer unsent now than their sum means the client took some.
        wax::Clock::SteadyPoint lastLook;
        qint64 unsentAtLook = 0;
        qint64 handedInSinceLook = 0;
    };
    // Starts the send time-out of a connection that holds unsent bytes.
    void watch(QTcpSocket* socket);
    void forget(QTcpSocket* socket);
    void close(QTcpSocket* socket, const QString& why);

    Limits limits_;
    // Lives in the sockets' thread: the socket signals and the timer's ticks are handled there, and with it gone,
    // none reaches the outbox any more.
    QObject context_;
    std::map<QTcpSocket*, Waiting> waiting_;
    std::unique_ptr<ClockTimer> timer_;
};
