// The outbox every remote reply leaves through, on a loopback connection in this thread: what a client that reads
// gets, and when one that does not is closed (its backlog bound, and its send time-out on a manual clock).
#include "RemoteClient.h"

#include "remote/ReplyOutbox.h"

#include <clock/Clock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <functional>
#include <memory>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr qint64 kBound = 1 << 20;
// Far more than the kernel holds between the two ends while the client reads nothing.
constexpr int kLargeReply = 8 << 20;

class ReplyOutboxTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The server end's bytes go from this thread's event loop.
        static int argc = 1;
        static char name[] = "reply_outbox_test";
        static char* argv[] = {name, nullptr};
        static QCoreApplication application(argc, argv);
    }

    void SetUp() override
    {
        ASSERT_TRUE(listener_.listen(QHostAddress::LocalHost, 0));
        // A small receive buffer, set before the connection is made: the kernel takes little while nobody reads.
        const int descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int receiveBuffer = 16 * 1024;
        ::setsockopt(descriptor, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(listener_.serverPort());
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(0, ::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address));
        client_ = descriptor;
        ASSERT_TRUE(listener_.waitForNewConnection(kClientNetMs));
        server_ = listener_.nextPendingConnection();
        ASSERT_NE(nullptr, server_.data());
    }
    void TearDown() override
    {
        if (client_ >= 0)
            ::close(client_);
    }

    // Runs this thread's events until `done` (the net only keeps a broken run from hanging).
    static bool runUntil(const std::function<bool()>& done)
    {
        QElapsedTimer net;
        net.start();
        while (!done()) {
            if (net.elapsed() > kClientNetMs)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return true;
    }
    // Reads at the client's end, letting the server's end write meanwhile, until `done` or `count` bytes came.
    QByteArray clientReads(
        qint64 count, const std::function<bool()>& done = [] { return false; })
    {
        QByteArray got;
        runUntil([&] {
            char buffer[64 * 1024];
            const ssize_t n = ::recv(client_, buffer, std::size_t(std::min<qint64>(sizeof buffer, count - got.size())),
                                     MSG_DONTWAIT);
            if (n > 0)
                got.append(buffer, int(n));
            return done() || got.size() >= count;
        });
        return got;
    }
    bool serverEndOpen() const { return server_ && server_->state() == QAbstractSocket::ConnectedState; }

    LogCapture log_;
    QTcpServer listener_;
    QPointer<QTcpSocket> server_;
    int client_ = -1;
};

TEST_F(ReplyOutboxTest, AReplyLargerThanTheBoundGoesWholeToAClientThatReads)
{
    ReplyOutbox outbox({kBound, std::chrono::seconds(30), std::chrono::seconds(1)});
    const QByteArray reply(kLargeReply, 'r');
    EXPECT_EQ(kLargeReply, outbox.send(server_, reply));
    EXPECT_EQ(1u, outbox.waitingConnections());
    EXPECT_EQ(reply, clientReads(kLargeReply));
    ASSERT_TRUE(runUntil([&] { return outbox.waitingConnections() == 0; }));
    // Everything before it was taken: the next reply is no backlog.
    EXPECT_EQ(kLargeReply, outbox.send(server_, reply));
    EXPECT_TRUE(serverEndOpen());
}

TEST_F(ReplyOutboxTest, RepliesPastTheBoundCloseAClientThatDoesNotRead)
{
    ReplyOutbox outbox({kBound, std::chrono::seconds(30), std::chrono::seconds(1)});
    ASSERT_EQ(kLargeReply, outbox.send(server_, QByteArray(kLargeReply, 'r')));
    ASSERT_GT(server_->bytesToWrite(), 0);
    EXPECT_EQ(0, outbox.send(server_, QByteArray("one more")));
    EXPECT_FALSE(serverEndOpen());
    EXPECT_EQ(0u, outbox.waitingConnections());
    EXPECT_EQ(1, log_.count(QStringLiteral("bytes of its replies still unsent and 8 more to send, more than 1048576")));
}

// The time-out runs on the shared clock from the last bytes the client took: a client that reads slowly keeps its
// connection, one that stops reading loses it once the time-out has passed, not before.
TEST_F(ReplyOutboxTest, TheSendTimeOutRunsFromTheLastBytesTheClientTook)
{
    wax::ManualClock clock;
    ReplyOutbox outbox({kBound, std::chrono::seconds(30), std::chrono::seconds(1)});
    ASSERT_EQ(kLargeReply, outbox.send(server_, QByteArray(kLargeReply, 'r')));
    clock.advanceMs(29999);
    outbox.closeStalled();
    EXPECT_TRUE(serverEndOpen());

    // The client takes some: as many bytes as it takes for the kernel to let the server's end hand over more.
    const qint64 unsent = server_->bytesToWrite();
    clientReads(kLargeReply, [&] { return server_->bytesToWrite() < unsent; });
    ASSERT_LT(server_->bytesToWrite(), unsent);
    ASSERT_GT(server_->bytesToWrite(), 0);
    clock.advanceMs(29999);
    outbox.closeStalled();
    EXPECT_TRUE(serverEndOpen());
    EXPECT_EQ(0, log_.count(QStringLiteral("closed")));

    clock.advanceMs(1);
    outbox.closeStalled();
    EXPECT_FALSE(serverEndOpen());
    EXPECT_EQ(0u, outbox.waitingConnections());
    EXPECT_EQ(1, log_.count(QStringLiteral("unsent reply bytes for 30 s")));
}

} // namespace
