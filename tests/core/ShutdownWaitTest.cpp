// The end of the application waiting for a thread it asked to end: at once when the thread has ended; otherwise
// for as long as it runs, with the operator told once, the log told what it waits for (again while it lasts, on
// the shared clock) and when it ended, and the GUI thread's queued calls still run meanwhile.
#include "core/ShutdownWait.h"

#include <clock/Clock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

// Only keeps a broken run from hanging: the held thread gives up its wait after this much real time.
constexpr auto kNet = std::chrono::seconds(60);

// The log lines of one test.
class LogLines {
public:
    LogLines() { previous_ = qInstallMessageHandler(&LogLines::collect); }
    ~LogLines()
    {
        qInstallMessageHandler(previous_);
        std::lock_guard<std::mutex> lock(mutex());
        lines().clear();
    }
    static QStringList taken()
    {
        std::lock_guard<std::mutex> lock(mutex());
        return lines();
    }
    static bool has(const QString& text)
    {
        for (const QString& line : taken())
            if (line.contains(text))
                return true;
        return false;
    }

private:
    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }
    static QStringList& lines()
    {
        static QStringList l;
        return l;
    }
    static void collect(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        std::lock_guard<std::mutex> lock(mutex());
        lines().append(message);
    }
    QtMessageHandler previous_ = nullptr;
};

// A worker that hands the GUI thread one call and ends once that call has run and the test lets it go, as a print
// engine ends once its last notice is taken and its job filed.
class HeldWorker : public QThread {
public:
    void release()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            released_ = true;
        }
        changed_.notify_all();
    }
    bool answered() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return answered_;
    }

protected:
    void run() override
    {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this] {
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    answered_ = true;
                }
                changed_.notify_all();
            },
            Qt::QueuedConnection);
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, kNet, [this] { return answered_ && released_; });
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool answered_ = false;
    bool released_ = false;
};

TEST(ShutdownWaitTest, AThreadThatHasEndedIsNeitherToldNorLogged)
{
    LogLines log;
    QThread ended;
    ended.start();
    ended.quit();
    ASSERT_TRUE(ended.wait());
    int told = 0;
    EXPECT_FALSE(waitAtShutdown(ended, QStringLiteral("the ended thread"), [&told] { ++told; }));
    EXPECT_EQ(told, 0);
    EXPECT_TRUE(LogLines::taken().isEmpty()) << LogLines::taken().join(QLatin1Char('\n')).toStdString();
}

TEST(ShutdownWaitTest, AThreadStillRunningIsToldAndWaitedForWhileTheGuiThreadRuns)
{
    wax::ManualClock clock;
    LogLines log;
    HeldWorker worker;
    worker.start();
    int told = 0;
    bool advanced = false;
    // The test's steps run as the GUI thread's queued work while the wait goes on, each decided by what has been
    // told and logged so far: a report period passes, then the worker is let go.
    QTimer steps;
    steps.setInterval(0);
    QObject::connect(&steps, &QTimer::timeout, [&] {
        if (told == 0)
            return;
        if (!advanced) {
            clock.advanceMs(kShutdownStillWaitingMs);
            advanced = true;
        } else if (LogLines::has(QStringLiteral("still waits"))) {
            worker.release();
        }
    });
    steps.start();
    const bool waited = waitAtShutdown(worker, QStringLiteral("the held worker"), [&] {
        ++told;
        EXPECT_TRUE(worker.isRunning());
    });
    steps.stop();
    EXPECT_TRUE(waited);
    EXPECT_TRUE(worker.isFinished());
    // The worker's call to the GUI thread was run while the GUI thread waited for it.
    EXPECT_TRUE(worker.answered());
    EXPECT_EQ(told, 1);
    const QStringList lines = LogLines::taken();
    ASSERT_EQ(lines.size(), 3) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("shutdown waits for the held worker"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains(QStringLiteral("shutdown still waits for the held worker (30 s)")))
        << lines[1].toStdString();
    EXPECT_TRUE(lines[2].contains(QStringLiteral("shutdown: the held worker has ended after 30 s")))
        << lines[2].toStdString();
}

} // namespace
