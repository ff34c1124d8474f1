// The running job's mark where nothing new can be written from some layer on (a full disk, a folder where no file
// may be made or renamed): the mark written at the job's start holds its room, so that the job's end still reaches
// it and the next start files what was printed, not the layer where the disk ran out.
#include "SmallDisk.h"
#include "WorkFolderFixture.h"

#include "core/ConfigAccessors.h"
#include "core/DamagedFiles.h"
#include "core/EventHandler.h"
#include "core/FileWriteNotices.h"
#include "core/JobMark.h"
#include "core/JsonConfig.h"
#include "core/Singleton.h"
#include "core/DatabaseSchema.h"
#include "core/SqliteUtil.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <optional>
#include <ostream>

namespace {

constexpr int kToolMs = 60000;

bool chattr(const QString& flag, const QString& folder)
{
    QProcess tool;
    tool.start(QStringLiteral("chattr"), {flag, folder});
    return tool.waitForFinished(kToolMs) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

enum class Blocked { DiskFull, FolderUnwritable };

struct BlockedCase {
    Blocked blocked;
    const char* name;
};

void PrintTo(const BlockedCase& blocked, std::ostream* out)
{
    *out << blocked.name;
}

const BlockedCase kBlocked[] = {{Blocked::DiskFull, "DiskFull"}, {Blocked::FolderUnwritable, "FolderUnwritable"}};

// The log lines that tell a mark written over its own room.
int g_inPlaceLines = 0;
void countInPlaceLines(QtMsgType, const QMessageLogContext&, const QString& message)
{
    g_inPlaceLines += message.contains(QStringLiteral("written over its own room")) ? 1 : 0;
}

class JobMarkTest : public WorkFolderFixture, public ::testing::WithParamInterface<BlockedCase> {
protected:
    void TearDown() override
    {
        if (immutable_)
            chattr(QStringLiteral("-i"), path(QStringLiteral("app")));
        WorkFolderFixture::TearDown();
    }
    bool immutable_ = false;
};

TEST_P(JobMarkTest, TheJobsEndReachesTheMarkItStartedWith)
{
    const QString app = path(QStringLiteral("app"));
    ASSERT_TRUE(QDir().mkpath(app));
    std::optional<SmallDisk> disk;
    if (GetParam().blocked == Blocked::DiskFull && !disk.emplace(app, 64).mounted())
        GTEST_SKIP() << disk->whyNot();
    ASSERT_TRUE(QDir::setCurrent(app));

    JobRecord job;
    job.modelName = QStringLiteral("hook.mrv");
    job.startTime = QStringLiteral("2026-12-16 10:00");
    job.sumLayer = 20;
    for (; job.printLayer <= 8; ++job.printLayer)
        ASSERT_TRUE(writeJobMark(job));
    --job.printLayer;

    if (GetParam().blocked == Blocked::DiskFull) {
        disk->fill();
    } else {
        immutable_ = chattr(QStringLiteral("+i"), app);
        if (!immutable_)
            GTEST_SKIP() << "the folder's file system takes no immutable flag";
    }
    // The new file and the rename that an ordinary write needs are refused from here on.
    QFile probe(QStringLiteral("probe"));
    EXPECT_FALSE(probe.open(QIODevice::WriteOnly) && probe.write(QByteArray(8192, 'x')) == 8192 && probe.flush());
    probe.close();

    g_inPlaceLines = 0;
    qInstallMessageHandler(countInPlaceLines);
    for (job.printLayer = 9; job.printLayer <= 20; ++job.printLayer)
        EXPECT_TRUE(writeJobMark(job)) << job.printLayer;
    qInstallMessageHandler(nullptr);
    EXPECT_EQ(g_inPlaceLines, 1) << "told once while the ordinary write fails";
    job.printLayer = 20;
    job.endTime = QStringLiteral("2026-12-16 10:20");
    job.queueStatus = kQueueCompleted;
    job.icon = QStringLiteral("{end}");
    EXPECT_TRUE(writeJobMark(job));

    const std::optional<JobRecord> mark = readJobMark();
    ASSERT_TRUE(mark);
    EXPECT_EQ(mark->printLayer, 20);
    EXPECT_EQ(mark->sumLayer, 20);
    EXPECT_EQ(mark->endTime, job.endTime);
    EXPECT_EQ(mark->icon, job.icon);
    EXPECT_FALSE(mark->markStale);
    EXPECT_EQ(filingStatusOf(*mark), kQueueCompleted);
    ASSERT_TRUE(QDir::setCurrent(path(QStringLiteral("."))));
}

// The job printed to its end, its counters and its record kept in memory only: the close leaves the job in its mark
// with the counters the run held, so that the next start files the job and its layers in the usage counters.
TEST_P(JobMarkTest, AJobTheRunCouldNotFileKeepsItsCountsForTheNextStart)
{
    const QString app = path(QStringLiteral("app"));
    ASSERT_TRUE(QDir().mkpath(app + QStringLiteral("/config")));
    std::optional<SmallDisk> disk;
    if (GetParam().blocked == Blocked::DiskFull && !disk.emplace(app, 256).mounted())
        GTEST_SKIP() << disk->whyNot();
    ASSERT_TRUE(QDir().mkpath(app + QStringLiteral("/config")));
    ASSERT_TRUE(QDir::setCurrent(app));
    writeAll(QStringLiteral("config/UseInfo.json"), QByteArrayLiteral(R"({"PrintingTotalLayer": 100})"));
    UseInfoConfig* usage = Singleton<UseInfoConfig>::instance();
    ASSERT_TRUE(usage->Init(QStringLiteral("config/UseInfo.json")));
    {
        SqliteUtil database;
        updateDatabaseSchema(database);
    }

    JobRecord job;
    job.modelName = QStringLiteral("hook.mrv");
    job.startTime = QStringLiteral("2026-12-16 10:00");
    job.sumLayer = 20;
    const auto printLayer = [&](int layer) {
        usage->insert(QStringLiteral("PrintingTotalLayer"), 100 + layer);
        const bool saved = usage->save();
        job.printLayer = layer;
        job.usageLayers = 100 + layer;
        EXPECT_TRUE(writeJobMark(job)) << layer;
        return saved;
    };
    for (int layer = 1; layer <= 8; ++layer)
        ASSERT_TRUE(printLayer(layer));
    if (GetParam().blocked == Blocked::DiskFull) {
        disk->fill();
    } else {
        immutable_ = chattr(QStringLiteral("+i"), app) && chattr(QStringLiteral("+i"), app + QStringLiteral("/config"));
        if (!immutable_)
            GTEST_SKIP() << "the folder's file system takes no immutable flag";
    }
    for (int layer = 9; layer <= 20; ++layer)
        EXPECT_FALSE(printLayer(layer)) << layer;
    job.endTime = QStringLiteral("2026-12-16 10:20");
    job.queueStatus = kQueueCompleted;
    job.icon = QStringLiteral("{end}");
    EXPECT_TRUE(writeJobMark(job));
    // What the run keeps of the job it could not file: its record, without the counters' figures.
    JobRecord kept = job;
    kept.usageLayers = -1;
    kept.usageHours = -1;
    keepUnfiledJob(kept);

    fileUnfiledJobAtClose();
    ASSERT_TRUE(QFile::exists(jobMarkPath())) << "the record could not be written: the mark keeps the job";
    if (disk)
        ASSERT_TRUE(QFile::remove(QStringLiteral(".filler")));
    else
        ASSERT_TRUE(chattr(QStringLiteral("-i"), app + QStringLiteral("/config")) && chattr(QStringLiteral("-i"), app));
    immutable_ = false;

    // The next start: the counters as their file has them.
    ASSERT_TRUE(usage->Init(QStringLiteral("config/UseInfo.json")));
    ASSERT_EQ(usage->getDouble(QStringLiteral("PrintingTotalLayer")), 108);
    const std::optional<JobRecord> filed = fileInterruptedJob();
    ASSERT_TRUE(filed);
    takeInterruptedJob();
    EXPECT_EQ(filed->printLayer, 20);
    EXPECT_EQ(filed->queueStatus, kQueueCompleted);
    EXPECT_FALSE(filed->markStale);
    EXPECT_FALSE(QFile::exists(jobMarkPath()));
    UseInfoConfig reread;
    ASSERT_TRUE(reread.Init(QStringLiteral("config/UseInfo.json")));
    EXPECT_EQ(reread.getDouble(QStringLiteral("PrintingTotalLayer")), 120);
    usage->Init(QString());
    ASSERT_TRUE(QDir::setCurrent(path(QStringLiteral("."))));
}

INSTANTIATE_TEST_SUITE_P(AllBlocks, JobMarkTest, ::testing::ValuesIn(kBlocked),
                         [](const ::testing::TestParamInfo<BlockedCase>& info) {
                             return std::string(info.param.name);
                         });

// A full disk is named to the operator (an active event, the files it keeps from being written) from the first write
// that meets it, the job's mark that still fits its own room included, until those files are written again.
TEST(FullDiskNotice, NamesTheFilesAFullDiskKeepsUntilTheyAreWrittenAgain)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString before = QDir::currentPath();
    const QString app = root.filePath(QStringLiteral("app"));
    ASSERT_TRUE(QDir().mkpath(app));
    SmallDisk disk(app, 64);
    if (!disk.mounted())
        GTEST_SKIP() << disk.whyNot();
    ASSERT_TRUE(QDir::setCurrent(app));
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("config")));
    JsonConfig usage;
    {
        QFile counters(QStringLiteral("config/UseInfo.json"));
        ASSERT_TRUE(counters.open(QIODevice::WriteOnly) && counters.write(R"({"PrintingTotalLayer": 20})") > 0);
    }
    ASSERT_TRUE(usage.Init(QStringLiteral("config/UseInfo.json")));
    JobRecord job;
    job.modelName = QStringLiteral("hook.mrv");
    job.sumLayer = 20;
    ASSERT_TRUE(writeJobMark(job));
    EXPECT_FALSE(EventHandler::isEventActive(kDiskFullEvent));

    disk.fill();
    job.printLayer = 9;
    EXPECT_TRUE(writeJobMark(job)) << "the mark fits its own room";
    EXPECT_TRUE(EventHandler::isEventActive(kDiskFullEvent));
    usage.insert(QStringLiteral("PrintingTotalLayer"), 26);
    EXPECT_FALSE(usage.save());
    EXPECT_EQ(filesKeptByFullDisk(),
              (QStringList{QStringLiteral("printjob.json"), QStringLiteral("config/UseInfo.json")}));
    EXPECT_TRUE(EventHandler::activeEvents().value(kDiskFullEvent).contains(QStringLiteral("config/UseInfo.json")));
    EXPECT_TRUE(fileWriteProblemsText().contains(QStringLiteral("printjob.json, config/UseInfo.json")));

    ASSERT_TRUE(QFile::remove(QStringLiteral(".filler")));
    EXPECT_TRUE(usage.save());
    EXPECT_TRUE(EventHandler::isEventActive(kDiskFullEvent)) << "the mark has not been written anew yet";
    EXPECT_TRUE(writeJobMark(job));
    EXPECT_FALSE(EventHandler::isEventActive(kDiskFullEvent));
    EXPECT_TRUE(fileWriteProblemsText().isEmpty());
    removeJobMark();
    ASSERT_TRUE(QDir::setCurrent(before));
}

