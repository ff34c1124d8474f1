// The remote client's commands over a loopback connection: model upload, the queue and database commands with
// the SQL guard, configuration and status, the heads (against a recording board library), the bus pass-through
// and the temperature profiles.
#include "ModelFiles.h"
#include "RemoteClient.h"
#include "SmallDisk.h"
#include "../core/WorkFolderFixture.h"

#include "core/ClockTime.h"
#include "core/ConfigAccessors.h"
#include "core/ConfigTypes.h"
#include "core/DatabaseSchema.h"
#include "core/ModelFile.h"
#include "core/MrvHeader.h"
#include "core/Singleton.h"
#include "core/SqliteUtil.h"
#include "core/WorkPaths.h"
#include "boards/BoardApi.h"
#include "print/PrintService.h"
#include "print/SliceToImage.h"
#include "boards/PrintStatus.h"
#include "remote/CTcpServer.h"
#include "remote/BusPassage.h"
#include "remote/RemoteCommandSet.h"
#include "remote/SqlAuthorizer.h"
#include "service/BackgroundService.h"
#include "service/TempTables.h"
#include "jobs/DiskSpace.h"
#include "jobs/PrintQueue.h"
#include "ui/FileForm.h"

#include <gtest/gtest.h>

#include <limits>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTableView>
#include <QTemporaryDir>
#include <QThread>

#include <sqlite3.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <algorithm>
#include <vector>

namespace {

// The code of a heartbeat sent after a request that must stay unanswered.
constexpr quint16 kProbeCode = 0x7E57;

// Runs an action in the GUI thread just before the first call a worker hands to it.
class BeforeTheGuiCall : public QObject {
public:
    explicit BeforeTheGuiCall(std::function<void()> action) : action_(std::move(action))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~BeforeTheGuiCall() override { QCoreApplication::instance()->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == QCoreApplication::instance() && event->type() == QEvent::MetaCall && action_)
            std::exchange(action_, nullptr)();
        return false;
    }

private:
    std::function<void()> action_;
};

// What the commands did to the head boards.
struct BoardLog {
    std::mutex mutex;
    std::map<std::pair<int, int>, int> masks; // (board, jet) -> pattern
    int maskCalls = 0;
    std::vector<std::pair<int, float>> autofireStarts;
    std::vector<u32> fireCounts;
    std::vector<int> autofireStops;
    int setWaveformCalls = 0;
    TolmStatus getWaveformStatus = 0;
    std::vector<WaveformKnotV1> waveform = std::vector<WaveformKnotV1>(255, WaveformKnotV1{});
    HeadMiscInfo misc{};
    std::vector<std::uint8_t> norms;
    std::vector<std::uint8_t> loadedNorms;
    // The next autofire start waits until the test lets it go: a machine action under way.
    std::condition_variable changed;
    bool holdNextStart = false;
    bool startHeld = false;
    bool startReleased = false;
    // The next mask call waits until the test lets it go: a busy board.
    bool holdNextMask = false;
    bool maskHeld = false;
    bool maskReleased = false;

    // True once the held start waits, within the net.
    bool waitStartHeld()
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::milliseconds(kClientNetMs), [this] { return startHeld; });
    }
    void releaseStart()
    {
        std::lock_guard<std::mutex> lock(mutex);
        startReleased = true;
        changed.notify_all();
    }
    void releaseMask()
    {
        std::lock_guard<std::mutex> lock(mutex);
        maskReleased = true;
        changed.notify_all();
    }
};
BoardLog* boards = nullptr;

void installBoardRecorder()
{
    BoardApiTable table = libraryBoardApi();
    table.setAutofireMask = [](int board, int jet, int pattern) -> TolmStatus {
        std::unique_lock<std::mutex> lock(boards->mutex);
        if (std::exchange(boards->holdNextMask, false)) {
            boards->maskHeld = true;
            boards->changed.notify_all();
            boards->changed.wait(lock, [] { return boards->maskReleased; });
        }
        boards->masks[{board, jet}] = pattern;
        ++boards->maskCalls;
        return 0;
    };
    table.autofireStart = [](int board, float hz, int, int, u32 count) -> TolmStatus {
        std::unique_lock<std::mutex> lock(boards->mutex);
        if (std::exchange(boards->holdNextStart, false)) {
            boards->startHeld = true;
            boards->changed.notify_all();
            boards->changed.wait(lock, [] { return boards->startReleased; });
        }
        boards->autofireStarts.emplace_back(board, hz);
        boards->fireCounts.push_back(count);
        return 0;
    };
    table.autofireStop = [](int board) -> TolmStatus {
        std::lock_guard<std::mutex> lock(boards->mutex);
        boards->autofireStops.push_back(board);
        return 0;
    };
    table.waveformMaxKnotCount = [](int) { return 255; };
    table.getWaveform = [](int, int, WaveformKnotV1* knots) -> TolmStatus {
        std::lock_guard<std::mutex> lock(boards->mutex);
        std::copy(boards->waveform.begin(), boards->waveform.end(), knots);
        return boards->getWaveformStatus;
    };
    table.setWaveform = [](int, int, const WaveformKnotV1* knots) -> TolmStatus {
        std::lock_guard<std::mutex> lock(boards->mutex);
        std::copy(knots, knots + 255, boards->waveform.begin());
        ++boards->setWaveformCalls;
        return 0;
    };
    table.getHeadMisc = [](int, HeadMiscInfo* info) -> TolmStatus {
        std::lock_guard<std::mutex> lock(boards->mutex);
        *info = boards->misc;
        return 0;
    };
    table.showHeadHcd = [](int, const char*) -> TolmStatus { return 0; };
    table.getNormVals = [](int, int32_t, int32_t count, uint8_t* values, u32) -> TolmStatus {
        std::lock_guard<std::mutex> lock(boards->mutex);
        std::copy(boards->norms.begin(), boards->norms.begin() + count, values);
        return 0;
    };
    table.loadNormVals = [](int, int32_t, int32_t count, uint8_t* values, u32) -> TolmStatus {
        std::lock_guard<std::mutex> lock(boards->mutex);
        boards->loadedNorms.assign(values, values + count);
        return 0;
    };
    setBoardApi(table);
}

QByteArray uploadStart(quint16 code, quint64 size, const QByteArray& name)
{
    QByteArray payload;
    for (int i = 0; i < 8; ++i)
        payload.append(char(size >> (8 * i)));
    return frame(code, 0x02, 0x00, payload + name + QByteArray(1, '\0'));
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

// One working folder for the program: the database access object keeps its connections for the process.
class RemoteCommandsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The folder lasts as long as the process, as the database connection on its file does (a repeated run
        // comes back to it).
        static QTemporaryDir folder;
        folder_ = &folder;
        previous_ = QDir::currentPath();
        QDir(folder_->path()).mkpath(QStringLiteral("run/model"));
        QDir(folder_->path()).mkpath(QStringLiteral("run/config"));
        QDir(folder_->path()).mkpath(QStringLiteral(".MerrowTemp/HistoryIcon"));
        QDir::setCurrent(folder_->filePath(QStringLiteral("run")));
        updateDatabaseSchema(*Singleton<SqliteUtil>::instance());
        // Uploads need room above the reserve a print start keeps, whatever the disk the tests run on.
        diskSpaceProvider() = [] { return DiskSpaceReading{true, 1000, 500, false}; };
    }
    static void TearDownTestSuite() { QDir::setCurrent(previous_); }

    void SetUp() override
    {
        boards = &boardLog_;
        installBoardRecorder();
        database().ExecuteSqlQuery(QStringLiteral("DELETE FROM PrintQueue"));
        database().ExecuteSqlQuery(QStringLiteral("DELETE FROM PrintHistory"));
        QDir models(QStringLiteral("model"));
        for (const QString& name : models.entryList(QDir::Files | QDir::Hidden))
            models.remove(name);
        Singleton<PrintQueue>::instance()->takeQueueChanged();
        server_ = std::make_unique<CTcpServer>();
        server_->setCommandsMaker(&RemoteCommandSet::make);
        server_->setListenEndpoint(QHostAddress::LocalHost, 0);
        server_->start();
        port_ = server_->waitForListening(kClientNetMs);
        ASSERT_NE(0, port_);
        client_ = std::make_unique<RemoteClient>(port_);
        ASSERT_TRUE(client_->connected());
    }
    void TearDown() override
    {
        boardLog_.releaseStart();
        client_.reset();
        server_.reset();
        setBoardApi(libraryBoardApi());
        boards = nullptr;
    }

    static SqliteUtil& database() { return *Singleton<SqliteUtil>::instance(); }
    static int count(const QString& sql)
    {
        QSqlQueryModel model;
        database().ExecuteQueryModel(&model, sql);
        return model.rowCount() ? model.record(0).value(0).toInt() : -1;
    }

    Reply ask(quint16 code, const QJsonObject& request)
    {
        client_->send(jsonFrame(code, QJsonDocument(request).toJson(QJsonDocument::Compact)));
        return client_->readFrame();
    }
    // A request that must stay unanswered: once the server has taken it, a heartbeat sent in a read of its own is
    // answered in turn, so the next reply is the heartbeat's.
    void expectNoReply(const QByteArray& bytes)
    {
        client_->send(bytes);
        ASSERT_TRUE(client_->serverTookEverything());
        const Reply next = ask(kProbeCode, {{"Title", "HeartBeat"}, {"Action", "Reply"}});
        EXPECT_EQ(kProbeCode, next.code);
        EXPECT_EQ(QStringLiteral("HeartBeat"), next.json().value("Title").toString());
    }
    // Uploads the bytes in chunks of `chunkSize`, announcing `announced` bytes; the end reply arrives. The chunks'
    // statuses (0 taken, 1 refused) are kept in chunkStatuses_.
    void upload(const QByteArray& name, const QByteArray& data, quint64 announced, int chunkSize = 4)
    {
        chunkStatuses_.clear();
        client_->send(uploadStart(1, announced, name));
        ASSERT_EQ(startReply(0), client_->readBytes(10));
        for (int at = 0, id = 0; at < data.size(); at += chunkSize, ++id) {
            const QByteArray part = data.mid(at, chunkSize);
            client_->send(chunk(quint32(id), part, crcOf(part)));
            const QByteArray reply = client_->readBytes(12);
            ASSERT_EQ(12, reply.size());
            EXPECT_EQ(reply.mid(6, 4), QByteArray(reinterpret_cast<const char*>(&id), 4)) << "the chunk's id";
            chunkStatuses_.push_back(quint8(reply[10]) | quint8(reply[11]) << 8);
        }
        client_->send(frame(2, 0x02, 0x01, {}));
        ASSERT_EQ(kEndReply, client_->readBytes(8));
    }

    std::vector<int> chunkStatuses_;
    static QTemporaryDir* folder_;
    static QString previous_;
    BoardLog boardLog_;
    LogCapture log_;
    std::unique_ptr<CTcpServer> server_;
    std::unique_ptr<RemoteClient> client_;
    quint16 port_ = 0;
};

