#include "RemoteClient.h"

#include "linux/MachineId.h"
#include "remote/CTcpClient.h"
#include "remote/CTcpServer.h"
#include "remote/RemoteCommands.h"

#include <clock/Clock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// A request that no command of the server answers gets its own object back.
const QByteArray kUnknown = R"({"Title":"NoSuchCommand","Action":"Reply"})";
// The server answers a heartbeat itself, whatever its commands and their workers are busy with.
const QByteArray kHeartBeat = R"({"Title":"HeartBeat","Action":"Reply"})";

class RemoteServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server_ = std::make_unique<CTcpServer>();
        server_->setListenEndpoint(QHostAddress::LocalHost, 0);
        server_->start();
        port_ = server_->waitForListening(kClientNetMs);
        ASSERT_NE(0, port_);
    }
    void TearDown() override { server_.reset(); }

    // The request answered as an unknown one: its own object, its code, type and sub-type FF FF.
    void expectEchoed(RemoteClient& client, quint16 code)
    {
        const Reply reply = client.readFrame();
        ASSERT_TRUE(reply.received);
        EXPECT_EQ(code, reply.code);
        EXPECT_EQ(0xFFFF, reply.typeSub);
        EXPECT_EQ(QJsonDocument::fromJson(kUnknown).object(), reply.json());
    }

    // Nothing came for what was sent before: once the server has taken those bytes, a request sent in a read of
    // its own is answered in turn, so the next reply is the later request's.
    void expectNothingBeforeALaterRequest(RemoteClient& client, quint16 code)
    {
        ASSERT_TRUE(client.serverTookEverything());
        client.send(jsonFrame(code, kUnknown));
        expectEchoed(client, code);
    }

    LogCapture log_;
    std::unique_ptr<CTcpServer> server_;
    quint16 port_ = 0;
};

// The stand-in of a long machine action: a "Hold" request waits until the test opens the gate (or the server's stop
// cuts it short); "HeartBeat" is answered at once. Every request is answered with its own object and code.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    int held = 0;
    int cutShort = 0;
    // The codes of the requests handled to their end, in that order.
    std::vector<quint16> finished;

    void let(bool opened)
    {
        std::lock_guard<std::mutex> lock(mutex);
        open = opened;
        changed.notify_all();
    }
    // True once `count` requests are held, within the net.
    bool waitHeld(int count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::milliseconds(kClientNetMs), [&] { return held >= count; });
    }
    // True once `count` requests were handled to their end, within the net.
    bool waitFinished(std::size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::milliseconds(kClientNetMs),
                                [&] { return finished.size() >= count; });
    }
    std::vector<quint16> finishedSoFar()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return finished;
    }
};

class GatedCommands : public RemoteCommands {
public:
    GatedCommands(NetWorkProtocol& protocol, Gate& gate) : protocol_(protocol), gate_(gate) {}
    bool json(QTcpSocket* socket, quint16 code, const QByteArray&, const QJsonObject& request) override
    {
        const QString title = request.value(QStringLiteral("Title")).toString();
        if (title == QLatin1String("Flood")) {
            if (request.value(QStringLiteral("Hold")).toBool())
                hold();
            flood(socket, code, request);
            finish(code);
            return true;
        }
        if (title == QLatin1String("Hold"))
            hold();
        else if (title != QLatin1String("Quick"))
            return false;
        finish(code);
        protocol_.sendJsonReply(socket, request, code, 0xFFFF);
        return true;
    }
    void bus(QTcpSocket*, const QByteArray&) override {}
    bool modelHeldByJob(const QString&) override { return false; }
    bool queueModel(const QString&) override { return false; }

private:
    void finish(quint16 code)
    {
        std::lock_guard<std::mutex> lock(gate_.mutex);
        gate_.finished.push_back(code);
        gate_.changed.notify_all();
    }
    // "Frames" replies of "Bytes" bytes each: more than a client's kernel takes while the client reads none.
    void flood(QTcpSocket* socket, quint16 code, const QJsonObject& request)
    {
        const QByteArray payload(request.value(QStringLiteral("Bytes")).toInt(), 'w');
        for (int i = 0; i < request.value(QStringLiteral("Frames")).toInt(); ++i)
            protocol_.sendRawReply(socket, payload.constData(), quint32(payload.size()), code, 0xFFFF);
    }
    void hold()
    {
        bool cut = false;
        ClientWorkInterrupt::Scope interruptible(protocol_.clientWork(), [&] {
            std::lock_guard<std::mutex> lock(gate_.mutex);
            if (!cut)
                ++gate_.cutShort;
            cut = true;
            gate_.changed.notify_all();
        });
        std::unique_lock<std::mutex> lock(gate_.mutex);
        ++gate_.held;
        gate_.changed.notify_all();
        gate_.changed.wait(lock, [&] { return gate_.open || cut; });
    }

