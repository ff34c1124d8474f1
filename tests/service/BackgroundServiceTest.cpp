// The background service: its start-up on machine-sim with recorded head boards, the port failures, the bus check,
// the air log and the daily report.
#include "MachineTestLog.h"
#include "PtyPeer.h"
#include "ServiceTestSupport.h"
#include "SimulatedMachine.h"

#include "clock/Clock.h"
#include "core/ClockTime.h"
#include "core/ConfigAccessors.h"
#include "core/EventHandler.h"
#include "core/WorkPaths.h"
#include "machine/BusSilence.h"
#include "machine/MachineRequest.h"
#include "machine/Usb2Can.h"
#include "boards/PrintStatus.h"
#include "core/OperatorPrompt.h"
#include "service/BackgroundService.h"

#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace {

using namespace std::chrono_literals;

class BackgroundServiceTest : public ::testing::Test, public OperatorPrompt {
protected:
    void SetUp() override
    {
        RecordedBoards::install();
        MachineTestLog::clear();
        // The bus is the process's own: an earlier test's bus check may have fenced nodes off.
        for (int node = 0; node < 256; ++node)
            machineBus().setFilter(static_cast<std::uint8_t>(node), 0);
        // The event registry is the process's too: an earlier test's bus loss may still be active.
        EventHandler::clearEvent(kBusLostEvent);
        // And so is what the bus knows of silent nodes.
        for (std::uint32_t node = 2; node <= 8; ++node)
            BusSilence::instance().answered(node);
    }
    void TearDown() override
    {
        RecordedBoards::uninstall();
        PrintStatus::setState(PrintState::Idle);
    }
    // The service asks this fixture: its messages are recorded as "<title>|<icon>|<buttons>|<text>" (on the
    // asking thread) and every wait answers 0 at once.
    void record(BackgroundService& service) { service.setPrompt(this); }
    void showPrompt(const QString& title, const QString& text, int icon, int btn, const QString& key) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        shown_ << QStringLiteral("%1|%2|%3|%4").arg(title).arg(icon).arg(btn, 0, 16).arg(text);
        keys_ << key;
    }
    int waitResult() override
    {
        ++waits_;
        return 0;
    }
    void withdraw(const QString& text, const QString& key) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        withdrawn_ << key + QLatin1Char('|') + text;
    }
    QStringList withdrawn()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return withdrawn_;
    }
    QStringList shown()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return shown_;
    }

    // Time moves only by the code's own sleeps and by the time-outs of the requests the machine leaves unanswered:
    // how busy this computer is decides nothing.
    wax::ManualClock clock_{wax::Clock::ManualSleeps::Jump};
    ScopedWorkFolder folder_;
    std::mutex mutex_;
    QStringList shown_;
    QStringList keys_;
    QStringList withdrawn_;
    std::atomic<int> waits_{0};
};

// The bus message's first line as the service shows it, the machine's own words: the rest tells what to check.
constexpr char kBusLine[] = "00000002|3|200000|CAN 异常-";

