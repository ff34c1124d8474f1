/*
 * Brings up the head boards, measures the encoder resolution and keeps the six head wax levels.
 * setWaveForm starts the boards through discoverDralo and sets clocks and voltages only when three
 * are found. readHeadInkLevels fills the process-wide atomic levels, and a mutex, a reading number
 * and a condition variable let one thread's reading serve another. checkHeadInkLevels and
 * lowHeadsText then compare those levels with a snapshot of the full values through the same test,
 * slotLow, so both must be preceded by a reading to say anything current.
 */
#include "service/HeadBoards.h"

#include "core/ConfigAccessors.h"
#include "core/EventHandler.h"
#include "core/LogLine.h"
#include "machine/AxisMoves.h"
#include "machine/MachineCommands.h"
#include "boards/BoardApi.h"
#include "boards/DotClock.h"
#include "boards/PrintStatus.h"
#include "clock/Clock.h"

#include <QStringList>
#include <QtGlobal>

namespace {
// The state last logged by checkHeadInkLevels, so that a repeated check logs changes and not every
// call.
std::atomic<bool> someHeadLow{false};
// With a full level of 100000 a head counts as low below 80000; at exactly 80000 it does not.
constexpr std::int32_t kLowMargin = 20000;
constexpr EventCode kHeadLevelEvent = 1;
// How long a feeding pass waits for the operator to close a failed level read's message. The message stays up
// after that; the pass goes on, and the next failed read asks again.
constexpr int kLevelAnswerWaitMs = 30000;

float boardMfgCode(int board)
{
    // The call's status is not looked at: a code left at 0 differs from kBoardMakerCode and is
    // reported by discoverDralo.
    float code = 0;
    tolmGetMfgCode(board, &code);
    return code;
}

QString levelsText()
{
    auto& levels = headInkLevels();
    return QStringLiteral(" hd:%1,%2,%3,%4,%5,%6")
        .arg(levels[0].load())
        .arg(levels[1].load())
        .arg(levels[2].load())
        .arg(levels[3].load())
        .arg(levels[4].load())
        .arg(levels[5].load());
}
} // namespace

std::array<std::atomic<std::int32_t>, 6>& headInkLevels()
{
    // Zero-initialised, so before the first reading each slot is at or below kNoLevelReading and
    // counts as no reading.
    static std::array<std::atomic<std::int32_t>, 6> levels{};
    return levels;
}

void NozzleFullValues::replace(const QJsonObject& values)
{
    // The copy is made before the lock is taken. After the swap, fresh holds the old object and is
    // destroyed after the lock, so readers wait only for the swap itself.
    auto fresh = std::make_shared<const QJsonObject>(values);
    std::lock_guard<std::mutex> lock(mutex_);
    values_.swap(fresh);
}

std::shared_ptr<const QJsonObject> NozzleFullValues::snapshot() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The returned pointer keeps its object alive and unchanged even if replace runs while the
    // caller still reads it.
    return values_;
}

HeadBoards::HeadBoards(ServiceMessages messages, NozzleFullValues& fullValues)
    : messages_(std::move(messages)), fullValues_(fullValues), mfgCodeReader_(boardMfgCode)
{
}

// Returns the number of boards, or the status when initialisation fails. A board with a wrong
// maker's code is shown and waited for but still counted, so setWaveForm goes on with it.
int HeadBoards::discoverDralo()
{
    u32 count = 0;
    const TolmStatus status = lockTolmInitAllBoards(&count, true);
    if (status != tolmSuccess) {
        MLOG(QStringLiteral("tolm init all boards error\n"));
        return status;
    }
    for (u32 board = 1; board <= count; ++board) {
        const float code = mfgCodeReader_(static_cast<int>(board));
        const QString text = QStringLiteral("Tolm#%1  Mfg Code = %2").arg(board).arg(static_cast<double>(code));
        MLOG(text);
        if (!qFuzzyCompare(code, kBoardMakerCode)) {
            messages_.showMessage(0, text, PromptIcon::kError, PromptButton::kNone);
            messages_.wait();
        }
    }
    return static_cast<int>(count);
}

