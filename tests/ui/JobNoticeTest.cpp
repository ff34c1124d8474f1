// A job's wait notice (the slicing, the door, the heaters) on the real overlay, and the stop. The job puts its
// notice up again at each poll; once the operator has closed it, the stop's question must reach the overlay and
// stay there while the job goes on polling.
#include "boards/PrintStatus.h"
#include "core/WaitNotice.h"
#include "jobs/JobControl.h"
#include "print/PrintService.h"
#include "ui/MsgForm.h"

#include <clock/Clock.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <atomic>
#include <thread>

namespace {

// A print engine whose job thread the test plays itself.
class StandInEngine : public PrintService {
public:
    bool jobRunning() const override { return true; }

protected:
    int printModel(bool, int) override { return PrintResult::kDone; }
};

// Serves the GUI thread until `done`; the real-time limit is a net against a hung test, never what decides it.
bool serveUntil(const std::function<bool()>& done)
{
    QElapsedTimer net;
    net.start();
    while (!done()) {
        if (net.elapsed() > 20000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

TEST(JobNoticeTest, TheStopsQuestionReachesTheOverlayWhileTheJobsNoticeRepeats)
{
    constexpr int kPollMs = 5000;
    const QString slicing = QStringLiteral(" 切片中请稍后 0.6..(UsedMem:)");
    wax::ManualClock clock;
    MsgForm overlay;
    StandInEngine engine;
    JobControl jobs(engine, overlay, QStringLiteral("{home}"), [] { return PlatformState::InPlace; });
    PrintStatus::setState(PrintState::Printing);

    std::atomic<bool> jobOver{false};
    std::atomic<int> polls{0};
    WaitNotice notice;
    std::thread job([&] {
        while (!jobOver) {
            notice.poll(overlay, QString(), slicing, 1, QStringLiteral("PrintService"), kPollMs);
            ++polls;
        }
    });
    // Time moves only once the job waits on the clock (for an answer or in its sleep), as a poll takes it.
    const auto jobWaits = [&] {
        return serveUntil([&] { return wax::Clock::instance().nextDeadlineOf(job.get_id()).has_value(); });
    };
    const auto nextPoll = [&] {
        const int before = polls.load();
        if (!jobWaits())
            return false;
        clock.advanceMs(kPollMs);
        return serveUntil([&] { return polls.load() > before; }) && jobWaits();
    };

    ASSERT_TRUE(serveUntil([&] { return overlay.isUp() && overlay.shownText() == slicing; }));
    ASSERT_TRUE(nextPoll());
    EXPECT_EQ(overlay.shownText(), slicing) << "shown again at the next poll while the operator lets it be";

    ASSERT_TRUE(jobWaits());
    overlay.on_pushButton_close_clicked();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(nextPoll());
    EXPECT_FALSE(overlay.isUp()) << "the notice the operator closed stays down while the job polls";

    // The stop's question goes up; the job polls on beneath it, and the operator's Yes answers the question.
    bool questionHeld = false;
    QTimer::singleShot(0, &overlay, [&] {
        questionHeld = overlay.isUp() && overlay.shownText() == QStringLiteral("是否中止打印");
        for (int i = 0; i < 3 && questionHeld; ++i)
            questionHeld = nextPoll() && overlay.shownText() == QStringLiteral("是否中止打印");
        overlay.on_pushButton_Yes_clicked();
    });
    EXPECT_EQ(jobs.pressStop(), JobControl::Stop::JobThreadEnding);
    EXPECT_TRUE(questionHeld);
    EXPECT_EQ(PrintStatus::state(), PrintState::Idle);

    jobOver = true;
    clock.advanceMs(kPollMs);
    job.join();
}

} // namespace
