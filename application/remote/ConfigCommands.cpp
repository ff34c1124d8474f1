// The configuration files, the machine status, the material cards and the heartbeat.
#include "remote/RemoteCommandSet.h"

#include "core/ClockTime.h"
#include "core/ConfigAccessors.h"
#include "core/ConfigTypes.h"
#include "core/LogLine.h"
#include "machine/MachineParameters.h"
#include "remote/RequestValues.h"
#include "service/BackgroundService.h"
#include "service/HeadBoards.h"
#include "service/TempCtl.h"
#include "print/PrintService.h"
#include "remote/DiscoveryResponder.h"
#include "jobs/PrintQueue.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

namespace {

const QString kSuccess = QStringLiteral("Success");
// The whole of a machine description: its five texts with room to spare.
constexpr int kMaxMachineNameBytes = 4096;
// A configuration file a client stores: the printer's own are under 1 KB; this leaves room for long material lists
// and style sets, while a request as large as the protocol allows would be held in memory and read at every start.
constexpr int kMaxConfigFileBytes = 64 * 1024;

// Whether a file of `bytes` may be stored as "config/<title>"; logs the refusal when not.
bool fitsConfigFile(const QString& title, qsizetype bytes)
{
    if (bytes <= kMaxConfigFileBytes)
        return true;
    MLOG(QStringLiteral("config/%1 not stored: %2 bytes, a configuration file may have %3")
             .arg(logExcerpt(title))
             .arg(bytes)
             .arg(kMaxConfigFileBytes));
    return false;
}

bool isAction(const QJsonObject& request, const char* action)
{
    return textOf(request, "Action") == QLatin1String(action);
}

// An "Action" that is there but no text: the client is told, where another text stays unanswered.
std::optional<QJsonObject> wrongTypedAction(const QJsonObject& request, const QString& title)
{
    const QJsonValue action = request.value(QStringLiteral("Action"));
    if (action.isUndefined() || action.isString())
        return std::nullopt;
    const QString why = QStringLiteral("Action has the wrong type");
    MLOG(QStringLiteral("%1 refused: %2").arg(title, why));
    return QJsonObject{{QStringLiteral("Title"), title}, {QStringLiteral("Error"), why}};
}

// Why a client's write of "config/<Title>" is refused, empty when it is not: the text is judged by the types and
// bounds the printer loads the file with, and may not switch off a safety check the held file has on.
QString refusedWrite(JsonConfig& config, const RemoteRequest& r)
{
    const QString fileName = QStringLiteral("config/") + textOf(r.request, "Title");
    const QList<WrongValue> wrong = wrongTypedValues(fileName, r.request) +
                                    checksSwitchedOff(fileName, config.object(), r.request);
    // The start names an Ink.json without every head's full level, and the feeding leaves such a head unfed.
    const QString missing = fileName == QLatin1String(InkConfig::configFileName) && flagOf(r.request, "IsSave")
                                ? missingFullLevels(r.request)
                                : QString();
    if (wrong.isEmpty() && missing.isEmpty())
        return {};
    const QString why = wrong.isEmpty() ? missing : describeWrongValues(wrong);
    MLOG(QStringLiteral("%1 not replaced: %2").arg(fileName, why));
    return QStringLiteral("Write file Error %1 ").arg(why);
}

// Replaces "config/<Title>" with the request's text as received; the "Status" a reply reports. A refused write
// names the keys and stores nothing.
QString writeRequest(JsonConfig& config, const RemoteRequest& r)
{
    const QString title = textOf(r.request, "Title");
    if (!fitsConfigFile(title, r.text.size()))
        return QStringLiteral("Write file Error %1 ").arg(QString::fromLocal8Bit(std::strerror(EFBIG)));
    if (const QString refused = refusedWrite(config, r); !refused.isEmpty())
        return refused;
    const QString fileName = QStringLiteral("config/") + title;
    if (config.syncFile(r.text.constData(), r.text.size(), fileName))
        return kSuccess;
    return QStringLiteral("Write file Error %1 ").arg(QString::fromLocal8Bit(std::strerror(errno)));
}

// The file of a command that holds its "Status" in the configuration itself (Sys, Air, Fan).
QJsonObject statusInHeldObject(JsonConfig& config, const QString& status)
{
    config.insert(QStringLiteral("Status"), status);
    return config.object();
}

QJsonObject withTitle(QJsonObject object, const QString& title)
{
    object.insert(QStringLiteral("Title"), title);
    return object;
}

// Stores the request (indented) as the configuration's file; why it was not stored, empty when it was.
QString storeRefusal(JsonConfig& config, const QString& title, const QJsonObject& request)
{
    const QByteArray text = QJsonDocument(request).toJson(QJsonDocument::Indented);
    if (!fitsConfigFile(title, text.size()))
        return QString::fromLocal8Bit(std::strerror(EFBIG));
    if (const QList<WrongValue> wrong = wrongTypedValues(config.fileName(), request); !wrong.isEmpty())
        return describeWrongValues(wrong);
    errno = 0;
    if (!config.syncFile(QString::fromUtf8(text)))
        return errno != 0 ? QString::fromLocal8Bit(std::strerror(errno)) : QStringLiteral("the file was not written");
    return {};
}

// "Get" answers the held configuration, the store action replaces the file with the request (indented); the reply
// always names the Title.
QJsonObject getOrStore(JsonConfig& config, const RemoteRequest& r, const char* storeAction)
{
    const QString title = textOf(r.request, "Title");
    if (isAction(r.request, "Get"))
        return withTitle(config.object(), title);
    if (isAction(r.request, storeAction)) {
        if (const QString refused = storeRefusal(config, title, r.request); !refused.isEmpty()) {
            MLOG(QStringLiteral("%1 not stored: %2").arg(logExcerpt(title), refused));
            return QJsonObject{{QStringLiteral("Title"), title},
                               {QStringLiteral("Status"), QStringLiteral("Not stored: ") + refused}};
        }
    }
    return QJsonObject{{QStringLiteral("Title"), title}};
}

} // namespace

