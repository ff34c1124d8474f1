#include "HostStart.h"

#include "WorkFolderFixture.h"

#include <QFile>
#include <QProcess>
#include <QThread>

#include <csignal>

namespace {

// Bounds that only keep a broken run from hanging: a start-up on a busy machine may take long, and that decides
// nothing.
constexpr int kNetMs = 120000;
constexpr int kPollMs = 50;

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

} // namespace

void runHostOnce(const QString& workFolder, const QString& logPath, const QStringList& launcher)
{
    QProcess host;
    host.setWorkingDirectory(workFolder);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Sanitizer builds: the offscreen platform's own leak is not the host's.
    environment.insert(QStringLiteral("LSAN_OPTIONS"),
                       QStringLiteral("suppressions=" WAX_SOURCE_DIR "/tests/core/lsan-qt-offscreen.supp"));
    host.setProcessEnvironment(environment);
    host.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const qint64 logBefore = readAll(logPath).size();
    const QString program = QStringLiteral(WAX_BINARY_DIR "/host/merrow-host");
    if (launcher.isEmpty())
        host.start(program, QStringList());
    else
        host.start(launcher.first(), launcher.mid(1) + QStringList{program});
    ASSERT_TRUE(host.waitForStarted());
    auto startedUp = [&] {
        return readAll(logPath).mid(logBefore).contains("show event list") && catchesTerminate(host.processId());
    };
    for (int i = 0; i < kNetMs / kPollMs && !startedUp(); ++i)
        QThread::msleep(kPollMs);
    ASSERT_TRUE(startedUp());
    host.terminate();
    ASSERT_TRUE(host.waitForFinished(kNetMs));
    EXPECT_EQ(host.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(host.exitCode(), 0);
}
