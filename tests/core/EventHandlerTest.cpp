// The event registry: raising, counting and clearing, the event log lines (quoted CSV fields), range checks, the
// texts, and the once-a-second change signal.
#include "WorkFolderFixture.h"

#include "core/EventHandler.h"
#include "core/OperatorPrompt.h"
#include "core/Singleton.h"

#include <clock/Clock.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QSignalSpy>
#include <QRegularExpression>
#include <QThread>

namespace {

class EventHandlerTest : public WorkFolderFixture {
protected:
    // The registry is one per process: each test starts with no event active, whatever ran before it.
    void SetUp() override
    {
        WorkFolderFixture::SetUp();
        for (EventCode code : EventHandler::activeEvents().keys())
            EventHandler::clearEvent(code);
    }
    // The text after the time stamp of each line of event.csv.
    QStringList logLines() const
    {
        QStringList result;
        const QString content = QString::fromUtf8(readAll(path(QStringLiteral("../.MerrowTemp/log/event.csv"))));
        for (const QString& line : content.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
            result << line.section(QLatin1Char(','), 1);
        return result;
    }
};

TEST_F(EventHandlerTest, RaiseCountsAndLogsOnlyTheFirstRaiseUntilCleared)
{
    const EventCode code = 0xFFFF04;
    EXPECT_EQ(EventHandler::raiseEvent(code, QStringLiteral("x")), 1);
    EXPECT_EQ(EventHandler::raiseEvent(code, QStringLiteral("y")), 2);
    EXPECT_EQ(logLines(), QStringList{QStringLiteral("\"00ffff04\",\"结构阀岛供墨失败x\"")});
    EXPECT_TRUE(EventHandler::isEventActive(code));
    EXPECT_EQ(EventHandler::eventCount(code), 2);
    EXPECT_TRUE(EventHandler::activeEvents().value(code).contains(QStringLiteral("结构阀岛供墨失败y")));

    EventHandler::clearEvent(code);
    EXPECT_FALSE(EventHandler::isEventActive(code));
    EXPECT_EQ(EventHandler::eventCount(code), 0);
    EXPECT_EQ(EventHandler::raiseEvent(code, QString()), 1);
    EXPECT_EQ(logLines().size(), 2);
}

TEST_F(EventHandlerTest, TheResultWrapsAt256WhileTheCountGoesOn)
{
    const EventCode code = 0x17;
    std::uint8_t result = 0;
    for (int i = 1; i <= 256; ++i)
        result = EventHandler::raiseEvent(code, QString());
    EXPECT_EQ(result, 0);
    EXPECT_EQ(EventHandler::raiseEvent(code, QString()), 1);
    EXPECT_EQ(EventHandler::eventCount(code), 257);
}

// The once-a-second check runs on the shared clock: the tests move it a second at a time. The real-time waits
// only give the posted tick time to reach the event loop.
constexpr int kTickArrivesMs = 20000;

// True once the check's thread has woken for the last advance, posted its tick if one was due, and sleeps again
// (until its next second, or with nothing changed until a change). The real-time bound only keeps a broken run
// from hanging.
bool tickThreadCaughtUp()
{
    QElapsedTimer net;
    net.start();
    while (net.elapsed() < kTickArrivesMs) {
        if (EventHandler::checkCaughtUp())
            return true;
        QThread::msleep(1);
    }
    return false;
}

// Counts the calls posted to an object's thread for it (a tick is one).
struct PostedCalls : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MetaCall)
            ++count;
        return false;
    }
};

// Whatever the check posted before it caught up has reached the registry's thread (this one) once this returns.
void deliverPostedTicks()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

TEST_F(EventHandlerTest, AnUnknownCodeRecordsNothingButIsStillAnnounced)
{
    wax::ManualClock clock;
    QSignalSpy changed(Singleton<EventHandler>::instance(), &EventHandler::eventsChanged);
    // A change (here a clear) is announced at the next check, whatever the tests before left: this syncs with it.
    EventHandler::clearEvent(0x10);
    clock.advanceMs(1000);
    ASSERT_TRUE(changed.wait(kTickArrivesMs));
    const auto before = EventHandler::activeEvents();
    EXPECT_EQ(EventHandler::raiseEvent(0x12345, QStringLiteral("extra")), 0);
    EXPECT_EQ(EventHandler::activeEvents(), before);
    EXPECT_TRUE(logLines().isEmpty());
    clock.advanceMs(1000);
    EXPECT_TRUE(changed.wait(kTickArrivesMs));
}

