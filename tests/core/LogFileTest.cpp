// Log files: the line format, rotation through numbered backups, the message handler's split between the console
// and merrow.log, the quoting of log statements, and whole lines from concurrent writers.
#include "WorkFolderFixture.h"

#include "core/AppLogs.h"
#include "core/LogLine.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <csignal>
#include <sys/resource.h>
#include <thread>

namespace {

// Checks LogFile and the message handler by what they leave on disk: a test writes lines, then
// compares the names in the log folder or the bytes of a file. Where whole lines matter, texts()
// checks line ends and time stamps and returns the bare texts. Failures are real ones: a removed
// folder or file, or a lowered file size limit of the process.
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
        // Text ending in CR LF splits into its lines plus one empty string: "a\r\nb\r\n" gives
        // "a", "b" and "". A cut-off last line would show up in that last piece.
        QStringList lines = content.split(QStringLiteral("\r\n"));
        EXPECT_TRUE(lines.last().isEmpty()) << "the file ends in CR LF";
        lines.removeLast();
        static const QRegularExpression stamp(QStringLiteral(R"(^\d\d\.\d\d\.\d\d \d\d:\d\d:\d\d\.\d{1,3},)"));
        QStringList result;
        for (const QString& line : lines) {
            QRegularExpressionMatch match = stamp.match(line);
            EXPECT_TRUE(match.hasMatch()) << line.toStdString();
            // The stamp ends at the first comma, so "01.02.24 10:11:12.5,a,b,c" gives "a,b,c". A
            // line without a stamp has captured length 0 and is returned whole.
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
    // With 99 bytes the file is still below the limit and takes the line, although it then grows
    // past 100; at exactly 100 it is rotated.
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
            // The line that finds the file full is in neither file: r.log1 holds exactly the old
            // bytes, and r.log appears only with the following write.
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
    // Six rotations share four places: backup 1 holds round 6 (7 - 1) and backup 4 holds round 3
    // (7 - 4), while rounds 1 and 2 were pushed out.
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

TEST_F(LogFileTest, ALineThatFindsNoFolderWaitsForIt)
{
    QDir(path(QStringLiteral("../.MerrowTemp/log"))).removeRecursively();
    LogFile log("gone.log", 1000, 4);
    log.write(QStringLiteral("waited"));
    QDir().mkpath(path(QStringLiteral("../.MerrowTemp/log")));
    // This write finds the folder again and has to put out the waiting line before its own, so the
    // order of the calls is kept.
    log.write(QStringLiteral("kept"));
    EXPECT_EQ(texts(QStringLiteral("gone.log")), (QStringList{QStringLiteral("waited"), QStringLiteral("kept")}));
}

// The file size limit of the process makes the kernel refuse writes past it, as a full disk does, on the same
// open file; raised again, the disk "has room".
class FileSizeLimit {
public:
    // SIGXFSZ would by default end the process, so it is ignored before the limit drops, and a
    // write past the limit merely fails. Only the soft limit is lowered, since an unprivileged
    // process could not raise the hard one again. The limit holds for the whole process, so keep
    // the scope short.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved_;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    // The limit is restored first, so that the old signal handler is not back while the low limit
    // still applies.
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*previousHandler_)(int) = SIG_DFL;
};

TEST_F(LogFileTest, AfterAFailedWriteTheNextLinesAreWrittenWithTheOnesThatWaited)
{
    LogFile log("full.log", 1 << 20, 4);
    log.write(QStringLiteral("before"));
    const qint64 before = readAll(logPath(QStringLiteral("full.log"))).size();
    {
        // Room for a few bytes only: the first line is cut off inside, the second finds no room at all.
        FileSizeLimit full(rlim_t(before + 10));
        // A stamp with its comma takes at least 20 bytes, so 10 bytes of room cut the line inside
        // its stamp. A fragment left in the file would fail the stamp check in texts().
        log.write(QStringLiteral("cut short by the full disk"));
        log.write(QStringLiteral("no room"));
    }
    log.write(QStringLiteral("room again"));
    log.write(QStringLiteral("and on"));
    EXPECT_EQ(texts(QStringLiteral("full.log")),
              (QStringList{QStringLiteral("before"), QStringLiteral("cut short by the full disk"),
                           QStringLiteral("no room"), QStringLiteral("room again"), QStringLiteral("and on")}));
}

// What waits is bounded: past the budget the lines are counted, and the count reaches the file.
TEST_F(LogFileTest, LinesPastTheBudgetAreCountedWhileTheFileCannotBeWritten)
{
    QDir(path(QStringLiteral("../.MerrowTemp/log"))).removeRecursively();
    LogFile log("bounded.log", 1 << 30, 4);
    const QString text(1000, QLatin1Char('x'));
    // The 25 covers the stamp with its comma (at most 22 characters) and CR LF, so fit is roughly
    // what the budget takes, and 5 more lines go past it.
    const int fit = int(LogFile::kMaxWaitingBytes / (text.size() + 25));
    for (int i = 0; i < fit + 5; ++i)
        log.write(text);
    QDir().mkpath(path(QStringLiteral("../.MerrowTemp/log")));
    log.write(QStringLiteral("back"));
    const QStringList lines = texts(QStringLiteral("bounded.log"));
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines.count(text), lines.size() - 2);
    EXPECT_GE(lines.count(text), fit - 1);
    EXPECT_TRUE(
        lines[lines.size() - 2].endsWith(QStringLiteral("log lines not kept: the log file could not be written")))
        << lines[lines.size() - 2].toStdString();
    EXPECT_EQ(lines.last(), QStringLiteral("back"));
}

TEST_F(LogFileTest, AFileRemovedWhileOpenIsWrittenAnew)
{
    LogFile log("removed.log", 1000, 4);
    log.write(QStringLiteral("before"));
    // On Linux an open file lives on without its name, so a writer that stayed with it would put
    // "after" where no reader of the folder finds it.
    ASSERT_TRUE(QFile::remove(logPath(QStringLiteral("removed.log"))));
    log.write(QStringLiteral("after"));
    EXPECT_EQ(texts(QStringLiteral("removed.log")), QStringList{QStringLiteral("after")});
}

TEST_F(LogFileTest, ConcurrentWritersProduceWholeLines)
{
    // 1000 lines of at most 224 bytes make 224,000 bytes, below the limit of 1,048,576, so no
    // rotation takes lines away from the count.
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
    // Relies on the log statement standing on the very next line: nothing, not even a comment, may
    // come between them. The test takes the lambda's line the same way, from the line right after
    // it.
    g_namedLine = __LINE__ + 1;
    MLOG(QStringLiteral("json error \r\n"));
}

TEST_F(LogFileTest, LogStatementsReachMerrowLogQuotedAndDebugMessagesDoNot)
{
    // The handler applies to the whole process, so the test puts Qt's default back before its
    // checks.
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
    // In these raw strings \r, \n and \t are a backslash and a letter: log statements escape
    // control characters, which keeps a record on one line. The qWarning text arrives unquoted and
    // unescaped.
    EXPECT_EQ(texts(QStringLiteral("merrow.log")),
              (QStringList{QStringLiteral(R"("[func: logFromNamedFunction line:%1]json error \r\n")").arg(namedLine),
                           QStringLiteral(R"("[func: operator () line:%1]tab\there \"quoted\" back\\slash 喷头温度1")")
                               .arg(lambdaLine),
                           QStringLiteral("plain \"text\"")}));
}

} // namespace