// Lines of the event log that name the bus event.
int busEventLines()
{
    QFile file(logFilePath(QStringLiteral("event.csv")));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return int(QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')).filter(QStringLiteral("00000002")).size());
}

// Index of the first request that starts with the prefix, or -1.
int firstIndex(const std::vector<std::string>& requests, const std::string& prefix)
{
    for (std::size_t i = 0; i < requests.size(); ++i)
        if (requests[i].rfind(prefix, 0) == 0)
            return static_cast<int>(i);
    return -1;
}

TEST_F(BackgroundServiceTest, StartUpSendsTheMachineItsSetUpInOrderAndStops)
{
    SimulatedMachine machine(1000.0);
    ASSERT_TRUE(machine.connect());
    folder_.write("config/Sys.json", R"({"XMoveSpeed": 321})");
    // The configuration is the process's own: an earlier service may have read another folder's file.
    ASSERT_TRUE(Singleton<SysConfig>::instance()->Init(QString::fromLatin1(SysConfig::configFileName)));
    BackgroundService service;
    record(service);
    service.setCardReaderOpener([] { return 0; });
    service.headBoards().setMfgCodeReader([](int) { return kBoardMakerCode; });
    service.start();
    std::vector<std::string> requests;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (firstIndex(requests, "3/31") < 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
        for (const std::string& r : machine.takeRequests())
            requests.push_back(r);
    }
    service.stopService();
    EXPECT_TRUE(service.isFinished());

    const std::vector<std::string> order{"2/85",       "2/82", "3/44", "5/46",
                                         "2/01",       "3/01", "5/01", "6/01",
                                         "5/43-00-f2", "2/8f", "5/41", "5/40-00-01-01",
                                         "5/42",       "3/37", "5/72", "2/8e-00-00-00-41-01",
                                         "3/31"};
    int previous = -1;
    for (const std::string& step : order) {
        const int at = firstIndex(requests, step);
        EXPECT_GT(at, previous) << step;
        previous = std::max(previous, at);
    }
    // Nothing from the start-up itself (the card watch may speak: no card reader here).
    for (const char* text : {"00000018", "00000002", "Mfg Code", "喷头"})
        EXPECT_TRUE(shown().filter(text).isEmpty()) << shown().join('\n').toStdString();
    EXPECT_EQ(RecordedBoards::calls().filter("init 1").size(), 1);
    EXPECT_EQ(RecordedBoards::calls().filter("setpoint 1 1 1").size(), 1);
}

TEST_F(BackgroundServiceTest, PortFailuresAreReportedOnceWithTheirPortNumber)
{
    struct Row {
        const char* name;
        bool cardReader;
        bool bus;
        QString message;
    };
    for (const Row& row : {Row{"card reader missing", false, true, "00000018|3|200000|COM5串口打开失败，请重启"},
                           Row{"both missing", false, false, "00000018|3|200000|COM16串口打开失败，请重启"},
                           Row{"bus missing", true, false, "00000018|3|200000|COM16串口打开失败，请重启"}}) {
        SCOPED_TRACE(row.name);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            shown_.clear();
        }
        waits_ = 0;
        SimulatedMachine machine(1000.0);
        machineBus().close();
        std::unique_ptr<ScopedEnv> bus = std::make_unique<ScopedEnv>(
            "WAX_SERIAL_COM16", row.bus ? machine.adapterLink() : folder_.path("no-such-port").toStdString());
        BackgroundService service;
        record(service);
        service.setCardReaderOpener([&] { return row.cardReader ? 0 : -1; });
        service.start();
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (shown().isEmpty() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        service.stopService();
        ASSERT_FALSE(shown().isEmpty());
        EXPECT_EQ(shown().first(), row.message);
        EXPECT_EQ(shown().filter("00000018").size(), 1);
        EXPECT_GE(waits_.load(), 1);
        machineBus().close();
    }
}

// Probes on pass 0 and pass 120 only; a silent node is named in the message and fenced off until the next probe.
TEST_F(BackgroundServiceTest, BusCheckNamesLostNodesAndFencesThemOff)
{
    SimulatedMachine machine(1000.0);
    ASSERT_TRUE(machine.connect());
    ASSERT_EQ(machine.control("silent 3 on"), "ok");
    BackgroundService service;
    record(service);
    EXPECT_TRUE(service.testCan());
    ASSERT_EQ(shown().size(), 1);
    EXPECT_TRUE(shown()[0].startsWith(QStringLiteral("%1%2").arg(kBusLine, "3 \n"))) << shown()[0].toStdString();
    EXPECT_EQ(keys_, QStringList{"BackgroundService"});
    EXPECT_EQ(MachineTestLog::lines().filter("func: testCan").size(), 4);
    // The silent node was asked four times (two probes, each asked twice) before it was fenced off.
    const std::vector<std::string> first = machine.takeRequests();
    EXPECT_EQ(first.size(), 7u);

    // Fenced off: refused at once, nothing on the wire.
    EXPECT_EQ(exchangeWithMachine(kFeedingNode, 0x36).result, Usb2Can::NotSent);
    for (int pass = 1; pass < 120; ++pass)
        service.testCan();
    EXPECT_TRUE(machine.takeRequests().empty());
    ASSERT_EQ(machine.control("silent 3 off"), "ok");
    ASSERT_EQ(machine.control("silent 5 on"), "ok");
    ASSERT_EQ(machine.control("silent 2 on"), "ok");
    service.testCan(); // pass 120
    EXPECT_TRUE(shown().last().startsWith(QStringLiteral("%1%2").arg(kBusLine, "2 5 \n")));
    EXPECT_EQ(MachineTestLog::lines().filter("func: testCan").size(), 4); // frames are logged on the first probe only
    EXPECT_EQ(exchangeWithMachine(kFeedingNode, 0x36).result, Usb2Can::Answered);
    machineBus().setFilter(2, 0);
    machineBus().setFilter(5, 0);
}

// A probe whose answer goes missing now and then names no node: with every second answer lost, three of the four
// nodes lose their first answer and give the next.
TEST_F(BackgroundServiceTest, ALostProbeAnswerNamesNoNode)
{
    SimulatedMachine machine(1000.0);
    ASSERT_TRUE(machine.connect());
    ASSERT_EQ(machine.control("lose 2"), "ok");
    BackgroundService service;
    record(service);
    service.testCan();
    EXPECT_EQ(machine.control("unanswered"), "ok 3");
    EXPECT_TRUE(shown().isEmpty()) << shown().join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(EventHandler::isEventActive(kBusLostEvent));
    EXPECT_FALSE(machineBus().anyFiltered());
    ASSERT_EQ(machine.control("lose 0"), "ok");
}

// Until the condition holds; a generous safety net bounds the wait (the port thread notices a hang-up on its own).
bool eventually(const std::function<bool()>& condition)
{
    const auto guard = std::chrono::steady_clock::now() + 20s;
    while (!condition() && std::chrono::steady_clock::now() < guard)
        std::this_thread::sleep_for(1ms);
    return condition();
}

TEST_F(BackgroundServiceTest, APulledOutAdapterIsReportedAtOnceAndItsNodesTakeRequestsWhenItIsBack)
{
    SimulatedMachine machine(1000.0);
    ASSERT_TRUE(machine.connect());
    BackgroundService service;
    record(service);
    service.testCan(); // pass 0
    EXPECT_TRUE(shown().isEmpty());

    ASSERT_EQ(machine.control("unplug adapter"), "ok");
    ASSERT_TRUE(eventually([] { return !machineBus().isOpen(); }));
    service.testCan(); // pass 1, not a probing pass: the adapter's loss is checked at once
    ASSERT_EQ(shown().size(), 1);
    EXPECT_TRUE(shown()[0].startsWith(QStringLiteral("%1%2").arg(kBusLine, "2 3 5 6 \n")));
    EXPECT_EQ(exchangeWithMachine(kFeedingNode, 0x36).result, Usb2Can::NotSent);

    ASSERT_EQ(machine.control("plug adapter"), "ok");
    ASSERT_TRUE(eventually([] { return machineBus().isOpen(); }));
    service.testCan(); // pass 2: its return as well, which lets the fenced-off nodes through again
    EXPECT_EQ(shown().size(), 1);
    EXPECT_EQ(exchangeWithMachine(kFeedingNode, 0x36).result, Usb2Can::Answered);
    service.testCan(); // pass 3: nothing changed, no probe
    EXPECT_EQ(MachineTestLog::lines().filter(QStringLiteral("filter id")).size(), 0);
}

// A lost node is told once however many probes find it lost, stays among the active events (the warnings page)
// while it lasts, counted once for the episode with what to check, and both the message and the event go when it
// answers again.
TEST_F(BackgroundServiceTest, ALastingBusLossIsToldOnceAndTakenDownWhenTheNodeAnswers)
{
    SimulatedMachine machine(1000.0);
    ASSERT_TRUE(machine.connect());
    ASSERT_EQ(machine.control("silent 6 on"), "ok");
    const int linesBefore = busEventLines();
    BackgroundService service;
    record(service);
    for (int pass = 0; pass <= 3 * 120; ++pass) // four probes
        service.testCan();
    ASSERT_EQ(shown().size(), 1) << shown().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(shown()[0].startsWith(QStringLiteral("%1%2").arg(kBusLine, "6 \n")));
    EXPECT_TRUE(EventHandler::isEventActive(kBusLostEvent));
    EXPECT_EQ(EventHandler::eventCount(kBusLostEvent), 1);
    EXPECT_TRUE(EventHandler::describeEvent(kBusLostEvent)
                    .contains(QStringLiteral("CAN 异常-6 这些节点无应答：请检查机器总线的连线和节点的电源")))
        << EventHandler::describeEvent(kBusLostEvent).toStdString();
    EXPECT_EQ(busEventLines(), linesBefore + 1);
    EXPECT_TRUE(withdrawn().isEmpty());

    ASSERT_EQ(machine.control("silent 6 off"), "ok");
    for (int pass = 0; pass < 120; ++pass) // the next probe
        service.testCan();
    EXPECT_EQ(shown().size(), 1);
    const QString shownText = shown()[0].section(QLatin1Char('|'), 3);
    EXPECT_EQ(withdrawn(), QStringList{QStringLiteral("BackgroundService|") + shownText});
    EXPECT_FALSE(EventHandler::isEventActive(kBusLostEvent));
    EXPECT_EQ(busEventLines(), linesBefore + 1);
}

// A closed port answers nothing: every node is lost, whatever the answer frame held before.
TEST_F(BackgroundServiceTest, AClosedBusLosesEveryNode)
{
    machineBus().close();
    BackgroundService service;
    record(service);
    service.testCan();
    ASSERT_EQ(shown().size(), 1);
    EXPECT_TRUE(shown()[0].startsWith(QStringLiteral("%1%2").arg(kBusLine, "2 3 5 6 \n")));
    for (std::uint8_t node : {2, 3, 5, 6})
        machineBus().setFilter(node, 0);
}

TEST_F(BackgroundServiceTest, AirLogOnlyWhilePrinting)
{
    SimulatedMachine machine(1000.0);
    ASSERT_TRUE(machine.connect());
    ASSERT_EQ(machine.control("set pressure.2 -300"), "ok");
    ASSERT_EQ(machine.control("set pressure.pos.set 1234"), "ok");
    for (int slot = 0; slot < 6; ++slot)
        headInkLevels()[static_cast<std::size_t>(slot)] = 30000 + slot;
    BackgroundService service;
    PrintStatus::setState(PrintState::Idle);
    service.logAirPressure();
    EXPECT_TRUE(machine.takeRequests().empty());
    PrintStatus::setState(PrintState::Printing);
    service.logAirPressure();
    EXPECT_EQ(machine.takeRequests().size(), 3u);
    const QString air = QString::fromUtf8(folder_.read("../.MerrowTemp/log/air.csv"));
    const QStringList lines = air.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1) << air.toStdString();
    EXPECT_EQ(lines[0].section(',', 1), ",-500,-300,-500,-500,-500,-500,1234,30000,30001,30002,30003,30004,30005,,\n");
}

