#include "service/HeadFeeding.h"

#include "core/ConfigAccessors.h"
#include "core/EventHandler.h"
#include "core/LogLine.h"
#include "core/Singleton.h"
#include "machine/AxisMoves.h"
#include "machine/MachineRequest.h"
#include "machine/Usb2Can.h"
#include "machine/WaxFeeding.h"
#include "service/TempCtl.h"

namespace {

constexpr std::uint8_t kFeedingStatus = 0x36;
constexpr std::uint8_t kFillingResult = 0xFF;
constexpr int kPassSleepMs = 500;
// Within half a pass, one thread's reading of the status serves the other wax's thread.
constexpr int kSharedStatusMs = kPassSleepMs / 2;
constexpr double kKilogramsPerFilling = 0.065;
constexpr EventCode kHeadFeedingEvent = 0xFFFF06;
// Head fillings the controller took one after another with no print sweep between and no rise of the head's level,
// before the head is given up: two valve islands' worth (three head fillings each), far short of a bottle. A filling
// brings a head to full and only a sweep takes it below full again, so a head that fills never needs a second.
constexpr int kFillingsWithoutSweep = 6;
// Between two head fillings of one pass the side is polled this often until idle, at most this many times (a head
// filling takes a few seconds; a side that stays busy longer is left to the next pass).
constexpr int kIdlePollMs = 200;
constexpr int kIdlePolls = 100;

// What differs between the two waxes.
struct WaxSide {
    int firstEntry;
    std::size_t busyByte; // status: this side busy
    std::size_t lowByte;  // status: this side's valve island low
    std::size_t resultByte;
    EventCode failureEvent;
    const char* usageKey;
    const char* weightsFormat;
    const char* errorCountFormat;
    const char* restoreText;
};

const WaxSide kStructure{
    4, 3, 4, 6, 0xFFFF04, "UsedStructMaterialWeight", "%1,%2 ", " errCnt=%1", "restore  making struct ink into valve"};
const WaxSide kSupport{2,         1,           2,
                       4,         0xFFFF05,    "UsedSupportMaterialWeight",
                       "%1,%2  ", "errCnt=%1", "restore  making sup ink into valve"};

const WaxSide& sideOf(Wax wax)
{
    return wax == Wax::Structure ? kStructure : kSupport;
}

QString hexWithoutSeparators(const CanFrame& frame)
{
    return QByteArray(reinterpret_cast<const char*>(frame.data.data()), 8).toHex();
}

bool temperaturesReady()
{
    return Singleton<TempCtl>::instance()->isTempReady();
}

} // namespace

HeadFeeding::HeadFeeding(FeedingBottles& bottles, HeadBoards& heads, NozzleFullValues& fullValues,
                         ServiceMessages messages)
    : bottles_(bottles),
      heads_(heads),
      fullValues_(fullValues),
      messages_(std::move(messages)),
      feedingStatus_(kFeedingNode, kFeedingStatus, kSharedStatusMs)
{
}

void HeadFeeding::strInkService(StopFlag& stop)
{
    service(Wax::Structure, stop);
}
void HeadFeeding::supInkService(StopFlag& stop)
{
    service(Wax::Support, stop);
}

void HeadFeeding::service(Wax wax, StopFlag& stop)
{
    stop_ = &stop;
    while (!stop.stopped()) {
        if (feedingPass(wax) && !stop.sleepMs(kPassSleepMs))
            return;
    }
}

bool HeadFeeding::feedingPass(Wax wax)
{
    const WaxSide& side = sideOf(wax);
    heads_.readHeadInkLevels();
    if (!bottles_.doorClosed()) {
        // The operator at the heads: whatever was given up is tried again once the door is shut.
        const auto& levels = headInkLevels();
        for (int head = 1; head <= 3; ++head)
            restartWatch(wax, head,
                         levels[std::size_t(wax == Wax::Structure ? structureSlot(head) : supportSlot(head))].load());
        return true;
    }
    assertGivenUpEvent(wax);
    if (!temperaturesReady() || (!bottles_.usable(side.firstEntry) && !bottles_.usable(side.firstEntry + 1)))
        return true;

    MachineExchange status = feedingStatus_.read();
    if (!status.answered()) {
        MLOG(exchangeLogText(status.request, status.answer));
        // Only a request that waited its time-out may be followed at once; a refused one (the node is
        // fenced off, the port closed) would spin.
        return status.result != Usb2Can::NoAnswer;
    }
    const auto& d = status.answer.data;
    sideIdle_[std::size_t(wax) - 1] = d[side.busyByte] == 0;
    if (d[side.lowByte] == 1 && d[side.busyByte] == 0) {
        if (!usableBottleInUse(wax))
            return true;
        for (int attempt = 0; attempt < 2; ++attempt) {
            // Booked to the bottle it begins from, whatever is chosen while the wax flows.
            const FillingSource source = bottles_.fillingSource(bottleInUse(wax));
            if (wax == Wax::Structure)
                strValveFeedingWax(static_cast<std::uint8_t>(source.entry - 3), true);
            else
                supValveFeedingWax(static_cast<std::uint8_t>(source.entry - 1), true);
            const MachineExchange result = readMachine(kFeedingNode, kFillingResult);
            // An unanswered result says nothing about the filling: book nothing, try nothing more.
            if (!result.answered() || result.answer.command() != kFillingResult) {
                MLOG(QStringLiteral("filling result not answered: ") + exchangeLogText(result.request, result.answer));
                break;
            }
            if (valveFeedingResult(wax, result.answer, source))
                break;
        }
    } else {
        feedingAllHdInk(static_cast<int>(wax));
    }
    return true;
}