QTemporaryDir* RemoteCommandsTest::folder_ = nullptr;
QString RemoteCommandsTest::previous_;

} // namespace

// ---- Model upload ----------------------------------------------------------------------------------------------

TEST_F(RemoteCommandsTest, WholeUploadTakesTheModelsNameAndIsQueued)
{
    const QByteArray data = modelFileOf("model bytes of any kind");
    upload("part.mrv", data, quint64(data.size()), 64);
    QFile file(QStringLiteral("model/part.mrv"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(data, file.readAll());
    EXPECT_EQ(1, count(QStringLiteral("SELECT COUNT(*) FROM PrintQueue WHERE ModelName = 'part.mrv' AND status = 0")));
    EXPECT_FALSE(QFile::exists(NetWorkProtocol::uploadTemporaryPath()));
    // The status poll reports the queue change once.
    const QJsonObject status{{"Title", "Machine"}, {"Action", "Status"}};
    EXPECT_TRUE(ask(3, status).json().value("Updated").toBool());
    EXPECT_FALSE(ask(3, status).json().value("Updated").toBool());
}

// An upload whose print parameters are larger than the machine can print, or that holds none, is neither kept nor
// queued, and the model of that name already there stays as it was.
TEST_F(RemoteCommandsTest, AnUploadLargerThanTheMachineIsNotKept)
{
    writeAll(QStringLiteral("model/part.mrv"), "old bytes");
    for (const QByteArray& data :
         {modelFileOf("x", "pixelsX=100000\npixelsY=100000\ndpiX=600\npassCnt=4\n"), QByteArray("no model")}) {
        upload("part.mrv", data, quint64(data.size()), 64);
        EXPECT_EQ(QByteArray("old bytes"), readAll(QStringLiteral("model/part.mrv")));
        EXPECT_EQ(0, count(QStringLiteral("SELECT COUNT(*) FROM PrintQueue")));
        EXPECT_FALSE(QFile::exists(NetWorkProtocol::uploadTemporaryPath()));
    }
    EXPECT_EQ(2, log_.count(QStringLiteral("upload not kept: part.mrv")));
}

// Every print parameter a print depends on is looked at when an upload ends: one the machine cannot print keeps
// the model out of model/ and the queue, and the log names the parameter; a model of one layer is kept.
TEST_F(RemoteCommandsTest, AnUploadWithParametersTheMachineCannotPrintIsNotKept)
{
    for (const UnprintableParams& c : kUnprintableParams) {
        const QByteArray data = modelFileOf("x", fittingIni(c.change));
        const int before = log_.count(QStringLiteral("upload not kept: odd.mrv ("));
        upload("odd.mrv", data, quint64(data.size()), 64);
        EXPECT_FALSE(QFile::exists(QStringLiteral("model/odd.mrv"))) << c.change;
        EXPECT_FALSE(QFile::exists(NetWorkProtocol::uploadTemporaryPath())) << c.change;
        ASSERT_EQ(log_.count(QStringLiteral("upload not kept: odd.mrv (")), before + 1) << c.change;
        EXPECT_TRUE(
            log_.lines().filter(QStringLiteral("upload not kept: odd.mrv (")).last().contains(QLatin1String(c.named)))
            << c.change;
    }
    EXPECT_EQ(0, count(QStringLiteral("SELECT COUNT(*) FROM PrintQueue")));
    const QByteArray one = modelFileOf("x", fittingIni("layerCnt=1"));
    upload("one.mrv", one, quint64(one.size()), 64);
    EXPECT_EQ(one, readAll(QStringLiteral("model/one.mrv")));
}

TEST_F(RemoteCommandsTest, LargeChunksArriveWholeAndTheReceiveBufferKeepsItsRoom)
{
    // Chunks of several MiB come in many reads: the file must be the bytes sent.
    QByteArray payload(5 * (1 << 20) + 123, '\0');
    for (int i = 0; i < payload.size(); ++i)
        payload[i] = char(i * 131 + (i >> 13));
    const QByteArray data = modelFileOf(payload);
    upload("big.mrv", data, quint64(data.size()), 2 << 20);
    EXPECT_EQ(data, readAll(QStringLiteral("model/big.mrv")));

    // A handled chunk empties the buffer but keeps its memory for the next one.
    NetWorkProtocol protocol;
    const QByteArray part = data.left(1 << 20);
    QByteArray buffer = chunk(7, part, crcOf(part));
    EXPECT_EQ(0, protocol.receiveFileChunk(nullptr, buffer));
    EXPECT_TRUE(buffer.isEmpty());
    EXPECT_GE(buffer.capacity(), part.size());
}

TEST_F(RemoteCommandsTest, UploadOfTheWrongSizeReplacesNothingAndQueuesNothing)
{
    writeAll(QStringLiteral("model/part.mrv"), "the model before");
    // One byte short, and one byte too many (bytes past the announced size are not written).
    upload("part.mrv", "12345", 6);
    upload("part.mrv", "1234567", 6);
    EXPECT_EQ(2, log_.countWhenAtLeast(QStringLiteral("File Is Not Aviable"), 2));
    EXPECT_EQ(QByteArray("the model before"), readAll(QStringLiteral("model/part.mrv")));
    EXPECT_EQ(0, count(QStringLiteral("SELECT COUNT(*) FROM PrintQueue")));
    EXPECT_FALSE(QFile::exists(NetWorkProtocol::uploadTemporaryPath()));
}

TEST_F(RemoteCommandsTest, UploadCutShortByANewClientLeavesNothing)
{
    client_->send(uploadStart(1, 100, "part.mrv"));
    ASSERT_EQ(startReply(0), client_->readBytes(10));
    client_->send(chunk(1, "half", crcOf("half")));
    ASSERT_EQ(12, client_->readBytes(12).size());
    RemoteClient newcomer(port_);
    ASSERT_TRUE(newcomer.connected());
    EXPECT_EQ(1, log_.countWhenAtLeast(QStringLiteral("upload of part.mrv abandoned"), 1));
    // The end of the newcomer finds no upload in progress.
    newcomer.send(frame(2, 0x02, 0x01, {}));
    EXPECT_EQ(kEndReply, newcomer.readBytes(8));
    EXPECT_FALSE(QFile::exists(QStringLiteral("model/part.mrv")));
    EXPECT_FALSE(QFile::exists(NetWorkProtocol::uploadTemporaryPath()));
    EXPECT_EQ(0, count(QStringLiteral("SELECT COUNT(*) FROM PrintQueue")));
}

TEST_F(RemoteCommandsTest, UploadNamesThatAreNoModelNamesAreRefused)
{
    for (const char* name :
         {"", ".", "..", "../x.mrv", "a\\b", "c:d", "log", "HistoryIcon", ".remote-upload.part", ".hidden.mrv"}) {
        client_->send(uploadStart(1, 4, name));
        EXPECT_EQ(startReply(1), client_->readBytes(10)) << name;
    }
    // Chunks after a refused start are acknowledged and written nowhere; the end finds nothing to keep.
    client_->send(chunk(9, "data", crcOf("data")));
    EXPECT_EQ(QByteArray("\x5A\xA5\x06\x00\x00\x00\x09\x00\x00\x00\x00\x00", 12), client_->readBytes(12));
    client_->send(frame(2, 0x02, 0x01, {}));
    EXPECT_EQ(kEndReply, client_->readBytes(8));
    EXPECT_EQ(QStringList(), QDir(QStringLiteral("model")).entryList(QDir::Files | QDir::Hidden));
}

// A model's ".ini" and ".md5" beside it are the printer's: an upload under such a name would replace one, and sit
// in the queue as a model of its own.
TEST_F(RemoteCommandsTest, UploadsNamedAfterAModelsSideFilesAreRefused)
{
    const QByteArray model = modelFileOf("data");
    upload("part.mrv", model, quint64(model.size()));
    ASSERT_EQ(0, GetModelBmpAndIni(QStringLiteral("model/part.mrv"), nullptr));
    const QByteArray ini = readAll(QStringLiteral("model/part.mrv.ini"));
    for (const char* name : {"part.mrv.ini", "part.mrv.md5", "other.mrv.INI"}) {
        client_->send(uploadStart(1, quint64(model.size()), name));
        EXPECT_EQ(startReply(1), client_->readBytes(10)) << name;
        EXPECT_EQ(1, log_.countWhenAtLeast(QStringLiteral("upload name refused: %1 is the name of a model's side file")
                                               .arg(QLatin1String(name)),
                                           1));
        client_->send(chunk(1, model, crcOf(model)));
        client_->readBytes(12);
        client_->send(frame(2, 0x02, 0x01, {}));
        EXPECT_EQ(kEndReply, client_->readBytes(8));
    }
    EXPECT_EQ(ini, readAll(QStringLiteral("model/part.mrv.ini")));
    EXPECT_FALSE(QFile::exists(QStringLiteral("model/part.mrv.md5")));
    EXPECT_EQ(1, count(QStringLiteral("SELECT COUNT(*) FROM PrintQueue")));
}

TEST_F(RemoteCommandsTest, UploadNamesTooLongForTheirSuffixesAreRefused)
{
    // The longest name that takes every suffix of a model's files, and one byte more.
    const QByteArray fits = QByteArray(kNewModelNameMaxBytes - 4, 'n') + ".mrv";
    const QByteArray tooLong = QByteArray(kNewModelNameMaxBytes - 3, 'n') + ".mrv";
    client_->send(uploadStart(1, 4, tooLong));
    EXPECT_EQ(startReply(1), client_->readBytes(10));
    EXPECT_EQ(1, log_.countWhenAtLeast(QStringLiteral("upload name refused: %1 bytes").arg(tooLong.size()), 1));
    const QByteArray model = modelFileOf("data");
    upload(fits, model, quint64(model.size()));
    EXPECT_EQ(
        1,
        count(QStringLiteral("SELECT COUNT(*) FROM PrintQueue WHERE ModelName = '%1'").arg(QString::fromLatin1(fits))));
}

TEST_F(RemoteCommandsTest, AnUploadTheQueueCouldNotStoreIsLoggedAsNotQueued)
{
    ASSERT_TRUE(database().ExecuteSqlQuery(QStringLiteral("ALTER TABLE PrintQueue RENAME TO PrintQueueAway")));
    const QByteArray model = modelFileOf("data");
    upload("part.mrv", model, quint64(model.size()));
    EXPECT_EQ(1, log_.countWhenAtLeast(QStringLiteral("model part.mrv not queued: the queue row was not stored"), 1));
    EXPECT_EQ(1, log_.countWhenAtLeast(QStringLiteral("upload of part.mrv kept in model/ but not queued"), 1));
    EXPECT_FALSE(Singleton<PrintQueue>::instance()->takeQueueChanged());
    ASSERT_TRUE(database().ExecuteSqlQuery(QStringLiteral("ALTER TABLE PrintQueueAway RENAME TO PrintQueue")));
}

TEST_F(RemoteCommandsTest, AnUploadThatMeetsAFullDiskIsCalledSoAndQueuesNothing)
{
    SmallDisk disk(QStringLiteral("model"), 64);
    if (!disk.mounted())
        GTEST_SKIP() << disk.whyNot();
    QByteArray data(256 * 1024, 'm');
    upload("big.mrv", data, quint64(data.size()), 16 * 1024);
    EXPECT_EQ(1, log_.countWhenAtLeast(QStringLiteral("disk full, No space left on device"), 1));
    // The chunks stored are taken; from the one the disk refused on, every chunk is refused, as the client must
    // learn.
    const auto refused = std::find(chunkStatuses_.begin(), chunkStatuses_.end(), 1);
    ASSERT_NE(refused, chunkStatuses_.end());
    EXPECT_GT(refused - chunkStatuses_.begin(), 0) << "64 KiB held the first chunks";
    EXPECT_TRUE(std::all_of(refused, chunkStatuses_.end(), [](int status) { return status == 1; }));
    EXPECT_EQ(0, count(QStringLiteral("SELECT COUNT(*) FROM PrintQueue")));
    EXPECT_FALSE(QFile::exists(QStringLiteral("model/big.mrv")));
    EXPECT_FALSE(QFile::exists(NetWorkProtocol::uploadTemporaryPath()));
}

TEST_F(RemoteCommandsTest, ShortBinaryPayloadsAreLoggedAndNotAnswered)
{
    // An upload start without the NUL of its name, and without its size.
    expectNoReply(frame(1, 0x02, 0x00, QByteArray(8, '\0') + "name"));
    expectNoReply(frame(1, 0x02, 0x00, QByteArray(5, '\0')));
    EXPECT_EQ(2, log_.count(QStringLiteral("upload start refused")));
    // Pass-through of 8 bytes, a profile read without its number, a profile write of 98 bytes.
    expectNoReply(frame(1, 0xAA, 0x01, QByteArray(8, '\0')));
    expectNoReply(frame(1, 0xAA, 0x02, {}));
    expectNoReply(frame(1, 0xAA, 0x03, QByteArray(98, '\0')));
    EXPECT_EQ(3, log_.count(QStringLiteral("payload bytes,")));
}

// ---- Queue, files and database ---------------------------------------------------------------------------------

TEST_F(RemoteCommandsTest, QueueCountsListsAndOrders)
{
    for (const char* name : {"A.mrv", "B.mrv", "C.mrv"})
        ASSERT_TRUE(Singleton<PrintQueue>::instance()->addModelToQueue(QStringLiteral("model/") + name));
    // C is first (ID -3), A last (-1).
    const QJsonObject countRequest{{"Title", "FileListCnt"}, {"Action", "SELECT * FROM PrintQueue WHERE status = 0"}};
    const Reply counted = ask(0x1234, countRequest);
    EXPECT_EQ(0x1234, counted.code);
    EXPECT_EQ(3, counted.json().value("Count").toInt());
    EXPECT_EQ(countRequest.value("Action"), counted.json().value("Action"));

    const Reply sorted = ask(7, {{"Title", "FileListSort"}, {"IsTop", true}, {"FileName", "A.mrv"}, {"Status", 0}});
    EXPECT_EQ(0x5AA5, sorted.code);
    EXPECT_EQ("Success", sorted.json().value("Result").toString());
    EXPECT_EQ(-4, count(QStringLiteral("SELECT ID FROM PrintQueue WHERE ModelName = 'A.mrv'")));

    const Reply listed = ask(8,
                             {{"Title", "FileList"}, {"Action", "SELECT ModelName, ID FROM PrintQueue ORDER BY ID"}});
    EXPECT_EQ(8, listed.code);
    const QJsonArray rows = listed.json().value("Queue").toArray();
    ASSERT_EQ(3, rows.size());
    EXPECT_EQ("A.mrv", rows[0].toObject().value("ModelName").toString());
    EXPECT_EQ("-4", rows[0].toObject().value("ID").toString());
    EXPECT_TRUE(rows[0].toObject().contains("Icon"));
    // The client's own queue commands are not reported back to it.
    EXPECT_FALSE(ask(3, {{"Title", "Machine"}, {"Action", "Status"}}).json().value("Updated").toBool());
}

// A request that waits for the page holds up only its own client. Just before the page (this thread) runs the
// call, a newcomer connects and is answered at once; then the call runs, its reply still goes to the client that
// asked, and that client is let go.
TEST_F(RemoteCommandsTest, ANewcomerIsAnsweredWhileTheRequestThatWaitsForThePageRuns)
{
    Reply served;
    bool deletedMeanwhile = true;
    BeforeTheGuiCall newcomerMeanwhile([&] {
        RemoteClient newcomer(port_);
        newcomer.send(jsonFrame(0x0902, R"({"Title":"HeartBeat","Action":"Reply"})"));
        served = newcomer.readFrame();
        deletedMeanwhile = !QFile::exists(QStringLiteral("model/A.mrv"));
    });
    ASSERT_TRUE(Singleton<PrintQueue>::instance()->addModelToQueue(QStringLiteral("model/A.mrv")));
    writeAll(QStringLiteral("model/A.mrv"), "model");
    client_->send(jsonFrame(0x0901, R"({"Title":"FileDelete","File":"A.mrv"})"));
    const Reply reply = client_->readFrame();
    ASSERT_TRUE(served.received) << "the newcomer was not answered while the delete waited for the page";
    EXPECT_EQ(0x0902, served.code);
    EXPECT_EQ("HeartBeat", served.json().value("Title").toString());
    EXPECT_FALSE(deletedMeanwhile);

    ASSERT_TRUE(reply.received);
    EXPECT_EQ(0x0901, reply.code);
    EXPECT_EQ("FileDelete", reply.json().value("Title").toString());
    EXPECT_FALSE(QFile::exists(QStringLiteral("model/A.mrv")));
    EXPECT_TRUE(client_->waitClosed());
    EXPECT_EQ(2, log_.count(QStringLiteral(" connect")));
}

TEST_F(RemoteCommandsTest, DeletesRefuseNamesOutsideTheModelFolder)
{
    writeAll(QStringLiteral("outside.mrv"), "keep");
    ASSERT_TRUE(Singleton<PrintQueue>::instance()->addModelToQueue(QStringLiteral("model/A.mrv")));
    writeAll(QStringLiteral("model/A.mrv"), "model");
    const Reply refused = ask(5, {{"Title", "PrintQueue"}, {"Action", "Delete"}, {"FileName", "../outside.mrv"}});
    EXPECT_EQ(0x5AA5, refused.code);
    EXPECT_EQ(0, refused.json().value("Status").toInt());
    EXPECT_TRUE(refused.json().value("Error").toString().contains("model name refused"));
    EXPECT_TRUE(QFile::exists(QStringLiteral("outside.mrv")));
    const Reply deleted = ask(6, {{"Title", "FileDelete"}, {"File", "A.mrv"}});
    EXPECT_EQ(6, deleted.code);
    EXPECT_EQ("Success", deleted.json().value("Result").toString());
    EXPECT_FALSE(QFile::exists(QStringLiteral("model/A.mrv")));
    EXPECT_EQ(0, count(QStringLiteral("SELECT COUNT(*) FROM PrintQueue")));
}

// The model a job prints is not deleted under it, and the client that asked is told so; once the job has ended
// the same requests delete it.
TEST_F(RemoteCommandsTest, DeletesOfTheRunningJobsModelAreRefusedAndToldSo)
{
    writeAll(QStringLiteral("model/job.mrv"), modelFileOf("picture"));
    ASSERT_TRUE(Singleton<PrintQueue>::instance()->addModelToQueue(QStringLiteral("model/job.mrv")));
    ASSERT_EQ(0, Singleton<SliceToImage>::instance()->loadModelParams(QStringLiteral("job.mrv")));
    PrintStatus::setState(PrintState::Printing);
    const Reply file = ask(6, {{"Title", "FileDelete"}, {"File", "job.mrv"}});
    const Reply queue = ask(7, {{"Title", "PrintQueue"}, {"Action", "Delete"}, {"FileName", "job.mrv"}});
    PrintStatus::setState(PrintState::Idle);
    EXPECT_EQ("Refused", file.json().value("Result").toString());
    EXPECT_TRUE(file.json().value("Error").toString().contains("running job")) << file.payload.toStdString();
    EXPECT_EQ(0, queue.json().value("Status").toInt());
    EXPECT_TRUE(queue.json().value("Error").toString().contains("running job")) << queue.payload.toStdString();
    EXPECT_TRUE(QFile::exists(QStringLiteral("model/job.mrv")));
    EXPECT_EQ(1, count(QStringLiteral("SELECT COUNT(*) FROM PrintQueue")));

    EXPECT_EQ("Success", ask(6, {{"Title", "FileDelete"}, {"File", "job.mrv"}}).json().value("Result").toString());
    EXPECT_FALSE(QFile::exists(QStringLiteral("model/job.mrv")));
}

// Requests with a member of the wrong type, or a name no model has, are answered with their error, never with a
// success or with silence.
TEST_F(RemoteCommandsTest, RefusedRequestsAreAnsweredWithTheirError)
{
    struct Case {
        QJsonObject request;
        const char* member; // where the reply carries the error
    };
    const Case refused[] = {
        {{{"Title", "FileDelete"}, {"File", 5}}, "Error"},
        {{{"Title", "FileDelete"}, {"File", "../A.mrv"}}, "Error"},
        {{{"Title", "FileListSort"}, {"FileName", 5}, {"IsTop", true}, {"Status", 0}}, "Error"},
        {{{"Title", "FileListSort"}, {"FileName", "A.mrv"}, {"IsTop", "yes"}, {"Status", 0}}, "Error"},
        {{{"Title", "FileListSort"}, {"FileName", "A.mrv"}, {"IsTop", true}, {"Status", -1}}, "Error"},
        {{{"Title", "FileListReprint"}, {"FileName", "a/b.mrv"}}, "Error"},
        {{{"Title", "PrintQueue"}, {"Action", "Delete"}, {"FileName", QJsonArray{1}}}, "Error"},
        {{{"Title", "HeartBeat"}, {"Action", 5}}, "Error"},
        {{{"Title", "MaterialBox"}, {"Action", QJsonArray{}}}, "Error"},
        {{{"Title", "Machine"}, {"Action", true}}, "Error"},
        {{{"Title", "MachineName"}, {"Action", "Set"}, {"Name", 5}}, "Status"},
    };
    const QByteArray name = readAll(QStringLiteral("config/MachineName.json"));
    for (const Case& c : refused) {
        const QString title = c.request.value("Title").toString();
        const Reply reply = ask(0x0A0B, c.request);
        ASSERT_TRUE(reply.received) << title.toStdString();
        const QJsonObject answer = reply.json();
        EXPECT_EQ(title, answer.value("Title").toString());
        EXPECT_NE("Success", answer.value("Result").toString()) << title.toStdString();
        EXPECT_TRUE(answer.value(c.member).isString() && !answer.value(c.member).toString().isEmpty())
            << title.toStdString() << ": " << reply.payload.toStdString();
    }
    EXPECT_TRUE(name == readAll(QStringLiteral("config/MachineName.json")));
}

TEST_F(RemoteCommandsTest, ServerEndsWhileTheGuiThreadIsBusyAndTheQueueChangeNeverRuns)
{
    ASSERT_TRUE(Singleton<PrintQueue>::instance()->addModelToQueue(QStringLiteral("model/A.mrv")));
    writeAll(QStringLiteral("model/A.mrv"), "model");
    // The server hands the delete to this (the GUI) thread and waits. The moment this thread is about to run it,
    // the window closes: that quits and joins the server from this very thread, which must not wait for us in
    // return, and the delete it gave up must not run afterwards.
    BeforeTheGuiCall closeTheWindow([this] { server_.reset(); });
    client_->send(jsonFrame(6, R"({"Title":"FileDelete","File":"A.mrv"})"));
    QElapsedTimer net;
    net.start();
    while (server_ && net.elapsed() < kClientNetMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    ASSERT_FALSE(server_) << "the delete never reached this thread";
    EXPECT_TRUE(QFile::exists(QStringLiteral("model/A.mrv")));
    EXPECT_EQ(1, count(QStringLiteral("SELECT COUNT(*) FROM PrintQueue")));
}

TEST_F(RemoteCommandsTest, ClientSqlIsKeptToItsJob)
{
    database().ExecuteSqlQuery(QStringLiteral("INSERT INTO PrintHistory (ModelName, SupWax, StrWax, PrintLayer, "
                                              "SumLayer, Icon) VALUES ('A.mrv', 1, 2, 3, 4, 'none')"));
    const QJsonObject reply{{"valid", true}, {"active", true}};
    // "SQL" changes rows of the history and the queue.
    EXPECT_EQ(reply, ask(1, {{"Title", "SQL"}, {"Action", "UPDATE PrintHistory SET Upload = 7"}}).json());
    EXPECT_EQ(7, count(QStringLiteral("SELECT Upload FROM PrintHistory")));
    // Nothing else, whatever it asks, and the reply says it was refused; nor may a statement run without end.
    const QJsonObject refused{{"valid", false}, {"active", true}};
    const QString attached = QDir::current().absoluteFilePath(QStringLiteral("elsewhere.db"));
    for (const QString& statement :
         {QStringLiteral("ATTACH DATABASE '%1' AS other").arg(attached), QStringLiteral("DROP TABLE PrintHistory"),
          QStringLiteral("PRAGMA writable_schema = ON"), QStringLiteral("CREATE TABLE T (x)"),
          QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) "
                         "UPDATE PrintHistory SET Upload = 8 WHERE id IN (SELECT -x FROM c)")}) {
        EXPECT_EQ(refused, ask(1, {{"Title", "SQL"}, {"Action", statement}}).json()) << statement.toStdString();
    }
    // A statement that SQLite itself rejects as SQL, before any authorizer, keeps the usual answer.
    for (const QString& statement :
         {QStringLiteral("UPDATE NoSuchTable SET x = 1"), QStringLiteral("UPDATE sqlite_master SET sql = ''"),
          QStringLiteral("SELECT load_extension('x')")})
        EXPECT_EQ(reply, ask(1, {{"Title", "SQL"}, {"Action", statement}}).json()) << statement.toStdString();
    EXPECT_FALSE(QFile::exists(attached));
    EXPECT_EQ(1, count(QStringLiteral("SELECT COUNT(*) FROM PrintHistory")));
    // The listings only read.
    ask(2, {{"Title", "FileList"}, {"Action", "DELETE FROM PrintHistory"}});
    ask(2, {{"Title", "FileListCnt"}, {"Action", "INSERT INTO PrintQueue (ModelName, status) VALUES ('x', 0)"}});
    EXPECT_EQ(1, count(QStringLiteral("SELECT COUNT(*) FROM PrintHistory")));
    EXPECT_EQ(0, count(QStringLiteral("SELECT COUNT(*) FROM PrintQueue")));
    // A history listing takes its pictures from the history folder; a name that leaves it gives none.
    const Reply history = ask(3, {{"Title", "FileList"}, {"Action", "SELECT ModelName, Icon FROM PrintHistory"}});
    EXPECT_EQ("", history.json().value("Queue").toArray()[0].toObject().value("Icon").toString());
}

// A client's query that would run without end holds the database lock; the queue page and the next model's name
// still load at once, the query is refused (counted as none) and the client is answered.
TEST_F(RemoteCommandsTest, TheQueuePageLoadsWhileAClientsQueryRuns)
{
    FileForm* page = Singleton<FileForm>::instance();
    ASSERT_TRUE(Singleton<PrintQueue>::instance()->addModelToQueue(QStringLiteral("model/A.mrv")));
    page->show();
    client_->send(jsonFrame(5, QJsonDocument(QJsonObject{{"Title", "FileListCnt"},
                                                         {"Action", "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL "
                                                                    "SELECT x+1 FROM c) SELECT count(*) FROM c"}})
                                   .toJson(QJsonDocument::Compact)));
    // The page asks once the query holds the lock (or, on a starved machine, has already been stopped).
    while (log_.count(QStringLiteral("client statement refused")) == 0 && databaseLock().tryLock())
        databaseLock().unlock();
    EXPECT_EQ(QStringLiteral("A.mrv"), Singleton<PrintQueue>::instance()->firstModelName());
    page->refreshTab(false);
    auto* table = page->findChild<QTableView*>(QStringLiteral("tableView"));
    ASSERT_TRUE(table);
    EXPECT_EQ(1, table->model()->rowCount());
    page->hide();
    const Reply counted = client_->readFrame();
    EXPECT_EQ(5, counted.code);
    EXPECT_EQ(0, counted.json().value("Count").toInt());
}

TEST(SqlAuthorizerTest, DecidesByModeActionAndTable)
{
    using Mode = SqlAuthorizer::Mode;
    struct Case {
        Mode mode;
        int action;
        const char* table;
        int expected;
    };
    const Case cases[] = {
        {Mode::ClientRead, SQLITE_SELECT, nullptr, SQLITE_OK},
        {Mode::ClientRead, SQLITE_READ, "PrintQueue", SQLITE_OK},
        {Mode::ClientRead, SQLITE_UPDATE, "PrintQueue", SQLITE_DENY},
        {Mode::ClientWrite, SQLITE_UPDATE, "printhistory", SQLITE_OK},
        {Mode::ClientWrite, SQLITE_DELETE, "PrintQueue", SQLITE_OK},
        {Mode::ClientWrite, SQLITE_INSERT, "sqlite_master", SQLITE_DENY},
        {Mode::ClientWrite, SQLITE_ATTACH, "x.db", SQLITE_DENY},
        {Mode::ClientWrite, SQLITE_DETACH, "main", SQLITE_DENY},
        {Mode::ClientWrite, SQLITE_PRAGMA, "writable_schema", SQLITE_DENY},
        {Mode::ClientWrite, SQLITE_DROP_TABLE, "PrintQueue", SQLITE_DENY},
        {Mode::ClientWrite, SQLITE_TRANSACTION, "BEGIN", SQLITE_DENY},
        {Mode::Application, SQLITE_DROP_TABLE, "PrintQueue", SQLITE_OK},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, SqlAuthorizer::decide(c.mode, c.action, c.table, nullptr)) << c.action;
    EXPECT_EQ(SQLITE_DENY, SqlAuthorizer::decide(Mode::ClientRead, SQLITE_FUNCTION, nullptr, "load_extension"));
    EXPECT_EQ(SQLITE_OK, SqlAuthorizer::decide(Mode::ClientRead, SQLITE_FUNCTION, nullptr, "count"));
}

// ---- Configuration and status ----------------------------------------------------------------------------------

TEST_F(RemoteCommandsTest, ConfigurationWriteStoresTheRequestAsReceived)
{
    const QByteArray text = R"({"Title":"Sys.json","Action":"Write","XMoveSpeed":30})";
    client_->send(jsonFrame(9, text));
    const Reply written = client_->readFrame();
    EXPECT_EQ(0x5AA5, written.code);
    EXPECT_EQ("Success", written.json().value("Status").toString());
    EXPECT_EQ(30, written.json().value("XMoveSpeed").toInt());
    EXPECT_EQ(text, readAll(QStringLiteral("config/Sys.json")));
    // A read leaves the file alone and still reports success.
    const QByteArray fanBefore = readAll(QStringLiteral("config/Fan.json"));
    const Reply fan = ask(4, {{"Title", "Fan.json"}, {"Action", "Read"}});
    EXPECT_EQ(0x5AA5, fan.code);
    EXPECT_EQ("Success", fan.json().value("Status").toString());
    EXPECT_EQ(fanBefore, readAll(QStringLiteral("config/Fan.json")));
}

// A request holding `value` at `key` as the type table addresses it ("outer,inner" for a member of an object).
QJsonObject withKey(QJsonObject request, const QString& key, const QJsonValue& value)
{
    const QStringList parts = key.split(QLatin1Char(','));
    if (parts.size() == 1) {
        request.insert(key, value);
        return request;
    }
    QJsonObject inner = request.value(parts[0]).toObject();
    inner.insert(parts[1], value);
    request.insert(parts[0], inner);
    return request;
}

// Every key the printer types, written by a client with the wrong type or past its bounds, and a safety check
// switched off: refused with the key named, the file as it was, nothing set.
TEST_F(RemoteCommandsTest, ConfigurationWritesOutsideTheTypesAndBoundsAreRefusedByKey)
{
    const QJsonObject sound{
        {"Title", "Sys.json"}, {"Action", "Write"}, {"TopDropMass", 5}, {"DotDropMass", 20}, {"ZStartPos", 50000}};
    ASSERT_EQ("Success", ask(4, sound).json().value("Status").toString());
    int refusals = 0;
    for (const char* title : {"Sys.json", "Ink.json", "Air.json", "Fan.json"}) {
        const QString file = QStringLiteral("config/") + QLatin1String(title);
        const QJsonObject base{{"Title", title}, {"Action", "Write"}, {"IsSave", true}};
        const bool existed = QFile::exists(file);
        const QByteArray before = readAll(file);
        for (const TypedKey& typed : typedKeys(file)) {
            QList<QJsonValue> wrong = {typed.type == ValueType::Text ? QJsonValue(5) : QJsonValue(QStringLiteral("5"))};
            if (typed.type == ValueType::WholeNumber)
                wrong << 2.5;
            if (typed.bounded) {
                wrong << typed.least - 1;
                if (typed.most < std::numeric_limits<double>::max())
                    wrong << std::nextafter(typed.most, std::numeric_limits<double>::infinity());
            }
            for (const QJsonValue& value : wrong) {
                const QString status = ask(4, withKey(base, typed.key, value)).json().value("Status").toString();
                EXPECT_TRUE(status.startsWith("Write file Error ")) << title << " " << typed.key.toStdString();
                EXPECT_TRUE(status.contains(typed.key.split(QLatin1Char(',')).constLast()))
                    << typed.key.toStdString() << ": " << status.toStdString();
                EXPECT_EQ(before, readAll(file)) << typed.key.toStdString();
                EXPECT_EQ(existed, QFile::exists(file));
                ++refusals;
            }
        }
    }
    EXPECT_GT(refusals, 100);
    // A bound at its end is within it; a check that is on stays on.
    const QByteArray sys = readAll(QStringLiteral("config/Sys.json"));
    for (const QString& key : safetyCheckKeys(QStringLiteral("config/Sys.json"))) {
        for (const QJsonValue& off : {QJsonValue(0), QJsonValue(QJsonValue::Undefined)}) {
            QJsonObject request = sound;
            if (off.isUndefined())
                request.remove(key);
            else
                request.insert(key, off);
            const QString status = ask(4, request).json().value("Status").toString();
            EXPECT_TRUE(status.contains(key)) << status.toStdString();
            EXPECT_EQ(sys, readAll(QStringLiteral("config/Sys.json")));
        }
    }
    EXPECT_EQ("Success", ask(4, withKey(sound, "ZStartPos", 145000)).json().value("Status").toString());
    EXPECT_EQ("Success", ask(4, withKey(sound, "StartLayer", 0)).json().value("Status").toString());
    // The next test's printer has no head mass check to keep on.
    writeAll(QStringLiteral("config/Sys.json"), "{}");
    Singleton<SysConfig>::instance()->Init(QStringLiteral("config/Sys.json"));
}

// Each value as its reader takes it: the masses and the X positions and speeds through a float (the positions and
// speeds then cut to an int), the feeding times as one byte each.
TEST_F(RemoteCommandsTest, ConfigurationWritesAreJudgedAsTheirReadersReadThem)
{
    struct Case {
        const char* title;
        const char* key;
        double value;
        bool taken;
    };
    const Case cases[] = {
        {"Sys.json", "TopDropMass", 1e-50, false},
        {"Sys.json", "TopDropMass", 1e300, false},
        {"Sys.json", "TopDropMass", 1e-30, true},
        {"Sys.json", "DotDropMass", 1e-300, false},
        {"Sys.json", "XMoveSpeed", 1e308, false},
        {"Sys.json", "XMoveSpeed", 2147483520.0, true},
        {"Sys.json", "XMoveSpeed", 2147483648.0, false},
        {"Sys.json", "xPressInkPos", 3e9, false},
        {"Sys.json", "ForwardYOffset1", 1e300, false},
        {"Sys.json", "ForwardYOffset1", -12.5, true},
        {"Sys.json", "WaveFormVoltage2", 1e-60, false},
        {"Fan.json", "Nozzle1Fan,norRpm", 1e39, false},
        {"Ink.json", "PressTime", 255, true},
        {"Ink.json", "PressTime", 256, false},
        {"Ink.json", "SupFeedingTime", 300, false},
    };
    const QJsonObject fullLevels{{"Nozzle1_1", 1}, {"Nozzle1_3", 1}, {"Nozzle2_1", 1},
                                 {"Nozzle2_3", 1}, {"Nozzle3_1", 1}, {"Nozzle3_3", 1}};
    for (const Case& c : cases) {
        const QString file = QStringLiteral("config/") + QLatin1String(c.title);
        QJsonObject request{{"Title", c.title}, {"Action", "Write"}, {"IsSave", true}};
        if (QLatin1String(c.title) == QLatin1String("Ink.json"))
            request.insert("NozzleFullValue", fullLevels);
        // The head mass check, once on, stays on.
        if (QLatin1String(c.title) == QLatin1String("Sys.json")) {
            request.insert("TopDropMass", 5);
            request.insert("DotDropMass", 20);
        }
        const QByteArray before = readAll(file);
        const QString status = ask(4, withKey(request, c.key, c.value)).json().value("Status").toString();
        if (c.taken) {
            EXPECT_EQ("Success", status) << c.key << " " << c.value;
            continue;
        }
        EXPECT_TRUE(status.startsWith("Write file Error ") && status.contains(QString(c.key).section(',', -1)))
            << c.key << " " << c.value << ": " << status.toStdString();
        EXPECT_TRUE(before == readAll(file)) << c.key << " " << c.value;
    }
    writeAll(QStringLiteral("config/Sys.json"), "{}");
    Singleton<SysConfig>::instance()->Init(QStringLiteral("config/Sys.json"));
}

// An Ink.json the next start would call incomplete is not stored: every head's full level missing, or one null.
TEST_F(RemoteCommandsTest, AnInkFileWithoutEveryHeadsFullLevelIsNotStored)
{
    const QByteArray before = readAll(QStringLiteral("config/Ink.json"));
    QJsonObject oneNull{{"Nozzle1_1", 1}, {"Nozzle1_3", 1}, {"Nozzle2_1", 1}, {"Nozzle2_3", QJsonValue::Null},
                        {"Nozzle3_1", 1}, {"Nozzle3_3", 1}};
    for (const QJsonValue& full :
         {QJsonValue(QJsonValue::Undefined), QJsonValue(QJsonValue::Null), QJsonValue(oneNull)}) {
        QJsonObject request{{"Title", "Ink.json"}, {"Action", "Write"}, {"IsSave", true}, {"PressTime", 3}};
        if (!full.isUndefined())
            request.insert("NozzleFullValue", full);
        const QString status = ask(4, request).json().value("Status").toString();
        EXPECT_TRUE(status.startsWith("Write file Error ") && status.contains("Nozzle2_3")) << status.toStdString();
        EXPECT_TRUE(before == readAll(QStringLiteral("config/Ink.json")));
    }
}

TEST_F(RemoteCommandsTest, FailedConfigurationWriteKeepsTheHeldObject)
{
    // A folder where the file should be: the write fails.
    QDir().mkpath(QStringLiteral("config/Fan.json"));
    const Reply failed = ask(4, {{"Title", "Fan.json"}, {"Action", "Write"}, {"Top", 5}});
    QDir().rmdir(QStringLiteral("config/Fan.json"));
    EXPECT_TRUE(failed.json().value("Status").toString().startsWith("Write file Error "));
    EXPECT_FALSE(failed.json().contains("Top"));
    EXPECT_FALSE(Singleton<FanConfig>::instance()->object().contains("Top"));
}

TEST_F(RemoteCommandsTest, GetAndStoreCommandsAnswerTheirTitle)
{
    // The settings are one object per process: a key of this run's own, so a repeated run does not find it saved.
    static int run = 0;
    const QString key = QStringLiteral("x%1").arg(++run);
    EXPECT_EQ((QJsonObject{{"Title", "Settings"}}),
              ask(1, {{"Title", "Settings"}, {"Action", "Set"}, {key, 1}}).json());
    EXPECT_FALSE(Singleton<SettingsConfig>::instance()->object().contains(key));
    EXPECT_EQ((QJsonObject{{"Title", "Settings"}}),
              ask(1, {{"Title", "Settings"}, {"Action", "Save"}, {key, 1}}).json());
    const Reply got = ask(1, {{"Title", "Settings"}, {"Action", "Get"}});
    EXPECT_EQ(0x5AA5, got.code);
    EXPECT_EQ(1, got.json().value(key).toInt());
    EXPECT_EQ("Save", got.json().value("Action").toString());
}

TEST_F(RemoteCommandsTest, StatusHeartBeatAndMaterialBox)
{
    const Reply beat = ask(0x0102, {{"Title", "HeartBeat"}, {"Action", "Reply"}});
    EXPECT_EQ(0x0102, beat.code);
    EXPECT_EQ((QJsonObject{{"ProVer", "1.0.0"}, {"Title", "HeartBeat"}}), beat.json());
    expectNoReply(jsonFrame(1, R"({"Title":"HeartBeat"})"));
    expectNoReply(jsonFrame(1, R"({"Title":"Machine","Action":"status"})"));

    const Reply idle = ask(0x0103, {{"Title", "Machine"}, {"Action", "Status"}});
    EXPECT_EQ(0x0103, idle.code);
    EXPECT_EQ(0, idle.json().value("Percent").toInt());
    EXPECT_EQ("4.4.1.4-III", idle.json().value("FirmwareVer").toString());
    EXPECT_EQ(server_->machineId(), idle.json().value("UUID").toString());
    // A job at layer 5 of 20 with two minutes (and a half second) left.
    PrintStatus::reset(120.5);
    PrintStatus::setValue(QStringLiteral("PrintLayer"), 5);
    PrintStatus::setValue(QStringLiteral("SumLayer"), 20);
    PrintStatus::setValue(QStringLiteral("StartTime"), QStringLiteral("2026-12-14 08:00"));
    const QDateTime before = QDateTime::currentDateTime();
    const QJsonObject status = ask(0x0104, {{"Title", "Machine"}, {"Action", "Status"}}).json();
    const QDateTime after = QDateTime::currentDateTime();
    PrintStatus::reset(0);
    EXPECT_EQ(25, status.value("Percent").toInt());
    EXPECT_EQ(120, status.value("RemainingSecs").toInt());
    EXPECT_EQ("2026-12-14 08:00", status.value("StartTime").toString());
    const QString endTime = status.value("EndTime").toString();
    EXPECT_TRUE(endTime == before.addSecs(120).toString("yyyy-MM-dd hh:mm") ||
                endTime == after.addSecs(120).toString("yyyy-MM-dd hh:mm"))
        << endTime.toStdString();
    // A printer simulated 20 times faster: an hour left ends three minutes from now, as the home page says.
    wax::Clock& clock = wax::Clock::instance();
    const double scale = clock.scale();
    clock.setScale(20);
    PrintStatus::reset(3600);
    const QDateTime fastBefore = clockDateTime();
    const QString fastEnd =
        ask(0x0105, {{"Title", "Machine"}, {"Action", "Status"}}).json().value("EndTime").toString();
    const QDateTime fastAfter = clockDateTime();
    clock.setScale(scale);
    PrintStatus::reset(0);
    EXPECT_TRUE(fastEnd == fastBefore.addSecs(180).toString("yyyy-MM-dd hh:mm") ||
                fastEnd == fastAfter.addSecs(180).toString("yyyy-MM-dd hh:mm"))
        << fastEnd.toStdString();

    // No cards: every slot is empty except the bottles in use at start (support 3, structure 5).
    const Reply box = ask(1, {{"Title", "MaterialBox"}, {"Action", "Get"}});
    EXPECT_EQ(0x5AA5, box.code);
    const QJsonArray content = box.json().value("Content").toArray();
    ASSERT_EQ(4, content.size());
    const int expected[] = {2, 1, 2, 1};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(expected[i], content[i].toObject().value("Status").toInt()) << i;
        EXPECT_EQ(i >= 2, content[i].toObject().contains("Type")) << i;
        EXPECT_TRUE(content[i].toObject().value("Rest").isNull()) << "no card, no amount: " << i;
    }
}

