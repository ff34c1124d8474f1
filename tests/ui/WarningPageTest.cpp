// The warning page: the active events in code order, following the registry while visible, and a tap showing the
// event in the overlay.
#include "Screenshot.h"
#include "ScriptedOperator.h"

#include "ui/MsgForm.h"
#include "ui/WarningForm.h"

#include "clock/Clock.h"
#include "core/EventHandler.h"
#include "core/Singleton.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>

namespace {

// Real milliseconds, unlike the manual clock's. The wait ends as soon as the signal comes, so only
// a failing run lasts this long.
constexpr int kTickArrivesMs = 20000;

// Registry, page and overlay outlive a single test, so both ends of each test clear what it may
// have left behind.
class WarningFormTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The loop runs over the key list fetched once at its start, so clearing entries does not
        // disturb the iteration.
        for (EventCode code : EventHandler::activeEvents().keys())
            EventHandler::clearEvent(code);
        host_.resize(600, 770);
    }
    void TearDown() override
    {
        // existing() is asked because instance() would make a page just to delete it. Deleting the
        // page also takes it off host_'s child list, so the host's destructor does not delete it
        // again.
        if (WarningForm* page = Singleton<WarningForm>::existing())
            delete page;
        Singleton<MsgForm>::instance()->closeWithResult(0);
        for (EventCode code : EventHandler::activeEvents().keys())
            EventHandler::clearEvent(code);
    }
    // Lets the registry's once-a-second check announce the changes made so far.
    void tick()
    {
        QSignalSpy changed(Singleton<EventHandler>::instance(), &EventHandler::eventsChanged);
        // One second makes the registry's check due; wait() then runs the event loop until the
        // announcement comes.
        clock_.advanceMs(1000);
        ASSERT_TRUE(changed.wait(kTickArrivesMs));
    }
    QStringList column(QTableView* table, int column)
    {
        QStringList texts;
        for (int row = 0; row < table->model()->rowCount(); ++row)
            texts << table->model()->index(row, column).data().toString();
        return texts;
    }
    wax::ManualClock clock_;
    QWidget host_;
};

TEST_F(WarningFormTest, ListsTheActiveEventsInCodeOrderAndFollowsTheRegistry)
{
    // Raised in descending order, so the ascending list below cannot come from insertion order.
    // The repeated 0x11 must raise its count to 2 without adding a second row.
    EventHandler::raiseEvent(0xFFFF07, QString());
    EventHandler::raiseEvent(0x11, QString());
    EventHandler::raiseEvent(0x11, QString());
    WarningForm* page = Singleton<WarningForm>::instance();
    page->setParent(&host_);
    host_.show();
    // setParent() leaves a widget hidden, so showing the host alone would not bring the page up.
    page->show();
    auto* table = page->findChild<QTableView*>(QStringLiteral("tableView"));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("错误代码"));
    EXPECT_EQ(table->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("事件内容"));
    EXPECT_EQ(column(table, 0), (QStringList{"00000011", "00ffff07"}));
    EXPECT_EQ(column(table, 1).at(0), EventHandler::describeEvent(0x11));
    EXPECT_TRUE(column(table, 1).at(0).contains(QStringLiteral("发生次数: 2")));
    // The first times are the clock's calendar time, which starts at the wall's: the picture shows them fixed.
    // The date in the form every page writes it, the year whole: "26/12/14" reads as a day in 2014 to many.
    const QRegularExpression stamp(QStringLiteral("20\\d\\d-\\d\\d-\\d\\d \\d\\d:\\d\\d"));
    for (int row = 0; row < table->model()->rowCount(); ++row) {
        const QModelIndex cell = table->model()->index(row, 1);
        EXPECT_TRUE(cell.data().toString().contains(stamp)) << cell.data().toString().toStdString();
        // The fixed stamp has 16 characters, like the one it replaces, so the length of the text
        // does not change.
        table->model()->setData(cell, cell.data().toString().replace(stamp, QStringLiteral("2026-12-14 21:39")));
    }
    EXPECT_EQ(compareWithReference(*page, QStringLiteral("warning_page")), QString());

    // A cleared event leaves at the next announcement; a hidden page does not follow.
    EventHandler::clearEvent(0x11);
    tick();
    EXPECT_EQ(column(table, 0), (QStringList{"00ffff07"}));
    page->hide();
    EventHandler::raiseEvent(0x12, QString());
    // tick() passes only if the registry announced a change, so the unchanged list shows that the
    // hidden page ignored the news, not that none came.
    tick();
    EXPECT_EQ(column(table, 0), (QStringList{"00ffff07"}));
    page->show();
    // No tick before this check: showing the page must itself bring the list up to date.
    EXPECT_EQ(column(table, 0), (QStringList{"00000012", "00ffff07"}));
}

TEST_F(WarningFormTest, ATapShowsTheEventInTheOverlayAndTheNextTapReplacesIt)
{
    EventHandler::raiseEvent(0x11, QString());
    EventHandler::raiseEvent(0xFFFF07, QString());
    WarningForm* page = Singleton<WarningForm>::instance();
    page->setParent(&host_);
    host_.show();
    page->show();
    auto* table = page->findChild<QTableView*>(QStringLiteral("tableView"));
    MsgForm* overlay = Singleton<MsgForm>::instance();
    QSignalSpy shown(overlay, &MsgForm::messageShown);

    // Code order puts 0xFFFF07 in row 1. The slot is called directly, so no mouse position is
    // involved.
    page->showToolTip(table->model()->index(1, 1));
    ASSERT_EQ(shown.count(), 1);
    EXPECT_TRUE(overlay->isUp());
    EXPECT_EQ(overlay->ownerKey(), QStringLiteral("WarningForm"));
    EXPECT_EQ(shown.at(0).at(1).toString(), EventHandler::describeEvent(0xFFFF07));
    EXPECT_EQ(shown.at(0).at(2).toInt(), 3);
    EXPECT_EQ(shown.at(0).at(3).toInt(), PromptButton::kClose);
    EXPECT_TRUE(overlay->shownTitle().contains(QStringLiteral("00ffff07"))) << overlay->shownTitle().toStdString();

    // Column 0 this time: either cell of a row leads to that row's event, and the first message
    // need not be closed before the second.
    page->showToolTip(table->model()->index(0, 0));
    ASSERT_EQ(shown.count(), 2);
    EXPECT_TRUE(overlay->shownTitle().contains(QStringLiteral("00000011")));

    // A default QModelIndex is invalid and belongs to no row, so the count must stay at 2.
    page->showToolTip(QModelIndex());
    EXPECT_EQ(shown.count(), 2);

    page->on_pushButton_back_clicked();
    // A deletion put off by deleteLater() waits for the event loop, which does not run here;
    // delivering the posted deletions makes it happen before the check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Singleton<WarningForm>::existing(), nullptr);
}

} // namespace