    NetWorkProtocol& protocol_;
    Gate& gate_;
};

const QByteArray kHold = R"({"Title":"Hold"})";
// A request the gated commands answer at once (a heartbeat never reaches them: the server answers it itself).
const QByteArray kQuick = R"({"Title":"Quick"})";
// Far more than the kernel holds for a client that reads nothing (its send and receive buffers), and more than the
// server keeps unsent for one: a second such reply behind it passes the bound.
constexpr int kFloodBytes = 16 << 20;
// The receive buffer of a client that reads nothing.
constexpr int kSmallReceiveBuffer = 16 * 1024;

// Replies the kernel takes whole from the server's socket, most of them held on the server's side while the client
// reads nothing: the server's socket itself holds none of them.
constexpr int kSmallReplyBytes = 16 * 1024;

QByteArray floodRequest(int frames, bool holdFirst = false, int bytes = kFloodBytes)
{
    return QJsonDocument(QJsonObject{{"Title", "Flood"}, {"Frames", frames}, {"Bytes", bytes}, {"Hold", holdFirst}})
        .toJson(QJsonDocument::Compact);
}

class RemoteServerWorkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server_ = std::make_unique<CTcpServer>();
        server_->setCommandsMaker(
            [this](NetWorkProtocol& protocol) { return std::make_unique<GatedCommands>(protocol, gate_); });
        server_->setListenEndpoint(QHostAddress::LocalHost, 0);
        server_->start();
        port_ = server_->waitForListening(kClientNetMs);
        ASSERT_NE(0, port_);
    }
    void TearDown() override
    {
        gate_.let(true);
        server_.reset();
    }

    static void expectReply(RemoteClient& client, quint16 code, const QByteArray& request)
    {
        const Reply reply = client.readFrame();
        ASSERT_TRUE(reply.received) << code;
        EXPECT_EQ(code, reply.code);
        EXPECT_EQ(QJsonDocument::fromJson(request).object(), reply.json());
    }

    Gate gate_;
    LogCapture log_;
    std::unique_ptr<CTcpServer> server_;
    quint16 port_ = 0;
};

int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::System).size());
}

} // namespace

TEST_F(RemoteServerTest, UnknownTitleAndEmptyObjectComeBackWithTheirCode)
{
    RemoteClient client(port_);
    ASSERT_TRUE(client.connected());
    client.send(jsonFrame(0x1234, kUnknown));
    expectEchoed(client, 0x1234);
    EXPECT_EQ(1, log_.countWhenAtLeast(QStringLiteral("pasue  merrow pro error："), 1));

    client.send(jsonFrame(0x0007, "{}"));
    const Reply empty = client.readFrame();
    ASSERT_TRUE(empty.received);
    EXPECT_EQ(0x0007, empty.code);
    EXPECT_TRUE(empty.json().isEmpty());
    EXPECT_EQ("{\n}\n", empty.payload);
}

TEST_F(RemoteServerTest, UnparsableTextGetsTheParseErrorReply)
{
    RemoteClient client(port_);
    const QJsonObject parseError{{"Title", "PrintQueue"}, {"Error", "parse error"}};
    // Broken text, an empty payload, and a valid object cut short by a NUL.
    for (const QByteArray& text : {QByteArray("{\"Title\":"), QByteArray(), QByteArray("{\"Ti\0tle\":1}", 12)}) {
        client.send(jsonFrame(0x0101, text));
        const Reply reply = client.readFrame();
        ASSERT_TRUE(reply.received);
        EXPECT_EQ(0x5AA5, reply.code);
        EXPECT_EQ(0xFFFF, reply.typeSub);
        EXPECT_EQ(parseError, reply.json());
    }
    // Text ending at a NUL is parsed up to it.
    client.send(jsonFrame(0x0102, kUnknown + QByteArray("\0garbage", 8)));
    expectEchoed(client, 0x0102);
}