// ---- Heads and devices -----------------------------------------------------------------------------------------

TEST_F(RemoteCommandsTest, InjectSetsTheMasksOfItsJetsAndFires)
{
    const QJsonObject request{{"Title", "Inject"}, {"nTolmChainNum", 2}, {"Row", 0}, {"Hz", 1000.5}, {"Jets", "101"}};
    const Reply fired = ask(0x0A0B, request);
    EXPECT_EQ(0x0A0B, fired.code);
    EXPECT_EQ(request, fired.json());
    {
        std::lock_guard<std::mutex> lock(boardLog_.mutex);
        EXPECT_EQ(1, (boardLog_.masks[{2, 1}]));
        EXPECT_EQ(0, (boardLog_.masks[{2, 17}]));
        EXPECT_EQ(1, (boardLog_.masks[{2, 33}]));
        ASSERT_EQ(1u, boardLog_.autofireStarts.size());
        EXPECT_EQ(2, boardLog_.autofireStarts[0].first);
        EXPECT_FLOAT_EQ(1000.5f, boardLog_.autofireStarts[0].second);
    }
    ask(1, {{"Title", "Inject"}, {"nTolmChainNum", 2}, {"Hz", 0}});
    // The masks are cleared after the answer.
    ASSERT_EQ(1, log_.countWhenAtLeast(QStringLiteral("jet firing of board 2 ended"), 1));
    std::lock_guard<std::mutex> lock(boardLog_.mutex);
    EXPECT_EQ(3 + 880, boardLog_.maskCalls);
    EXPECT_EQ(0, (boardLog_.masks[{2, 1}]));
    EXPECT_EQ(std::vector<int>{2}, boardLog_.autofireStops);
}

