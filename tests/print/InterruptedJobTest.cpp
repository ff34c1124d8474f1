// A job ended from outside: SIGKILL (as a power loss would) at a table of points, and SIGTERM (as a service stop
// would) mid-layer and during the cleaning. The job runs in a process of its own (print_job_child) against the
// machine-sim program; the test plays the next start with the start-up's own filing of the job it left.
#include "PrintTestSupport.h"
#include "SimulatedMachine.h"

#include "core/DatabaseSchema.h"
#include "core/JobMark.h"
#include "core/SqliteUtil.h"
#include "core/WorkPaths.h"
#include "machine/Usb2Can.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QProcess>
#include <QSqlQueryModel>
#include <QSqlRecord>

#include <csignal>

#include <signal.h>
#include <unistd.h>

namespace {

constexpr int kLayers = 20;
// Real-time safety nets only: the child's job runs on its own simulated clock.
constexpr int kRealLimitMs = 120000;

QByteArray sysJson()
{
    const QJsonObject sys{{"LevelSpeed", 300},      {"ZStartPos", 50000},       {"ForwardStartPos", 100},
                          {"ReverseStartPos", 200}, {"XMoveSpeed", 400},        {"StartLayer", 1},
                          {"TopDropMass", 0},       {"YCleanPos", 0},           {"PullInkStack", 60000},
                          {"xPressInkPos", 70000},  {"zPressScrapPos", 140000}, {"XScrapEndPos", 0},
                          {"xPreDaoMo", 50000},     {"xDaoMoPos", 52000},       {"zDaoMoPos", 130000},
                          {"zPreDaoMo", 120000},    {"DotDropMass", 1}};
    return QJsonDocument(sys).toJson();
}

QByteArray modelIni()
{
    return "[General]\nlayerHeight=0.05\ndpiX=600\ndpiY=600\npixelsX=236\nextraBlankPixel=10\npixelsY=48\n"
           "passCnt=4\nmodelMaterial=12.5\nsupportMaterial=3.25\nextentX=10.5\nextentY=20\nextentZ=0.3\n"
           "PrintModeName=fine\nmodelMaterialName=wax\nlayerCnt=" +
           QByteArray::number(kLayers) + "\n";
}

QByteArray fileHash(const QString& path)
{
    return QCryptographicHash::hash(readAll(path), QCryptographicHash::Sha256).toHex();
}

// The job child, in a process group of its own so that a power loss takes its slicer too.
class JobProcess {
public:
    JobProcess(const QString& model, const QString& point, const QString& mode)
    {
        process_.setProgram(QStringLiteral(JOB_CHILD));
        process_.setArguments({model, point, mode});
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.start();
    }
    ~JobProcess()
    {
        if (process_.state() != QProcess::NotRunning) {
            killGroup(SIGKILL);
            process_.waitForFinished(kRealLimitMs);
        }
    }

    // The next line of standard output that starts with `prefix` (empty when the process ended first).
    QByteArray waitForLine(const QByteArray& prefix)
    {
        for (;;) {
            while (process_.canReadLine()) {
                const QByteArray line = process_.readLine().trimmed();
                if (line.startsWith(prefix))
                    return line;
            }
            if (process_.state() == QProcess::NotRunning || !process_.waitForReadyRead(kRealLimitMs))
                return process_.canReadLine() ? waitForLine(prefix) : QByteArray();
        }
    }
    void powerLoss()
    {
        killGroup(SIGKILL);
        process_.waitForFinished(kRealLimitMs);
    }
    void terminate()
    {
        const pid_t pid = pid_t(process_.processId());
        if (pid > 0)
            ::kill(pid, SIGTERM);
    }
    bool endedCleanly()
    {
        return process_.waitForFinished(kRealLimitMs) && process_.exitStatus() == QProcess::NormalExit &&
               process_.exitCode() == 0;
    }
    QString log() { return QString::fromUtf8(process_.readAllStandardError()); }

private:
    // The child's group; a child already reaped has no id (0), and kill(0) would end this test's own group.
    void killGroup(int signal)
    {
        const pid_t pid = pid_t(process_.processId());
        if (pid > 0)
            ::kill(-pid, signal);
    }

    QProcess process_;
};

class InterruptedJobTest : public WorkFolderFixture {
protected:
    void SetUp() override
    {
        WorkFolderFixture::SetUp();
        installSlicer();
        writeAll(QStringLiteral("config/Sys.json"), sysJson());
        writeAll(QStringLiteral("config/Ink.json"), "{\"PressTime\": 0}");
        writeAll(QStringLiteral("config/UseInfo.json"), "{\"PrintingTotalLayer\": 0}");
        machine_ = std::make_unique<SimulatedMachine>(1000.0);
        ASSERT_TRUE(machine_->connect());
        // The job children open the bus; this process only keeps the port's name in the environment for them.
        machineBus().close();
        SqliteUtil database;
        updateDatabaseSchema(database);
    }
    void TearDown() override
    {
        closeThisThreadsDatabase();
        machine_.reset();
        WorkFolderFixture::TearDown();
    }