TEST_F(RemoteServerTest, FrameInSeveralSegmentsIsAnsweredOnceAfterItsLastByte)
{
    RemoteClient client(port_);
    const QByteArray bytes = jsonFrame(0x0042, kUnknown);
    // Each segment goes once the server has taken the one before: it reads them one by one however busy it is.
    for (int at = 0; at < bytes.size(); at += 5) {
        client.send(bytes.mid(at, 5));
        ASSERT_TRUE(client.serverTookEverything());
    }
    expectEchoed(client, 0x0042);
    expectNothingBeforeALaterRequest(client, 0x0043);
}

TEST_F(RemoteServerTest, BytesBehindAHandledFrameAreDropped)
{
    RemoteClient client(port_);
    client.send(jsonFrame(0x0001, kUnknown) + jsonFrame(0x0002, kUnknown));
    expectEchoed(client, 0x0001);
    expectNothingBeforeALaterRequest(client, 0x0003);
}

TEST_F(RemoteServerTest, UnknownBinaryTypeIsLoggedNotAnsweredAndLeavesNothingBehind)
{
    RemoteClient client(port_);
    client.send(frame(0x0003, 0x05, 0x00, "abc"));
    expectNothingBeforeALaterRequest(client, 0x0004);
    EXPECT_EQ(1, log_.count(QStringLiteral("parse merrow pro error")));
    // Another sub-type of a known type is ignored without a word.
    client.send(frame(0x0005, 0xAA, 0x09, "abc"));
    expectNothingBeforeALaterRequest(client, 0x0006);
    EXPECT_EQ(1, log_.count(QStringLiteral("parse merrow pro error")));
}

TEST_F(RemoteServerTest, ShortBuffersWaitWithTheirLogLines)
{
    RemoteClient client(port_);
    const QByteArray bytes = jsonFrame(0x0009, kUnknown);
    // Each part goes once the server has logged the one before: it reads them one by one however busy it is.
    client.send(bytes.left(2));
    EXPECT_EQ(1, log_.countWhenAtLeast(QStringLiteral("read buffer error 2"), 1));
    client.send(bytes.mid(2, 2));
    EXPECT_EQ(1, log_.countWhenAtLeast(QStringLiteral("socket  buffer error "), 1));
    client.send(bytes.mid(4));
    expectEchoed(client, 0x0009);
    EXPECT_EQ(1, log_.count(QStringLiteral("read buffer error 2")));
    EXPECT_EQ(1, log_.count(QStringLiteral("socket  buffer error ")));
}

TEST_F(RemoteServerTest, OversizedLengthDropsThePeerAndTheNextClientIsServed)
{
    for (const QByteArray& hostile : {QByteArray("\x00\x01\xFF\xFF\xFF\xFF\xFF\xFF", 8),
                                      QByteArray("\xA5\x5A\xF2\xFF\xFF\xFF\x00\x00\x00\x00\x00\x00\x00\x00", 14)}) {
        RemoteClient client(port_);
        client.send(hostile);
        EXPECT_TRUE(client.waitClosed());
    }
    EXPECT_EQ(2, log_.countWhenAtLeast(QStringLiteral("frame too long, connection dropped"), 2));
    RemoteClient next(port_);
    next.send(jsonFrame(0x0010, kUnknown));
    expectEchoed(next, 0x0010);
}

TEST_F(RemoteServerTest, ChunksWithoutAnUploadAreAcknowledgedByTheirCrc)
{
    RemoteClient client(port_);
    const QByteArray data("123456789");
    client.send(chunk(1, data, 0xCBF43926u));
    EXPECT_EQ(QByteArray("\x5A\xA5\x06\x00\x00\x00\x01\x00\x00\x00\x00\x00", 12), client.readBytes(12));
    client.send(chunk(0x01020304, data, 0x12345678u));
    EXPECT_EQ(QByteArray("\x5A\xA5\x06\x00\x00\x00\x04\x03\x02\x01\x01\x00", 12), client.readBytes(12));
    // A chunk in two reads is checked once, after its last byte; an empty chunk with CRC 0 is good.
    const QByteArray split = chunk(2, data, 0xCBF43926u);
    client.send(split.left(16));
    ASSERT_TRUE(client.serverTookEverything());
    client.send(split.mid(16));
    EXPECT_EQ(QByteArray("\x5A\xA5\x06\x00\x00\x00\x02\x00\x00\x00\x00\x00", 12), client.readBytes(12));
    client.send(chunk(3, QByteArray(), 0));
    EXPECT_EQ(QByteArray("\x5A\xA5\x06\x00\x00\x00\x03\x00\x00\x00\x00\x00", 12), client.readBytes(12));
    expectNothingBeforeALaterRequest(client, 0x0007);
}

