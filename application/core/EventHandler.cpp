/*
 * Turns event codes into translated messages and keeps one JSON record, stored as text, for each
 * active code. Raising and clearing change the map of records under lock_ and set an atomic flag;
 * the one-second tick takes the flag back and emits eventsChanged, so many changes end in one
 * signal. The event log gets a line when a code becomes active, not when it is counted again. The
 * texts are filled in the constructor and only read afterwards, which is why some readers take no
 * lock. QMutex is not recursive: code holding lock_ must not call a method that locks it.
 */
#include "core/EventHandler.h"

#include "core/AppLogs.h"
#include "core/ClockTime.h"
#include "core/LogLine.h"
#include "core/Singleton.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QRegularExpression>

namespace {

// One row of the table. QT_TRANSLATE_NOOP only marks the literal for the translation tools; the
// constructor does the lookup. Were a code listed twice, the later row would win, as the map
// insert replaces the text.
struct EventRow {
    EventCode code;
    const char* text;
};

// The source texts; each passes through translation with the context "EventHandler".
const EventRow kEventTable[] = {
    {0x0, QT_TRANSLATE_NOOP("EventHandler", "success")},
    {0x1, QT_TRANSLATE_NOOP("EventHandler", "喷头%1液位异常，请断电重启")},
    {0x2, QT_TRANSLATE_NOOP("EventHandler", "CAN 异常-%1 ")},
    {0x3, QT_TRANSLATE_NOOP("EventHandler", "更新第%1个墨瓶")},
    {0x4, QT_TRANSLATE_NOOP("EventHandler", "墨瓶%1放错位置")},
    {0x7, QT_TRANSLATE_NOOP("EventHandler", "卡片读取失败%1")},
    {0x8, QT_TRANSLATE_NOOP("EventHandler", "卡片写入失败%1")},
    {0x9, QT_TRANSLATE_NOOP("EventHandler", "整平棍异常 当前转速%1")},
    {0x10, QT_TRANSLATE_NOOP("EventHandler", "请关闭墨箱门，否则无法供墨")},
    {0x11, QT_TRANSLATE_NOOP("EventHandler", "墨栈光电状态异常")},
    {0x12, QT_TRANSLATE_NOOP("EventHandler", "气压恢复中(%1,%2,%3)")},
    {0x13, QT_TRANSLATE_NOOP("EventHandler", "此模型(%1)不适用于当前机器(%2),是否继续打印")},
    {0x14, QT_TRANSLATE_NOOP("EventHandler", "请稍后，加热中(保温->打印)")},
    {0x15, QT_TRANSLATE_NOOP("EventHandler", "整平棍转速异常")},
    {0x16, QT_TRANSLATE_NOOP("EventHandler", "停止打印")},
    {0x17, QT_TRANSLATE_NOOP("EventHandler", "打印超时")},
    {0x18, QT_TRANSLATE_NOOP("EventHandler", "COM%1串口打开失败，请重启")},
    {0x19, QT_TRANSLATE_NOOP("EventHandler", "配置文件丢失")},
    {0x20, QT_TRANSLATE_NOOP("EventHandler", "打印完成")},
    {0x21, QT_TRANSLATE_NOOP("EventHandler", "打印失败")},
    {0x22, QT_TRANSLATE_NOOP("EventHandler", "结构墨瓶空")},
    {0x23, QT_TRANSLATE_NOOP("EventHandler", "支撑墨瓶空")},
    {0x24, QT_TRANSLATE_NOOP("EventHandler", "未检测到升级文件")},
    {0x25, QT_TRANSLATE_NOOP("EventHandler", "切片程序已结束(%1)，第%2层没有切片数据")},
    {0x26, QT_TRANSLATE_NOOP("EventHandler", "第%1层切片数据损坏，无法打印")},
    {0x27, QT_TRANSLATE_NOOP("EventHandler", "第%1层切片数据损坏，已用第%2层代替")},
    {0x28, QT_TRANSLATE_NOOP("EventHandler", "打印记录无法写入数据库，正在重试")},
    {0x29, QT_TRANSLATE_NOOP("EventHandler", "打印任务标记无法写入，断电后本次打印无法记录")},
    {0x2A, QT_TRANSLATE_NOOP("EventHandler", "磁盘已满，无法写入：%1")},
    {0x2B, QT_TRANSLATE_NOOP("EventHandler", "文件无法写入：%1")},
    {0x20002, QT_TRANSLATE_NOOP("EventHandler", "X 轴停止运动超时")},
    {0x20003, QT_TRANSLATE_NOOP("EventHandler", "Y 轴停止运动超时")},
    {0x20004, QT_TRANSLATE_NOOP("EventHandler", "Z 轴停止运动超时")},
    {0x33101, QT_TRANSLATE_NOOP("EventHandler", "支撑墨管温度1")},
    {0x33102, QT_TRANSLATE_NOOP("EventHandler", "支撑墨管温度2")},
    {0x33103, QT_TRANSLATE_NOOP("EventHandler", "支撑墨管温度3")},
    {0x33104, QT_TRANSLATE_NOOP("EventHandler", "结构墨管温度1")},
    {0x33105, QT_TRANSLATE_NOOP("EventHandler", "结构墨管温度2")},
    {0x33106, QT_TRANSLATE_NOOP("EventHandler", "结构墨管温度3")},
    {0x33201, QT_TRANSLATE_NOOP("EventHandler", "结构阀岛温度1")},
    {0x33202, QT_TRANSLATE_NOOP("EventHandler", "结构阀岛温度2")},
    {0x33203, QT_TRANSLATE_NOOP("EventHandler", "结构料桶温度1")},
    {0x33204, QT_TRANSLATE_NOOP("EventHandler", "结构料桶温度2")},
    {0x33205, QT_TRANSLATE_NOOP("EventHandler", "结构墨管输出控制阀温度")},
    {0x33301, QT_TRANSLATE_NOOP("EventHandler", "支撑阀岛温度1")},
    {0x33302, QT_TRANSLATE_NOOP("EventHandler", "支撑阀岛温度2")},
    {0x33303, QT_TRANSLATE_NOOP("EventHandler", "支撑料桶温度1")},
    {0x33304, QT_TRANSLATE_NOOP("EventHandler", "支撑料桶温度2")},
    {0x33305, QT_TRANSLATE_NOOP("EventHandler", "支撑墨管输出控制阀温度")},
    {0x64102, QT_TRANSLATE_NOOP("EventHandler", "喷头黄铜温度1")},
    {0x64103, QT_TRANSLATE_NOOP("EventHandler", "喷头黄铜温度2")},
    {0x64104, QT_TRANSLATE_NOOP("EventHandler", "喷头黄铜温度3")},
    {0x64302, QT_TRANSLATE_NOOP("EventHandler", "整平辊温度")},
    {0x64303, QT_TRANSLATE_NOOP("EventHandler", "整平刮刀温度")},
    {0x64304, QT_TRANSLATE_NOOP("EventHandler", "整平腔废墨出口温度")},
    {0x64305, QT_TRANSLATE_NOOP("EventHandler", "废墨管温度")},
    {0xFFFF01, QT_TRANSLATE_NOOP("EventHandler", "喷头温度1")},
    {0xFFFF02, QT_TRANSLATE_NOOP("EventHandler", "喷头温度2")},
    {0xFFFF03, QT_TRANSLATE_NOOP("EventHandler", "喷头温度3")},
    {0xFFFF04, QT_TRANSLATE_NOOP("EventHandler", "结构阀岛供墨失败")},
    {0xFFFF05, QT_TRANSLATE_NOOP("EventHandler", "支撑阀岛供墨失败")},
    {0xFFFF06, QT_TRANSLATE_NOOP("EventHandler", "喷头供墨异常")},
    {0xFFFF07, QT_TRANSLATE_NOOP("EventHandler", "日常维护项目已过期,请打开维护页面查询!")},
};

// Gives the source text itself when no installed translator knows it. The table's texts pass
// through here once, at construction, while the labels in describeEvent are looked up at each
// call.
QString translated(const char* text)
{
    return QCoreApplication::translate("EventHandler", text);
}

// The form of STIME and ETIME in a record. It goes to the minute only, and shownTime parses the
// same pattern, so the two must change together.
QString now()
{
    return clockDateTime().toString(QStringLiteral("yy/MM/dd hh:mm"));
}

// The record keeps its times in its own short form; the operator reads a date as every other page writes it.
QString shownTime(const QString& recordTime)
{
    // For example, "25/03/07 14:05" is read as 1925 and comes out as "2025-03-07 14:05".
    const QDateTime time = QDateTime::fromString(recordTime, QStringLiteral("yy/MM/dd hh:mm"));
    // Text in another form, such as the empty STIME of an unreadable record, is handed back
    // unchanged.
    if (!time.isValid())
        return recordTime;
    // Two-digit years read as 19xx; the printer's records are of this century.
    return time.addYears(100).toString(QStringLiteral("yyyy-MM-dd hh:mm"));
}

// A stored record; an unreadable one is reported on the debug stream and read as empty.
QJsonObject parseRecord(const QString& record)
{
    // Valid JSON with an array at its root counts as unreadable too. In the empty object a missing
    // CNT reads as 0, so callers need no error path of their own.
    QJsonParseError error{};
    QJsonDocument document = QJsonDocument::fromJson(record.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        qDebug() << "===> please check the string " << record;
        return {};
    }
    return document.object();
}

// One CSV field: quoted, with inner quotes doubled, so a comma or a line break stays inside the field.
QString csvField(const QString& text)
{
    QString escaped = text;
    // The text a"b becomes "a""b" once the outer quotes are added.
    escaped.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

} // namespace

// Members are built in the order the class declares them, so tick_ comes last, when the flag its
// callbacks use is ready, and is destroyed first. Its second callback asks for no delay while a
// change is pending and otherwise sleeps until woken, so code that sets changed_ must also call
// wake(). The flag starts true, so the first check announces once even if nothing was raised.
EventHandler::EventHandler()
    : eventLog_("event.csv", kLogFileMaxBytes, kLogFileBackups),
      // Cleared before the signal goes out, so a change made while it is being handled is announced next time.
      tick_(
          this, std::chrono::seconds(1),
          [this] {
              if (changed_.exchange(false))
                  emit eventsChanged();
          },
          [this] { return changed_.load() ? ClockTimer::Duration::zero() : ClockTimer::kUntilWoken; })
{
    // The registry outlives the application object; its ticks end with the event loop.
    if (QCoreApplication* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, [this] { tick_.stop(); });
    for (const EventRow& row : kEventTable)
        texts_.insert(row.code, translated(row.text));

    // Lists the texts in ascending code order, as QMap iterates, with their placeholders still
    // unfilled.
    qWarning().noquote() << "\n\n=====================show event list======================";
    for (auto it = texts_.cbegin(); it != texts_.cend(); ++it)
        qWarning().noquote() << QStringLiteral("%1\t:%2").arg(codeText(it.key()), it.value());
    qWarning().noquote() << "\n\n";
}

EventHandler::~EventHandler() = default;

EventHandler& EventHandler::registry()
{
    return *Singleton<EventHandler>::instance();
}

QString EventHandler::codeText(EventCode code)
{
    // 0x2A gives "0000002a"; a 32-bit code never needs more than the eight digits.
    return QStringLiteral("%1").arg(code, 8, 16, QLatin1Char('0'));
}

QList<EventCode> EventHandler::codes()
{
    // In ascending order, and without the lock, since texts_ no longer changes.
    return registry().texts_.keys();
}

// Goes through the text once and never rescans what it inserted, so an argument that itself
// contains "%1" stays as it is; chained QString::arg calls would fill it. With the arguments 5 and
// 6, "(%1,%2,%3)" becomes "(5,6,)".
QString EventHandler::filledText(const QString& text, const QStringList& args)
{
    // %1 to %99, as QString::arg numbers them; a '%' followed by anything else is the text's own.
    static const QRegularExpression placeholder(QStringLiteral("%([1-9][0-9]?)"));
    QString out;
    int from = 0;
    QRegularExpressionMatchIterator it = placeholder.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        out += text.mid(from, match.capturedStart() - from);
        // The number in the placeholder picks the argument, not its position in the text: %1 takes
        // args[0]. Arguments that no placeholder names are ignored.
        const int index = match.captured(1).toInt() - 1;
        if (index < args.size())
            out += args[index];
        from = match.capturedEnd();
    }
    // The tail after the last placeholder, or the whole text when there was none.
    return out + text.mid(from);
}

