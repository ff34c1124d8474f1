// The running job's mark where nothing new can be written from some layer on (a full disk, a folder where no file
// may be made or renamed): the mark written at the job's start holds its room, so that the job's end still reaches
// it and the next start files what was printed, not the layer where the disk ran out.
#include "SmallDisk.h"
#include "WorkFolderFixture.h"

#include "core/EventHandler.h"
#include "core/FileWriteNotices.h"
#include "core/JobMark.h"
#include "core/JsonConfig.h"

#include <QDir>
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

    for (job.printLayer = 9; job.printLayer <= 20; ++job.printLayer)
        EXPECT_TRUE(writeJobMark(job)) << job.printLayer;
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

} // namespace