// A jet stop is answered as soon as the board stops firing, however long the board takes over its 880 masks; the
// firing lets the machine go (and the log says it ended) only once the masks are cleared.
TEST_F(RemoteCommandsTest, AJetStopIsAnsweredOnceTheBoardStopsFiringAndTheEndIsToldWhenDone)
{
    const QJsonObject firing{{"Title", "Inject"}, {"nTolmChainNum", 2}, {"Row", 0}, {"Hz", 1000}, {"Jets", "1"}};
    ASSERT_EQ(firing, ask(0x0A0B, firing).json());
    {
        std::lock_guard<std::mutex> lock(boardLog_.mutex);
        boardLog_.holdNextMask = true;
    }
    const QJsonObject stop{{"Title", "Inject"}, {"nTolmChainNum", 2}, {"Hz", 0}};
    const Reply stopped = ask(0x0A0C, stop);
    {
        std::lock_guard<std::mutex> lock(boardLog_.mutex);
        EXPECT_EQ(1, (boardLog_.masks[{2, 1}])) << "answered before the masks are cleared";
        EXPECT_EQ(std::vector<int>{2}, boardLog_.autofireStops);
    }
    EXPECT_EQ(stop, stopped.json());
    EXPECT_EQ(0, log_.count(QStringLiteral("jet firing of board 2 ended")));
    boardLog_.releaseMask();
    // The next request of the client comes after the stop's work: the machine is free for another firing.
    const QJsonObject next{{"Title", "Inject"}, {"nTolmChainNum", 1}, {"Row", 0}, {"Hz", 500}, {"Jets", "1"}};
    EXPECT_EQ(next, ask(0x0A0D, next).json());
    EXPECT_EQ(1, log_.count(QStringLiteral("jet firing of board 2 ended")));
    std::lock_guard<std::mutex> lock(boardLog_.mutex);
    EXPECT_EQ(0, (boardLog_.masks[{2, 1}]));
    EXPECT_EQ(0, (boardLog_.masks[{2, 880}]));
}