bool EventHandler::checkCaughtUp()
{
    return registry().tick_.caughtUp();
}

void EventHandler::writeLogLine(EventCode code, const QString& message)
{
    // Called with lock_ held. logEvent passes its message as it came, so placeholders left in it
    // are dropped here. A line looks like "00000016","停止打印".
    eventLog_.write(csvField(codeText(code)) + QLatin1Char(',') + csvField(filledText(message, {})));
}

std::uint8_t EventHandler::raiseEvent(EventCode code, QString extra, const QStringList& args)
{
    EventHandler& self = registry();
    // Only the first change since the last check wakes it: the check reads them all at once.
    if (!self.changed_.exchange(true))
        self.tick_.wake();
    QMutexLocker locker(&self.lock_);
    auto text = self.texts_.constFind(code);
    // A code outside the table is neither recorded nor logged, but the flag is already set, so
    // eventsChanged may follow all the same.
    if (text == self.texts_.cend())
        return 0;
    const QString message = filledText(text.value(), args) + extra;
    QJsonObject record;
    // A repeat keeps STIME and raises CNT; a first raise, also one after clearEvent, logs a line
    // and starts again at 1.
    auto existing = self.active_.constFind(code);
    if (existing != self.active_.cend()) {
        record = parseRecord(existing.value());
        record.insert(QStringLiteral("CNT"), record.value(QStringLiteral("CNT")).toInt() + 1);
    } else {
        self.writeLogLine(code, message);
        record.insert(QStringLiteral("STIME"), now());
        record.insert(QStringLiteral("CNT"), 1);
    }
    record.insert(QStringLiteral("ETIME"), now());
    // Replaced at every raise: the record shows the latest message, while the log line keeps the
    // first.
    record.insert(QStringLiteral("MSG"), message);
    self.active_.insert(code, QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Indented)));
    // The record holds the full count; only the return value wraps. The 256th raise returns 0, the
    // same as an unknown code, so use eventCount where the difference matters.
    return static_cast<std::uint8_t>(record.value(QStringLiteral("CNT")).toInt() % 256);
}