    // Queues a model as the adding of model files does.
    void queueModel(const QString& name)
    {
        writeModelFile(name, modelIni());
        SqliteUtil database;
        database.ExecuteSqlQuery(QStringLiteral("INSERT INTO PrintQueue (ModelName, createtime, status, SumLayer, ID) "
                                                "VALUES (?, '2026-01-01 00:00', 0, ?, -1)"),
                                 {name, kLayers});
    }

    // Rows of a query, each as its columns joined with "|".
    static QStringList rows(const QString& query, const QVariantList& values = {})
    {
        SqliteUtil database;
        QSqlQueryModel model;
        database.ExecuteQueryModel(&model, query, values);
        return joinedRows(model);
    }
    static QString queueRow(const QString& name)
    {
        return rows(QStringLiteral("SELECT status, PrintLayer, SumLayer FROM PrintQueue WHERE ModelName = ?"), {name})
            .value(0);
    }
    static QStringList historyLayers(const QString& name)
    {
        return rows(QStringLiteral("SELECT PrintLayer, SumLayer FROM PrintHistory WHERE ModelName = ? ORDER BY id"),
                    {name});
    }

    // Runs a job to its end.
    static void completeJob(const QString& name)
    {
        JobProcess job(name, QStringLiteral("none"), QStringLiteral("hold"));
        ASSERT_TRUE(job.endedCleanly()) << job.log().toStdString();
    }
    // Cuts a job short at `point` as a power loss would, and checks what it left before the next start (a job cut
    // before its filing shows in its queue row as running).
    static void cutShort(const QString& name, const QString& point, bool beforeFiling = true)
    {
        JobProcess job(name, point, QStringLiteral("hold"));
        ASSERT_EQ(job.waitForLine("at point"), QByteArray("at point")) << job.log().toStdString();
        job.powerLoss();
        EXPECT_EQ(rows(QStringLiteral("PRAGMA integrity_check")), QStringList{QStringLiteral("ok")});
        EXPECT_FALSE(QFile::exists(QStringLiteral("merrow.db-journal")));
        EXPECT_TRUE(QFile::exists(jobMarkPath()));
        if (!beforeFiling)
            return;
        // Running, the row shows this job's start and none of an earlier job's figures.
        EXPECT_EQ(rows(QStringLiteral("SELECT status, PrintLayer, EndTime, StartTime <> '' FROM PrintQueue "
                                      "WHERE ModelName = ?"),
                       {name}),
                  QStringList{QStringLiteral("0|0||1")});
    }

    static int printedLayersCounted()
    {
        return QJsonDocument::fromJson(readAll(QStringLiteral("config/UseInfo.json")))
            .object()
            .value(QStringLiteral("PrintingTotalLayer"))
            .toInt();
    }