TEST_F(RemoteCommandsTest, DropMassOfOneWaxFiresOnlyTheNamedHead)
{
    ask(1, {{"Title", "Device"}, {"Device", "DropMass"}, {"Nozzle", "Support"}, {"Head", 2}, {"Hz", 500}, {"Cnt", 9}});
    // The reply goes out before the firing: wait for the start (the bound only keeps a broken run from hanging).
    for (int i = 0; i < kClientNetMs / 10; ++i) {
        std::lock_guard<std::mutex> lock(boardLog_.mutex);
        if (!boardLog_.autofireStarts.empty())
            break;
        QThread::msleep(10);
    }
    std::lock_guard<std::mutex> lock(boardLog_.mutex);
    ASSERT_EQ(1u, boardLog_.autofireStarts.size());
    EXPECT_EQ(2, boardLog_.autofireStarts[0].first);
    EXPECT_EQ(9u, boardLog_.fireCounts[0]);
    for (int board = 1; board <= 3; ++board) {
        EXPECT_EQ(1, (boardLog_.masks[{board, 16 * 54 + 14}]));
        EXPECT_EQ(0, (boardLog_.masks[{board, 3}]));
    }
}

TEST_F(RemoteCommandsTest, WaveformIsReadWholeAndWrittenOnlyWhereGiven)
{
    {
        std::lock_guard<std::mutex> lock(boardLog_.mutex);
        boardLog_.waveform[0].time = 1.5f;
        boardLog_.waveform[0].drive = 3;
        boardLog_.waveform[2].volts = 7;
    }
    const Reply got = ask(1, {{"Title", "WaveForm"}, {"nTolmChainNum", 1}, {"Action", "Get"}});
    EXPECT_EQ(255, got.json().value("WaveKnotCount").toInt());
    EXPECT_EQ(255, got.json().value("WaveKnots").toArray().size());
    EXPECT_EQ(3, got.json().value("WaveKnots").toArray()[0].toObject().value("drive").toInt());

    const QJsonArray knots{QJsonObject{{"timeUs", 2.0}, {"voltageV", 10.0}, {"scalable", true}},
                           QJsonObject{{"timeUs", 4.0}, {"voltageV", 20.0}}};
    const Reply set = ask(1, {{"Title", "WaveForm"}, {"nTolmChainNum", 1}, {"Action", "Set"}, {"WaveKnots", knots}});
    EXPECT_EQ(0, set.json().value("SetWaveform").toInt());
    {
        std::lock_guard<std::mutex> lock(boardLog_.mutex);
        EXPECT_FLOAT_EQ(2.0f, boardLog_.waveform[0].time);
        EXPECT_EQ(3u, boardLog_.waveform[0].drive);
        EXPECT_FLOAT_EQ(20.0f, boardLog_.waveform[1].volts);
        EXPECT_FLOAT_EQ(7.0f, boardLog_.waveform[2].volts);
        // A waveform that cannot be read is not written.
        boardLog_.getWaveformStatus = -3;
    }
    const Reply refused = ask(1,
                              {{"Title", "WaveForm"}, {"nTolmChainNum", 1}, {"Action", "Set"}, {"WaveKnots", knots}});
    EXPECT_EQ(-3, refused.json().value("SetWaveform").toInt());
    std::lock_guard<std::mutex> lock(boardLog_.mutex);
    EXPECT_EQ(1, boardLog_.setWaveformCalls);
}