TEST_F(RemoteServerTest, NewcomerTakesOverAndDropsTheHalfFrameOfTheFirst)
{
    RemoteClient first(port_);
    first.send(jsonFrame(0x0011, kUnknown).left(10));
    ASSERT_TRUE(first.serverTookEverything());
    RemoteClient second(port_);
    EXPECT_TRUE(first.waitClosed());
    second.send(jsonFrame(0x0012, kUnknown));
    expectEchoed(second, 0x0012);
    EXPECT_EQ(2, log_.countWhenAtLeast(QStringLiteral(" connect"), 2));
}

TEST_F(RemoteServerTest, HundredClientsAtOnceLeaveNoSocketsBehind)
{
    {
        RemoteClient warmUp(port_);
        warmUp.send(jsonFrame(0x0001, kUnknown));
        expectEchoed(warmUp, 0x0001);
    }
    // The count starts once the server has let the warm-up client go.
    ASSERT_EQ(1, log_.countWhenAtLeast(QStringLiteral(" disconnect"), 1));
    const int before = openDescriptors();
    {
        std::vector<std::unique_ptr<RemoteClient>> clients;
        for (int i = 0; i < 100; ++i)
            clients.push_back(std::make_unique<RemoteClient>(port_));
        RemoteClient last(port_);
        last.send(jsonFrame(0x0100, kUnknown));
        expectEchoed(last, 0x0100);
    }
    // Once every client has gone, the server holds at most the last one's socket until the next takes over.
    RemoteClient after(port_);
    after.send(jsonFrame(0x0101, kUnknown));
    expectEchoed(after, 0x0101);
    EXPECT_LE(openDescriptors(), before + 3);
}

TEST_F(RemoteServerTest, NotifierWritesToTheClientOfTheMomentInTheServerThread)
{
    RemoteClient client(port_);
    client.send(jsonFrame(0x0001, kUnknown));
    expectEchoed(client, 0x0001);
    CTcpClient notifier(*server_);
    notifier.moveToThread(server_.get());
    QMetaObject::invokeMethod(&notifier, "NotifyTcpClient", Qt::BlockingQueuedConnection,
                              Q_ARG(QByteArray, QByteArray("pushed")));
    EXPECT_EQ(QByteArray("pushed"), client.readBytes(6));
}

// A client's long action holds up no one else: a newcomer takes over and is answered while the action still runs;
// the action's reply still goes to the client that asked, which is let go after it.
TEST_F(RemoteServerWorkTest, ANewcomerIsAnsweredWhileTheDisplacedClientsActionRuns)
{
    RemoteClient first(port_);
    first.send(jsonFrame(0x0001, kHold));
    ASSERT_TRUE(gate_.waitHeld(1));
    RemoteClient second(port_);
    second.send(jsonFrame(0x0002, kQuick));
    expectReply(second, 0x0002, kQuick);
    EXPECT_EQ(std::vector<quint16>{0x0002}, gate_.finishedSoFar());

    gate_.let(true);
    expectReply(first, 0x0001, kHold);
    EXPECT_TRUE(first.waitClosed());
    second.send(jsonFrame(0x0003, kQuick));
    expectReply(second, 0x0003, kQuick);
    EXPECT_EQ((std::vector<quint16>{0x0002, 0x0001, 0x0003}), gate_.finishedSoFar());
}