// The report goes out on the first pass at 11:30, once, and again only after the clock has left that minute.
TEST_F(BackgroundServiceTest, DailyReportBodyAndItsMinute)
{
    struct Row {
        const char* mail;
        QList<EventCode> active;
        QString body;
    };
    const std::vector<Row> rows{
        {R"({"Ink": false, "Maintain": true, "Error": false})", {0xFFFF07}, "\nffff07\n"},
        {R"({})", {0xFFFF07, 0x18}, "\n"},
        {R"({"Ink": true, "Maintain": false, "Error": true})",
         {0xFFFF07, 0x18, 0x2},
         "sup1:0 g    sup2:0g     part3:0g     part4:0g     \n2\n18\n"},
    };
    wax::ManualClock clock;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mail);
        folder_.write("config/email.json", row.mail);
        delete emailConfig();
        emailConfig() = nullptr;
        for (EventCode code : EventHandler::activeEvents().keys())
            EventHandler::clearEvent(code);
        for (EventCode code : row.active)
            EventHandler::raiseEvent(code, QString());

        BackgroundService service;
        QStringList mails;
        service.setReportMailer([&](const QString& subject, const QString& body) { mails << subject + "|" + body; });
        const QDateTime now = clockDateTime();
        QDateTime due(now.date(), QTime(11, 30, 0));
        if (due <= now)
            due = due.addDays(1);
        clock.advanceMs(now.msecsTo(due));
        service.sendDailyReport();
        clock.advanceMs(59000);
        service.sendDailyReport();
        ASSERT_EQ(mails.size(), 1);
        EXPECT_EQ(mails[0], "Merrow|" + row.body);
        clock.advanceMs(1000); // 11:31: armed again
        service.sendDailyReport();
        clock.advanceMs(24 * 3600 * 1000 - 60000);
        service.sendDailyReport();
        EXPECT_EQ(mails.size(), 2);
    }
    for (EventCode code : EventHandler::activeEvents().keys())
        EventHandler::clearEvent(code);
}

TEST_F(BackgroundServiceTest, StartAndStopRepeatedly)
{
    SimulatedMachine machine(1000.0);
    ASSERT_TRUE(machine.connect());
    for (int i = 0; i < 20; ++i) {
        BackgroundService service;
        service.setCardReaderOpener([] { return 0; });
        service.start();
        std::this_thread::sleep_for(std::chrono::milliseconds(i * 5));
        service.stopService();
        EXPECT_TRUE(service.isFinished());
    }
}

} // namespace