TEST_F(RemoteCommandsTest, TestPrintWithoutImagesAnswersWithTheRequest)
{
    const QJsonObject request{{"Title", "Device"}, {"Device", "Print"}, {"Graph", "Line"},
                              {"Color", "Sup"},    {"StartPos", 10},    {"YOffset1", 1}};
    const Reply printed = ask(0x0C0D, request);
    EXPECT_EQ(0x0C0D, printed.code);
    EXPECT_EQ(request, printed.json());
}

// A test print asked for during a job touches nothing of the job's: its layer images keep what they hold and its
// layer files stay; the request is answered as always.
TEST_F(RemoteCommandsTest, ATestPrintDuringAJobLeavesTheJobsImagesAndLayerFiles)
{
    SliceToImage* slicer = Singleton<SliceToImage>::instance();
    writeAll(QStringLiteral("model/job.mrv"), modelFileOf("picture"));
    ASSERT_EQ(0, slicer->loadModelParams(QStringLiteral("job.mrv")));
    slicer->lineToLayerImage(0xFF, 0, 10); // columns in the support image, the job's stand-in
    const QImage modelImage = slicer->modelLayerImage().copy();
    const QImage supportImage = slicer->supportLayerImage().copy();
    QDir().mkpath(QFileInfo(slicer->modelLayerPath(1)).path());
    for (int layer : {1, 31}) {
        writeAll(slicer->modelLayerPath(layer), "model layer");
        writeAll(slicer->supportLayerPath(layer), "support layer");
    }
    for (PrintState state : {PrintState::Printing, PrintState::Paused}) {
        PrintStatus::setState(state);
        for (const char* graph : {"Image", "Line", "Dot"}) {
            const QJsonObject request{{"Title", "Device"}, {"Device", "Print"}, {"Graph", graph}, {"Layer", 31},
                                      {"Color", "Sup"},    {"DotSpace", 3},     {"StartPos", 10}};
            EXPECT_EQ(request, ask(0x0C0E, request).json()) << graph;
            EXPECT_EQ(modelImage, slicer->modelLayerImage()) << graph;
            EXPECT_EQ(supportImage, slicer->supportLayerImage()) << graph;
            for (int layer : {1, 31}) {
                EXPECT_EQ(QByteArray("model layer"), readAll(slicer->modelLayerPath(layer))) << graph;
                EXPECT_EQ(QByteArray("support layer"), readAll(slicer->supportLayerPath(layer))) << graph;
            }
        }
    }
    PrintStatus::setState(PrintState::Idle);
    EXPECT_EQ(6, log_.count(QStringLiteral("test print refused while a job runs")));
}