void RemoteCommandSet::inkJson(const RemoteRequest& r)
{
    InkConfig& ink = *Singleton<InkConfig>::instance();
    QString status = kSuccess;
    if (isAction(r.request, "Write")) {
        // Values refused for the file are not set on the machine either.
        status = refusedWrite(ink, r);
        if (status.isEmpty()) {
            status = flagOf(r.request, "IsSave") ? writeRequest(ink, r) : kSuccess;
            setInkFeedingPara(r.request);
        }
    }
    QJsonObject answer = withTitle(ink.object(), QStringLiteral("Ink.json"));
    QJsonObject levels;
    HeadBoards::getHeadInkLevels(levels);
    answer.insert(QStringLiteral("NozzleCurrentValue"), levels);
    answer.insert(QStringLiteral("Status"), status);
    replyEcho(r, answer);
}

void RemoteCommandSet::sysJson(const RemoteRequest& r)
{
    MLOG(QStringLiteral("Sys.json %1").arg(logExcerpt(QString::fromUtf8(r.text))));
    SysConfig& sys = *Singleton<SysConfig>::instance();
    const QString status = isAction(r.request, "Write") ? writeRequest(sys, r) : kSuccess;
    replyFixed(r, statusInHeldObject(sys, status));
}

void RemoteCommandSet::airJson(const RemoteRequest& r)
{
    AirConfig& air = *Singleton<AirConfig>::instance();
    QString status = kSuccess;
    if (isAction(r.request, "Write")) {
        // Values refused for the file are not set on the machine either.
        status = refusedWrite(air, r);
        if (status.isEmpty()) {
            status = flagOf(r.request, "IsSave") ? writeRequest(air, r) : kSuccess;
            setAirPressurePara(r.request);
        }
    }
    replyFixed(r, statusInHeldObject(air, status));
}

void RemoteCommandSet::fanJson(const RemoteRequest& r)
{
    FanConfig& fan = *Singleton<FanConfig>::instance();
    const QString status = isAction(r.request, "Write") ? writeRequest(fan, r) : kSuccess;
    replyFixed(r, statusInHeldObject(fan, status));
}

void RemoteCommandSet::useInfoJson(const RemoteRequest& r)
{
    replyEcho(r, withTitle(Singleton<UseInfoConfig>::instance()->object(), QStringLiteral("UseInfo.json")));
}

void RemoteCommandSet::machineName(const RemoteRequest& r)
{
    // Every discovery reply carries the description to whoever asks: a long one would make each small request
    // answer with a large datagram. A Set with a text past the limit stores nothing and is answered as a Set.
    if (isAction(r.request, "Set")) {
        QString tooLong;
        if (r.text.size() > kMaxMachineNameBytes)
            tooLong = QStringLiteral("%1 bytes in all (at most %2)").arg(r.text.size()).arg(kMaxMachineNameBytes);
        for (const char* key : kDescriptionKeys) {
            const QString text = textOf(r.request, key);
            if (tooLong.isEmpty() && text.size() > kMaxDescriptionChars)
                tooLong = QStringLiteral("%1 of %2 characters (at most %3)")
                              .arg(QLatin1String(key))
                              .arg(text.size())
                              .arg(kMaxDescriptionChars);
            // A name is shown on pages and in every client's list: a control character has no place in it.
            const auto control = std::find_if(text.begin(), text.end(), isControlCharacter);
            if (tooLong.isEmpty() && control != text.end())
                tooLong = QStringLiteral("%1 holds the control character U+%2")
                              .arg(QLatin1String(key))
                              .arg(control->unicode(), 4, 16, QLatin1Char('0'));
        }
        if (!tooLong.isEmpty()) {
            MLOG(QStringLiteral("MachineName not stored: %1").arg(tooLong));
            replyFixed(r, QJsonObject{{QStringLiteral("Title"), textOf(r.request, "Title")},
                                      {QStringLiteral("Status"), QStringLiteral("Not stored: ") + tooLong}});
            return;
        }
    }
    replyFixed(r, getOrStore(*Singleton<MachineNameConfig>::instance(), r, "Set"));
}