// Four displaced clients whose actions still run fill the server's room for them: a newcomer is still taken and its
// heartbeat answered at once, while its first request that needs a worker waits until one of them has ended, and is
// answered then without the newcomer having to send anything more.
TEST_F(RemoteServerWorkTest, ANewcomerBehindFourDisplacedActionsHasItsHeartBeatAtOnceAndItsRequestOnceOneEnds)
{
    std::vector<std::unique_ptr<RemoteClient>> holding;
    for (int i = 0; i < 5; ++i) {
        holding.push_back(std::make_unique<RemoteClient>(port_));
        holding.back()->send(jsonFrame(quint16(0x0060 + i), kHold));
        ASSERT_TRUE(gate_.waitHeld(i + 1));
    }
    RemoteClient newcomer(port_);
    newcomer.send(jsonFrame(0x0065, kHeartBeat));
    const Reply beat = newcomer.readFrame();
    ASSERT_TRUE(beat.received);
    EXPECT_EQ(0x0065, beat.code);
    EXPECT_EQ(QStringLiteral("HeartBeat"), beat.json().value(QStringLiteral("Title")).toString());
    newcomer.send(jsonFrame(0x0066, kQuick));
    ASSERT_TRUE(newcomer.serverTookEverything());
    EXPECT_TRUE(gate_.finishedSoFar().empty());

    gate_.let(true);
    expectReply(newcomer, 0x0066, kQuick);
    newcomer.send(jsonFrame(0x0067, kQuick));
    expectReply(newcomer, 0x0067, kQuick);
}

// One client's requests are handled one at a time in the order they came: what it sends while its action runs is
// taken in, but handled, and answered, only after the action's reply.
TEST_F(RemoteServerWorkTest, OneClientsRepliesComeInTheOrderOfItsRequests)
{
    RemoteClient client(port_);
    client.send(jsonFrame(0x0010, kHold));
    ASSERT_TRUE(gate_.waitHeld(1));
    client.send(jsonFrame(0x0011, kQuick));
    ASSERT_TRUE(client.serverTookEverything());
    EXPECT_TRUE(gate_.finishedSoFar().empty());

    gate_.let(true);
    expectReply(client, 0x0010, kHold);
    expectReply(client, 0x0011, kQuick);
    EXPECT_EQ((std::vector<quint16>{0x0010, 0x0011}), gate_.finishedSoFar());
}

// The stop cuts short what every connection still runs, the displaced client's as well as the current one's, and
// ends; nothing was let through the gate.
TEST_F(RemoteServerWorkTest, TheStopCutsShortTheActionsOfEveryConnection)
{
    RemoteClient first(port_);
    first.send(jsonFrame(0x0020, kHold));
    ASSERT_TRUE(gate_.waitHeld(1));
    RemoteClient second(port_);
    second.send(jsonFrame(0x0021, kHold));
    ASSERT_TRUE(gate_.waitHeld(2));
    EXPECT_TRUE(server_->stop());
    EXPECT_EQ(2, gate_.cutShort);
    EXPECT_FALSE(gate_.open);
}

// A client that reads none of its replies holds up no one: the server never waits for a client to take its bytes,
// so a newcomer is taken in and answered at once; the reader's unsent replies pile up past the bound and it is
// closed, with a log line, instead of holding them all.
TEST_F(RemoteServerWorkTest, AClientThatReadsNothingHoldsUpNoNewcomerAndIsClosedAtItsBacklogBound)
{
    RemoteClient silent(port_, kSmallReceiveBuffer);
    ASSERT_TRUE(silent.connected());
    silent.send(jsonFrame(0x0030, floodRequest(3)));
    ASSERT_TRUE(gate_.waitFinished(1));

    RemoteClient newcomer(port_);
    newcomer.send(jsonFrame(0x0031, kQuick));
    expectReply(newcomer, 0x0031, kQuick);
    EXPECT_EQ(1, log_.countWhenAtLeast(QStringLiteral("bytes of its replies still unsent"), 1));
    EXPECT_TRUE(silent.waitReset());
}

// The send time-out runs on the shared clock: a client that takes none of its reply's bytes for it is closed with a
// log line, the bytes dropped with its connection.
TEST_F(RemoteServerWorkTest, AClientThatTakesNoneOfItsReplyForTheSendTimeOutIsClosed)
{
    wax::ManualClock clock;
    RemoteClient silent(port_, kSmallReceiveBuffer);
    ASSERT_TRUE(silent.connected());
    silent.send(jsonFrame(0x0040, floodRequest(1)));
    ASSERT_TRUE(gate_.waitFinished(1));
    // The time-out's checks begin with the unsent reply. Twice its length: bytes the kernel took a moment after the
    // reply was handed in restart the time-out, but only before the clock moved on.
    ASSERT_TRUE(wax::Clock::instance().advanceToNextDeadline());
    clock.advanceMs(30000);
    clock.advanceMs(30000);
    EXPECT_EQ(1, log_.countWhenAtLeast(QStringLiteral("unsent reply bytes for 30 s"), 1));
    EXPECT_TRUE(silent.waitReset());
}