// Two connections' machine actions never overlap. While the displaced client's jet firing is still being set up,
// each machine action of the newcomer is refused as busy in its command's own reply and touches nothing; a stop is
// no action and is not refused. Once the first action has ended, the newcomer's runs.
TEST_F(RemoteCommandsTest, AMachineActionIsRefusedAsBusyWhileAnotherConnectionsActionRuns)
{
    const auto compact = [](const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); };
    const auto busy = [](QJsonObject object) {
        object.insert("Error", "busy");
        return object;
    };
    {
        std::lock_guard<std::mutex> lock(boardLog_.mutex);
        boardLog_.holdNextStart = true;
    }
    const QJsonObject firing{{"Title", "Inject"}, {"nTolmChainNum", 1}, {"Row", 0}, {"Hz", 1000}, {"Jets", "1"}};
    client_->send(jsonFrame(0x0D01, compact(firing)));
    ASSERT_TRUE(boardLog_.waitStartHeld());
    RemoteClient newcomer(port_);
    ASSERT_TRUE(newcomer.connected());

    const QJsonObject otherFiring{{"Title", "Inject"}, {"nTolmChainNum", 2}, {"Row", 0}, {"Hz", 500}, {"Jets", "1"}};
    const std::vector<QJsonObject> echoedActions{
        otherFiring,
        {{"Title", "Device"}, {"Device", "Print"}, {"Graph", "Line"}, {"Color", "Sup"}, {"StartPos", 10}},
        {{"Title", "Device"}, {"Device", "DropMass"}, {"Nozzle", "All"}, {"Hz", 500}, {"Cnt", 3}},
    };
    for (const QJsonObject& action : echoedActions) {
        newcomer.send(jsonFrame(0x0D10, compact(action)));
        const Reply reply = newcomer.readFrame();
        EXPECT_EQ(0x0D10, reply.code) << compact(action).constData();
        EXPECT_EQ(busy(action), reply.json()) << compact(action).constData();
    }
    // The axis move's answer (the positions) goes with the fixed code.
    newcomer.send(jsonFrame(0x0D11, compact({{"Title", "Device"}, {"Device", "Support"}, {"Axis", "X"}, {"Pos", 5}})));
    const Reply axis = newcomer.readFrame();
    EXPECT_EQ(0x5AA5, axis.code);
    EXPECT_EQ("busy", axis.json().value("Error").toString());
    // A motion frame through the bus: refused as every refused frame is, nine zero bytes.
    newcomer.send(frame(0x0D12, 0xAA, 0x01, QByteArray("\x02\x86\x00\x00\x00\x00\x00\x00\x00", 9)));
    EXPECT_EQ(QByteArray(9, '\0'), newcomer.readFrame().payload);
    // The log names who holds the machine.
    EXPECT_EQ(5, log_.count(QStringLiteral("refused: the machine is held by the remote client 127.0.0.1:")));

    {
        std::lock_guard<std::mutex> lock(boardLog_.mutex);
        EXPECT_TRUE(boardLog_.autofireStarts.empty());
    }
    // The stop waits for the boards the firing holds, then runs.
    const QJsonObject stop{{"Title", "Inject"}, {"nTolmChainNum", 2}, {"Hz", 0}};
    newcomer.send(jsonFrame(0x0D13, compact(stop)));
    ASSERT_TRUE(newcomer.serverTookEverything());

    boardLog_.releaseStart();
    EXPECT_EQ(firing, client_->readFrame().json());
    EXPECT_EQ(stop, newcomer.readFrame().json());
    {
        std::lock_guard<std::mutex> lock(boardLog_.mutex);
        EXPECT_EQ(std::vector<int>{2}, boardLog_.autofireStops);
    }
    // A stop of another board (or of none) frees nothing: board 1 still fires for the first client.
    for (const int board : {2, 3, 9, 0, -1}) {
        newcomer.send(jsonFrame(0x0D15, compact({{"Title", "Inject"}, {"nTolmChainNum", board}, {"Hz", 0}})));
        newcomer.readFrame();
        newcomer.send(jsonFrame(0x0D14, compact(otherFiring)));
        EXPECT_EQ(busy(otherFiring), newcomer.readFrame().json()) << "after a stop of board " << board;
    }
    // The stop of the board that fires frees the machine.
    newcomer.send(jsonFrame(0x0D16, compact({{"Title", "Inject"}, {"nTolmChainNum", 1}, {"Hz", 0}})));
    newcomer.readFrame();
    newcomer.send(jsonFrame(0x0D14, compact(otherFiring)));
    EXPECT_EQ(otherFiring, newcomer.readFrame().json());
    std::lock_guard<std::mutex> lock(boardLog_.mutex);
    ASSERT_EQ(2u, boardLog_.autofireStarts.size());
    EXPECT_EQ(1, boardLog_.autofireStarts[0].first);
    EXPECT_EQ(2, boardLog_.autofireStarts[1].first);
}

