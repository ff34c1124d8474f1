// The maintenance plan: the share of each cycle left, the event while a task is due, the error message while one is
// overdue by a further cycle, the operator's confirmation, and a new installation without a plan.
#include "Screenshot.h"

#include "../core/WorkFolderFixture.h"

#include "ui/MaintainForm.h"
#include "ui/MsgForm.h"

#include "core/ClockTime.h"
#include "core/DamagedFiles.h"
#include "core/EventHandler.h"
#include "core/JsonFile.h"
#include "core/Singleton.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

namespace {

// The event table and the message form are shared by the whole process and outlive a test, so both
// are reset before and after each test. A leftover event or message would otherwise satisfy, or
// break, the checks of the next one.
class MaintainFormTest : public WorkFolderFixture {
protected:
    void SetUp() override
    {
        WorkFolderFixture::SetUp();
        QDir().mkpath(QStringLiteral("config"));
        EventHandler::clearEvent(MaintainForm::kMaintenanceEvent);
        Singleton<MsgForm>::instance()->closeWithResult(0);
    }
    void TearDown() override
    {
        Singleton<MsgForm>::instance()->closeWithResult(0);
        EventHandler::clearEvent(MaintainForm::kMaintenanceEvent);
        WorkFolderFixture::TearDown();
    }
    // The day comes from clockDateTime(), and the text has the form in which the plan stores its
    // dates.
    static QString daysAgo(int days)
    {
        return clockDateTime().date().addDays(-days).toString(QStringLiteral("yyyy-MM-dd"));
    }
    // Every task done today, except the ones given.
    static void writePlan(const QMap<int, QString>& dates)
    {
        // Keys are the task numbers as decimal text. A number missing from dates gets today, while
        // one given with an empty string keeps that empty string, because value() falls back only
        // for absent keys.
        QJsonObject plan;
        for (int i = 0; i < 12; ++i)
            plan.insert(QString::number(i), dates.value(i, daysAgo(0)));
        // A failed ASSERT leaves only this helper. The calling test runs on, so its later checks
        // may fail as a consequence of this one.
        ASSERT_TRUE(writeJsonFile(plan, QString::fromLatin1(MaintainForm::kPlanFile)));
    }
    static QString cycle(MaintainForm& page, int row) { return page.model().item(row, 1)->text(); }
};

// The expected values fit 100 - elapsed * 100 / cycle in whole numbers. For 3 days of 7, 300 / 7
// is cut to 42 and leaves 58; cutting the remaining share of 57.14 directly would give 57.
TEST_F(MaintainFormTest, CycleLeftTruncatesTowardZero)
{
    EXPECT_EQ(MaintainForm::cycleLeft(3, 7), 58);
    EXPECT_EQ(MaintainForm::cycleLeft(45, 30), -50);
    EXPECT_EQ(MaintainForm::cycleLeft(14, 7), -100);
    // 800 / 7 is cut to 114, which leaves -14; rounding -14.28 down would give -15.
    EXPECT_EQ(MaintainForm::cycleLeft(8, 7), -14);
    EXPECT_EQ(MaintainForm::cycleLeft(0, 15), 100);
}

TEST_F(MaintainFormTest, ANewInstallationStartsEveryTaskAtAFullCycle)
{
    // Constructing the page is what creates the plan file, so it has to come before the read.
    MaintainForm page;
    QJsonObject plan;
    ASSERT_TRUE(readJsonFile(plan, QString::fromLatin1(MaintainForm::kPlanFile)));
    // The file holds keys 0 to 49, although the page shows only the first 12 as rows.
    EXPECT_EQ(plan.size(), 50);
    EXPECT_EQ(plan.value(QStringLiteral("49")).toString(), daysAgo(0));
    ASSERT_EQ(page.model().rowCount(), 12);
    EXPECT_EQ(page.model().item(11, 0)->text(), QStringLiteral("Z轴导轨和电机丝杆上油"));
    for (int row = 0; row < 12; ++row)
        EXPECT_EQ(cycle(page, row), QStringLiteral("100% 当前维护循环"));
    // Raised by hand, so that checkPlan() must actively clear it. Without this line the check
    // below would pass even if checkPlan() did nothing.
    EventHandler::raiseEvent(MaintainForm::kMaintenanceEvent, QString());
    page.checkPlan();
    EXPECT_FALSE(EventHandler::isEventActive(MaintainForm::kMaintenanceEvent));
}

TEST_F(MaintainFormTest, ADueTaskRaisesTheEventAndAnOverdueOneShowsTheError)
{
    // Task 0 is 3 days into a cycle of 7 (100 - 42 = 58), and task 8 is 45 days into one of 30
    // (100 - 150 = -50).
    writePlan({{0, daysAgo(3)}, {8, daysAgo(45)}, {2, QStringLiteral("not a date")}, {3, QString()}});
    MaintainForm page;
    EXPECT_EQ(cycle(page, 0), QStringLiteral("58% 当前维护循环"));
    EXPECT_EQ(cycle(page, 8), QStringLiteral("-50% 当前维护循环"));
    EXPECT_EQ(cycle(page, 2), QStringLiteral("100% 当前维护循环")) << "a value that is no date counts as today";

    page.checkPlan();
    EXPECT_TRUE(EventHandler::isEventActive(MaintainForm::kMaintenanceEvent));
    EXPECT_FALSE(Singleton<MsgForm>::instance()->isUp()) << "due, but not overdue by a further cycle";

    // The plan is rewritten while the page is open, so the new value in row 1 shows that
    // checkPlan() reads the file again. Task 1 has used 14 days of a 7-day cycle: 100 - 200 =
    // -100, which is far enough for the message, as -50 was not.
    writePlan({{0, daysAgo(3)}, {8, daysAgo(45)}, {1, daysAgo(14)}});
    page.checkPlan();
    EXPECT_EQ(cycle(page, 1), QStringLiteral("-100% 当前维护循环"));
    MsgForm* overlay = Singleton<MsgForm>::instance();
    ASSERT_TRUE(overlay->isUp());
    EXPECT_EQ(overlay->ownerKey(), QStringLiteral("MaintainForm"));
    EXPECT_EQ(overlay->shownText(), QStringLiteral("日常维护项目已过期,请打开维护页面查询!"));
    EXPECT_EQ(overlay->shownButtons(), PromptButton::kClose);
    // Taken down here so that the last check of this test can only see a message put up by the
    // later checkPlan().
    overlay->closeWithResult(0);
    page.show();
    EXPECT_EQ(compareWithReference(page, QStringLiteral("maintenance_due_and_overdue")), QString());

    // The next check puts the message up again, as long as the task stays overdue.
    page.checkPlan();
    EXPECT_TRUE(overlay->isUp());
}

TEST_F(MaintainFormTest, ConfirmingATaskWritesTodayAndTheNextCheckClearsTheEvent)
{
    writePlan({{8, daysAgo(45)}});
    MaintainForm page;
    page.checkPlan();
    ASSERT_TRUE(EventHandler::isEventActive(MaintainForm::kMaintenanceEvent));

    // Captured by reference, so one connection can answer No to the first question and Yes to the
    // second.
    bool answerYes = false;
    // The lambda refers to locals of this test, and the form lives on after it. The connection
    // must therefore be cut before these locals go out of scope.
    const auto connection = QObject::connect(Singleton<MsgForm>::instance(), &MsgForm::messageShown,
                                             [&](QString, QString text, int, int, QString) {
                                                 EXPECT_EQ(text, QStringLiteral("维护是否完成?"));
                                                 // The click is queued, not made inside the signal,
                                                 // so that it arrives once the form is up and
                                                 // showToolTip() is waiting for its answer.
                                                 QTimer::singleShot(0, [&] {
                                                     MsgForm* form = Singleton<MsgForm>::instance();
                                                     answerYes ? form->on_pushButton_Yes_clicked()
                                                               : form->on_pushButton_No_clicked();
                                                 });
                                             });
    page.showToolTip(page.model().index(8, 0));
    EXPECT_EQ(cycle(page, 8), QStringLiteral("-50% 当前维护循环")) << "No changes nothing";

    answerYes = true;
    // Column 1 this time, column 0 before: either cell of the row asks about the same task.
    page.showToolTip(page.model().index(8, 1));
    QObject::disconnect(connection);
    EXPECT_EQ(cycle(page, 8), QStringLiteral("100% 当前维护循环"));
    // Read back from disk, because the cell text alone would not show that the confirmation was
    // stored.
    QJsonObject plan;
    ASSERT_TRUE(readJsonFile(plan, QString::fromLatin1(MaintainForm::kPlanFile)));
    EXPECT_EQ(plan.value(QStringLiteral("8")).toString(), daysAgo(0));
    page.checkPlan();
    EXPECT_FALSE(EventHandler::isEventActive(MaintainForm::kMaintenanceEvent));
}

TEST_F(MaintainFormTest, AnUnreadablePlanClearsTheEventAndConfirmsNothing)
{
    writePlan({{8, daysAgo(45)}});
    MaintainForm page;
    page.checkPlan();
    ASSERT_TRUE(EventHandler::isEventActive(MaintainForm::kMaintenanceEvent));
    // These bytes hold no date for any task, so there is nothing to recover and no task can count
    // as due.
    writeAll(QString::fromLatin1(MaintainForm::kPlanFile), "{ not json");
    page.checkPlan();
    EXPECT_FALSE(EventHandler::isEventActive(MaintainForm::kMaintenanceEvent));
}

// A damaged plan is kept aside whole and named, and the page goes on with every date its bytes still hold: no task's
// cycle restarts unseen, neither now nor at the next start, also when the rebuilt plan could not be written.
TEST_F(MaintainFormTest, ADamagedPlanKeepsTheDatesItStillHolds)
{
    // Task 8 is overdue at -50% and the others are 3 days old. No date is today's, so a task
    // restarted by mistake would stand out at 100%.
    QJsonObject sound;
    for (int i = 0; i < 12; ++i)
        sound.insert(QString::number(i), daysAgo(i == 8 ? 45 : 3));
    // Indented output puts each entry on its own line with one space after the colon; the byte
    // offsets below depend on that layout.
    const QByteArray text = QJsonDocument(sound).toJson(QJsonDocument::Indented);
    // The keys are written in the order of their texts ("0", "1", "10", "11", "2", ...): "9" is the last.
    const int afterTask8 = text.indexOf("\"8\"") + 20;
    // The cut lies 20 bytes past the start of "8": 17 for key, colon, space and quoted date, then
    // comma, newline and one space of indentation, so only "9" is lost. The garbage replaces the 6
    // bytes from the key "2" to its date's opening quote. The number replaces the first 3-day
    // date, that of task 0, in 12 bytes with its quotes; the text remains valid JSON, but that
    // value is no longer a string.
    const struct {
        const char* name;
        QByteArray bytes;
        int datedTasks; // the tasks 0 .. 11 whose date is still there
    } cases[] = {
        {"cut after task 8", text.left(afterTask8), 11},
        {"garbage over task 2", QByteArray(text).replace(text.indexOf("\"2\""), 6, "\x01\xff{]"), 11},
        {"a date written as a number",
         QByteArray(text).replace(text.indexOf("\"" + daysAgo(3).toUtf8() + "\""), 12, "20260101"), 11},
    };
    const QString planFile = QString::fromLatin1(MaintainForm::kPlanFile);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the copy kept aside by the previous case too, so that the byte comparison below
        // concerns this case alone.
        for (const QString& name : QDir(QStringLiteral("config")).entryList(QDir::Files))
            QFile::remove(QStringLiteral("config/") + name);
        // The result is dropped on purpose: reports from earlier must not satisfy the search at
        // the end of this case.
        takeDamagedFiles();
        writeAll(planFile, c.bytes);
        // The order matters. The first pass meets the damaged file and leaves the copy kept aside;
        // the second deletes the rebuilt plan, so the dates can then come only from that copy.
        for (const bool rebuiltWritten : {true, false}) {
            SCOPED_TRACE(rebuiltWritten ? "the rebuilt plan written" : "the rebuilt plan lost");
            if (!rebuiltWritten)
                QFile::remove(planFile);
            MaintainForm page;
            ASSERT_EQ(page.model().rowCount(), 12);
            EXPECT_EQ(cycle(page, 8), QStringLiteral("-50% 当前维护循环")) << "the overdue task stays overdue";
            EXPECT_EQ(cycle(page, 1), QStringLiteral("58% 当前维护循环"));
            page.checkPlan();
            EXPECT_TRUE(EventHandler::isEventActive(MaintainForm::kMaintenanceEvent));
            // Cleared so that the second pass has to raise the event itself.
            EventHandler::clearEvent(MaintainForm::kMaintenanceEvent);
            Singleton<MsgForm>::instance()->closeWithResult(0);
            QJsonObject plan;
            // The plan is readable JSON again, and in the second pass it exists again after having
            // been removed.
            ASSERT_TRUE(readJsonFile(plan, planFile));
            // A task whose date was lost has no key in the rebuilt plan, instead of being given
            // today's date; hence 11 of 12.
            int dated = 0;
            for (int i = 0; i < 12; ++i)
                dated += plan.contains(QString::number(i)) ? 1 : 0;
            EXPECT_EQ(dated, c.datedTasks);
        }
        // Checked after both passes, so the second start must not have altered the copy either.
        EXPECT_EQ(readAll(planFile + QStringLiteral(".unreadable")), c.bytes) << "kept aside byte for byte";
        bool named = false;
        // Both names must match in the same report: the damaged file and the place where its copy
        // went.
        for (const DamagedFile& file : takeDamagedFiles())
            named = named || (file.file == planFile && file.keptAs == planFile + QStringLiteral(".unreadable"));
        EXPECT_TRUE(named);
    }
}

} // namespace