void EventHandler::clearEvent(EventCode code)
{
    EventHandler& self = registry();
    // Only the first change since the last check wakes it: the check reads them all at once.
    if (!self.changed_.exchange(true))
        self.tick_.wake();
    QMutexLocker locker(&self.lock_);
    auto existing = self.active_.find(code);
    if (existing == self.active_.end())
        return;
    // The result is not used; the call's one effect is the debug message for an unreadable record
    // before it is erased.
    parseRecord(existing.value());
    self.active_.erase(existing);
}

bool EventHandler::isEventActive(EventCode code)
{
    EventHandler& self = registry();
    QMutexLocker locker(&self.lock_);
    return self.active_.contains(code);
}

// The full count, not reduced modulo 256 as in raiseEvent; 0 when the code is not active.
int EventHandler::eventCount(EventCode code)
{
    EventHandler& self = registry();
    QMutexLocker locker(&self.lock_);
    auto existing = self.active_.constFind(code);
    if (existing == self.active_.cend())
        return 0;
    return parseRecord(existing.value()).value(QStringLiteral("CNT")).toInt();
}

QString EventHandler::eventText(EventCode code)
{
    const EventHandler& self = registry();
    // The text comes with its placeholders unfilled; the message as raised is in the active
    // record.
    return self.texts_.value(code, codeText(code));
}