std::uint8_t HeadFeeding::bottleInUse(Wax wax) const
{
    return wax == Wax::Structure ? bottles_.structureInUse() : bottles_.supportInUse();
}

bool HeadFeeding::usableBottleInUse(Wax wax)
{
    auto inUse = [&] { return bottleInUse(wax); };
    if (bottles_.usable(inUse()))
        return true;
    // Wax drawn from a bottle that cannot be booked is wax nobody pays for: the other bottle, or nothing.
    if (wax == Wax::Structure)
        bottles_.switchStrBottle();
    else
        bottles_.switchSupBottle();
    if (bottles_.usable(inUse()))
        return true;
    MLOG(QStringLiteral("bottle in use %1 cannot be used: no valve-island filling").arg(inUse()));
    return false;
}

void HeadFeeding::feedingAllHdInk(int type)
{
    auto& levels = headInkLevels();
    bool fedOne = false;
    for (int head = 1; head <= 3; ++head) {
        const HeadFilling done = feedingHdInk(head, levels[static_cast<std::size_t>(supportSlot(head))],
                                              levels[static_cast<std::size_t>(structureSlot(head))], type, fedOne);
        if (done == HeadFilling::Stop)
            return;
        fedOne = fedOne || done == HeadFilling::Asked;
    }
}

bool HeadFeeding::waitSideIdle(Wax wax)
{
    for (int poll = 0; poll < kIdlePolls; ++poll) {
        const bool busy = wax == Wax::Structure ? waitStrFeedingIdle(false) : waitSupFeedingIdle(false);
        if (!busy) {
            sideIdle_[std::size_t(wax) - 1] = true;
            return true;
        }
        StopFlag* stop = stop_.load();
        if (stop && !stop->sleepMs(kIdlePollMs))
            return false;
        if (!stop)
            wax::Clock::instance().sleepMs(kIdlePollMs);
    }
    return false;
}

HeadFeeding::HeadFilling HeadFeeding::feedingHdInk(int head, std::atomic<std::int32_t>& supportLevel,
                                                   std::atomic<std::int32_t>& structureLevel, int type,
                                                   bool afterFilling)
{
    const std::shared_ptr<const QJsonObject> full = fullValues_.snapshot();
    const bool structure = type == static_cast<int>(Wax::Structure);
    const QString member = fullLevelName(head, structure);
    // Named at start-up with the file (loadConfigurationFiles), and by a refused Start: the feeding, which asks
    // several times a second, just leaves such a head alone.
    if (!full->contains(member))
        return HeadFilling::Stop;
    if (!bottles_.doorClosed() || !temperaturesReady())
        return HeadFilling::None;
    const std::int32_t fullLevel = full->value(member).toInt();
    const std::int32_t level = structure ? structureLevel.load() : supportLevel.load();
    const Wax wax = structure ? Wax::Structure : Wax::Support;
    if (level >= fullLevel)
        restartWatch(wax, head, level);
    if (level > kNoLevelReading && level < fullLevel) {
        // The controller ignores a head filling while its side is busy with the last one: each head that needs
        // wax gets its turn once the side is idle again, so that no head falls behind the one before it.
        if (afterFilling && !waitSideIdle(wax))
            return HeadFilling::Stop;
        if (!fillingMayRaiseLevel(wax, head, level))
            return HeadFilling::None; // given up: the heads after it are still fed
        if (structure)
            strNozzleFeedingWax(static_cast<std::uint8_t>(head));
        else
            supNozzleFeedingWax(static_cast<std::uint8_t>(head));
        return HeadFilling::Asked;
    }
    return HeadFilling::None;
}

void HeadFeeding::restartWatch(Wax wax, int head, std::int32_t level)
{
    FillingWatch& watch = fillingWatch_[std::size_t(wax) - 1][std::size_t(head - 1)];
    if (watch.givenUp) {
        MLOG(QStringLiteral("head %1 wax %2: level %3, fed again").arg(head).arg(int(wax)).arg(level));
        if (givenUpHeads_.fetch_sub(1) == 1)
            EventHandler::clearEvent(kHeadFeedingEvent);
    }
    watch = FillingWatch{};
}