void RemoteCommandSet::materials(const RemoteRequest& r)
{
    replyFixed(r, getOrStore(*Singleton<MaterialsConfig>::instance(), r, "Set"));
}

void RemoteCommandSet::settings(const RemoteRequest& r)
{
    replyFixed(r, getOrStore(*Singleton<SettingsConfig>::instance(), r, "Save"));
}

void RemoteCommandSet::styles(const RemoteRequest& r)
{
    replyFixed(r, getOrStore(*Singleton<StylesConfig>::instance(), r, "Save"));
}

void RemoteCommandSet::machine(const RemoteRequest& r)
{
    if (const auto refused = wrongTypedAction(r.request, QStringLiteral("Machine")))
        return replyEcho(r, *refused);
    if (!isAction(r.request, "Status"))
        return;
    PrintQueue* queue = Singleton<PrintQueue>::ifMade();
    const bool updated = queue && queue->takeQueueChanged();
    const QJsonObject status = PrintStatus::object();
    const int printLayer = status.value(QStringLiteral("PrintLayer")).toInt();
    const int sumLayer = status.value(QStringLiteral("SumLayer")).toInt();
    const int remaining = int(status.value(QStringLiteral("LeftTime")).toDouble());
    QJsonObject answer;
    answer.insert(QStringLiteral("Updated"), updated);
    answer.insert(QStringLiteral("Title"), QStringLiteral("Machine"));
    answer.insert(QStringLiteral("Status"), Singleton<TempCtl>::instance()->getTempProfileIndex());
    answer.insert(QStringLiteral("PrintLayer"), printLayer);
    answer.insert(QStringLiteral("SumLayer"), sumLayer);
    answer.insert(QStringLiteral("StartTime"), status.value(QStringLiteral("StartTime")).toString());
    answer.insert(QStringLiteral("RemainingSecs"), remaining);
    answer.insert(QStringLiteral("Percent"), int(qint64(printLayer) * 100 / (sumLayer == 0 ? 1 : sumLayer)));
    answer.insert(QStringLiteral("EndTime"), expectedEndTime(remaining).toString(QStringLiteral("yyyy-MM-dd hh:mm")));
    answer.insert(QStringLiteral("UUID"), protocol_.machineId());
    answer.insert(QStringLiteral("FirmwareVer"), QStringLiteral("%1.%2.%3.4-III").arg(4).arg(4).arg(1));
    replyEcho(r, answer);
}

void RemoteCommandSet::heartBeat(const RemoteRequest& r)
{
    if (const auto refused = wrongTypedAction(r.request, QStringLiteral("HeartBeat")))
        return replyEcho(r, *refused);
    if (!isAction(r.request, "Reply"))
        return;
    replyEcho(r, QJsonObject{{QStringLiteral("Title"), QStringLiteral("HeartBeat")},
                             {QStringLiteral("ProVer"), QStringLiteral("1.0.0")}});
}

void RemoteCommandSet::materialBox(const RemoteRequest& r)
{
    if (const auto refused = wrongTypedAction(r.request, QStringLiteral("MaterialBox")))
        return replyFixed(r, *refused);
    if (!isAction(r.request, "Get"))
        return;
    // Without the background service there are no cards, and the bottles in use are the ones it starts with.
    std::uint8_t structureInUse = 5;
    std::uint8_t supportInUse = 3;
    MaterialBottles::Cards cards{};
    const BottleTable* bottles = nullptr;
    if (BackgroundService* service = Singleton<BackgroundService>::ifMade()) {
        bottles = &service->materialBottles();
        cards = bottles->getCards(structureInUse, supportInUse);
    }
    QJsonArray content;
    for (int slot = 2; slot <= 5; ++slot) {
        const CardRecord& card = cards[std::size_t(slot)];
        const QString serial = QString::fromLatin1(card.serial, int(qstrnlen(card.serial, sizeof card.serial)));
        QJsonObject entry;
        entry.insert(QStringLiteral("Name"),
                     QString::fromLatin1(card.typeCode, int(qstrnlen(card.typeCode, sizeof card.typeCode))));
        entry.insert(QStringLiteral("Weight"), card.nominalWeight);
        // A bottle whose card was not read holds an amount nobody knows: a client told 0 would take it for empty.
        const bool amountKnown = bottles && bottles->amountKnown(slot);
        entry.insert(QStringLiteral("Rest"), amountKnown ? QJsonValue(qint64(card.rest_weight)) : QJsonValue());
        entry.insert(QStringLiteral("Sn"), serial);
        if (slot >= 4)
            entry.insert(QStringLiteral("Type"), 1);
        const bool inUse = slot == structureInUse || slot == supportInUse;
        entry.insert(QStringLiteral("Status"), inUse ? 1 : serial.isEmpty() ? 2 : 0);
        content.append(entry);
    }
    replyFixed(r, QJsonObject{{QStringLiteral("Status"), 0},
                              {QStringLiteral("Content"), content},
                              {QStringLiteral("Title"), QStringLiteral("MaterialBox")}});
}