// A mark that cannot be trusted to tell the job to its end is filed with what it knows and the hedge that more may
// have been printed, whatever its name: one torn by a cut in the middle of its update in place (old and new bytes
// mixed), and one the layer counter went past (the job printed on where its mark could not follow).
class UntrustedMarkTest : public WorkFolderFixture {
protected:
    void SetUp() override
    {
        WorkFolderFixture::SetUp();
        ASSERT_TRUE(QDir().mkpath(QStringLiteral("config")));
        counters(0);
        takeDamagedFiles();
    }
    void TearDown() override
    {
        removeJobMark();
        Singleton<UseInfoConfig>::instance()->Init(QString());
        WorkFolderFixture::TearDown();
    }
    static void counters(double layers)
    {
        writeAll(QStringLiteral("config/UseInfo.json"),
                 QStringLiteral(R"({"PrintingTotalLayer": %1})").arg(layers).toUtf8());
        ASSERT_TRUE(Singleton<UseInfoConfig>::instance()->Init(QStringLiteral("config/UseInfo.json")));
    }
    static JobRecord jobAt(int layer)
    {
        JobRecord job;
        job.modelName = QStringLiteral("hook.mrv");
        job.startTime = QStringLiteral("2026-12-16 10:00");
        job.endTime = QStringLiteral("2026-12-16 10:%1").arg(layer, 2, 10, QLatin1Char('0'));
        job.printLayer = layer;
        job.sumLayer = 20;
        job.usageLayers = 100 + layer;
        return job;
    }
};

