// What one remote client can make the printer do, each limit a row of one table: the size an upload may announce
// and still store, the temporary file of an upload, the log a request leaves, the discovery reply a stored name
// makes, the server's stop while a client's statement runs, a queue row with a refused name, and motion and jet
// firing while a job prints.
#include "RemoteClient.h"
#include "../core/WorkFolderFixture.h"

#include "boards/BoardApi.h"
#include "boards/PrintStatus.h"
#include "core/ConfigAccessors.h"
#include "core/DatabaseSchema.h"
#include "core/MrvHeader.h"
#include "core/Singleton.h"
#include "core/SqliteUtil.h"
#include "remote/CTcpServer.h"
#include "remote/RemoteCommandSet.h"
#include "remote/DiscoveryRateLimit.h"
#include "remote/DiscoveryResponder.h"
#include "jobs/DiskSpace.h"
#include "ui/FileForm.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTableView>
#include <QTemporaryDir>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <utility>

#include <unistd.h>

namespace {

constexpr quint16 kProbeCode = 0x7E57;
constexpr double kBytesPerGiB = 1024.0 * 1024.0 * 1024.0;

QByteArray uploadStart(quint64 size, const QByteArray& name)
{
    QByteArray payload;
    for (int i = 0; i < 8; ++i)
        payload.append(char(size >> (8 * i)));
    return frame(1, 0x02, 0x00, payload + name + QByteArray(1, '\0'));
}

quint32 crcOf(const QByteArray& data)
{
    return remote::crc32(reinterpret_cast<const std::uint8_t*>(data.constData()), std::size_t(data.size()));
}

QByteArray startReply(char status)
{
    return QByteArray("\x5A\xA5\x04\x00\x00\x00\x02\x00\x00", 9) + status;
}
const QByteArray kEndReply("\x5A\xA5\x02\x00\x00\x00\x02\x01", 8);

// Free space above the reserve a print start keeps, as the disk reading the server sees (read in its thread).
std::atomic<qint64> g_roomBytes{qint64(1) << 40};

DiskSpaceReading readingWithRoom()
{
    const double available = diskSpaceLimits().refuseBelowGiB + double(g_roomBytes.load()) / kBytesPerGiB;
    return DiskSpaceReading{true, available * 2, available, false};
}

// What the commands asked of the head boards.
std::mutex g_boardMutex;
int g_autofireStarts = 0;

void recordFiring()
{
    BoardApiTable table = libraryBoardApi();
    table.setAutofireMask = [](int, int, int) -> TolmStatus { return 0; };
    table.autofireStart = [](int, float, int, int, u32) -> TolmStatus {
        std::lock_guard<std::mutex> lock(g_boardMutex);
        ++g_autofireStarts;
        return 0;
    };
    table.autofireStop = [](int) -> TolmStatus { return 0; };
    setBoardApi(table);
}

int autofireStarts()
{
    std::lock_guard<std::mutex> lock(g_boardMutex);
    return g_autofireStarts;
}

class ClientLimits;
struct LimitCase {
    const char* name;
    std::function<void(ClientLimits&)> check;
};

void PrintTo(const LimitCase& limit, std::ostream* out)
{
    *out << limit.name;
}

class ClientLimits : public ::testing::TestWithParam<LimitCase> {
public:
    static void SetUpTestSuite()
    {
        static QTemporaryDir folder;
        QDir(folder.path()).mkpath(QStringLiteral("run/model"));
        QDir(folder.path()).mkpath(QStringLiteral("run/config"));
        QDir::setCurrent(folder.filePath(QStringLiteral("run")));
        updateDatabaseSchema(*Singleton<SqliteUtil>::instance());
    }

