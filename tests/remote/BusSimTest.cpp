// The machine-bus pass-through and the temperature profiles against the machine-sim program: what reaches the
// machine's side of the wire, and what comes back to the remote client.
#include "RemoteClient.h"
#include "../machine/SimulatedMachine.h"

#include "machine/Usb2Can.h"
#include "remote/CTcpServer.h"
#include "remote/RemoteCommandSet.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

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

namespace {

// The machine's time stands still and moves only when the test says; the application's clock too, except that the
// test ends each sleep of the code under test by its own length when it waits for that code: an axis sent home stays
// on its way for as long as the test wants, however often its wait looks.
class RemoteMotionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous_ = QDir::currentPath();
        ASSERT_TRUE(QDir(folder_.path()).mkpath(QStringLiteral("config")));
        ASSERT_TRUE(QDir::setCurrent(folder_.path()));
        wax::Clock::instance().setManual(wax::Clock::ManualSleeps::Wait);
        ASSERT_TRUE(machine_.connect());
        server_ = std::make_unique<CTcpServer>();
        server_->setCommandsMaker(&RemoteCommandSet::make);
        server_->setListenEndpoint(QHostAddress::LocalHost, 0);
        server_->start();
        port_ = server_->waitForListening(kClientNetMs);
        ASSERT_NE(0, port_);
    }
    void TearDown() override
    {
        server_.reset();
        wax::Clock::instance().setRunning();
        QDir::setCurrent(previous_);
    }
    // Ends the sleeps of the code under test by their own length until `done` (false when the net ran out first).
    static bool stepSleepsUntil(const std::function<bool()>& done)
    {
        auto& clock = wax::Clock::instance();
        QElapsedTimer net;
        net.start();
        while (!done()) {
            if (net.elapsed() > kClientNetMs)
                return false;
            const auto next = clock.nextDeadline();
            if (next && *next > clock.now() && !machineBus().awaitingAnswer() && clock.nextDeadline() == next)
                clock.advance(*next - clock.now());
            else
                QThread::msleep(1);
        }
        return true;
    }
    static QJsonObject move(RemoteClient& client, const char* axis, double pos)
    {
        const QJsonObject request{{"Title", "Device"}, {"Device", "Support"}, {"Axis", axis}, {"Pos", pos}};
        client.send(jsonFrame(0x0040, QJsonDocument(request).toJson(QJsonDocument::Compact)));
        // The reply reads the positions, with a pause between two reads.
        EXPECT_TRUE(stepSleepsUntil(
            [&] { return client.socket().bytesAvailable() > 0 || client.socket().waitForReadyRead(1); }));
        return client.readFrame().json();
    }
    // Whether an action of a connection of its own would find the machine held.
    bool machineHeld()
    {
        const MachineActionLock::Claim probe(server_->machineActions(), MachineActionLock::newOwner());
        return probe.refused();
    }

    QTemporaryDir folder_;
    QString previous_;
    SimulatedMachine machine_{0.0};
    std::unique_ptr<CTcpServer> server_;
    quint16 port_ = 0;
};

} // namespace

// The reply to a homing goes before the axis has moved; the machine stays the first client's until X is home, so a
// second client's move meanwhile is refused and moves nothing. Once X has arrived, the move goes through.
TEST_F(RemoteMotionTest, ASecondClientsMoveIsRefusedUntilTheFirstClientsHomingHasEnded)
{
    ASSERT_EQ("ok", machine_.control("set x 12000"));
    RemoteClient first(port_);
    EXPECT_FALSE(move(first, "X", 0).contains("Error"));
    // The homing looks at the motion status again and again while X travels.
    const long long polls = std::stoll(machine_.control("count 2 0x70").substr(3));
    ASSERT_TRUE(stepSleepsUntil([&] { return std::stoll(machine_.control("count 2 0x70").substr(3)) > polls + 5; }));
    EXPECT_EQ(1, machine_.get("x.moving"));

    RemoteClient second(port_);
    const QJsonObject refused = move(second, "Y", 8000);
    EXPECT_EQ(QStringLiteral("busy"), refused.value("Error").toString());
    EXPECT_FALSE(refused.contains("Y"));
    EXPECT_EQ(0, machine_.get("y.moving"));
    EXPECT_EQ(1, machine_.get("x.moving"));
    EXPECT_TRUE(machineHeld());

    // X arrives on the machine's clock; the homing sees it at its next looks and lets the machine go.
    ASSERT_EQ("ok", machine_.control("advance 600000"));
    ASSERT_TRUE(stepSleepsUntil([&] { return !machineHeld(); }));
    EXPECT_EQ(0, machine_.get("x"));

    EXPECT_FALSE(move(second, "Y", 8000).contains("Error"));
    // The move goes after the reply.
    ASSERT_TRUE(stepSleepsUntil([&] { return machine_.get("y.moving") == 1; }));
}