TEST_F(UntrustedMarkTest, ATornUpdateIsFiledAsFarAsItGoesAndNamed)
{
    ASSERT_TRUE(writeJobMark(jobAt(8)));
    const QByteArray before = readAll(jobMarkPath());
    ASSERT_TRUE(writeJobMark(jobAt(9)));
    const QByteArray after = readAll(jobMarkPath());
    ASSERT_EQ(before.size(), after.size()) << "the update goes over the same room";
    int torn = 0;
    for (int cut = 0; cut <= after.size(); cut += 48) {
        const QByteArray mixed = after.left(cut) + before.mid(cut);
        writeAll(jobMarkPath(), mixed);
        takeDamagedFiles();
        const std::optional<JobRecord> mark = readJobMark();
        QFile::remove(jobMarkPath() + QStringLiteral(".unreadable"));
        if (!mark) {
            EXPECT_EQ(takeDamagedFiles().size(), 1u) << "an unreadable mark is named, cut at " << cut;
            continue;
        }
        const bool whole = mixed == before || mixed == after;
        EXPECT_EQ(mark->markStale, !whole) << cut;
        EXPECT_GE(mark->printLayer, 8) << cut;
        EXPECT_LE(mark->printLayer, 9) << cut;
        if (!whole) {
            ++torn;
            const QList<DamagedFile> named = takeDamagedFiles();
            ASSERT_EQ(named.size(), 1u) << cut;
            EXPECT_EQ(named[0].file, jobMarkPath());
        }
    }
    EXPECT_GT(torn, 0) << "some cuts leave a mark that reads as JSON";
}