    std::unique_ptr<SimulatedMachine> machine_;
};

TEST_F(InterruptedJobTest, AJobCutShortIsFiledAsAbortedAtTheNextStartAndTheNextJobCompletes)
{
    const struct {
        const char* name;
        const char* before; // "", "completed" or "aborted" (cut short at layer 5 and filed)
        const char* point;
        int layersDone;
        int queueStatus; // as filed: every layer printed is a completed job
    } cases[] = {
        {"cleaning.mrv", "", "clean", 0, 2},
        {"first.mrv", "", "layer:1", 0, 2},
        {"middle.mrv", "", "layer:10", 9, 2},
        {"last.mrv", "", "layer:20", 19, 2},
        {"again-completed.mrv", "completed", "layer:10", 9, 2},
        {"again-aborted.mrv", "aborted", "layer:9", 8, 2},
        {"ended.mrv", "", "ended", 20, 1},
        {"filed.mrv", "", "filed", 20, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        queueModel(name);
        QStringList history;
        if (qstrcmp(c.before, "completed") == 0) {
            completeJob(name);
            history << QStringLiteral("20|20");
        } else if (qstrcmp(c.before, "aborted") == 0) {
            cutShort(name, QStringLiteral("layer:5"));
            ASSERT_TRUE(fileInterruptedJob());
            history << QStringLiteral("4|20");
        }
        if (!history.isEmpty()) {
            // Sent back to the waiting list from the queue page, with the figures of its last job.
            SqliteUtil database;
            database.ExecuteSqlQuery(QStringLiteral("UPDATE PrintQueue SET status = 0 WHERE ModelName = ?"), {name});
        }
        const QByteArray modelBefore = fileHash(modelFilePath(name));
        ASSERT_EQ(historyLayers(name), history);

        const int layersCountedBefore = printedLayersCounted();
        cutShort(name, QString::fromLatin1(c.point), qstrcmp(c.point, "filed") != 0);
        if (HasFatalFailure())
            return;

        // The next start files it once, with what its mark knew, and tells of it once.
        const std::optional<JobRecord> filed = fileInterruptedJob();
        ASSERT_TRUE(filed);
        EXPECT_EQ(filed->modelName, name);
        EXPECT_EQ(filed->printLayer, c.layersDone);
        EXPECT_EQ(filed->queueStatus, c.queueStatus);
        // The layers the cut job printed are in the usage counters' file, counted once.
        EXPECT_EQ(printedLayersCounted(), layersCountedBefore + c.layersDone);
        EXPECT_LE(filed->startTime, filed->endTime);
        EXPECT_FALSE(QFile::exists(jobMarkPath()));
        EXPECT_FALSE(fileInterruptedJob()) << "filed twice";
        const std::optional<JobRecord> told = takeInterruptedJob();
        ASSERT_TRUE(told);
        EXPECT_EQ(told->modelName, name);
        EXPECT_FALSE(takeInterruptedJob());

        history << QStringLiteral("%1|20").arg(c.layersDone);
        EXPECT_EQ(historyLayers(name), history);
        EXPECT_EQ(rows(QStringLiteral("SELECT SupWax, StrWax, PrintMode, Volume, modelMaterialName, StrWaxSn, "
                                      "StartTime = ?, EndTime = ? FROM PrintHistory WHERE ModelName = ? "
                                      "ORDER BY id DESC LIMIT 1"),
                       {filed->startTime, filed->endTime, name}),
                  QStringList{QStringLiteral("3.25|12.5|fine|10.5,20,0.3|wax|STR1|1|1")});
        EXPECT_EQ(queueRow(name), QStringLiteral("%1|%2|20").arg(c.queueStatus).arg(c.layersDone));
        EXPECT_EQ(rows(QStringLiteral("SELECT EndTime >= StartTime FROM PrintQueue WHERE ModelName = ?"), {name}),
                  QStringList{QStringLiteral("1")});
        EXPECT_EQ(fileHash(modelFilePath(name)), modelBefore);

        // The same model prints to its end afterwards, and its layers are in the usage counters' file at once.
        const int layersCounted = printedLayersCounted();
        completeJob(name);
        EXPECT_EQ(printedLayersCounted(), layersCounted + kLayers);
        history << QStringLiteral("20|20");
        EXPECT_EQ(historyLayers(name), history);
        EXPECT_EQ(queueRow(name), QStringLiteral("1|20|20"));
        EXPECT_FALSE(QFile::exists(jobMarkPath()));
        EXPECT_EQ(rows(QStringLiteral("PRAGMA integrity_check")), QStringList{QStringLiteral("ok")});
    }
}

TEST_F(InterruptedJobTest, SigtermEndsTheJobAsStoppedWithinSecondsEvenDuringTheCleaning)
{
    // Simulated time from the signal to the job's end; the cleaning alone has waits of well over a minute.
    constexpr long long kFewSecondsMs = 10000;
    const struct {
        const char* name;
        const char* point;
        int layersDone;
    } cases[] = {{"mid-layer.mrv", "layer:10", 9}, {"in-cleaning.mrv", "clean", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        queueModel(name);
        JobProcess job(name, QString::fromLatin1(c.point), QStringLiteral("term"));
        ASSERT_EQ(job.waitForLine("at point"), QByteArray("at point")) << job.log().toStdString();
        job.terminate();
        const QByteArray stopped = job.waitForLine("stopped after ");
        ASSERT_FALSE(stopped.isEmpty()) << job.log().toStdString();
        EXPECT_LE(stopped.mid(14).toLongLong(), kFewSecondsMs) << stopped.constData();
        ASSERT_TRUE(job.endedCleanly());
        const QString log = job.log();
        EXPECT_TRUE(log.contains(QStringLiteral("printModel exit code=22"))) << log.toStdString();

        EXPECT_EQ(historyLayers(name), QStringList{QStringLiteral("%1|20").arg(c.layersDone)});
        EXPECT_EQ(queueRow(name), QStringLiteral("2|%1|20").arg(c.layersDone));
        EXPECT_FALSE(QFile::exists(jobMarkPath()));
        EXPECT_FALSE(fileInterruptedJob());
    }
}

} // namespace