void HeadBoards::setWaveForm()
{
    QString text;
    const int found = discoverDralo();
    // Any result other than 3, a failure status included, leaves clocks and voltages untouched and
    // is shown as the number found.
    if (found == 3) {
        if (!setDotClock(3, 0))
            text = serviceText(QT_TRANSLATE_NOOP("BackgroundService", "设置喷头参数异常，请重启"));
        SysConfig* sys = Singleton<SysConfig>::instance();
        const float v3 = sys->getNumber(QStringLiteral("WaveFormVoltage3"));
        const float v2 = sys->getNumber(QStringLiteral("WaveFormVoltage2"));
        const float v1 = sys->getNumber(QStringLiteral("WaveFormVoltage1"));
        // Without the machine's own voltages the heads would be driven to 0 V: they keep what they have.
        if (const QString problem = sys->problem(); !problem.isEmpty())
            text = serviceText(QT_TRANSLATE_NOOP("BackgroundService", "喷头电压未设置：文件 %1 无法使用（%2）"))
                       .arg(sys->fileName(), problem);
        else if (!calibrateWaveformVoltages(v1, v2, v3))
            text = serviceText(
                       QT_TRANSLATE_NOOP("BackgroundService", "喷头波形电压设置失败（%1 V / %2 V / %3 V），请重启"))
                       .arg(double(v1))
                       .arg(double(v2))
                       .arg(double(v3));
    } else {
        text = serviceText(
                   QT_TRANSLATE_NOOP("BackgroundService", "检测到喷头异常(%1)，请尝试断电重启(检查 喷头控制板连接)"))
                   .arg(found);
    }
    // One message at most is shown: a voltage problem replaces the dot clock's text.
    if (!text.isEmpty()) {
        messages_.showMessage(0, text, PromptIcon::kError, PromptButton::kClose);
        messages_.wait();
    }
}

void HeadBoards::initEncoderResolution()
{
    // The resolution stays 25400 unless the zero move returns 0 and the position is answered below
    // 10000. A position of 9999 gives 1200, while 10000 or a silent axis keeps 25400.
    float resolution = 25400.0f;
    if (xMoveZero(true) == 0) {
        bool answered = false;
        const int position = getXPos(&answered);
        if (answered && position < 10000)
            resolution = 1200.0f;
    }
    m_fEncoderResolution = resolution;
    setEncoderResolution(resolution);
    MLOG(QStringLiteral("m_fEncoderResolution=%1").arg(static_cast<double>(resolution)));
}

// Call with levelsReadingMutex_ held. A reading stamped at 1000 ms serves another thread at 1200
// ms, but no longer at 1250 ms.
bool HeadBoards::sharedLevelsReading(std::thread::id caller) const
{
    return lastLevelsReading_ && lastLevelsReading_->by != caller &&
           wax::Clock::instance().now() - lastLevelsReading_->at < std::chrono::milliseconds(kSharedLevelsMs);
}

void HeadBoards::endLevelsReading(std::uint64_t reading)
{
    std::lock_guard<std::mutex> lock(levelsReadingMutex_);
    // The number guards a newer reading. If reading 7 ended early on a failed head and another
    // thread has begun 8, the closing call for 7 must not end 8 or wake its waiters.
    if (levelsReadingsBegun_ == reading && levelsReadingUnderWay_) {
        levelsReadingUnderWay_ = false;
        levelsReadingEnded_.notify_all();
    }
}

void HeadBoards::readHeadInkLevels()
{
    const auto& clock = wax::Clock::instance();
    const std::thread::id caller = std::this_thread::get_id();
    std::uint64_t reading = 0;
    {
        std::unique_lock<std::mutex> lock(levelsReadingMutex_);
        // The same thread always reads anew: it asks again only once its own reading is used up. The wait lasts as
        // long as the other thread's board reads; a head that fails ends it before its message is shown.
        while (!sharedLevelsReading(caller) && levelsReadingUnderWay_) {
            // Remembering the number lets the waiter notice that its reading ended even if a new
            // one began before it woke. The loop then decides again whether to share, wait or
            // read.
            const std::uint64_t awaited = levelsReadingsBegun_;
            ++levelsReadingWaiters_;
            levelsReadingEnded_.wait(lock, [&] { return !levelsReadingUnderWay_ || levelsReadingsBegun_ != awaited; });
            --levelsReadingWaiters_;
        }
        if (sharedLevelsReading(caller))
            return;
        // Claimed under the same lock that found no reading under way, so two threads cannot both
        // claim it. The board reads below run without the lock.
        levelsReadingUnderWay_ = true;
        reading = ++levelsReadingsBegun_;
    }
    auto& levels = headInkLevels();
    bool whole = true;
    // A failed head does not end the loop: the others are still read and stored.
    for (int head = 1; head <= 3; ++head) {
        u32 support = 0, unused1 = 0, structure = 0, unused2 = 0;
        const TolmStatus status = lockTolmGetHeadInkLevels(head, &support, &unused1, &structure, &unused2);
        // Stored whatever the status. A value the failed call left at 0 is no reading, so slotLow
        // ignores it.
        levels[static_cast<std::size_t>(supportSlot(head))].exchange(static_cast<std::int32_t>(support));
        levels[static_cast<std::size_t>(structureSlot(head))].exchange(static_cast<std::int32_t>(structure));
        if (status != tolmSuccess) {
            whole = false;
            // A thread waiting for this reading reads for itself rather than wait for the operator here.
            endLevelsReading(reading);
            messages_.showMessage(kHeadLevelEvent, EventHandler::eventText(kHeadLevelEvent).arg(head),
                                  PromptIcon::kError, PromptButton::kClose);
            // Both feeding threads read the levels: a wait without end would stop a wax's feeding for good while
            // the operator is away from the screen.
            if (!messages_.waitFor(kLevelAnswerWaitMs))
                MLOG(QStringLiteral("head %1 level not read (status %2): no answer within %3 s, feeding goes on")
                         .arg(head)
                         .arg(int(status))
                         .arg(kLevelAnswerWaitMs / 1000));
        }
    }
    {
        // A partly failed reading also drops the earlier stamp, so the next caller goes to the
        // boards instead of sharing levels that are incomplete.
        std::lock_guard<std::mutex> lock(levelsReadingMutex_);
        if (whole)
            lastLevelsReading_ = LevelsReading{clock.now(), caller};
        else
            lastLevelsReading_.reset();
    }
    // Comes after the stamp: a thread woken before it would find nothing to share and read the
    // boards again. After a failed head this call usually finds the reading already ended and does
    // nothing.
    endLevelsReading(reading);
}