TEST(NormValuesTest, ShiftHoldsBetweenTheLimits)
{
    EXPECT_EQ(63, RemoteCommandSet::shiftedNormValue(60, 10, 4));
    EXPECT_EQ(4, RemoteCommandSet::shiftedNormValue(5, -10, 4));
    // A large shift up ends at the top, not wrapped into the lower limit.
    EXPECT_EQ(63, RemoteCommandSet::shiftedNormValue(63, 100, 0));
    EXPECT_EQ(30, RemoteCommandSet::shiftedNormValue(20, 10, 0));
}

TEST_F(RemoteCommandsTest, DropVelocityShiftsPerColourAndNamesFilesSafely)
{
    {
        std::lock_guard<std::mutex> lock(boardLog_.mutex);
        boardLog_.misc.usesJetCorrections = 1;
        boardLog_.misc.rowCount = 2;
        boardLog_.misc.jetCount = 8;
        std::strcpy(boardLog_.misc.serial, "../evil");
        boardLog_.norms = {10, 10, 10, 10, 60, 60, 5, 5};
    }
    const Reply shifted = ask(1, {{"Title", "Device"},
                                  {"Device", "DropVelocity"},
                                  {"TolmChainNum", 2},
                                  {"SupOffset", 10},
                                  {"StrOffset", -10},
                                  {"normFactory", false}});
    EXPECT_EQ(0x5AA5, shifted.code);
    EXPECT_EQ((QJsonObject{{"Status", 0}}), shifted.json());
    EXPECT_EQ(QByteArray("10\n10\n10\n10\n60\n60\n5\n5\n"), readAll(QStringLiteral("head2_original.norm")));
    {
        std::lock_guard<std::mutex> lock(boardLog_.mutex);
        EXPECT_EQ((std::vector<std::uint8_t>{20, 20, 0, 0, 63, 63, 0, 0}), boardLog_.loadedNorms);
        // Four colours: the third is no wax; only the original values are written.
        boardLog_.misc.rowCount = 4;
        std::strcpy(boardLog_.misc.serial, "H7");
    }
    EXPECT_EQ(
        4095,
        ask(1, {{"Title", "Device"}, {"Device", "DropVelocity"}, {"TolmChainNum", 2}}).json().value("Status").toInt());
    EXPECT_TRUE(QFile::exists(QStringLiteral("H7_original.norm")));
    EXPECT_FALSE(QFile::exists(QStringLiteral("H7_edited.norm")));
}

// ---- Machine bus and temperature profiles ----------------------------------------------------------------------

TEST(BusPassageTest, OnlyTheApplicationsOwnCommandsPass)
{
    EXPECT_TRUE(passesThrough(2, 0x82));
    EXPECT_TRUE(passesThrough(3, 0x37));
    EXPECT_TRUE(passesThrough(5, 0x73));
    EXPECT_TRUE(passesThrough(6, 0x46));
    // The firmware-update commands, nodes the machine does not have, command 0.
    for (std::uint8_t command : {0x02, 0x03, 0x04, 0x05})
        for (std::uint32_t node = 2; node <= 8; ++node)
            EXPECT_FALSE(passesThrough(node, command)) << node << " " << int(command);
    EXPECT_FALSE(passesThrough(7, 0x01));
    EXPECT_FALSE(passesThrough(258, 0x82));
    EXPECT_FALSE(passesThrough(2, 0x00));
}

TEST_F(RemoteCommandsTest, RefusedPassThroughIsAnsweredWithNineZeroBytes)
{
    client_->send(frame(7, 0xAA, 0x01, QByteArray("\x02\x02\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 9)));
    const Reply reply = client_->readFrame();
    EXPECT_EQ(0x5AA5, reply.code);
    EXPECT_EQ(0xFFFF, reply.typeSub);
    EXPECT_EQ(QByteArray(9, '\0'), reply.payload);
    EXPECT_EQ(1, log_.count(QStringLiteral("bus frame not passed through: node 2 command 02")));
}

TEST_F(RemoteCommandsTest, ProfilesAreStoredAndReadBackWithinTheFour)
{
    QByteArray record(256, '\0');
    record[0] = 1;
    for (int i = 0; i < 9; ++i)
        record[1 + i] = char(70 + i);
    for (int k = 0; k < 7; ++k)
        record[22 + k] = char(80 + k);
    record[21] = 0x55; // a command byte the network may not change
    client_->send(frame(0x0311, 0xAA, 0x03, record));
    const Reply stored = client_->readFrame(20000);
    ASSERT_TRUE(stored.received);
    EXPECT_EQ(0x0311, stored.code);
    EXPECT_EQ(0xAA03, stored.typeSub);
    ASSERT_EQ(256, stored.payload.size());
    EXPECT_EQ(record.mid(1, 9), stored.payload.mid(1, 9));
    EXPECT_EQ(record.mid(22, 7), stored.payload.mid(22, 7));
    EXPECT_EQ(char(kHeaterChannels[0].setCommand), stored.payload[21]);
    const QByteArray file = readAll(QStringLiteral("config/temp.bin"));
    ASSERT_EQ(int(TempTables::kFileBytes), file.size());
    EXPECT_EQ(record.mid(1, 9), file.mid(781, 9));
    EXPECT_EQ(record.mid(22, 7), file.mid(25, 7));

    // A number past the four profiles reads and changes nothing: a zero record with its number.
    client_->send(frame(0x0312, 0xAA, 0x02, QByteArray(1, char(200))));
    const Reply outside = client_->readFrame(20000);
    EXPECT_EQ(0xAA02, outside.typeSub);
    QByteArray expected(256, '\0');
    expected[0] = char(200);
    EXPECT_EQ(expected, outside.payload);
    record[0] = char(9);
    client_->send(frame(0x0313, 0xAA, 0x03, record));
    expected[0] = char(9);
    EXPECT_EQ(expected, client_->readFrame(20000).payload);
    EXPECT_EQ(file, readAll(QStringLiteral("config/temp.bin")));
}

TEST_F(RemoteCommandsTest, MaterialBoxAnswersABottleWhoseCardWasNotReadAsUnknown)
{
    // The service is there, its cards not read (no reader): no bottle's amount is known.
    BackgroundService* service = Singleton<BackgroundService>::instance();
    ASSERT_FALSE(service->materialBottles().amountKnown(3));
    const QJsonArray content = ask(1, {{"Title", "MaterialBox"}, {"Action", "Get"}}).json().value("Content").toArray();
    ASSERT_EQ(4, content.size());
    for (int i = 0; i < 4; ++i) {
        const QJsonObject slot = content[i].toObject();
        EXPECT_TRUE(slot.contains("Rest")) << i;
        EXPECT_TRUE(slot.value("Rest").isNull()) << "slot " << i + 2 << " answered " << slot.value("Rest").toInt();
    }
    // The other cases run without the service.
    delete service;
    Singleton<BackgroundService>::existing() = nullptr;
}