QString EventHandler::describeEvent(EventCode code)
{
    EventHandler& self = registry();
    QMutexLocker locker(&self.lock_);
    auto existing = self.active_.constFind(code);
    if (existing == self.active_.cend())
        return translated(QT_TRANSLATE_NOOP("EventHandler", "该事件未发生"));
    QJsonObject record = parseRecord(existing.value());
    // Each arg() fills its own piece before the pieces are joined, so a "%1" inside MSG is not
    // taken for a placeholder.
    return QStringLiteral("\n") + translated(QT_TRANSLATE_NOOP("EventHandler", "首次发生时间: ")) +
           shownTime(record.value(QStringLiteral("STIME")).toString()) + QStringLiteral("\n") +
           translated(QT_TRANSLATE_NOOP("EventHandler", "发生次数: %1"))
               .arg(record.value(QStringLiteral("CNT")).toInt()) +
           QStringLiteral("\n") +
           translated(QT_TRANSLATE_NOOP("EventHandler", "事件: %1"))
               .arg(record.value(QStringLiteral("MSG")).toString()) +
           QStringLiteral("\n");
}

QMap<EventCode, QString> EventHandler::activeEvents()
{
    EventHandler& self = registry();
    QMutexLocker locker(&self.lock_);
    // The copy is made while the lock is held, so the caller can go through it freely as later
    // raises do not show in it. The values are the records' JSON text.
    return self.active_;
}

