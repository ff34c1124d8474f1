#include "service/BackgroundService.h"

#include "core/ClockTime.h"
#include "core/ConfigAccessors.h"
#include "core/EventHandler.h"
#include "core/LogFile.h"
#include "core/LogLine.h"
#include "core/MailCommand.h"
#include "machine/BusSilence.h"
#include "machine/FanControl.h"
#include "machine/MachineCommands.h"
#include "machine/MachineParameters.h"
#include "machine/MachineRequest.h"
#include "machine/Usb2Can.h"
#include "boards/PrintStatus.h"
#include "service/FirmwareUpdate.h"
#include "service/TempCtl.h"
#include "core/SqliteUtil.h"

#include <pthread.h>
#include <QCoreApplication>

namespace {

constexpr unsigned kPortFailureEvent = 24;
constexpr EventCode kMaintenanceDue = 0xFFFF07;
constexpr int kLoopSleepMs = 500;
constexpr int kProbeEvery = 120;
// The daily report goes out at 11:30 local time, compared as numbers: the pass runs twice a second, and formatting
// the time as text each time was a good part of its cost at rest.
constexpr int kReportHour = 11;
constexpr int kReportMinuteOfHour = 30;

// What feeding needs of the service's bottles.
class MaterialBottlesFeeding : public FeedingBottles {
public:
    explicit MaterialBottlesFeeding(MaterialBottles& bottles) : bottles_(bottles) {}
    std::uint8_t structureInUse() const override { return bottles_.structureInUse(); }
    std::uint8_t supportInUse() const override { return bottles_.supportInUse(); }
    bool doorClosed() const override { return bottles_.doorClosed(); }
    std::uint32_t restWeight(int entry) const override
    {
        std::uint8_t structure = 0, support = 0;
        return bottles_.getCards(structure, support)[static_cast<std::size_t>(entry)].rest_weight;
    }
    bool usable(int entry) const override { return bottles_.usable(entry); }
    FillingSource fillingSource(std::uint8_t entry) const override { return bottles_.fillingSource(entry); }
    void handleRestWeight(const FillingSource& source, bool filled) override
    {
        bottles_.handleRestWeight(source, filled);
    }
    void switchStrBottle() override { bottles_.switchStrBottle(); }
    void switchSupBottle() override { bottles_.switchSupBottle(); }

private:
    MaterialBottles& bottles_;
};

std::int16_t int16At(const CanFrame& frame, int first)
{
    return static_cast<std::int16_t>(frame.data[static_cast<std::size_t>(first)] |
                                     frame.data[static_cast<std::size_t>(first + 1)] << 8);
}

TempCtl& temperatures()
{
    return *Singleton<TempCtl>::instance();
}

} // namespace

BackgroundService::BackgroundService()
    : bottles(cardReader, prompt_),
      ownBottles_(std::make_unique<MaterialBottlesFeeding>(bottles)),
      openCardReader_([this] { return cardReader.open("COM5", 9600); }),
      mailer_([](const QString& subject, const QString& body) { SendNotificationEmail(subject, body); }),
      heads_(messages(), nozzleFullValues)
{
    setObjectName(QString::fromLatin1(kServicePromptKey));
    BusSilence::instance().raiseEvents(true);
    setBottles(ownBottles_.get(), [this](StopFlag& stop) {
        bottles.cardWatchService(stop.atomicFlag(), [&stop](int ms) { return stop.sleepMs(ms); });
    });
    if (QCoreApplication::instance())
        connect(
            QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] { stopService(); },
            Qt::DirectConnection);
}

BackgroundService::~BackgroundService()
{
    stopService();
}

ServiceMessages BackgroundService::messages()
{
    return ServiceMessages(prompt_);
}

void BackgroundService::showMessage(unsigned code, QString text, int icon, int btn)
{
    messages().showMessage(code, text, icon, btn);
}

void BackgroundService::setBottles(FeedingBottles* bottles, std::function<void(StopFlag&)> cardWatchService)
{
    bottles_ = bottles;
    cardWatchService_ = std::move(cardWatchService);
    feeding_ = bottles ? std::make_unique<HeadFeeding>(*bottles, heads_, nozzleFullValues, messages()) : nullptr;
}

void BackgroundService::stopService()
{
    requestStop();
    if (isRunning() && QThread::currentThread() != this)
        wait();
    joinWorkers();
}

void BackgroundService::joinWorkers()
{
    for (std::thread& worker : workers_)
        if (worker.joinable())
            worker.join();
    workers_.clear();
}

bool BackgroundService::updateStm32()
{
    return FirmwareUpdate(messages()).updateStm32();
}

