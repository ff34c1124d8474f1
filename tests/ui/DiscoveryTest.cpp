// Network discovery: a client sends requests to 127.0.0.1 on both discovery ports and compares the replies byte for
// byte; replies, datagrams from the machine's own discovery ports and non-requests get nothing.
//
// The responder binds the fixed discovery ports. Other test programs running at the same time bind them too (every
// home page does), so where it may (as root, in CI) this program moves into a network namespace of its own before
// anything else runs, with only its own loopback.
#include "../core/WorkFolderFixture.h"

#include "remote/DiscoveryRequest.h"
#include "remote/DiscoveryResponder.h"

#include "core/ConfigAccessors.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QUdpSocket>

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace {

// Runs before main() and so before any thread exists: a namespace of one's own is then the whole process's.
const bool g_ownNetwork = [] {
    if (unshare(CLONE_NEWNET) != 0)
        return false;
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return false;
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP | IFF_RUNNING);
    up = up && ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    close(fd);
    return up;
}();

const QByteArray kNoAdapterJson = "{\n"
                                  "    \"Ip\": \"127.0.0.7\",\n"
                                  "    \"Material\": \"\",\n"
                                  "    \"Name\": \"\",\n"
                                  "    \"Port\": 6666,\n"
                                  "    \"Precision\": \"\",\n"
                                  "    \"Style\": \"\",\n"
                                  "    \"Title\": \"ScanMachine\",\n"
                                  "    \"Type\": \"Merrow400\",\n"
                                  "    \"Volume\": \"\"\n"
                                  "}\n";

class DiscoveryTest : public WorkFolderFixture {
protected:
    void SetUp() override
    {
        WorkFolderFixture::SetUp();
        QDir().mkpath(QStringLiteral("config"));
        MachineNameConfig* names = Singleton<MachineNameConfig>::instance();
        for (const char* key : {"Name", "Material", "Precision", "Style", "Volume"})
            names->insert(QString::fromLatin1(key), QJsonValue());
        responder_.setIdentitySource([this] { return identity_; });
        responder_.udpServer();
        ASSERT_TRUE(client_.bind(QHostAddress(QHostAddress::LocalHost), 0));
    }
    // The replies to `request` once `expected` have arrived (the real-time bound only keeps a broken run from
    // hanging).
    QList<QByteArray> ask(const QByteArray& request, quint16 port, int expected = 1)
    {
        client_.writeDatagram(request, QHostAddress::LocalHost, port);
        QList<QByteArray> replies;
        QElapsedTimer net;
        net.start();
        while (net.elapsed() < kNetMs && replies.size() < expected) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            while (client_.hasPendingDatagrams())
                replies << client_.receiveDatagram().data();
        }
        return replies;
    }
    // Whether `sender` got a reply to `datagram` sent to `port`. The responder takes a port's datagrams in the
    // order they came and answers each at once, so once a request sent after it from another socket has its reply,
    // any reply to `datagram` has been sent too.
    bool answered(QUdpSocket& sender, const QByteArray& datagram, quint16 port)
    {
        sender.writeDatagram(datagram, QHostAddress::LocalHost, port);
        QUdpSocket witness;
        EXPECT_TRUE(witness.bind(QHostAddress(QHostAddress::LocalHost), 0));
        witness.writeDatagram("{}", QHostAddress::LocalHost, port);
        QElapsedTimer net;
        net.start();
        while (net.elapsed() < kNetMs && !witness.hasPendingDatagrams())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_TRUE(witness.hasPendingDatagrams()) << "the request sent after it was not answered";
        return sender.hasPendingDatagrams();
    }

    static constexpr int kNetMs = 60000;
    DiscoveryIdentity identity_;
    DiscoveryResponder responder_;
    QUdpSocket client_;
};

TEST_F(DiscoveryTest, RequestsOnBothPortsGetTheReplyByteForByte)
{
    if (!g_ownNetwork)
        std::fprintf(stderr, "no network namespace of our own: other programs may answer on the same ports\n");
    const QByteArray expected = QByteArray("\x5A\xA5\xC3\x00\xFF\xFF", 6) + kNoAdapterJson;
    ASSERT_EQ(expected.size(), 195);
    for (quint16 port : {DiscoveryResponder::kDirectPort, DiscoveryResponder::kGroupPort}) {
        for (const QByteArray& request : {QByteArray("\x5A\xA5\x08\x00\xFF\xFF{}", 8), QByteArray("{}"),
                                          QByteArray("ABCDEF[1,2]"), QByteArray("ABCDEF{}\0junk", 13)}) {
            const QList<QByteArray> replies = ask(request, port);
            ASSERT_EQ(replies.size(), 1) << port << " " << request.toHex().constData();
            EXPECT_EQ(replies.first(), expected) << port << " " << request.toHex().constData();
        }
    }
}

