// The host program started in a temporary folder: work folders, the database with both tables (read back with the
// sqlite3 tool), the usage file, log lines in their format, a clean end when the window is closed, and a second
// start that migrates nothing twice and loses no row.
#include "WorkFolderFixture.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <cmath>
#include <csignal>

namespace {

// Whether the process has a handler of its own for SIGTERM (the "SigCgt" mask of /proc/<pid>/status).
bool catchesTerminate(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (!line.startsWith("SigCgt:"))
            continue;
        bool ok = false;
        const qulonglong mask = line.mid(7).trimmed().toULongLong(&ok, 16);
        return ok && (mask & (1ull << (SIGTERM - 1))) != 0;
    }
    return false;
}

// Bounds that only keep a broken run from hanging: a start-up on a busy machine may take long, and that decides
// nothing.
constexpr int kNetMs = 120000;

class StartUpTest : public WorkFolderFixture {
protected:
    // Starts the host, waits until its start-up is through (the event registry has listed its table), then asks
    // it to close its window the way a service stop does, and waits for the end.
    void runOnce()
    {
        QProcess host;
        host.setWorkingDirectory(path(QStringLiteral(".")));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Sanitizer builds: the offscreen platform's own leak is not the host's.
        environment.insert(QStringLiteral("LSAN_OPTIONS"),
                           QStringLiteral("suppressions=" WAX_SOURCE_DIR "/tests/core/lsan-qt-offscreen.supp"));
        host.setProcessEnvironment(environment);
        host.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const qint64 logBefore = readAll(logPath()).size();
        host.start(QStringLiteral(WAX_BINARY_DIR "/host/merrow-host"), QStringList());
        ASSERT_TRUE(host.waitForStarted());
        // The event list is logged during start-up and the termination handler is installed at its end; from
        // then on a SIGTERM closes the window (at once, or as soon as the event loop runs).
        for (int i = 0; i < kNetMs / 50 && !(readAll(logPath()).mid(logBefore).contains("show event list")
                                     && catchesTerminate(host.processId()));
             ++i)
            QThread::msleep(50);
        ASSERT_TRUE(readAll(logPath()).mid(logBefore).contains("show event list"));
        ASSERT_TRUE(catchesTerminate(host.processId()));
        host.terminate();
        ASSERT_TRUE(host.waitForFinished(kNetMs));
        EXPECT_EQ(host.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(host.exitCode(), 0);
    }
    QString logPath() const { return path(QStringLiteral("../.MerrowTemp/log/merrow.log")); }
    QString sqlite(const QString& statement) const
    {
        QProcess tool;
        tool.start(QStringLiteral("sqlite3"), {path(QStringLiteral("merrow.db")), statement});
        EXPECT_TRUE(tool.waitForFinished(kNetMs));
        EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
        return QString::fromUtf8(tool.readAllStandardOutput());
    }
    QJsonObject useInfo() const
    {
        return QJsonDocument::fromJson(readAll(path(QStringLiteral("config/UseInfo.json")))).object();
    }
};

const char* const kHistoryInfo = "0|id|INTEGER|0||1\n1|StartTime|datetime|0||0\n2|EndTime|datetime|0||0\n"
                                 "3|ModelName|vchar(128)|0||0\n4|SupWax|REAL|1||0\n5|StrWax|REAL|1||0\n"
                                 "6|PrintLayer|INTEGER|1||0\n7|SumLayer|INTEGER|1||0\n8|StrWaxSn|vchar(128)|0||0\n"
                                 "9|SupWaxSn|vchar(128)|0||0\n10|Upload|INTEGER|0||0\n"
                                 "11|PrintMode|vchar(128)|0|'vod'|0\n12|Volume|vchar(32)|0|'0x0x0'|0\n"
                                 "13|modelMaterialName|vchar(128)|0||0\n14|Icon|vchar(64)|0|'0x0x0'|0\n"
                                 "15|ReplacedLayers|vchar(128)|0|''|0\n";
const char* const kQueueInfo = "0|ModelName|vchar(128)|0||1\n1|createtime|datetime|0||0\n2|status|INTEGER|1||0\n"
                               "3|PrintLayer|INTEGER|0||0\n4|SumLayer|INTEGER|0||0\n5|StartTime|datetime|0||0\n"
                               "6|EndTime|datetime|0||0\n7|Volume|vchar(32)|0||0\n8|PrintMode|vchar(128)|0||0\n"
                               "9|SupWax|REAL|0||0\n10|StrWax|REAL|0||0\n11|modelMaterialName|vchar(128)|0||0\n"
                               "12|printTime|INTEGER|0||0\n13|ID|INTEGER|0||0\n";

TEST_F(StartUpTest, AFirstAndASecondStartInAnEmptyFolder)
{
    // An empty working folder (the fixture's config folder goes too) beside a left-over model folder and old logs.
    QDir(QStringLiteral("config")).removeRecursively();
    QDir(root_.path() + QStringLiteral("/.MerrowTemp")).removeRecursively();
    runOnce();

    for (const char* folder : {"model", "config", "../.MerrowTemp/HistoryIcon", "../.MerrowTemp/log"})
        EXPECT_TRUE(QFileInfo(QString::fromUtf8(folder)).isDir()) << folder;
    EXPECT_EQ(sqlite(QStringLiteral("PRAGMA table_info(PrintHistory)")), QString::fromUtf8(kHistoryInfo));
    EXPECT_EQ(sqlite(QStringLiteral("PRAGMA table_info(PrintQueue)")), QString::fromUtf8(kQueueInfo));

    QJsonObject usage = useInfo();
    EXPECT_EQ(usage.value(QStringLiteral("SystemSingleRunTime")).toDouble(), 1.0 / 6);
    EXPECT_NEAR(usage.value(QStringLiteral("SystemTotalRunTime")).toDouble(), 1.0 / 144, 1e-9);
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$)"))
                    .match(usage.value(QStringLiteral("PowerOn")).toString())
                    .hasMatch());

    const QString log = QString::fromUtf8(readAll(logPath()));
    EXPECT_TRUE(QRegularExpression(QStringLiteral(
                                       R"(^\d\d\.\d\d\.\d\d \d\d:\d\d:\d\d\.\d{1,3},"\[func: SqliteUtil line:\d+\])"
                                       R"(create sqliteutil \\n"\r$)"),
                                   QRegularExpression::MultilineOption)
                    .match(log)
                    .hasMatch())
        << log.left(400).toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("00ffff04\t:结构阀岛供墨失败\r\n")));
    EXPECT_TRUE(log.endsWith(QStringLiteral("\r\n")));

    // Second start: a queued model, a left-over model folder, an old "log" folder and a record log.
    ASSERT_EQ(sqlite(QStringLiteral("INSERT INTO PrintQueue (ModelName, status, ID) VALUES ('part''1.mrv', 0, -1)")),
              QString());
    for (const char* file : {"part1_mrv/layer.png", "part1.mrv/x", "mrvdata/keep", "log/old.log"}) {
        QDir().mkpath(QFileInfo(QString::fromUtf8(file)).path());
        writeAll(QString::fromUtf8(file), "x");
    }
    writeAll(QStringLiteral("../.MerrowTemp/log/temp.csv"), "kept");
    runOnce();

    EXPECT_EQ(sqlite(QStringLiteral("PRAGMA table_info(PrintHistory)")), QString::fromUtf8(kHistoryInfo));
    EXPECT_EQ(sqlite(QStringLiteral("PRAGMA table_info(PrintQueue)")), QString::fromUtf8(kQueueInfo));
    EXPECT_EQ(sqlite(QStringLiteral("SELECT ModelName, status, ID FROM PrintQueue")), QStringLiteral("part'1.mrv|0|-1\n"));
    for (const char* gone : {"part1_mrv", "part1.mrv", "log"})
        EXPECT_FALSE(QFile::exists(QString::fromUtf8(gone))) << gone;
    EXPECT_TRUE(QFile::exists(QStringLiteral("mrvdata/keep")));
    // Kept: the background service only appends its temperature lines.
    EXPECT_TRUE(readAll(QStringLiteral("../.MerrowTemp/log/temp.csv")).startsWith("kept"));
    usage = useInfo();
    EXPECT_EQ(usage.value(QStringLiteral("SystemSingleRunTime")).toDouble(), 1.0 / 6);
    EXPECT_NEAR(usage.value(QStringLiteral("SystemTotalRunTime")).toDouble(), 2.0 / 144, 1e-6);
}

} // namespace