    void SetUp() override
    {
        g_roomBytes = qint64(1) << 40;
        diskSpaceProvider() = readingWithRoom;
        recordFiring();
        PrintStatus::setState(PrintState::Idle);
        database().ExecuteSqlQuery(QStringLiteral("DELETE FROM PrintQueue"));
        QDir models(QStringLiteral("model"));
        for (const QString& name : models.entryList(QDir::Files | QDir::Hidden | QDir::System))
            models.remove(name);
        server_ = std::make_unique<CTcpServer>();
        server_->setCommandsMaker(&RemoteCommandSet::make);
        server_->setListenEndpoint(QHostAddress::LocalHost, 0);
        server_->start();
        const quint16 port = server_->waitForListening(kClientNetMs);
        ASSERT_NE(0, port);
        client_ = std::make_unique<RemoteClient>(port);
        ASSERT_TRUE(client_->connected());
    }
    void TearDown() override
    {
        client_.reset();
        server_.reset();
        PrintStatus::setState(PrintState::Idle);
        setBoardApi(libraryBoardApi());
        diskSpaceProvider() = workingFolderDiskSpace;
    }

    static SqliteUtil& database() { return *Singleton<SqliteUtil>::instance(); }
    static int rowsNamed(const QString& name)
    {
        QSqlQueryModel model;
        database().ExecuteQueryModel(&model, QStringLiteral("SELECT COUNT(*) FROM PrintQueue WHERE ModelName = ?"),
                                     {name});
        return model.rowCount() ? model.record(0).value(0).toInt() : -1;
    }

    Reply ask(const QJsonObject& request, quint16 code = 1)
    {
        client_->send(jsonFrame(code, QJsonDocument(request).toJson(QJsonDocument::Compact)));
        return client_->readFrame();
    }
    // Once the server has handled everything sent so far (a heartbeat behind it is answered).
    void handled()
    {
        ASSERT_TRUE(client_->serverTookEverything());
        EXPECT_EQ(kProbeCode, ask({{"Title", "HeartBeat"}, {"Action", "Reply"}}, kProbeCode).code);
    }
    // The start reply's status byte for an announced size and name (-1: no reply).
    int start(quint64 size, const QByteArray& name)
    {
        client_->send(uploadStart(size, name));
        const QByteArray reply = client_->readBytes(10);
        return reply.size() == 10 && reply.left(9) == startReply(0).left(9) ? int(reply[9]) : -1;
    }
    // Sends the data in chunks, each acknowledged; `between` runs after each chunk.
    void sendChunks(const QByteArray& data, int chunkSize, const std::function<void(int)>& between = {})
    {
        for (int at = 0, id = 0; at < data.size(); at += chunkSize, ++id) {
            const QByteArray part = data.mid(at, chunkSize);
            client_->send(chunk(quint32(id), part, crcOf(part)));
            ASSERT_EQ(12, client_->readBytes(12).size());
            if (between)
                between(id);
        }
    }
    void end()
    {
        client_->send(frame(2, 0x02, 0x01, {}));
        ASSERT_EQ(kEndReply, client_->readBytes(8));
    }
    // The bus pass-through of one frame to a node; the nine reply bytes.
    QByteArray passThrough(quint8 node, quint8 command)
    {
        QByteArray payload(9, '\0');
        payload[0] = char(node);
        payload[1] = char(command);
        client_->send(frame(1, 0xAA, 0x01, payload));
        return client_->readFrame().payload;
    }