// The screen's thread busy (here: waiting, its events not run): a client is answered all the same.
TEST_F(DiscoveryTest, AnsweredWhileTheScreensThreadIsBusy)
{
    client_.writeDatagram("{}", QHostAddress::LocalHost, DiscoveryResponder::kDirectPort);
    ASSERT_TRUE(client_.waitForReadyRead(kNetMs));
    EXPECT_TRUE(client_.receiveDatagram().data().contains("ScanMachine"));
}

// No remote-control server listens (its port was taken): nobody is sent to a port where nothing answers.
TEST_F(DiscoveryTest, NoReplyWhileNoPortIsServed)
{
    // The first request finds no port served, the witness's after it finds one.
    int asked = 0;
    responder_.setIdentitySource([this, &asked] {
        DiscoveryIdentity identity = identity_;
        identity.port = asked++ == 0 ? 0 : 6666;
        return identity;
    });
    EXPECT_FALSE(answered(client_, "{}", DiscoveryResponder::kDirectPort));
    EXPECT_EQ(2, asked);
}

TEST_F(DiscoveryTest, AConnectedAdapterAndTheDescriptionAreInTheReply)
{
    identity_ = {true, "192.168.1.10", "00-1A-2B-3C-4D-5E", 6666};
    const QByteArray withAdapter = ask("{}", DiscoveryResponder::kDirectPort).value(0);
    ASSERT_EQ(withAdapter.size(), 230);
    EXPECT_EQ(withAdapter.left(6), QByteArray("\x5A\xA5\xE6\x00\xFF\xFF", 6));
    EXPECT_TRUE(withAdapter.contains("    \"Ip\": \"192.168.1.10\",\n    \"Mac\": \"00-1A-2B-3C-4D-5E\",\n"));

    MachineNameConfig* names = Singleton<MachineNameConfig>::instance();
    names->insert(QStringLiteral("Name"), QStringLiteral("蜡模一号"));
    names->insert(QStringLiteral("Volume"), 400); // not a string: empty
    const QByteArray reply = ask("{}", DiscoveryResponder::kGroupPort).value(0);
    const int length = static_cast<unsigned char>(reply[2]) | (static_cast<unsigned char>(reply[3]) << 8);
    EXPECT_EQ(length, reply.size());
    EXPECT_TRUE(reply.contains(QStringLiteral("    \"Name\": \"蜡模一号\",\n").toUtf8()));
    EXPECT_TRUE(reply.contains("    \"Volume\": \"\"\n}\n"));
    EXPECT_TRUE(reply.endsWith("}\n"));
}

TEST_F(DiscoveryTest, NonRequestsRepliesAndOwnPortsGetNothing)
{
    for (const QByteArray& request :
         {QByteArray("{} "), QByteArray("ABCDEFhello"), QByteArray("ABCDEF1"), QByteArray("ABCDEF"), QByteArray("AB")})
        EXPECT_FALSE(answered(client_, request, DiscoveryResponder::kDirectPort)) << request.constData();

    // A reply sent back to the printer, from anywhere.
    const QByteArray reply = QByteArray("\x5A\xA5\xC3\x00\xFF\xFF", 6) + kNoAdapterJson;
    EXPECT_FALSE(answered(client_, reply, DiscoveryResponder::kDirectPort));
    EXPECT_FALSE(answered(client_, reply, DiscoveryResponder::kGroupPort));

    // A request from an own address's discovery port (the printer hearing itself, or a spoof of it).
    {
        QUdpSocket own;
        ASSERT_TRUE(
            own.bind(QHostAddress(QHostAddress::LocalHost), DiscoveryResponder::kDirectPort, QUdpSocket::ShareAddress));
        EXPECT_FALSE(answered(own, "{}", DiscoveryResponder::kGroupPort));
    }
    // The responder still answers others afterwards.
    EXPECT_EQ(ask("{}", DiscoveryResponder::kDirectPort).size(), 1);
}

TEST_F(DiscoveryTest, TwoQueuedRequestsAreBothAnswered)
{
    client_.writeDatagram("{}", QHostAddress::LocalHost, DiscoveryResponder::kDirectPort);
    const QList<QByteArray> replies = ask("{}", DiscoveryResponder::kDirectPort, 2);
    EXPECT_EQ(replies.size(), 2);
}

TEST(DiscoveryRequest, WhatCountsAsARequest)
{
    struct Case {
        QByteArray datagram;
        bool request;
    };
    const Case cases[] = {
        {"{}", true},
        {"{} ", false},
        {QByteArray("{}\0x", 4), true},
        {"ABCDEF{}", true},
        {"ABCDEF[1,2]", true},
        {"ABCDEF  {\"a\": 1}  ", true},
        {"ABCDEFhello", false},
        {"ABCDEF1", false},
        {"ABCDEF", false},
        {QByteArray("ABCDEF\0{}", 9), false},
        {"ABCDEF{\"Title\": \"ScanMachine\"}", false},
        {"ABCDEF{\"Title\": \"Other\"}", true},
        {"ABCDEF[{\"Title\": \"ScanMachine\"}]", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isDiscoveryRequest(c.datagram), c.request) << c.datagram.toHex().constData();
}

} // namespace