void BackgroundService::run()
{
    const ThreadConnectionsRelease databaseConnections;
    int failure = 0;
    if (openCardReader_ && openCardReader_() < 0)
        failure = 5;
    if (machineBus().open(16, 115200) == 0)
        failure = 16;
    if (failure != 0) {
        showMessage(kPortFailureEvent, EventHandler::eventText(kPortFailureEvent).arg(failure), PromptIcon::kError,
                    PromptButton::kClose);
        prompt_.waitResult();
    }
    if (stop_.stopped() || updateStm32())
        return;
    initEncoderResolution();
    setInkFeedingPara(Singleton<InkConfig>::instance()->object());
    setAirPressurePara(Singleton<AirConfig>::instance()->object());
    setWaveForm();
    testCan();
    setRGB(0xF2);
    setLevelStatus(0);
    setTopFan(1, 0xAA, 0xAA, 0xFF, 0xFF);
    setStackTemp(1);
    ctlFrontDoor(0);
    temperatures().applyTempProfile(0);
    setXSpeed(static_cast<int>(Singleton<SysConfig>::instance()->getNumber(QStringLiteral("XMoveSpeed"))));
    startWorkers();
    while (!stop_.stopped()) {
        mainLoopPass();
        if (!stop_.sleepMs(kLoopSleepMs))
            break;
    }
    joinWorkers();
}

void BackgroundService::startWorkers()
{
    // Each named for what it does, so the system's per-thread figures tell them apart (a name holds 15 letters).
    if (feeding_) {
        workers_.emplace_back([this] {
            pthread_setname_np(pthread_self(), "feed structure");
            feeding_->strInkService(stop_);
        });
        workers_.emplace_back([this] {
            pthread_setname_np(pthread_self(), "feed support");
            feeding_->supInkService(stop_);
        });
    }
    if (cardWatchService_)
        workers_.emplace_back([this] {
            pthread_setname_np(pthread_self(), "card watch");
            cardWatchService_(stop_);
        });
}

void BackgroundService::mainLoopPass()
{
    const QJsonObject ink = Singleton<InkConfig>::instance()->object();
    if (ink.contains(QStringLiteral("NozzleFullValue")))
        nozzleFullValues.replace(ink.value(QStringLiteral("NozzleFullValue")).toObject());
    sendDailyReport();
    testCan();
    logAirPressure();
    temperatures().logTemperatures();
}

namespace {
// A node is fenced off as silent only when two probes in a row go unanswered, each asked twice: on a busy bus one
// answer now and then goes missing, and that is no silent node. A port that is not open answers nothing to ask
// again.
MachineExchange probeNode(std::uint8_t node)
{
    const CanFrame request = machineRequest(node, 0x01, {{1, 0x04}, {2, 0x04}, {3, 0x01}});
    MachineExchange probe;
    for (int ask = 0; ask < 4; ++ask) {
        probe = exchangeWithMachine(request, kMachineExchangeTimeoutMs / 2);
        if (probe.result != Usb2Can::NoAnswer)
            break;
    }
    return probe;
}
} // namespace

bool BackgroundService::testCan()
{
    const int pass = testCanPass++;
    // A lost or returned adapter is checked at once: the operator hears of the loss now, and the nodes it
    // filtered out while gone take requests again as soon as it is back.
    const std::uint64_t presence = machineBus().presenceChanges();
    const bool open = machineBus().isOpen();
    if (pass % kProbeEvery != 0 && presence == probedPresence && open == probedOpen)
        return true;
    probedPresence = presence;
    probedOpen = open;
    QString lost;
    int lostCount = 0;
    for (std::uint8_t node : {2, 3, 5, 6}) {
        machineBus().setFilter(node, 0);
        // A fresh answer for every probe: a closed port leaves it as it was, and a stale one must not read as
        // "answered".
        const MachineExchange probe = probeNode(node);
        if (probe.result != Usb2Can::Answered && probe.answer.command() != 0x01) {
            lost += lost.isEmpty() ? QString::number(node) : QStringLiteral(" %1").arg(node);
            ++lostCount;
            machineBus().setFilter(node, 1);
        }
        if (testCanFirstPass) {
            const auto request = probe.request.toBytes();
            const auto answer = probe.answer.toBytes();
            MLOG(canHexText(request.data(), 12) + QLatin1Char(' ') + canHexText(answer.data(), 12));
        }
    }
    reportBusLoss(lost, !open || lostCount == 4);
    testCanFirstPass = false;
    return true;
}