TEST_F(EventHandlerTest, SeveralChangesWithinASecondGiveOneSignal)
{
    wax::ManualClock clock;
    QSignalSpy changed(Singleton<EventHandler>::instance(), &EventHandler::eventsChanged);
    // A check may be due from before the clock stood still, with changes the tests before left: one tick that
    // announces a change of this test's own ends it.
    EventHandler::clearEvent(0x10);
    clock.advanceMs(1000);
    ASSERT_TRUE(changed.wait(kTickArrivesMs));
    ASSERT_TRUE(tickThreadCaughtUp());
    deliverPostedTicks();
    changed.clear();
    // Without time passing there is no check, whatever changes.
    EventHandler::raiseEvent(0x10, QString());
    ASSERT_TRUE(tickThreadCaughtUp());
    deliverPostedTicks();
    EXPECT_EQ(changed.count(), 0);
    clock.advanceMs(1000);
    ASSERT_TRUE(changed.wait(kTickArrivesMs));
    changed.clear();
    EventHandler::raiseEvent(0x11, QString());
    EventHandler::raiseEvent(0x12, QString());
    EventHandler::clearEvent(0x10);
    clock.advanceMs(1000);
    ASSERT_TRUE(changed.wait(kTickArrivesMs));
    EXPECT_EQ(changed.count(), 1);
    // Nothing changed since: the next tick stays silent, and does not even wake the registry's thread.
    changed.clear();
    PostedCalls posted;
    Singleton<EventHandler>::instance()->installEventFilter(&posted);
    clock.advanceMs(1000);
    ASSERT_TRUE(tickThreadCaughtUp());
    deliverPostedTicks();
    Singleton<EventHandler>::instance()->removeEventFilter(&posted);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(posted.count, 0);
}

struct RangeCase {
    int value;
    bool active;
    const char* extra;
};

TEST_F(EventHandlerTest, CheckRangeRaisesOutsideTheToleranceAndClearsWithin)
{
    const EventCode code = 0xFFFF01;
    const RangeCase cases[] = {{106, true, " (当前值106>设定值100) "},
                               {105, false, nullptr},
                               {95, false, nullptr},
                               {94, true, " (当前值94<设定值100) "},
                               {100, false, nullptr}};
    for (const RangeCase& c : cases) {
        EventHandler::checkRange(c.value, 100, code, 5);
        EXPECT_EQ(EventHandler::isEventActive(code), c.active) << c.value;
        if (c.active) {
            EXPECT_TRUE(EventHandler::activeEvents().value(code).contains(QStringLiteral("喷头温度1") +
                                                                          QString::fromUtf8(c.extra)))
                << c.value;
        }
    }
}

TEST_F(EventHandlerTest, TextsAndDescriptions)
{
    EXPECT_EQ(EventHandler::eventText(7500), QStringLiteral("00001d4c"));
    EXPECT_EQ(EventHandler::eventText(0x2), QStringLiteral("CAN 异常-%1 "));
    EXPECT_EQ(EventHandler::eventText(0x20004), QStringLiteral("Z 轴停止运动超时"));
    EXPECT_EQ(EventHandler::codeText(0xFFFF01), QStringLiteral("00ffff01"));

    EXPECT_EQ(EventHandler::describeEvent(0x22), QStringLiteral("该事件未发生"));
    EventHandler::raiseEvent(0x22, QStringLiteral("!"));
    EventHandler::raiseEvent(0x22, QStringLiteral("?"));
    const QStringList lines = EventHandler::describeEvent(0x22).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 5);
    EXPECT_TRUE(lines[0].isEmpty());
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("首次发生时间: ")));
    EXPECT_EQ(lines[2], QStringLiteral("发生次数: 2"));
    EXPECT_EQ(lines[3], QStringLiteral("事件: 结构墨瓶空?"));
    EXPECT_TRUE(lines[4].isEmpty());
}