    LogCapture log_;
    std::unique_ptr<CTcpServer> server_;
    std::unique_ptr<RemoteClient> client_;
};

int longestLine(const QStringList& lines)
{
    int longest = 0;
    for (const QString& line : lines)
        longest = std::max(longest, int(line.size()));
    return longest;
}

const LimitCase kLimits[] = {
    {"AnnouncedSizeAboveTheLargestModel",
     [](ClientLimits& t) {
         EXPECT_EQ(1, t.start(quint64(1) << 62, "huge.mrv"));
         EXPECT_EQ(1, t.start(quint64(kMaxModelFileBytes) + 1, "huge.mrv"));
         EXPECT_FALSE(QFile::exists(NetWorkProtocol::uploadTemporaryPath()));
         EXPECT_EQ(2, t.log_.countWhenAtLeast(QStringLiteral("upload of huge.mrv refused"), 2));
     }},
    {"AnnouncedSizeAboveTheFreeSpaceLessTheReserve",
     [](ClientLimits& t) {
         g_roomBytes = 1000;
         EXPECT_EQ(1, t.start(1001, "big.mrv"));
         EXPECT_FALSE(QFile::exists(NetWorkProtocol::uploadTemporaryPath()));
         // What fits is taken whole.
         const QByteArray data = modelFileOf(QByteArray(1000 - modelFileOf({}).size(), 'w'));
         ASSERT_EQ(1000, data.size());
         ASSERT_EQ(0, t.start(quint64(data.size()), "fits.mrv"));
         t.sendChunks(data, 256);
         t.end();
         EXPECT_EQ(data, readAll(QStringLiteral("model/fits.mrv")));
     }},
    {"SpaceThatRunsOutWhileChunksArrive",
     [](ClientLimits& t) {
         const QByteArray data(24 << 20, 'w');
         ASSERT_EQ(0, t.start(quint64(data.size()), "big.mrv"));
         // After the first chunk the disk fills from elsewhere.
         t.sendChunks(data, 4 << 20, [](int id) {
             if (id == 0)
                 g_roomBytes = 0;
         });
         t.end();
         EXPECT_EQ(1, t.log_.countWhenAtLeast(QStringLiteral("upload of big.mrv abandoned"), 1));
         EXPECT_FALSE(QFile::exists(QStringLiteral("model/big.mrv")));
         EXPECT_FALSE(QFile::exists(NetWorkProtocol::uploadTemporaryPath()));
         EXPECT_EQ(0, ClientLimits::rowsNamed(QStringLiteral("big.mrv")));
     }},
    {"LinkPlantedAsTheTemporaryFile",
     [](ClientLimits& t) {
         writeAll(QStringLiteral("target.txt"), "keep");
         ASSERT_EQ(0, ::symlink("../target.txt", QFile::encodeName(NetWorkProtocol::uploadTemporaryPath())));
         const QByteArray data = modelFileOf("the client's bytes");
         ASSERT_EQ(0, t.start(quint64(data.size()), "part.mrv"));
         t.sendChunks(data, 4);
         t.end();
         EXPECT_EQ(QByteArray("keep"), readAll(QStringLiteral("target.txt")));
         EXPECT_EQ(data, readAll(QStringLiteral("model/part.mrv")));
         EXPECT_FALSE(QFileInfo(QStringLiteral("model/part.mrv")).isSymLink());
     }},
    {"OversizedRequestsLeaveABoundedLogLine",
     [](ClientLimits& t) {
         // Still within what a request may carry.
         const QString big(200000, QLatin1Char('x'));
         // An unknown Title comes back whole, as the protocol wants, but only its head is logged.
         const Reply echo = t.ask({{"Title", big}});
         EXPECT_EQ(echo.json().value("Title").toString(), big);
         t.ask({{"Title", "Sys.json"}, {"Action", "Read"}, {"Padding", big}});
         t.ask({{"Title", "FileListCnt"}, {"Action", "SELECT 1 /*" + big + "*/"}});
         t.ask({{"Title", "FileDelete"}, {"File", big}});
         t.handled();
         EXPECT_LT(longestLine(t.log_.lines()), 1000);
         EXPECT_EQ(1, t.log_.count(QStringLiteral("(200000 characters)")));
     }},
    {"RequestsOverTheirLimitAreRefusedUncollectedAndTheConnectionGoesOn",
     [](ClientLimits& t) {
         // A long array of numbers, an object of many members, a long Title: each as large as a chunk may be.
         const int size = 16 << 20;
         QByteArray numbers = "[" + QByteArray(size - 2, '0') + "]";
         for (int i = 2; i < size - 1; i += 2)
             numbers[i] = ',';
         QByteArray members = "{";
         for (int i = 0; members.size() < size - 16; ++i)
             members += "\"m" + QByteArray::number(i) + "\":0,";
         members += "\"Title\":\"x\"}";
         const QByteArray title = "{\"Title\":\"" + QByteArray(size - 12, 't') + "\"}";
         for (const QByteArray& text : {numbers, members, title}) {
             t.client_->send(jsonFrame(7, text));
             const Reply refused = t.client_->readFrame();
             EXPECT_EQ(remote::kFixedReplyCode, refused.code);
             EXPECT_EQ(QJsonObject({{"Title", "PrintQueue"}, {"Error", "too large"}}), refused.json());
             t.handled();
         }
         EXPECT_EQ(3, t.log_.count(QStringLiteral("request refused: ")));
         // A machine-bus frame that long gets no answer but leaves the connection as sound.
         t.client_->send(frame(8, 0xAA, 0x01, QByteArray(int(remote::kMaxRequestPayloadBytes) + 1, '\0')));
         t.handled();
         EXPECT_EQ(4, t.log_.count(QStringLiteral("request refused: ")));
     }},
    {"ConfigurationFilesOverTheirLimitAreNotStored",
     [](ClientLimits& t) {
         const QString padding(100000, QLatin1Char('p'));
         t.ask({{"Title", "Fan.json"}, {"Action", "Write"}, {"Top", 5}});
         const QByteArray stored = readAll(QStringLiteral("config/Fan.json"));
         ASSERT_FALSE(stored.isEmpty());
         const Reply fan = t.ask({{"Title", "Fan.json"}, {"Action", "Write"}, {"Top", 6}, {"Padding", padding}});
         EXPECT_EQ(QStringLiteral("Write file Error File too large "), fan.json().value("Status").toString());
         EXPECT_EQ(stored, readAll(QStringLiteral("config/Fan.json")));
         EXPECT_EQ(5, fan.json().value("Top").toInt());
         t.ask({{"Title", "Styles"}, {"Action", "Save"}, {"Padding", padding}});
         EXPECT_FALSE(readAll(QStringLiteral("config/Styles.json")).contains("ppp"));
         EXPECT_EQ(2, t.log_.count(QStringLiteral("a configuration file may have 65536")));
     }},
    {"OversizedMachineNameIsNotStoredAndTheReplyStaysSmall",
     [](ClientLimits& t) {
         t.ask({{"Title", "MachineName"}, {"Action", "Set"}, {"Name", "wax one"}});
         t.ask({{"Title", "MachineName"}, {"Action", "Set"}, {"Name", QString(60000, QLatin1Char('n'))}});
         t.ask({{"Title", "MachineName"}, {"Action", "Set"}, {"Name", QString(kMaxDescriptionChars + 1, 'n')}});
         const QJsonObject held = t.ask({{"Title", "MachineName"}, {"Action", "Get"}}).json();
         EXPECT_EQ(QStringLiteral("wax one"), held.value("Name").toString());
         // A name stored before there was a limit goes out cut.
         Singleton<MachineNameConfig>::instance()->insert(QStringLiteral("Style"), QString(60000, QLatin1Char('s')));
         EXPECT_LE(discoveryReply(DiscoveryIdentity{}).size(), kMaxReplyBytes);
     }},
    {"HostileDescriptionsAreRefusedAndTheDiscoveryReplyStaysASmallMultipleOfTheRequest",
     [](ClientLimits& t) {
         // An 8-byte discovery request (six bytes and "{}") draws at most kMaxReplyBytes: 48 times itself.
         constexpr int kRequestBytes = 8;
         t.ask({{"Title", "MachineName"}, {"Action", "Set"}, {"Name", "wax one"}, {"Style", "蜡模"}});
         const QByteArray usual = discoveryReply(DiscoveryIdentity{});
         EXPECT_TRUE(usual.contains("wax one") && usual.contains("蜡模")) << "a usual description goes out whole";
         const QString controls(kMaxDescriptionChars, QChar(0x01));
         for (const char* key : kDescriptionKeys) {
             const QJsonObject refused =
                 t.ask({{"Title", "MachineName"}, {"Action", "Set"}, {QLatin1String(key), controls}}).json();
             EXPECT_TRUE(refused.value("Status").toString().contains(QLatin1String(key))) << key;
         }
         for (const QString& text : {QStringLiteral("a\nb"), QStringLiteral("a\u200Eb"), QStringLiteral("a\u0085b")})
             t.ask({{"Title", "MachineName"}, {"Action", "Set"}, {"Name", text}});
         EXPECT_EQ(QStringLiteral("wax one"),
                   t.ask({{"Title", "MachineName"}, {"Action", "Get"}}).json().value("Name").toString());
         // The longest texts a client may store, in three-byte characters, and control characters stored before
         // they were refused.
         MachineNameConfig* description = Singleton<MachineNameConfig>::instance();
         for (const char* key : kDescriptionKeys)
             description->insert(QLatin1String(key), QString(kMaxDescriptionChars, QChar(0x8721)));
         EXPECT_LE(discoveryReply(DiscoveryIdentity{}).size(), kMaxReplyBytes);
         description->insert(QStringLiteral("Name"), controls);
         const QByteArray reply = discoveryReply(DiscoveryIdentity{true, "192.168.100.200", "00:11:22:33:44:55"});
         EXPECT_LE(reply.size(), kMaxReplyBytes);
         EXPECT_LE(reply.size(), 48 * kRequestBytes);
         EXPECT_FALSE(reply.contains("\\u0001"));
         EXPECT_TRUE(QJsonDocument::fromJson(reply.mid(6)).isObject()) << "cut to size, still whole JSON";
     }},
    {"StopWhileAClientStatementRunsForEver",
     [](ClientLimits& t) {
         const QString endless = QStringLiteral(
             "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) FROM c");
         t.client_->send(jsonFrame(1, QJsonDocument(QJsonObject{{"Title", "FileListCnt"}, {"Action", endless}})
                                          .toJson(QJsonDocument::Compact)));
         ASSERT_EQ(1, t.log_.countWhenAtLeast(QStringLiteral("SELECT count(*) FROM c"), 1));
         EXPECT_TRUE(t.server_->stop());
         EXPECT_TRUE(t.server_->isFinished());
     }},
    {"QueueRowWithARefusedNameIsDeletedFromThePage",
     [](ClientLimits& t) {
         writeAll(QStringLiteral("outside.mrv"), "keep");
         t.ask({{"Title", "SQL"},
                {"Action", "INSERT INTO PrintQueue (ModelName, status, ID) VALUES ('../outside.mrv', 0, 1)"}});
         ASSERT_EQ(1, ClientLimits::rowsNamed(QStringLiteral("../outside.mrv")));
         QWidget host;
         host.resize(600, 770);
         FileForm page(&host);
         host.show();
         page.refreshTab(true);
         page.findChild<QTableView*>(QStringLiteral("tableView"))->selectRow(0);
         page.findChild<QAbstractButton*>(QStringLiteral("toolButton_delfile"))->click();
         EXPECT_EQ(0, ClientLimits::rowsNamed(QStringLiteral("../outside.mrv")));
         EXPECT_EQ(QByteArray("keep"), readAll(QStringLiteral("outside.mrv")));
     }},
    {"MotionAndFiringRefusedDuringAJobAndAllowedWhenIdle",
     [](ClientLimits& t) {
         const QJsonObject firing[] = {
             {{"Title", "Inject"}, {"nTolmChainNum", 1}, {"Hz", 1000}, {"Row", 0}, {"Jets", "1"}},
             {{"Title", "Device"}, {"Device", "DropMass"}, {"Nozzle", "All"}, {"Hz", 500}},
             {{"Title", "Device"}, {"Device", "DropMass"}, {"Nozzle", "Struct"}, {"Hz", 500}},
         };
         const QJsonObject moves[] = {
             {{"Title", "Device"}, {"Device", "Support"}, {"Axis", "X"}, {"Pos", 100}},
             {{"Title", "Device"}, {"Device", "Support"}, {"Axis", "Y"}, {"Pos", 5.5}},
             {{"Title", "Device"}, {"Device", "Support"}, {"Axis", "Z"}, {"Pos", 0}},
         };
         const QString refused = QStringLiteral("refused: a print job is running");
         for (PrintState state : {PrintState::Printing, PrintState::Paused, PrintState::Idle}) {
             SCOPED_TRACE(int(state));
             const bool job = state != PrintState::Idle;
             PrintStatus::setState(state);
             const int startsBefore = autofireStarts();
             const int refusalsBefore = t.log_.count(refused);
             // A refused action is answered as refused: a client is never told its firing or move was taken.
             const QString expectedError = job ? QStringLiteral("busy") : QString();
             for (const QJsonObject& request : firing) {
                 const auto answer = t.ask(request);
                 EXPECT_TRUE(answer.received);
                 EXPECT_EQ(expectedError, answer.json().value("Error").toString())
                     << request.value("Title").toString().toStdString();
             }
             // Waveform changes and stopping the jets stay allowed.
             t.ask({{"Title", "Device"}, {"Device", "DropMass"}, {"Nozzle", "Stop"}});
             t.ask({{"Title", "Inject"}, {"nTolmChainNum", 1}, {"Hz", 0}});
             // Inject fires its board, DropMass "All" and "Struct" (head 0) all three.
             EXPECT_EQ(job ? 0 : 1 + 3 + 3, autofireStarts() - startsBefore);
             for (const QJsonObject& request : moves) {
                 const QJsonObject answer = t.ask(request).json();
                 EXPECT_EQ(QStringLiteral("Support"), answer.value("Device").toString());
                 EXPECT_EQ(expectedError, answer.value("Error").toString());
             }
             // Axis moves through the pass-through are answered as a refused frame; other frames still pass.
             EXPECT_EQ(QByteArray(9, '\0'), t.passThrough(2, 0x86));
             EXPECT_EQ(QByteArray(9, '\0'), t.passThrough(2, 0x62));
             t.passThrough(2, 0x8E);
             t.handled();
             EXPECT_EQ(job ? 3 + 3 + 2 : 0, t.log_.count(refused) - refusalsBefore);
         }
     }},
    {"AnAxisPositionTheAxisCannotTakeIsRefusedWithItsReason",
     [](ClientLimits& t) {
         PrintStatus::setState(PrintState::Idle);
         const std::pair<const char*, QJsonValue> unreachable[] = {
             {"X", 1e308}, {"X", 2.5}, {"X", 3e9}, {"X", "100"}, {"Y", 1e308}, {"Z", -1e300}, {"Z", true},
         };
         for (const auto& [axis, pos] : unreachable) {
             const QJsonObject answer =
                 t.ask({{"Title", "Device"}, {"Device", "Support"}, {"Axis", axis}, {"Pos", pos}}).json();
             EXPECT_EQ(QStringLiteral("Support"), answer.value("Device").toString());
             EXPECT_TRUE(answer.value("Error").toString().contains(QStringLiteral("Pos")))
                 << axis << " " << QJsonDocument(QJsonArray{pos}).toJson().toStdString();
         }
         EXPECT_EQ(7, t.log_.count(QStringLiteral("remote axis move refused: Pos ")));
         // A position the axis takes, and none at all (a homing), are no error.
         for (const QJsonObject& taken : {QJsonObject{{"Axis", "X"}, {"Pos", 2147483647}},
                                          QJsonObject{{"Axis", "Z"}, {"Pos", 50000.5}}, QJsonObject{{"Axis", "Y"}}}) {
             QJsonObject request = taken;
             request.insert("Title", "Device");
             request.insert("Device", "Support");
             EXPECT_FALSE(t.ask(request).json().contains("Error")) << taken.value("Axis").toString().toStdString();
         }
     }},
};

TEST_P(ClientLimits, IsRefusedOrBounded)
{
    GetParam().check(*this);
}

INSTANTIATE_TEST_SUITE_P(OneClient, ClientLimits, ::testing::ValuesIn(kLimits),
                         [](const ::testing::TestParamInfo<LimitCase>& info) { return info.param.name; });

TEST(DiscoveryRateLimitTest, OneSenderGetsABurstThenAFewRepliesASecond)
{
    DiscoveryRateLimit limit;
    const auto now = DiscoveryRateLimit::Clock::time_point{} + std::chrono::hours(1);
    const QHostAddress victim(QStringLiteral("192.0.2.7"));
    int answered = 0;
    for (int i = 0; i < 1000; ++i)
        answered += limit.allow(victim, now) ? 1 : 0;
    EXPECT_EQ(DiscoveryRateLimit::kBurst, answered);
    // The same sender seen as an IPv4-mapped IPv6 address is no other sender.
    EXPECT_FALSE(limit.allow(QHostAddress(QStringLiteral("::ffff:192.0.2.7")), now));
    // Others are not held back by it.
    EXPECT_TRUE(limit.allow(QHostAddress(QStringLiteral("192.0.2.8")), now));
    // A second later, a second's worth.
    answered = 0;
    for (int i = 0; i < 1000; ++i)
        answered += limit.allow(victim, now + std::chrono::seconds(1)) ? 1 : 0;
    EXPECT_EQ(DiscoveryRateLimit::kPerSecond, answered);
}

// Forged senders rotating through more addresses than the table holds: the replies of all of them together stay
// within the whole's budget, a second later a second's worth.
TEST(DiscoveryRateLimitTest, AFloodOfRotatingSendersIsBoundedAsAWhole)
{
    DiscoveryRateLimit limit;
    const auto now = DiscoveryRateLimit::Clock::time_point{} + std::chrono::hours(1);
    int answered = 0;
    for (quint32 i = 0; i < 20000; ++i)
        answered += limit.allow(QHostAddress(0x0A000000u + i), now + std::chrono::microseconds(i / 100)) ? 1 : 0;
    EXPECT_EQ(DiscoveryRateLimit::kAllBurst, answered);
    answered = 0;
    for (quint32 i = 0; i < 20000; ++i)
        answered += limit.allow(QHostAddress(0x0C000000u + i), now + std::chrono::seconds(1)) ? 1 : 0;
    EXPECT_EQ(DiscoveryRateLimit::kAllPerSecond, answered);
}

TEST(DiscoveryRateLimitTest, TheTableOfSendersStaysBounded)
{
    // The whole's budget out of the way: this is about each sender's.
    DiscoveryRateLimit limit(1 << 20, 1 << 20);
    const auto now = DiscoveryRateLimit::Clock::time_point{} + std::chrono::hours(1);
    for (quint32 i = 0; i < quint32(DiscoveryRateLimit::kMaxSenders); ++i)
        ASSERT_TRUE(limit.allow(QHostAddress(0x0A000000u + i), now));
    // Full of senders that have just been answered (forged ones, as like as not): a newcomer is still answered,
    // once, not with a fresh burst ...
    const QHostAddress client(QStringLiteral("192.0.2.1"));
    EXPECT_TRUE(limit.allow(client, now));
    EXPECT_FALSE(limit.allow(client, now));
    EXPECT_EQ(DiscoveryRateLimit::kMaxSenders, limit.senderCount());
    // ... and so is every other newcomer, however many come; the table stays bounded. They come one after another
    // (a microsecond apart), so the senders heard from longest ago, the client among them, are the ones that go.
    for (quint32 i = 0; i < 5000; ++i)
        ASSERT_TRUE(limit.allow(QHostAddress(0x0B000000u + i), now + std::chrono::microseconds(i + 1))) << i;
    EXPECT_EQ(DiscoveryRateLimit::kMaxSenders, limit.senderCount());
    // A sender pushed out by a thousand forged others comes back with one reply, not a burst.
    int answered = 0;
    for (int i = 0; i < 100; ++i)
        answered += limit.allow(client, now) ? 1 : 0;
    EXPECT_EQ(1, answered);
    // Once the allowances are full again, a newcomer has its whole burst.
    const QHostAddress later(QStringLiteral("192.0.2.2"));
    answered = 0;
    for (int i = 0; i < 100; ++i)
        answered += limit.allow(later, now + std::chrono::seconds(5)) ? 1 : 0;
    EXPECT_EQ(DiscoveryRateLimit::kBurst, answered);
}

} // namespace