// Both limits count as in range: with set point 60 and tolerance 5, the values 55 to 65 clear the
// code, 54 and 66 raise it. Each reading out of range adds one to the count.
void EventHandler::checkRange(int value, int setPoint, EventCode code, int tolerance)
{
    // Signed 32-bit arithmetic throughout, wrapping as the machine's own counters do.
    auto wrapAdd = [](int a, int b) {
        // Signed overflow is undefined in C++, while unsigned addition wraps: 2147483647 + 1
        // becomes -2147483648.
        return static_cast<int>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
    };
    auto wrapSub = [](int a, int b) {
        return static_cast<int>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
    };
    if (value > wrapAdd(setPoint, tolerance)) {
        // The reading goes in as the extra part, behind the table text: 70 against 60 for code
        // 0x33101 gives "支撑墨管温度1 (当前值70>设定值60) ".
        raiseEvent(code,
                   translated(QT_TRANSLATE_NOOP("EventHandler", " (当前值%1>设定值%2) ")).arg(value).arg(setPoint));
    } else if (value < wrapSub(setPoint, tolerance)) {
        raiseEvent(code,
                   translated(QT_TRANSLATE_NOOP("EventHandler", " (当前值%1<设定值%2) ")).arg(value).arg(setPoint));
    } else {
        // Called for every reading in range, also when the code was never raised; clearEvent then
        // finds nothing to erase.
        clearEvent(code);
    }
}

// Does not make the code active or need it in the table, so repeated calls write a line each until
// the code is raised. The lock covers both the test and the write, so no raise can come between
// them.
void EventHandler::logEvent(EventCode code, QString message)
{
    EventHandler& self = registry();
    QMutexLocker locker(&self.lock_);
    if (!self.active_.contains(code))
        self.writeLogLine(code, message);
}