TEST_F(EventHandlerTest, LogEventWritesForInactiveCodesAndKeepsEveryMessageOneField)
{
    EventHandler::raiseEvent(0x16, QString());
    EventHandler::logEvent(0x16, QStringLiteral("ignored while active"));
    EventHandler::logEvent(0x21, QStringLiteral("a \"quoted\", text\nover two lines"));
    EventHandler::logEvent(0x21, QStringLiteral("again"));
    const QString content = QString::fromUtf8(readAll(path(QStringLiteral("../.MerrowTemp/log/event.csv"))));
    const QStringList records = content.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(records.size(), 3);
    EXPECT_TRUE(records[0].endsWith(QStringLiteral(",\"00000016\",\"停止打印\"")));
    EXPECT_TRUE(records[1].endsWith(QStringLiteral(",\"00000021\",\"a \"\"quoted\"\", text\nover two lines\"")));
    EXPECT_TRUE(records[2].endsWith(QStringLiteral(",\"00000021\",\"again\"")));
}

// Every code of the table, raised as the workers raise theirs: bare (the feeding, the temperature checks, the
// maintenance page), with its arguments (the bottles' card faults), and shown by a worker with its text as it stands
// (the event log line a message writes). No placeholder reaches the warnings page's record or event.csv; the
// arguments given take their places.
TEST_F(EventHandlerTest, NoPlaceholderReachesTheWarningsPageOrTheEventLog)
{
    static const QRegularExpression placeholder(QStringLiteral("%[1-9]"));
    const QList<EventCode> codes = EventHandler::codes();
    ASSERT_GT(codes.size(), 60);
    int withPlaceholder = 0;
    for (EventCode code : codes) {
        SCOPED_TRACE(EventHandler::codeText(code).toStdString());
        const QString text = EventHandler::eventText(code);
        withPlaceholder += text.contains(placeholder) ? 1 : 0;
        EventHandler::raiseEvent(code, QString());
        EXPECT_FALSE(EventHandler::activeEvents().value(code).contains(placeholder))
            << EventHandler::activeEvents().value(code).toStdString();
        EventHandler::clearEvent(code);
        EventHandler::raiseEvent(code, QStringLiteral("!"), {QStringLiteral("A7"), QStringLiteral("B8")});
        const QString record = EventHandler::activeEvents().value(code);
        EXPECT_FALSE(record.contains(placeholder)) << record.toStdString();
        if (text.contains(QLatin1String("%1"))) {
            EXPECT_TRUE(record.contains(QLatin1String("A7"))) << record.toStdString();
        }
        EventHandler::clearEvent(code);
        EventHandler::logEvent(code, text);
    }
    EXPECT_GE(withPlaceholder, 10) << "the table's texts with placeholders were all tried";
    const QString content = QString::fromUtf8(readAll(path(QStringLiteral("../.MerrowTemp/log/event.csv"))));
    EXPECT_EQ(content.count(QStringLiteral("\r\n")), 3 * codes.size());
    EXPECT_FALSE(content.contains(placeholder)) << content.toStdString();
    EXPECT_TRUE(content.contains(QStringLiteral("\"00000008\",\"卡片写入失败A7!\"")));
    EXPECT_EQ(EventHandler::filledText(QStringLiteral("%1 at 100% of %2"), {QStringLiteral("x")}),
              QStringLiteral("x at 100% of "));
}

// A worker's message with an event code is in event.csv when the worker asks, though nothing shows it yet (another
// asker's message is up, or the application ends first); a take-down writes nothing.
TEST_F(EventHandlerTest, AWorkersMessageIsLoggedWhenAsked)
{
    struct Unshown : OperatorPrompt {
        void showPrompt(const QString&, const QString&, int, int, const QString&) override { ++asked; }
        int waitResult() override { return 0; }
        int asked = 0;
    } prompt;
    prompt.showCode(0x27, QStringLiteral("第5层切片数据损坏，已用第4层代替"), 1, PromptButton::kClose,
                    QStringLiteral("PrintService"));
    prompt.showCode(0x13, QStringLiteral("{\"text\": \"继续?\", \"Yes\": \"是\", \"No\": \"否\"}"), 2,
                    PromptButton::kYesNo, QStringLiteral("PrintService"));
    prompt.showCode(0, QString(), 3, PromptButton::kOk, QStringLiteral("PrintService"));
    // A passing notice (a bottle's card being read) is not an event.
    prompt.showCode(3, QStringLiteral("更新第1个墨瓶"), PromptIcon::kInformation, PromptButton::kNone,
                    QStringLiteral("BackgroundService"));
    EXPECT_EQ(prompt.asked, 4);
    EXPECT_EQ(logLines(), (QStringList{QStringLiteral("\"00000027\",\"第5层切片数据损坏，已用第4层代替\""),
                                       QStringLiteral("\"00000013\",\"继续?\"")}));
}

} // namespace