int HeadBoards::levelsReadingWaiters() const
{
    std::lock_guard<std::mutex> lock(levelsReadingMutex_);
    return levelsReadingWaiters_;
}

namespace {
// The slot's head wants wax before a print goes on: its level is a reading and below its full level by the margin.
bool slotLow(const QJsonObject& full, int slot, std::int32_t& level, std::int32_t& fullLevel)
{
    // Even slots are support and odd ones structure: slot 3 is head 2, structure.
    const int head = slot / 2 + 1;
    const QString member = fullLevelName(head, slot % 2 != 0);
    // A missing full level becomes 0, which puts the limit at -20000, so such a slot is never low.
    fullLevel = full.value(member).toInt();
    level = headInkLevels()[static_cast<std::size_t>(slot)].load();
    // A level of 100 or less is no reading; it must not hold a print waiting for full heads.
    return level > kNoLevelReading &&
           level < static_cast<std::int32_t>(static_cast<std::uint32_t>(fullLevel) - kLowMargin);
}
} // namespace

bool HeadBoards::checkHeadInkLevels()
{
    // One snapshot serves the whole pass, so all slots are judged by the same full values even if
    // they are replaced meanwhile.
    const std::shared_ptr<const QJsonObject> full = fullValues_.snapshot();
    bool low = false;
    // Stops at the first low slot, as one is enough for the answer; lowHeadsText goes through all
    // six.
    for (int slot = 0; slot < 6 && !low; ++slot) {
        std::int32_t level = 0, fullLevel = 0;
        low = slotLow(*full, slot, level, fullLevel);
    }
    // Logged on a change only: "-" when the heads turn low, "+" when none is low any more, each
    // with the six levels.
    if (low && !someHeadLow.load()) {
        MLOG(QStringLiteral("-") + levelsText());
        someHeadLow = true;
    } else if (!low && someHeadLow.load()) {
        MLOG(QStringLiteral("+") + levelsText());
        someHeadLow = false;
    }
    return low;
}

QString HeadBoards::lowHeadsText() const
{
    const std::shared_ptr<const QJsonObject> full = fullValues_.snapshot();
    QStringList low;
    for (int slot = 0; slot < 6; ++slot) {
        std::int32_t level = 0, fullLevel = 0;
        if (slotLow(*full, slot, level, fullLevel))
            low << serviceText(QT_TRANSLATE_NOOP("BackgroundService", "%1#喷头%2 %3/%4"))
                       .arg(slot / 2 + 1)
                       .arg(slot % 2 == 0 ? serviceText(QT_TRANSLATE_NOOP("BackgroundService", "支撑墨"))
                                          : serviceText(QT_TRANSLATE_NOOP("BackgroundService", "结构墨")))
                       .arg(level)
                       .arg(fullLevel);
    }
    return low.join(QStringLiteral(", "));
}

// Each level is loaded on its own, so during a reading the object can mix new and earlier values.
void HeadBoards::getHeadInkLevels(QJsonObject& out)
{
    auto& levels = headInkLevels();
    for (int head = 1; head <= 3; ++head) {
        out.insert(QStringLiteral("Nozzle%1_1").arg(head), levels[static_cast<std::size_t>(supportSlot(head))].load());
        out.insert(QStringLiteral("Nozzle%1_3").arg(head),
                   levels[static_cast<std::size_t>(structureSlot(head))].load());
    }
}