// Small replies leave the server's socket at once and wait in the kernel for a client that reads none of them: the
// send time-out counts those as well, so such a client is closed like any other that takes nothing.
TEST_F(RemoteServerWorkTest, AClientThatTakesNoneOfItsSmallRepliesForTheSendTimeOutIsClosed)
{
    wax::ManualClock clock;
    RemoteClient silent(port_, kSmallReceiveBuffer);
    ASSERT_TRUE(silent.connected());
    silent.send(jsonFrame(0x0045, floodRequest(6, false, kSmallReplyBytes)));
    ASSERT_TRUE(gate_.waitFinished(1));
    // The first check a second after the replies, then one before the time-out ends: the connection stays.
    ASSERT_TRUE(wax::Clock::instance().advanceToNextDeadline());
    clock.advanceMs(28000);
    EXPECT_EQ(0, log_.count(QStringLiteral("closed")));
    clock.advanceMs(30000);
    EXPECT_EQ(1, log_.countWhenAtLeast(QStringLiteral("unsent reply bytes for 30 s"), 1));
    EXPECT_TRUE(silent.waitReset());
}

// A client displaced while its action runs still gets that action's reply whole, however long the reply takes to
// leave, and only then is its connection closed.
TEST_F(RemoteServerWorkTest, ADisplacedClientGetsItsLastReplyWholeBeforeItsConnectionEnds)
{
    RemoteClient first(port_, kSmallReceiveBuffer);
    ASSERT_TRUE(first.connected());
    first.send(jsonFrame(0x0050, floodRequest(1, true)));
    ASSERT_TRUE(gate_.waitHeld(1));
    RemoteClient second(port_);
    second.send(jsonFrame(0x0051, kQuick));
    expectReply(second, 0x0051, kQuick);

    gate_.let(true);
    const Reply reply = first.readFrame();
    ASSERT_TRUE(reply.received);
    EXPECT_EQ(0x0050, reply.code);
    EXPECT_EQ(QByteArray(kFloodBytes, 'w'), reply.payload);
    EXPECT_TRUE(first.waitClosed());
}

TEST(RemoteServerListen, TakenPortLeavesTheServerRunningWithoutListening)
{
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, 0));
    LogCapture log;
    CTcpServer server;
    server.setListenEndpoint(QHostAddress::LocalHost, holder.serverPort());
    server.start();
    EXPECT_EQ(0, server.waitForListening(kClientNetMs));
    EXPECT_TRUE(server.isRunning());
    EXPECT_EQ(1, log.count(QStringLiteral("m_pTcpServer->listen() error")));
    // Named in the printer's log with the address, the port and the reason, and kept for the screen.
    const QString failure = QStringLiteral("remote control not served on 127.0.0.1 port %1: ").arg(holder.serverPort());
    EXPECT_EQ(1, log.count(failure)) << log.lines().join('\n').toStdString();
    EXPECT_TRUE(server.listenFailure().startsWith(failure));
    EXPECT_GT(server.listenFailure().size(), failure.size()) << "the reason";
}

TEST(MachineId, IdentifierIsTheTextWithoutUuidTrimmed)
{
    EXPECT_EQ(QStringLiteral("1234-ABCD"), machineIdFromText(QStringLiteral("UUID  \r\n1234-ABCD\r\n\r\n")));
    EXPECT_EQ(QStringLiteral("ab-uuid"), machineIdFromText(QStringLiteral(" ab-uuid\n")));

    QTemporaryDir folder;
    const QString missing = folder.filePath(QStringLiteral("missing"));
    const QString empty = folder.filePath(QStringLiteral("empty"));
    const QString machineId = folder.filePath(QStringLiteral("machine-id"));
    QFile(empty).open(QIODevice::WriteOnly);
    QFile file(machineId);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("0123456789abcdef\n");
    file.close();
    EXPECT_EQ(QStringLiteral("0123456789abcdef"), readMachineId({missing, empty, machineId}));
    EXPECT_TRUE(readMachineId({missing}).isEmpty());
}