TEST_F(UntrustedMarkTest, ALayerCounterPastTheMarkFilesTheLayersItCounted)
{
    const struct {
        const char* name;
        double counted; // the layer counter on disk at the start
        bool stale;     // the mark renamed stale by the job
        int filedLayer;
        bool hedged;
    } cases[] = {
        {"crash after the mark", 108, false, 8, false},
        {"counter saved before the mark", 107, false, 8, false},
        {"printed on, the mark unwritable", 120, false, 20, true},
        {"one more layer than marked", 109, false, 9, true},
        {"printed on, renamed stale", 115, true, 15, true},
        {"renamed stale, nothing counted since", 108, true, 8, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeJobMark(jobAt(8)));
        if (c.stale)
            markJobMarkStale();
        counters(c.counted);
        const std::optional<JobRecord> mark = readJobMark();
        ASSERT_TRUE(mark);
        EXPECT_EQ(mark->printLayer, c.filedLayer);
        EXPECT_EQ(mark->markStale, c.hedged);
        EXPECT_EQ(filingStatusOf(*mark), c.filedLayer == 20 ? kQueueCompleted : kQueueAborted);
        removeJobMark();
    }
}

// The filing's key is written into the mark before the record: a mark the layer counter went past, written again so,
// keeps the hedge and how far the mark saw itself, for the start that files it next.
TEST_F(UntrustedMarkTest, AMarkWrittenAgainKeepsTheLayersTheCounterCounted)
{
    ASSERT_TRUE(writeJobMark(jobAt(8)));
    counters(120);
    std::optional<JobRecord> mark = readJobMark();
    ASSERT_TRUE(mark);
    ASSERT_EQ(mark->printLayer, 20);
    // No record can be written here (the folder's database has no tables): the mark stays, with its key.
    ASSERT_FALSE(fileMarkedJob(*mark));
    const QJsonObject written = QJsonDocument::fromJson(readAll(jobMarkPath())).object();
    EXPECT_FALSE(written.value(QStringLiteral("Icon")).toString().isEmpty());
    EXPECT_EQ(written.value(QStringLiteral("CountedLayers")).toInt(), 12);

    const std::optional<JobRecord> again = readJobMark();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->printLayer, 20);
    EXPECT_EQ(again->countedLayers, 12) << "the mark saw layer 8";
    EXPECT_TRUE(again->markStale);
    EXPECT_EQ(again->icon, mark->icon);
    EXPECT_EQ(filingStatusOf(*again), kQueueCompleted);
}

} // namespace
