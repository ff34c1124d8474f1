// Log files: the line format, rotation through numbered backups, the message handler's split between the console
// and merrow.log, the quoting of log statements, and whole lines from concurrent writers.
#include "WorkFolderFixture.h"

#include "core/AppLogs.h"
#include "core/LogLine.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <thread>

namespace {

class LogFileTest : public WorkFolderFixture {
protected:
    QString logPath(const QString& name) const { return path(QStringLiteral("../.MerrowTemp/log/") + name); }
    QStringList logFolder() const
    {
        return QDir(path(QStringLiteral("../.MerrowTemp/log"))).entryList(QDir::Files, QDir::Name);
    }
    // The text after the time stamp and comma of each CR LF line.
    QStringList texts(const QString& name) const
    {
        const QString content = QString::fromUtf8(readAll(logPath(name)));
        QStringList lines = content.split(QStringLiteral("\r\n"));
        EXPECT_TRUE(lines.last().isEmpty()) << "the file ends in CR LF";
        lines.removeLast();
        static const QRegularExpression stamp(QStringLiteral(R"(^\d\d\.\d\d\.\d\d \d\d:\d\d:\d\d\.\d{1,3},)"));
        QStringList result;
        for (const QString& line : lines) {
            QRegularExpressionMatch match = stamp.match(line);
            EXPECT_TRUE(match.hasMatch()) << line.toStdString();
            result << line.mid(match.capturedLength());
        }
        return result;
    }
};

TEST_F(LogFileTest, FirstLineCreatesTheFileWithExactlyThatLine)
{
    LogFile log("first.log", 1000, 4);
    log.write(QStringLiteral("a,b,c"));
    EXPECT_EQ(texts(QStringLiteral("first.log")), QStringList{QStringLiteral("a,b,c")});
}

struct RotationCase {
    int existingBytes;
    bool appended; // else rotated: the old content is backup 1 and there is no current file
};

TEST_F(LogFileTest, TheSizeBeforeTheWriteDecidesBetweenAppendAndRotation)
{
    constexpr int kLimit = 100;
    const RotationCase cases[] = {{0, true}, {kLimit - 1, true}, {kLimit, false}, {kLimit + 40, false}};
    for (const RotationCase& c : cases) {
        QDir(path(QStringLiteral("../.MerrowTemp/log"))).removeRecursively();
        QDir().mkpath(path(QStringLiteral("../.MerrowTemp/log")));
        const QByteArray old(c.existingBytes, 'x');
        if (c.existingBytes > 0)
            writeAll(logPath(QStringLiteral("r.log")), old);
        LogFile log("r.log", kLimit, 4);
        log.write(QStringLiteral("new line"));
        if (c.appended) {
            EXPECT_EQ(logFolder(), QStringList{QStringLiteral("r.log")}) << c.existingBytes;
            EXPECT_TRUE(readAll(logPath(QStringLiteral("r.log"))).startsWith(old));
            EXPECT_TRUE(readAll(logPath(QStringLiteral("r.log"))).endsWith(",new line\r\n"));
        } else {
            EXPECT_EQ(logFolder(), QStringList{QStringLiteral("r.log1")}) << c.existingBytes;
            EXPECT_EQ(readAll(logPath(QStringLiteral("r.log1"))), old);
            log.write(QStringLiteral("after"));
            EXPECT_EQ(texts(QStringLiteral("r.log")), QStringList{QStringLiteral("after")});
        }
    }
}

TEST_F(LogFileTest, RotationKeepsFourBackupsNewestFirst)
{
    LogFile log("keep.csv", 1, 4);
    // Each round: one line fills the file, the next write rotates it away.
    for (int round = 1; round <= 6; ++round) {
        log.write(QStringLiteral("round %1").arg(round));
        log.write(QStringLiteral("dropped"));
    }
    EXPECT_EQ(logFolder(), (QStringList{QStringLiteral("keep.csv1"), QStringLiteral("keep.csv2"),
                                        QStringLiteral("keep.csv3"), QStringLiteral("keep.csv4")}));
    for (int backup = 1; backup <= 4; ++backup) {
        EXPECT_EQ(texts(QStringLiteral("keep.csv%1").arg(backup)),
                  QStringList{QStringLiteral("round %1").arg(7 - backup)});
    }
}

TEST_F(LogFileTest, TextIsWrittenAsUtf8WhateverTheLocale)
{
    LogFile log("utf8.log", 1000, 4);
    log.write(QStringLiteral("结构阀岛供墨失败"));
    EXPECT_TRUE(
        readAll(logPath(QStringLiteral("utf8.log"))).endsWith(QStringLiteral(",结构阀岛供墨失败\r\n").toUtf8()));
}

TEST_F(LogFileTest, AFileThatCannotBeOpenedLosesTheLineQuietly)
{
    QDir(path(QStringLiteral("../.MerrowTemp/log"))).removeRecursively();
    LogFile log("gone.log", 1000, 4);
    log.write(QStringLiteral("lost"));
    QDir().mkpath(path(QStringLiteral("../.MerrowTemp/log")));
    log.write(QStringLiteral("kept"));
    EXPECT_EQ(texts(QStringLiteral("gone.log")), QStringList{QStringLiteral("kept")});
}

TEST_F(LogFileTest, AFileRemovedWhileOpenIsWrittenAnew)
{
    LogFile log("removed.log", 1000, 4);
    log.write(QStringLiteral("before"));
    ASSERT_TRUE(QFile::remove(logPath(QStringLiteral("removed.log"))));
    log.write(QStringLiteral("after"));
    EXPECT_EQ(texts(QStringLiteral("removed.log")), QStringList{QStringLiteral("after")});
}

TEST_F(LogFileTest, ConcurrentWritersProduceWholeLines)
{
    LogFile log("threads.log", 1 << 20, 4);
    constexpr int kLines = 500;
    auto writer = [&log](QChar mark) {
        const QString text(200, mark);
        for (int i = 0; i < kLines; ++i)
            log.write(text);
    };
    std::thread a(writer, QLatin1Char('a'));
    std::thread b(writer, QLatin1Char('b'));
    a.join();
    b.join();
    const QStringList lines = texts(QStringLiteral("threads.log"));
    ASSERT_EQ(lines.size(), 2 * kLines);
    for (const QString& line : lines)
        EXPECT_TRUE(line == QString(200, QLatin1Char('a')) || line == QString(200, QLatin1Char('b')));
}

// A named function and a lambda, to see the names the log statements carry.
int g_namedLine = 0;
void logFromNamedFunction()
{
    g_namedLine = __LINE__ + 1;
    MLOG(QStringLiteral("json error \r\n"));
}

TEST_F(LogFileTest, LogStatementsReachMerrowLogQuotedAndDebugMessagesDoNot)
{
    qInstallMessageHandler(messageHandler);
    logFromNamedFunction();
    const int namedLine = g_namedLine;
    auto lambda = [] { MLOG(QStringLiteral("tab\there \"quoted\" back\\slash 喷头温度1")); };
    const int lambdaLine = __LINE__ - 1;
    lambda();
    testing::internal::CaptureStdout();
    qDebug() << QStringLiteral("console only");
    const std::string console = testing::internal::GetCapturedStdout();
    qWarning().noquote() << "plain \"text\"";
    qInstallMessageHandler(nullptr);

    EXPECT_EQ(console, "\"console only\"\r\n");
    EXPECT_EQ(texts(QStringLiteral("merrow.log")),
              (QStringList{QStringLiteral(R"("[func: logFromNamedFunction line:%1]json error \r\n")").arg(namedLine),
                           QStringLiteral(R"("[func: operator () line:%1]tab\there \"quoted\" back\\slash 喷头温度1")")
                               .arg(lambdaLine),
                           QStringLiteral("plain \"text\"")}));
}

} // namespace
