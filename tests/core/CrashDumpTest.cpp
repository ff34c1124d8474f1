// The crash report: a fatal signal or an uncaught exception in a child process leaves exactly one report named by
// the local time, with the signal and a back trace, and nothing of the process's memory such as a password.
#include "WorkFolderFixture.h"

#include "core/ConfigAccessors.h"
#include "linux/CrashDumpFilter.h"

#include <QDir>
#include <QRegularExpression>

#include <csignal>
#include <ctime>
#include <stdexcept>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class CrashDumpTest : public WorkFolderFixture {
protected:
    // Runs `crash` in a child process with the crash filter installed; returns the child's wait status.
    template <class Crash>
    int runCrashingChild(Crash crash)
    {
        const pid_t child = ::fork();
        if (child == 0) {
            merrow::installCrashDumpFilter("../.MerrowTemp/log/");
            crash();
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return status;
    }
    QStringList reports() const
    {
        return QDir(path(QStringLiteral("../.MerrowTemp/log"))).entryList(QDir::Files | QDir::Hidden);
    }
    // The seconds a report name stands for, to compare with the clock around the crash.
    static long long secondsOfName(const QString& name)
    {
        std::tm parts{};
        parts.tm_year = name.mid(0, 4).toInt() - 1900;
        parts.tm_mon = name.mid(4, 2).toInt() - 1;
        parts.tm_mday = name.mid(6, 2).toInt();
        parts.tm_hour = name.mid(8, 2).toInt();
        parts.tm_min = name.mid(10, 2).toInt();
        parts.tm_sec = name.mid(12, 2).toInt();
        parts.tm_isdst = -1;
        return static_cast<long long>(std::mktime(&parts));
    }
};

TEST_F(CrashDumpTest, AFatalSignalLeavesOneReportNamedByLocalTime)
{
    writeAll(QStringLiteral("config/email.json"), R"({"Password": "do-not-dump-9f3k"})");
    const std::time_t before = std::time(nullptr);
    const int status = runCrashingChild([] {
        // The password sits in memory when the process dies.
        (void)emailConfig()->getString(QStringLiteral("Password"));
        std::raise(SIGSEGV);
    });
    const std::time_t after = std::time(nullptr);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);

    const QStringList names = reports();
    ASSERT_EQ(names.size(), 1) << names.join(' ').toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d{14}\.dmp$)")).match(names[0]).hasMatch());
    EXPECT_GE(secondsOfName(names[0]), before);
    EXPECT_LE(secondsOfName(names[0]), after);

    const QByteArray report = readAll(path(QStringLiteral("../.MerrowTemp/log/") + names[0]));
    EXPECT_TRUE(report.contains("signal: 11 (SIGSEGV)"));
    EXPECT_TRUE(report.contains("back trace:\n"));
    EXPECT_FALSE(report.contains("do-not-dump-9f3k"));
}

TEST_F(CrashDumpTest, AnUncaughtExceptionIsReportedOnceWithItsText)
{
    // Thrown at the top of a thread of its own, where nothing catches it.
    const int status = runCrashingChild(
        [] { std::thread([] { throw std::runtime_error("wax tank sensor lost"); }).join(); });
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGABRT);
    const QStringList names = reports();
    ASSERT_EQ(names.size(), 1);
    const QByteArray report = readAll(path(QStringLiteral("../.MerrowTemp/log/") + names[0]));
    EXPECT_TRUE(report.contains("uncaught exception"));
    EXPECT_TRUE(report.contains("what: wax tank sensor lost"));
}

TEST_F(CrashDumpTest, WithoutTheLogFolderTheProcessStillEnds)
{
    QDir(path(QStringLiteral("../.MerrowTemp/log"))).removeRecursively();
    const int status = runCrashingChild([] { std::raise(SIGBUS); });
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGBUS);
}

TEST(CrashDumpNameTest, NamesFollowTheCalendar)
{
    EXPECT_EQ(merrow::crashDumpFileName(0), "19700101000000.dmp");
    EXPECT_EQ(merrow::crashDumpFileName(951782400), "20000229000000.dmp"); // a leap day
    EXPECT_EQ(merrow::crashDumpFileName(1709251199), "20240229235959.dmp");
    EXPECT_EQ(merrow::crashDumpFileName(4102444800LL), "21000101000000.dmp");
}

} // namespace