void HeadFeeding::assertGivenUpEvent(Wax wax)
{
    for (const FillingWatch& watch : fillingWatch_[std::size_t(wax) - 1])
        if (watch.givenUp && !EventHandler::isEventActive(kHeadFeedingEvent)) {
            EventHandler::raiseEvent(kHeadFeedingEvent, watch.fault);
            return;
        }
}

bool HeadFeeding::fillingMayRaiseLevel(Wax wax, int head, std::int32_t level)
{
    FillingWatch& watch = fillingWatch_[std::size_t(wax) - 1][std::size_t(head - 1)];
    if (watch.watching && level > watch.lastLevel)
        restartWatch(wax, head, level); // its last filling raised it
    if (watch.givenUp)
        return false;
    const std::uint64_t sweeps = printSweepsStarted();
    const bool sweptSince = !watch.watching || sweeps != watch.lastSweeps;
    if (!sweptSince && watch.fillings >= kFillingsWithoutSweep) {
        watch.givenUp = true;
        ++givenUpHeads_;
        watch.fault =
            serviceText(QT_TRANSLATE_NOOP("BackgroundService", "：%1#喷头%2加注%3次后液位未上升(%4)，已停止加注"))
                .arg(head)
                .arg(wax == Wax::Structure ? serviceText(QT_TRANSLATE_NOOP("BackgroundService", "结构墨"))
                                           : serviceText(QT_TRANSLATE_NOOP("BackgroundService", "支撑墨")))
                .arg(watch.fillings)
                .arg(level) +
            serviceText(QT_TRANSLATE_NOOP("BackgroundService", "。请检查该喷头，然后打开并关闭墨盒门以恢复加注"));
        const QString text = EventHandler::eventText(kHeadFeedingEvent) + watch.fault;
        MLOG(text);
        if (EventHandler::isEventActive(kHeadFeedingEvent))
            EventHandler::clearEvent(kHeadFeedingEvent); // the job's wait said less: this is the fault itself
        EventHandler::raiseEvent(kHeadFeedingEvent, watch.fault);
        // Not waited for: the other heads of this wax go on being fed.
        messages_.showMessage(kHeadFeedingEvent, text, PromptIcon::kError, PromptButton::kClose);
        return false;
    }
    if (sideIdle_[std::size_t(wax) - 1]) {
        watch.watching = true;
        watch.lastLevel = level;
        watch.lastSweeps = sweeps;
        watch.fillings = sweptSince ? 1 : watch.fillings + 1;
    }
    return true;
}

bool HeadFeeding::strValveFeedingResult(const CanFrame& answer)
{
    return valveFeedingResult(Wax::Structure, answer, bottles_.fillingSource(bottleInUse(Wax::Structure)));
}
bool HeadFeeding::supValveFeedingResult(const CanFrame& answer)
{
    return valveFeedingResult(Wax::Support, answer, bottles_.fillingSource(bottleInUse(Wax::Support)));
}

bool HeadFeeding::valveFeedingResult(Wax wax, const CanFrame& answer, const FillingSource& source)
{
    const WaxSide& side = sideOf(wax);
    MLOG(QString::fromLatin1(side.weightsFormat)
             .arg(bottles_.restWeight(side.firstEntry))
             .arg(bottles_.restWeight(side.firstEntry + 1)) +
         hexWithoutSeparators(answer));
    switch (answer.data[side.resultByte]) {
    case 1: {
        bottles_.handleRestWeight(source, false);
        const int count = EventHandler::raiseEvent(side.failureEvent, QString());
        if (count % 2 == 0 || bottles_.restWeight(source.entry) == 0) {
            if (wax == Wax::Structure)
                bottles_.switchStrBottle();
            else
                bottles_.switchSupBottle();
        }
        const int total = EventHandler::eventCount(side.failureEvent);
        MLOG(QString::fromLatin1(side.errorCountFormat).arg(total));
        if (total > 7) {
            // Told, not waited for: a feeding thread held by an unread message feeds no wax after the fault is
            // gone. The count starts again, so a lasting fault is told again after as many failures.
            messages_.showMessage(side.failureEvent, EventHandler::describeEvent(side.failureEvent), PromptIcon::kError,
                                  PromptButton::kClose);
            EventHandler::clearEvent(side.failureEvent);
            MLOG(QString::fromLatin1(side.restoreText));
        }
        return false;
    }
    case 0: {
        bottles_.handleRestWeight(source, true);
        UseInfoConfig* usage = Singleton<UseInfoConfig>::instance();
        const QString key = QString::fromLatin1(side.usageKey);
        usage->addToNumber(key, kKilogramsPerFilling);
        EventHandler::clearEvent(side.failureEvent);
        return true;
    }
    default: return true;
    }
}