void BackgroundService::reportBusLoss(const QString& lost, bool adapterSilent)
{
    const QString key = QString::fromLatin1(kServicePromptKey);
    // A loss that lasts is one episode: counted and told once, its record (with what to check) left as raised.
    if (lost == shownBusLoss_)
        return;
    if (!shownBusText_.isEmpty())
        prompt_.withdraw(shownBusText_, key);
    EventHandler::clearEvent(kBusLostEvent);
    shownBusLoss_ = lost;
    shownBusText_.clear();
    if (lost.isEmpty())
        return;
    // Which nodes is the machine's own word; what to look at is the operator's: a silent adapter (or a port that
    // is not open) is a cable or power matter, a few silent nodes a matter of the bus behind the adapter.
    const QString hint =
        adapterSilent
            ? serviceText(QT_TRANSLATE_NOOP("BackgroundService",
                                            "机器总线适配器(USB-CAN)无应答：请检查适配器是否插好、机器是否通电"))
            : serviceText(QT_TRANSLATE_NOOP("BackgroundService", "这些节点无应答：请检查机器总线的连线和节点的电源"));
    // Raised first, so the event log has its one line and the message adds none.
    EventHandler::raiseEvent(kBusLostEvent, hint, {lost});
    shownBusText_ = EventHandler::eventText(kBusLostEvent).arg(lost) + QLatin1Char('\n') + hint;
    showMessage(kBusLostEvent, shownBusText_, PromptIcon::kError, PromptButton::kClose);
}

void BackgroundService::logAirPressure()
{
    if (!airLog)
        airLog = std::make_unique<LogFile>("air.csv", 0x1000000, 4);
    if (PrintStatus::state() != PrintState::Printing)
        return;
    const MachineExchange negative1 = readMachine(kCabinetNode, 0x34);
    const MachineExchange negative2 = readMachine(kCabinetNode, 0x35);
    const MachineExchange positive = readMachine(kCabinetNode, 0x36);
    QString text = QStringLiteral(",%1,%2,%3,")
                       .arg(int16At(negative1.answer, 2))
                       .arg(int16At(negative1.answer, 4))
                       .arg(int16At(negative1.answer, 6));
    text += QStringLiteral("%1,%2,%3,")
                .arg(int16At(negative2.answer, 2))
                .arg(int16At(negative2.answer, 4))
                .arg(int16At(negative2.answer, 6));
    text += QStringLiteral("%1,").arg(int16At(positive.answer, 1));
    auto& levels = headInkLevels();
    text += QStringLiteral("%1,%2,%3,%4,%5,%6,,")
                .arg(levels[0].load())
                .arg(levels[1].load())
                .arg(levels[2].load())
                .arg(levels[3].load())
                .arg(levels[4].load())
                .arg(levels[5].load());
    airLog->write(text + QLatin1Char('\n'));
}

void BackgroundService::sendDailyReport()
{
    const std::int64_t wallMs = wax::Clock::instance().wallMilliseconds();
    const std::int64_t minute = calendarMinute(wallMs);
    if (minute != reportCheckedMinute_) {
        reportCheckedMinute_ = minute;
        const QTime now = QDateTime::fromMSecsSinceEpoch(wallMs).time();
        inReportMinute_ = now.hour() == kReportHour && now.minute() == kReportMinuteOfHour;
    }
    const bool reportMinute = inReportMinute_;
    if (reportArmed && reportMinute) {
        reportArmed = false;
        QString body;
        const QJsonObject mail = emailConfig()->object();
        if (mail.value(QStringLiteral("Ink")).toBool()) {
            std::array<std::uint32_t, 4> weights{};
            if (bottles_)
                for (int i = 0; i < 4; ++i)
                    weights[static_cast<std::size_t>(i)] = bottles_->restWeight(2 + i);
            body += QStringLiteral("sup1:%1 g    sup2:%2g     part3:%3g     part4:%4g     ")
                        .arg(weights[0])
                        .arg(weights[1])
                        .arg(weights[2])
                        .arg(weights[3]);
        }
        body += QLatin1Char('\n');
        const QList<EventCode> active = EventHandler::activeEvents().keys();
        if (active.contains(kMaintenanceDue) && mail.value(QStringLiteral("Maintain")).toBool())
            body += QString::number(kMaintenanceDue, 16) + QLatin1Char('\n');
        if (mail.value(QStringLiteral("Error")).toBool())
            for (EventCode code : active)
                if (code != kMaintenanceDue)
                    body += QString::number(code, 16) + QLatin1Char('\n');
        if (mailer_)
            mailer_(QStringLiteral("Merrow"), body);
    }
    if (!reportMinute)
        reportArmed = true;
}
