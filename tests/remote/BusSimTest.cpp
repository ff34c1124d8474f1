// The machine-bus pass-through and the temperature profiles against the machine-sim program: what reaches the
// machine's side of the wire, and what comes back to the remote client.
#include "RemoteClient.h"
#include "../machine/SimulatedMachine.h"

#include "remote/CTcpServer.h"
#include "remote/RemoteCommandSet.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>

namespace {

class RemoteBusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous_ = QDir::currentPath();
        ASSERT_TRUE(QDir(folder_.path()).mkpath(QStringLiteral("config")));
        ASSERT_TRUE(QDir::setCurrent(folder_.path()));
        ASSERT_TRUE(machine_.connect());
        server_ = std::make_unique<CTcpServer>();
        server_->setCommandsMaker(&RemoteCommandSet::make);
        server_->setListenEndpoint(QHostAddress::LocalHost, 0);
        server_->start();
        const quint16 port = server_->waitForListening(kClientNetMs);
        ASSERT_NE(0, port);
        client_ = std::make_unique<RemoteClient>(port);
        ASSERT_TRUE(client_->connected());
        machine_.takeRequests();
    }
    void TearDown() override
    {
        client_.reset();
        server_.reset();
        QDir::setCurrent(previous_);
    }
    Reply passThrough(const QByteArray& nodeAndData)
    {
        client_->send(frame(0x0007, 0xAA, 0x01, nodeAndData));
        return client_->readFrame(10000);
    }
    bool sent(const std::string& request)
    {
        const std::vector<std::string> requests = machine_.takeRequests();
        return std::find(requests.begin(), requests.end(), request) != requests.end();
    }

    QTemporaryDir folder_;
    QString previous_;
    SimulatedMachine machine_{1.0};
    std::unique_ptr<CTcpServer> server_;
    std::unique_ptr<RemoteClient> client_;
};

} // namespace

TEST_F(RemoteBusTest, ApplicationCommandsPassAndFirmwareCommandsDoNot)
{
    const Reply status = passThrough(QByteArray("\x02\x70\x00\x00\x00\x00\x00\x00\x00", 9));
    ASSERT_TRUE(status.received);
    EXPECT_EQ(0x5AA5, status.code);
    EXPECT_EQ(0xFFFF, status.typeSub);
    ASSERT_EQ(9, status.payload.size());
    EXPECT_EQ(2, status.payload[0]);
    EXPECT_EQ(0x70, quint8(status.payload[1]));
    EXPECT_TRUE(sent("2/70-00-00-00-00-00-00-00"));

    const Reply refused = passThrough(QByteArray("\x02\x02\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 9));
    EXPECT_EQ(QByteArray(9, '\0'), refused.payload);
    EXPECT_TRUE(machine_.takeRequests().empty());
}

TEST_F(RemoteBusTest, WritingTheProfileInForceSendsItAtOnce)
{
    QByteArray record(256, '\0');
    for (int k = 0; k < 7; ++k)
        record[22 + k] = char(100 + k);
    // Profile 1 is only stored; profile 0, in force from the start, goes to the machine.
    record[0] = 1;
    client_->send(frame(0x0021, 0xAA, 0x03, record));
    ASSERT_TRUE(client_->readFrame(30000).received);
    EXPECT_FALSE(sent("3/37-64-65-66-67-68-69-6a"));
    record[0] = 0;
    client_->send(frame(0x0022, 0xAA, 0x03, record));
    const Reply stored = client_->readFrame(30000);
    ASSERT_TRUE(stored.received);
    EXPECT_EQ(0xAA03, stored.typeSub);
    EXPECT_TRUE(sent("3/37-64-65-66-67-68-69-6a"));
}

TEST_F(RemoteBusTest, SilentNodeIsAnsweredWithNineZeroBytes)
{
    ASSERT_EQ("ok", machine_.control("silent 2 on"));
    const Reply silent = passThrough(QByteArray("\x02\x70\x00\x00\x00\x00\x00\x00\x00", 9));
    ASSERT_TRUE(silent.received);
    EXPECT_EQ(QByteArray(9, '\0'), silent.payload);
    EXPECT_TRUE(sent("2/70-00-00-00-00-00-00-00"));
}

TEST_F(RemoteBusTest, NozzleFeedingReachesTheFeedingNodeAndEchoesTheRequest)
{
    const QByteArray request = R"({"Title":"Device","Device":"Nozzle","Color":"Struct","Num":2})";
    client_->send(jsonFrame(0x0031, request));
    const Reply echoed = client_->readFrame(10000);
    ASSERT_TRUE(echoed.received);
    EXPECT_EQ(0x0031, echoed.code);
    EXPECT_EQ(request, echoed.payload);
    EXPECT_TRUE(sent("3/43-00-01-00-00-00-00-00"));
}
