#include "machine/MaterialBottles.h"

#include "core/EventHandler.h"
#include "core/LogLine.h"
#include "machine/MachineCommands.h"
#include "machine/card/CpuCard.h"

#include "clock/Clock.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstring>

namespace {
constexpr int kFirstSupport = 2;
constexpr int kSecondSupport = 3;
constexpr int kFirstStructure = 4;
constexpr int kSecondStructure = 5;
constexpr int kWriteAttempts = 10;
// After failed writes the operator's answer is awaited this long at most, with a write between each two looks:
// a feeding thread that waited for good would leave its wax unfed and the print waiting for full heads.
constexpr int kWriteWaitMs = 30000;
constexpr int kRewritePauseMs = 1000;
// While the door is closed, bookings not on their cards are tried again this often.
constexpr int kKeptWritePauseMs = 2000;
constexpr int kWatchPeriodMs = 500;
// During a read of the cards the door is looked at this often: an opening of a moment is a bottle changed.
constexpr int kDoorLookMs = 100;
constexpr EventCode kUpdatingBottle = 3;
constexpr EventCode kWrongBottle = 4;
constexpr EventCode kCardReadFailed = 7;
constexpr EventCode kCardWriteFailed = 8;
constexpr EventCode kStructureBottlesEmpty = 0x22;
constexpr EventCode kSupportBottlesEmpty = 0x23;
constexpr EventCode kSupportIslandFailures = 0xFFFF04;
constexpr EventCode kStructureIslandFailures = 0xFFFF05;

bool hasWax(const CardRecord& card)
{
    return card.rest_weight != 0 && card.nominalWeight != 0;
}

bool knownAmount(BottleFault fault)
{
    return fault == BottleFault::None || fault == BottleFault::WriteFailed || fault == BottleFault::ReaderAway;
}

bool readerFault(BottleFault fault)
{
    return fault == BottleFault::NoReader || fault == BottleFault::ReaderFailed || fault == BottleFault::ReaderAway;
}

bool readerGone(CardFault fault)
{
    return fault == CardFault::NoReader || fault == CardFault::ReaderFailed;
}

BottleFault readFault(CardFault fault)
{
    switch (fault) {
    case CardFault::None: return BottleFault::None;
    case CardFault::NoReader: return BottleFault::NoReader;
    case CardFault::NoCard: return BottleFault::NoCard;
    case CardFault::KeyFile: return BottleFault::KeyFile;
    case CardFault::AuthRefused: return BottleFault::AuthRefused;
    case CardFault::Blank: return BottleFault::Blank;
    case CardFault::WeightFailed: return BottleFault::WeightUnread;
    case CardFault::Stopped: return BottleFault::NotRead;
    case CardFault::BaseInfoFailed:
    case CardFault::OtherCard:
    case CardFault::WriteFailed:
    case CardFault::WriteUnconfirmed: return BottleFault::BaseInfoFailed;
    case CardFault::ReaderFailed: break;
    }
    return BottleFault::ReaderFailed;
}

QByteArray serialOf(const CardRecord& card)
{
    return QByteArray(card.serial, int(strnlen(card.serial, sizeof card.serial)));
}

QString textOf(const char* characters, std::size_t size)
{
    return QString::fromLatin1(characters, int(strnlen(characters, size)));
}

// Sleeps are cut in slices so that a stop ends them soon.
constexpr int kPauseSliceMs = 50;
} // namespace

MaterialBottles::MaterialBottles(CpuCard& reader, OperatorPrompt& prompt, std::function<bool()> checkInkBoxDoor,
                                 QString bookingsFile)
    : cardReader(reader),
      prompt_(prompt),
      checkInkBoxDoor_(std::move(checkInkBoxDoor)),
      bookings_(std::move(bookingsFile))
{
    if (!checkInkBoxDoor_)
        checkInkBoxDoor_ = [] { return ::checkInkBoxDoor(); };
    faults_.fill(BottleFault::NotRead);
    shownFaults_.fill(BottleFault::None);
}

void MaterialBottles::ask(unsigned code, const QString& text, int icon, int btn)
{
    prompt_.showCode(code, text, icon, btn, QString::fromLatin1(kPromptKey));
}

void MaterialBottles::takeDownProgress()
{
    ask(0, QString(), PromptIcon::kError, PromptButton::kOk);
}

std::int32_t MaterialBottles::weightAfterFilling(std::int32_t w)
{
    if (w > 10)
        return w >= 65 ? w - 65 : 10;
    if (w >= 1)
        return w - 1;
    return w;
}

std::int32_t MaterialBottles::weightAfterFailedFilling(std::int32_t w)
{
    if (w > 0)
        --w;
    return (w < 11 || w > kMostGramsInABottle) ? 0 : w;
}

void MaterialBottles::setStop(const std::atomic<bool>* stop)
{
    QMutexLocker lock(&cardMutex);
    stop_ = stop;
    cardReader.setCancel(stop);
}

bool MaterialBottles::pause(int ms) const
{
    if (sleep_)
        return sleep_(ms) && !stopped();
    for (int slept = 0; slept < ms; slept += kPauseSliceMs) {
        if (stopped())
            return false;
        wax::Clock::instance().sleepMs(std::min(kPauseSliceMs, ms - slept));
    }
    return !stopped();
}

CardRecord MaterialBottles::record(int entry) const
{
    std::lock_guard<std::mutex> lock(recordsMutex);
    return m_cards[std::size_t(entry)];
}

void MaterialBottles::storeRecord(int entry, const CardRecord& card, BottleFault fault)
{
    std::lock_guard<std::mutex> lock(recordsMutex);
    m_cards[std::size_t(entry)] = card;
    faults_[std::size_t(entry)] = fault;
}

MaterialBottles::Cards MaterialBottles::getCards(std::uint8_t& structureInUse, std::uint8_t& supportInUse) const
{
    structureInUse = m_strUse.load();
    supportInUse = m_supUse.load();
    std::lock_guard<std::mutex> lock(recordsMutex);
    return m_cards;
}

BottleFault MaterialBottles::fault(int entry) const
{
    if (entry < kFirstSupport || entry > kSecondStructure)
        return BottleFault::None;
    std::lock_guard<std::mutex> lock(recordsMutex);
    return faults_[std::size_t(entry)];
}

bool MaterialBottles::amountKnown(int entry) const
{
    return entry >= kFirstSupport && entry <= kSecondStructure && knownAmount(fault(entry));
}

bool MaterialBottles::readingCards() const
{
    if (inkBoxDoorClosed.load() != 1)
        return true;
    std::lock_guard<std::mutex> lock(recordsMutex);
    return readingCards_;
}

bool MaterialBottles::usable(int entry) const
{
    return amountKnown(entry) && hasWax(record(entry));
}

QString MaterialBottles::faultText(int entry) const
{
    return faultText(fault(entry));
}

// The material page shows these words, so they are translated like the pages' own texts.
static QString faultWord(const char* source)
{
    return QCoreApplication::translate("MaterialBottles", source);
}

QString MaterialBottles::faultText(BottleFault fault)
{
    switch (fault) {
    case BottleFault::None: return QString();
    case BottleFault::NotRead: return faultWord(QT_TRANSLATE_NOOP("MaterialBottles", "未读取"));
    case BottleFault::WrongWax: return faultWord(QT_TRANSLATE_NOOP("MaterialBottles", "放错位置"));
    case BottleFault::NoReader:
    case BottleFault::ReaderAway: return faultWord(QT_TRANSLATE_NOOP("MaterialBottles", "读卡器无响应"));
    case BottleFault::ReaderFailed: return faultWord(QT_TRANSLATE_NOOP("MaterialBottles", "读卡器通讯中断"));
    case BottleFault::NoCard: return faultWord(QT_TRANSLATE_NOOP("MaterialBottles", "未检测到卡片"));
    case BottleFault::KeyFile: return faultWord(QT_TRANSLATE_NOOP("MaterialBottles", "卡片密钥文件无效"));
    case BottleFault::AuthRefused: return faultWord(QT_TRANSLATE_NOOP("MaterialBottles", "卡片认证失败"));
    case BottleFault::Blank: return faultWord(QT_TRANSLATE_NOOP("MaterialBottles", "空白卡片"));
    case BottleFault::BaseInfoFailed: return faultWord(QT_TRANSLATE_NOOP("MaterialBottles", "卡片信息读取失败"));
    case BottleFault::WeightUnread: return faultWord(QT_TRANSLATE_NOOP("MaterialBottles", "剩余重量读取失败"));
    case BottleFault::WeightImpossible:
        return faultWord(QT_TRANSLATE_NOOP("MaterialBottles", "剩余重量无效(应为0至4600 g)"));
    case BottleFault::WriteFailed: return faultWord(QT_TRANSLATE_NOOP("MaterialBottles", "卡片写入失败"));
    }
    return QString();
}

void MaterialBottles::setBottlesInUse(std::uint8_t structureInUse, std::uint8_t supportInUse)
{
    // The values index the card table later on.
    const bool structureValid = structureInUse == kFirstStructure || structureInUse == kSecondStructure;
    const bool supportValid = supportInUse == kFirstSupport || supportInUse == kSecondSupport;
    if (!structureValid || !supportValid) {
        MLOG(QStringLiteral("bottles in use %1/%2 refused: structure is 4 or 5, support 2 or 3")
                 .arg(structureInUse)
                 .arg(supportInUse));
        return;
    }
    // A bottle whose amount is not known would be fed from without its wax being booked.
    for (std::uint8_t entry : {structureInUse, supportInUse}) {
        const bool changed = entry != m_strUse.load() && entry != m_supUse.load();
        if (changed && !amountKnown(entry)) {
            MLOG(QStringLiteral("bottles in use %1/%2 refused: the amount of bottle %3 was not read (%4)")
                     .arg(structureInUse)
                     .arg(supportInUse)
                     .arg(entry - 1)
                     .arg(faultText(entry)));
            return;
        }
    }
    m_strUse.exchange(structureInUse);
    m_supUse.exchange(supportInUse);
}

void MaterialBottles::cardWatchService(const std::atomic<bool>* stop, std::function<bool(int)> sleep)
{
    if (stop)
        setStop(stop);
    sleep_ = std::move(sleep);
    while (!stopped()) {
        cardWatchPass();
        pause(kWatchPeriodMs);
    }
}

void MaterialBottles::cardWatchPass()
{
    // A booking the disk did not take (it was full) is written again as soon as it can be.
    if (bookings_.unsaved())
        bookings_.save();
    watchReader();
    if (inkBoxDoorClosed.load() == 1) {
        inkBoxDoorClosed.store(checkInkBoxDoor_() ? 1 : 0);
        if (inkBoxDoorClosed.load() != 1)
            return;
        if (rereadWanted_.exchange(false)) {
            if (readCards(true) && !stopped())
                writeKeptBookings();
            return;
        }
        writeKeptBookingsOnce();
        return;
    }
    if (!checkInkBoxDoor_())
        return;
    EventHandler::clearEvent(kSupportIslandFailures);
    EventHandler::clearEvent(kStructureIslandFailures);
    // An opening during the read leaves the door taken as open: the cards are read again at its close.
    if (!readCards(true) || stopped())
        return;
    inkBoxDoorClosed.store(1);
    writeKeptBookings();
}

std::optional<bool> MaterialBottles::readerPresentNow()
{
    if (!cardMutex.tryLock())
        return std::nullopt; // the operation in progress finds out for itself
    const bool present = cardReader.readerPresent();
    cardMutex.unlock();
    return present;
}

void MaterialBottles::watchReader()
{
    const std::optional<bool> present = readerPresentNow();
    if (!present)
        return;
    if (!*present) {
        if (!readerAway_.exchange(true))
            markReaderAway();
        return;
    }
    if (!readerAway_.exchange(false))
        return;
    MLOG(QStringLiteral("card reader back"));
    QString awayText;
    {
        std::lock_guard<std::mutex> lock(recordsMutex);
        awayText.swap(readerAwayText_);
    }
    if (!awayText.isEmpty())
        prompt_.withdraw(awayText, QString::fromLatin1(kPromptKey));
    // The door may have been opened meanwhile: with the door closed the cards whose amounts are not known are read
    // now (what is known stays known: the door stayed shut), else all of them at its close.
    if (inkBoxDoorClosed.load() == 1) {
        readCards(false);
        if (!stopped())
            writeKeptBookings();
    }
}

void MaterialBottles::markReaderAway()
{
    MLOG(QStringLiteral("card reader gone: a bottle keeps its last known amount while the door stays shut"));
    {
        std::lock_guard<std::mutex> lock(recordsMutex);
        for (int entry = kFirstSupport; entry <= kSecondStructure; ++entry) {
            BottleFault& fault = faults_[std::size_t(entry)];
            if (knownAmount(fault))
                fault = BottleFault::ReaderAway;
            else if (fault != BottleFault::WrongWax)
                fault = BottleFault::NoReader;
        }
    }
    const QString text = reportFaults({});
    std::lock_guard<std::mutex> lock(recordsMutex);
    if (!text.isEmpty())
        readerAwayText_ = text;
}

BottleFault MaterialBottles::readOnce(int channel, CardRecord& card, bool whole)
{
    QMutexLocker lock(&cardMutex);
    const int read = whole ? cardReader.readCard(channel, &card) : cardReader.readIdentity(channel, &card);
    if (read != 0)
        return readFault(cardReader.lastFault());
    if (card.typeCode[0] == 0 && card.nominalWeight == 0)
        return BottleFault::Blank;
    if (!whole)
        return BottleFault::None;
    const auto grams = std::int32_t(card.rest_weight);
    if (grams < 0 || grams > kMostGramsInABottle) {
        MLOG(QStringLiteral("card of bottle %1 says %2 g left: refused").arg(channel).arg(grams));
        card.rest_weight = 0;
        return BottleFault::WeightImpossible;
    }
    return BottleFault::None;
}

bool MaterialBottles::updateCard()
{
    readCards(true);
    return false;
}

bool MaterialBottles::doorStillClosed()
{
    if (checkInkBoxDoor_())
        return true;
    MLOG(QStringLiteral("ink-box door opened during the card read: the cards are read again at its close"));
    return false;
}

bool MaterialBottles::readPause(int ms)
{
    for (int slept = 0; slept < ms; slept += kDoorLookMs) {
        if (!doorStillClosed())
            return false;
        if (!pause(std::min(kDoorLookMs, ms - slept)))
            return false;
    }
    return doorStillClosed();
}

bool MaterialBottles::readCards(bool all)
{
    if (all && readerPresentNow() == false) {
        // The door was open: any bottle may have changed, and nothing can be read. No amount is known until the
        // reader is back and the cards are read; nothing is fed from a bottle or booked to it meanwhile.
        {
            std::lock_guard<std::mutex> records(recordsMutex);
            std::memset(m_cards.data(), 0, sizeof m_cards);
            faults_.fill(BottleFault::NoReader);
        }
        readerAway_ = true;
        markReaderAway();
        checkBottlesInUse(false);
        return true;
    }
    std::array<bool, kEntries> toRead{};
    bool anyToRead = false;
    {
        std::lock_guard<std::mutex> records(recordsMutex);
        for (int entry = kFirstSupport; entry <= kSecondStructure; ++entry) {
            BottleFault& fault = faults_[std::size_t(entry)];
            // Without a door opening, a bottle whose amount is known is the same bottle: it stays as it is.
            if (!all && knownAmount(fault)) {
                if (fault == BottleFault::ReaderAway)
                    fault = BottleFault::None;
                continue;
            }
            toRead[std::size_t(entry)] = true;
            m_cards[std::size_t(entry)] = CardRecord{};
            fault = BottleFault::NotRead;
        }
        readingCards_ = std::find(toRead.begin(), toRead.end(), true) != toRead.end();
        anyToRead = readingCards_;
    }
    if (!anyToRead) {
        reportFaults({});
        return true;
    }
    QString logText;
    BottleFault lostWith = BottleFault::NoReader;
    ReadEnd end = readChannels(toRead, logText, lostWith);
    if (end == ReadEnd::Done)
        end = confirmCards(toRead, lostWith);
    if (end == ReadEnd::DoorOpened || end == ReadEnd::CardChanged) {
        // Still being read: fillings that end before the close's read wait for it.
        forgetRead(toRead);
        inkBoxDoorClosed.store(0);
        // The read's progress is taken down: it may be long before the next read (the door held open, the bus
        // gone and the door with it), and a notice without buttons left up would keep every other notice, a
        // job's end among them, from the screen until then.
        takeDownProgress();
        return false;
    }
    {
        std::lock_guard<std::mutex> records(recordsMutex);
        readingCards_ = false;
    }
    switch (end) {
    case ReadEnd::Stopped:
    case ReadEnd::DoorOpened:
    case ReadEnd::CardChanged: return true;
    case ReadEnd::WrongWax:
        // Also after a wrong bottle: the bottle in use may be one that was not read, and wax drawn from it would
        // not be booked. The wrong bottle's message stays the one on the screen.
        checkBottlesInUse(false);
        return true;
    case ReadEnd::ReaderLost:
        takeDownProgress();
        // A read the reader's loss cut short did not happen: the cards it read before are not confirmed (a bottle
        // changed meanwhile goes unseen), so every bottle it was to read is read again once the reader is back.
        forgetRead(toRead);
        markUnreadChannels(toRead, lostWith);
        checkBottlesInUse(false);
        return true;
    case ReadEnd::Done: break;
    }
    MLOG(logText);
    takeDownProgress();
    // One message for everything the read found, so that no part of it replaces another on the screen.
    const QList<QPair<EventCode, QString>> empties = checkBottlesInUse(false);
    reportFaults(empties, absentBookingLines());
    return true;
}

MaterialBottles::ReadEnd MaterialBottles::readChannels(const std::array<bool, kEntries>& toRead, QString& logText,
                                                       BottleFault& lostWith)
{
    for (int channel = 1; channel <= 4; ++channel) {
        const int entry = channel + 1;
        if (stopped())
            return ReadEnd::Stopped;
        if (!toRead[std::size_t(entry)])
            continue;
        ask(kUpdatingBottle, EventHandler::eventText(kUpdatingBottle).arg(channel), PromptIcon::kInformation, 0);
        if (!readPause(500))
            return stopped() ? ReadEnd::Stopped : ReadEnd::DoorOpened;
        CardRecord card{};
        BottleFault fault = BottleFault::NotRead;
        if (const ReadEnd end = readChannel(channel, card, fault, true); end != ReadEnd::Done)
            return end;
        if (readerFault(fault)) {
            lostWith = fault;
            return ReadEnd::ReaderLost;
        }
        const char* expected = channel <= 2 ? "TRKA5200" : "TRKB6200";
        if (std::strncmp(card.typeCode, "TR", 2) == 0 && std::strncmp(card.typeCode, expected, 8) != 0) {
            storeRecord(entry, CardRecord{}, BottleFault::WrongWax);
            ask(kWrongBottle, EventHandler::eventText(kWrongBottle).arg(channel), PromptIcon::kError,
                PromptButton::kClose);
            return ReadEnd::WrongWax;
        }
        storeRecord(entry, card, fault);
        if (knownAmount(fault)) {
            reconcileBooking(entry);
            {
                std::lock_guard<std::mutex> records(recordsMutex);
                bookDeferredFillings(entry);
            }
            bookings_.save();
        }
        const CardRecord stored = record(entry);
        // One substitution pass: a serial number from a card may itself hold '%'.
        logText += QStringLiteral("card[%1]=%2 %3/%4  ")
                       .arg(QString::number(channel), textOf(stored.serial, sizeof stored.serial),
                            QString::number(stored.rest_weight), QString::number(stored.nominalWeight));
    }
    return stopped() ? ReadEnd::Stopped : ReadEnd::Done;
}

MaterialBottles::ReadEnd MaterialBottles::readChannel(int channel, CardRecord& card, BottleFault& fault, bool whole)
{
    fault = readOnce(channel, card, whole);
    // The repeat's result counts: a card that answers the second time is read.
    if (fault != BottleFault::None && fault != BottleFault::Blank) {
        if (!readPause(1000))
            return stopped() ? ReadEnd::Stopped : ReadEnd::DoorOpened;
        fault = readOnce(channel, card, whole);
    }
    if (stopped())
        return ReadEnd::Stopped;
    // The card read may be another than the one in the bottle now.
    if (!doorStillClosed())
        return ReadEnd::DoorOpened;
    return ReadEnd::Done;
}

MaterialBottles::ReadEnd MaterialBottles::confirmCards(const std::array<bool, kEntries>& toRead, BottleFault& lostWith)
{
    // The door is looked at between the reads, but a card read takes seconds with nobody looking: an opening
    // within one card's read, a bottle changed in it, is seen only in the card it left behind. One short read of
    // each card tells whether it is still the card its record holds.
    for (int channel = 1; channel <= 4; ++channel) {
        const int entry = channel + 1;
        if (stopped())
            return ReadEnd::Stopped;
        if (!toRead[std::size_t(entry)])
            continue;
        CardRecord card{};
        BottleFault fault = BottleFault::NotRead;
        if (const ReadEnd end = readChannel(channel, card, fault, false); end != ReadEnd::Done)
            return end;
        if (readerFault(fault)) {
            lostWith = fault;
            return ReadEnd::ReaderLost;
        }
        const QByteArray before = serialOf(record(entry));
        if (serialOf(card) != before) {
            MLOG(QStringLiteral("card of bottle %1 changed during the card read (%2, now %3): the cards are read again")
                     .arg(channel)
                     .arg(QString::fromLatin1(before), QString::fromLatin1(serialOf(card))));
            return ReadEnd::CardChanged;
        }
    }
    return stopped() ? ReadEnd::Stopped : ReadEnd::Done;
}

void MaterialBottles::forgetRead(const std::array<bool, kEntries>& toRead)
{
    std::lock_guard<std::mutex> records(recordsMutex);
    for (int entry = kFirstSupport; entry <= kSecondStructure; ++entry) {
        if (!toRead[std::size_t(entry)])
            continue;
        m_cards[std::size_t(entry)] = CardRecord{};
        faults_[std::size_t(entry)] = BottleFault::NotRead;
    }
}

void MaterialBottles::markUnreadChannels(const std::array<bool, kEntries>& toRead, BottleFault why)
{
    {
        std::lock_guard<std::mutex> records(recordsMutex);
        for (int entry = kFirstSupport; entry <= kSecondStructure; ++entry)
            if (toRead[std::size_t(entry)] && faults_[std::size_t(entry)] == BottleFault::NotRead)
                faults_[std::size_t(entry)] = why;
    }
    if (readerPresentNow() != false) {
        // A reader that is there but answers garbage is not read again before the door's next close.
        reportFaults({});
        return;
    }
    // Gone: its cards are read again once the watch sees it back.
    if (!readerAway_.exchange(true))
        markReaderAway();
    else
        reportFaults({});
}

QStringList MaterialBottles::absentBookingLines()
{
    QStringList lines;
    std::lock_guard<std::mutex> lock(recordsMutex);
    QList<QByteArray> present;
    for (int entry = kFirstSupport; entry <= kSecondStructure; ++entry) {
        const QByteArray serial = serialOf(m_cards[std::size_t(entry)]);
        // A channel whose card could not be told may hold the booked card: nothing is known to have left.
        if (serial.isEmpty() && faults_[std::size_t(entry)] != BottleFault::NoCard)
            return lines;
        present << serial;
    }
    const CardBookings::Map kept = bookings_.all();
    for (auto it = kept.constBegin(); it != kept.constEnd(); ++it) {
        if (present.contains(it.key())) {
            absentTold_.removeAll(it.key());
            continue;
        }
        if (absentTold_.contains(it.key()))
            continue;
        absentTold_ << it.key();
        const QString line = faultWord(QT_TRANSLATE_NOOP("MaterialBottles",
                                                         "卡片%1未写入的用量(应为%2 g)已保留：卡片不在机内"))
                                 .arg(QString::fromLatin1(it.key()))
                                 .arg(it.value().booked);
        MLOG(line);
        lines << line;
    }
    return lines;
}

QString MaterialBottles::reportFaults(const QList<QPair<EventCode, QString>>& empties, const QStringList& absent)
{
    QStringList lines;
    QStringList faultyBottles;
    {
        std::lock_guard<std::mutex> lock(recordsMutex);
        bool changed = false;
        for (int entry = kFirstSupport; entry <= kSecondStructure; ++entry) {
            const BottleFault fault = faults_[std::size_t(entry)];
            if (fault == BottleFault::None) {
                shownFaults_[std::size_t(entry)] = fault;
                continue;
            }
            faultyBottles << QString::number(entry - 1);
            // A fault is shown when it appears or changes, not again at every door close.
            changed = changed || fault != shownFaults_[std::size_t(entry)];
            shownFaults_[std::size_t(entry)] = fault;
            lines << faultWord(QT_TRANSLATE_NOOP("MaterialBottles", "%1：%2"))
                         .arg(EventHandler::eventText(kCardReadFailed).arg(entry - 1), faultText(fault));
        }
        // A new message replaces the one on the screen: it names every bottle still at fault, not only the new one.
        if (!changed)
            lines.clear();
    }
    if (faultyBottles.isEmpty())
        EventHandler::clearEvent(kCardReadFailed);
    for (const QString& line : lines)
        MLOG(line);
    // The warnings page names the bottles whose cards are not read as they should be.
    if (!lines.isEmpty())
        EventHandler::raiseEvent(kCardReadFailed, QString(), {faultyBottles.join(QLatin1Char(' '))});
    EventCode code = kCardReadFailed;
    for (const auto& [event, text] : empties) {
        if (lines.isEmpty())
            code = event;
        lines << text;
    }
    if (lines.isEmpty())
        code = 0;
    lines << absent;
    if (lines.isEmpty())
        return QString();
    const QString text = lines.join(QLatin1Char('\n'));
    ask(code, text, PromptIcon::kError, PromptButton::kClose);
    return text;
}

void MaterialBottles::reconcileBooking(int entry)
{
    {
        std::lock_guard<std::mutex> lock(recordsMutex);
        CardRecord& card = m_cards[std::size_t(entry)];
        const QByteArray serial = serialOf(card);
        const auto kept = serial.isEmpty() ? std::nullopt : bookings_.find(serial);
        if (!kept)
            return;
        const CardBookings::Booking& booking = *kept;
        // The rule for a kept booking: it is the change from the amount it was booked against. It applies when
        // the card still holds that amount; when the card holds the booked amount it is already written; any
        // other amount means the card was refilled or used elsewhere meanwhile, and its own amount stands.
        if (card.rest_weight == booking.booked) {
            MLOG(QStringLiteral("card %1: booked %2 g already on the card")
                     .arg(QString::fromLatin1(serial))
                     .arg(booking.booked));
            bookings_.erase(serial);
        } else if (card.rest_weight == booking.cardAmount || booking.tried.contains(card.rest_weight)) {
            // A write this booking sent counts as written: the card took it without the confirmation arriving.
            MLOG(QStringLiteral("card %1: kept booking %2 g applied to %3 g")
                     .arg(QString::fromLatin1(serial))
                     .arg(booking.booked)
                     .arg(booking.cardAmount));
            card.rest_weight = booking.booked;
        } else {
            MLOG(QStringLiteral("card %1: kept booking %2 g (from %3 g) dropped: the card holds %4 g")
                     .arg(QString::fromLatin1(serial))
                     .arg(booking.booked)
                     .arg(booking.cardAmount)
                     .arg(card.rest_weight));
            bookings_.erase(serial);
        }
    }
    bookings_.save();
}

bool MaterialBottles::bookingToWrite(int entry) const
{
    std::lock_guard<std::mutex> lock(recordsMutex);
    const CardRecord& card = m_cards[std::size_t(entry)];
    const auto kept = bookings_.find(serialOf(card));
    const BottleFault fault = faults_[std::size_t(entry)];
    return knownAmount(fault) && fault != BottleFault::ReaderAway && kept && kept->booked == card.rest_weight;
}

void MaterialBottles::writeKeptBookings()
{
    for (int entry = kFirstSupport; entry <= kSecondStructure && !stopped(); ++entry)
        if (bookingToWrite(entry))
            writeWeightWithRetries(entry, serialOf(record(entry)), false);
}

void MaterialBottles::writeKeptBookingsOnce()
{
    const auto now = wax::Clock::instance().now();
    if (now - lastKeptWrite_ < std::chrono::milliseconds(kKeptWritePauseMs))
        return;
    lastKeptWrite_ = now;
    for (int entry = kFirstSupport; entry <= kSecondStructure && !stopped(); ++entry)
        if (bookingToWrite(entry))
            writeHeldAmount(entry, serialOf(record(entry)), 0);
}

FillingSource MaterialBottles::fillingSource(std::uint8_t entry) const
{
    FillingSource source{entry, {}, 0};
    if (entry < kFirstSupport || entry > kSecondStructure)
        return source;
    std::lock_guard<std::mutex> lock(recordsMutex);
    // A bottle whose amount is not known is drawn from by nobody, and nothing is booked for it.
    if (!knownAmount(faults_[std::size_t(entry)]))
        return source;
    source.serial = serialOf(m_cards[std::size_t(entry)]);
    source.amount = m_cards[std::size_t(entry)].rest_weight;
    source.known = true;
    return source;
}

void MaterialBottles::handleRestWeight(const FillingSource& source, bool filled)
{
    const int entry = source.entry;
    if (entry < kFirstSupport || entry > kSecondStructure) {
        MLOG(QStringLiteral("no bottle in card entry %1").arg(entry));
        return;
    }
    std::int32_t w = 0;
    bool inTheBottle = true;
    {
        std::lock_guard<std::mutex> lock(recordsMutex);
        const BottleFault fault = faults_[std::size_t(entry)];
        if (!source.known) {
            MLOG(QStringLiteral("no booking on bottle %1: its amount was not read when the filling began (%2)")
                     .arg(entry - 1)
                     .arg(faultText(fault)));
            return;
        }
        if (readingCards_ && fault == BottleFault::NotRead) {
            // The door closed again while this filling ran: its wax is booked once the bottle's card is read.
            deferred_.append({source, filled});
            MLOG(QStringLiteral("filling of bottle %1 booked once its card is read").arg(entry - 1));
            return;
        }
        // The bottle was changed while the wax flowed: the wax came from the card the filling began with.
        inTheBottle = serialOf(m_cards[std::size_t(entry)]) == source.serial && knownAmount(fault);
        if (inTheBottle)
            w = bookFilling(entry, filled);
        else
            bookToAbsentCard(source, filled);
    }
    bookings_.save();
    if (!inTheBottle)
        return;

    if (inkBoxDoorClosed.load() == 1) {
        writeWeightWithRetries(entry, source.serial, true);
    } else {
        // The door is open: the booking is kept until the cards are read again.
        MLOG(QStringLiteral("write num=%1,weight=%2 i=%3").arg(entry - 1).arg(w).arg(0));
    }
    checkBottlesInUse();
}

void MaterialBottles::bookToAbsentCard(const FillingSource& source, bool filled)
{
    if (source.serial.isEmpty()) {
        MLOG(QStringLiteral("no booking on bottle %1: its card, with no serial number, left the bottle")
                 .arg(source.entry - 1));
        return;
    }
    CardBookings::Booking booking =
        bookings_.find(source.serial).value_or(CardBookings::Booking{source.amount, source.amount, {}});
    const std::int32_t before = std::int32_t(booking.booked);
    booking.booked = std::uint32_t(filled ? weightAfterFilling(before) : weightAfterFailedFilling(before));
    bookings_.set(source.serial, booking);
    MLOG(QStringLiteral("filling of bottle %1 booked to card %2, no longer in it: %3 g -> %4 g, kept")
             .arg(source.entry - 1)
             .arg(QString::fromLatin1(source.serial))
             .arg(before)
             .arg(booking.booked));
}

std::int32_t MaterialBottles::bookFilling(int entry, bool filled)
{
    CardRecord& card = m_cards[std::size_t(entry)];
    const std::uint32_t before = card.rest_weight;
    std::int32_t w = std::int32_t(before);
    w = filled ? weightAfterFilling(w) : weightAfterFailedFilling(w);
    card.rest_weight = std::uint32_t(w);
    const QByteArray serial = serialOf(card);
    if (!serial.isEmpty()) {
        CardBookings::Booking booking = bookings_.find(serial).value_or(CardBookings::Booking{before, 0, {}});
        booking.booked = card.rest_weight;
        bookings_.set(serial, booking);
    }
    return w;
}

void MaterialBottles::bookDeferredFillings(int entry)
{
    for (auto it = deferred_.begin(); it != deferred_.end();) {
        if (it->source.entry != entry) {
            ++it;
            continue;
        }
        if (serialOf(m_cards[std::size_t(entry)]) != it->source.serial) {
            bookToAbsentCard(it->source, it->filled);
        } else {
            const std::uint32_t before = m_cards[std::size_t(entry)].rest_weight;
            const std::int32_t w = bookFilling(entry, it->filled);
            MLOG(QStringLiteral("filling of bottle %1 ended during the card read: booked %2 g -> %3 g")
                     .arg(entry - 1)
                     .arg(before)
                     .arg(w));
        }
        it = deferred_.erase(it);
    }
}

MaterialBottles::WriteOutcome MaterialBottles::writeHeldAmount(int entry, const QByteArray& serial, int attempt,
                                                               CardFault* why)
{
    const int channel = entry - 1;
    std::uint32_t weight = 0;
    QString noLongerTrue;
    {
        QMutexLocker lock(&cardMutex);
        // The door is asked right before each write: the watch looks only now and then, and behind an open door a
        // bottle may be changing. An open door means the cards are read again at its close.
        if (inkBoxDoorClosed.load() != 1 || !checkInkBoxDoor_()) {
            inkBoxDoorClosed.store(0);
            return WriteOutcome::NotNow;
        }
        {
            std::lock_guard<std::mutex> records(recordsMutex);
            const CardRecord& card = m_cards[std::size_t(entry)];
            // Only the booking of the card the record holds now, and only while its amount is known: a record
            // cleared for a read, or another card's, is never written.
            if (readingCards_ || serialOf(card) != serial || !knownAmount(faults_[std::size_t(entry)]))
                return WriteOutcome::NotNow;
            weight = card.rest_weight;
            auto kept = serial.isEmpty() ? std::nullopt : bookings_.find(serial);
            // Whoever held the card lock before may have written this booking already (the door watch and a
            // feeding thread both try it): a card holds its amount after one write, and each write holds the
            // reader for seconds.
            if (!serial.isEmpty() && (!kept || kept->booked != weight))
                return WriteOutcome::Written;
            if (kept && !kept->tried.contains(weight)) {
                kept->tried.append(weight);
                while (kept->tried.size() > CardBookings::kTriedAmounts)
                    kept->tried.removeFirst();
                bookings_.set(serial, *kept);
            }
        }
        // On disk before the card may take it: after a power cut the amount the card holds is still known as
        // this booking's. The screen never waits for the card lock.
        bookings_.save();
        const bool written = cardReader.writeWeight(channel, weight, serial.toStdString());
        if (why)
            *why = cardReader.lastFault();
        if (!written && cardReader.lastFault() == CardFault::OtherCard) {
            // The bottle was changed behind a door opened and shut between two looks of the watch.
            MLOG(QStringLiteral("card of bottle %1 is not %2: nothing written, the cards are read again")
                     .arg(channel)
                     .arg(QString::fromLatin1(serial)));
            rereadWanted_.store(true);
            return WriteOutcome::NotNow;
        }
        if (!written)
            return WriteOutcome::Failed;
        // Still under the card lock, so that the next holder finds the booking written.
        noLongerTrue = noteWritten(entry, serial, weight);
    }
    MLOG(QStringLiteral("write num=%1,weight=%2 i=%3").arg(channel).arg(weight).arg(attempt));
    bookings_.save();
    // Whoever wrote the card (the waiting thread, the door watch, a later filling), the failure's message is no
    // longer true; the thread that asked may have stopped waiting for it long ago.
    if (!noLongerTrue.isEmpty())
        prompt_.withdraw(noLongerTrue, QString::fromLatin1(kPromptKey));
    return WriteOutcome::Written;
}

QString MaterialBottles::noteWritten(int entry, const QByteArray& serial, std::uint32_t weight)
{
    QString noLongerTrue;
    std::lock_guard<std::mutex> lock(recordsMutex);
    auto kept = serial.isEmpty() ? std::nullopt : bookings_.find(serial);
    if (kept) {
        // A filling booked while this write ran is still to be written, now against what the card holds.
        if (kept->booked == weight) {
            bookings_.erase(serial);
        } else {
            kept->cardAmount = weight;
            kept->tried.clear();
            bookings_.set(serial, *kept);
        }
    }
    if (faults_[std::size_t(entry)] == BottleFault::WriteFailed)
        faults_[std::size_t(entry)] = BottleFault::None;
    if (shownFaults_[std::size_t(entry)] == BottleFault::WriteFailed)
        shownFaults_[std::size_t(entry)] = BottleFault::None;
    // Also when another fault (the reader gone) was shown since: the failure's message is still up.
    if (!writeFailedTexts_[std::size_t(entry)].isEmpty()) {
        MLOG(QStringLiteral("card of bottle %1 written again").arg(entry - 1));
        noLongerTrue.swap(writeFailedTexts_[std::size_t(entry)]);
    }
    bool anyUnwritten = false;
    for (int other = kFirstSupport; other <= kSecondStructure; ++other)
        anyUnwritten = anyUnwritten || faults_[std::size_t(other)] == BottleFault::WriteFailed;
    if (!anyUnwritten)
        EventHandler::clearEvent(kCardWriteFailed);
    return noLongerTrue;
}

bool MaterialBottles::writeWeightWithRetries(int entry, const QByteArray& serial, bool waitForOperator)
{
    const int channel = entry - 1;
    if (fault(entry) == BottleFault::ReaderAway) {
        // The operator was told the reader is gone; the booking is kept and written once it answers again.
        MLOG(QStringLiteral("card of bottle %1 not written: the reader does not answer, its booking is kept")
                 .arg(channel));
        return false;
    }
    CardFault why = CardFault::None;
    WriteOutcome outcome = WriteOutcome::Failed;
    for (int attempt = 0; attempt < kWriteAttempts && !stopped() && outcome == WriteOutcome::Failed; ++attempt)
        outcome = writeHeldAmount(entry, serial, attempt, &why);
    if (outcome == WriteOutcome::Written)
        return true;
    if (outcome == WriteOutcome::NotNow) {
        MLOG(QStringLiteral("card of bottle %1 not written now (door opened, cards read again or another card): its "
                            "booking is kept until its card is read")
                 .arg(channel));
        return false;
    }
    if (stopped())
        return false;
    MLOG(QStringLiteral("not write num=%1,weight=%2 i=%3")
             .arg(channel)
             .arg(record(entry).rest_weight)
             .arg(kWriteAttempts));
    bool told = false;
    {
        std::lock_guard<std::mutex> lock(recordsMutex);
        if (knownAmount(faults_[std::size_t(entry)]))
            faults_[std::size_t(entry)] = BottleFault::WriteFailed;
        // Told once until the card is written: while a reader is gone every filling of its bottles fails alike.
        told = shownFaults_[std::size_t(entry)] == BottleFault::WriteFailed;
        shownFaults_[std::size_t(entry)] = BottleFault::WriteFailed;
    }
    EventHandler::raiseEvent(kCardWriteFailed, QString(), {QString::number(channel)});
    if (told)
        return false;
    QString text = EventHandler::eventText(kCardWriteFailed).arg(channel);
    if (readerGone(why))
        text = faultWord(QT_TRANSLATE_NOOP("MaterialBottles", "%1：%2")).arg(text, faultText(readFault(why)));
    {
        std::lock_guard<std::mutex> lock(recordsMutex);
        writeFailedTexts_[std::size_t(entry)] = text;
    }
    // No lock is held while the operator is asked: the door watch and the other wax go on meanwhile.
    ask(kCardWriteFailed, text, PromptIcon::kError, PromptButton::kClose);
    return waitForOperator && waitForAnswerOrWrite(entry, serial);
}

bool MaterialBottles::waitForAnswerOrWrite(int entry, const QByteArray& serial)
{
    const wax::Clock& clock = wax::Clock::instance();
    const auto end = clock.now() + std::chrono::milliseconds(kWriteWaitMs);
    for (int attempt = kWriteAttempts; !stopped(); ++attempt) {
        if (prompt_.waitResultFor(kRewritePauseMs))
            return false; // the operator has seen it; the booking stays kept until the card takes it
        const WriteOutcome outcome = writeHeldAmount(entry, serial, attempt);
        if (outcome == WriteOutcome::Written)
            return true; // its message was taken down with the write
        if (outcome == WriteOutcome::NotNow)
            return false; // the door opened or the cards are read again: the booking waits for its card's read
        if (clock.now() >= end) {
            MLOG(QStringLiteral("card of bottle %1 not written for %2 s: its booking is kept, feeding goes on")
                     .arg(entry - 1)
                     .arg(kWriteWaitMs / 1000));
            return false;
        }
    }
    return false;
}

bool MaterialBottles::readPending(int entry) const
{
    std::lock_guard<std::mutex> lock(recordsMutex);
    return readingCards_ && faults_[std::size_t(entry)] == BottleFault::NotRead;
}

void MaterialBottles::switchBottle(std::atomic<std::uint8_t>& inUse, int first, int second, const char* name)
{
    if (readPending(inUse.load())) {
        // Its card is being read: the bottle in use is known again in a moment, and may well be the full one.
        return;
    }
    const CardRecord firstCard = record(first);
    const CardRecord secondCard = record(second);
    MLOG(QStringLiteral("%1 = %2,m_cards[%3].rest_weight = %4,m_cards[%5].rest_weight =%6\n")
             .arg(QLatin1String(name))
             .arg(inUse.load())
             .arg(second)
             .arg(secondCard.rest_weight)
             .arg(first)
             .arg(firstCard.rest_weight));
    if (inUse.load() == first) {
        if (usable(second))
            inUse.store(std::uint8_t(second));
    } else if (usable(first)) {
        inUse.store(std::uint8_t(first));
    }
    if (inUse.load() != first && inUse.load() != second)
        inUse.store(std::uint8_t(second));
}

void MaterialBottles::switchStrBottle()
{
    switchBottle(m_strUse, kFirstStructure, kSecondStructure, "m_strUse");
    checkBottlesInUse();
}

void MaterialBottles::switchSupBottle()
{
    switchBottle(m_supUse, kFirstSupport, kSecondSupport, "m_supUse");
    checkBottlesInUse();
}

QList<QPair<EventCode, QString>> MaterialBottles::checkBottlesInUse(bool show)
{
    QList<QPair<EventCode, QString>> raised;
    struct Wax {
        std::atomic<std::uint8_t>& inUse;
        int first;
        const char* name;
        EventCode empty;
        std::atomic<bool>& shown;
    };
    Wax waxes[] = {{m_strUse, kFirstStructure, "m_strUse", kStructureBottlesEmpty, emptyShown_[0]},
                   {m_supUse, kFirstSupport, "m_supUse", kSupportBottlesEmpty, emptyShown_[1]}};
    for (Wax& wax : waxes) {
        if (!usable(wax.inUse.load()))
            switchBottle(wax.inUse, wax.first, wax.first + 1, wax.name);
        const bool empty = !usable(wax.first) && !usable(wax.first + 1);
        if (!empty) {
            if (wax.shown.exchange(false))
                EventHandler::clearEvent(wax.empty);
            continue;
        }
        // Only when both bottles were read: a read that stopped early (a wrong bottle) and a reader that does not
        // answer have their own messages.
        const auto unread = [this](int entry) {
            const BottleFault known = fault(entry);
            return known == BottleFault::NotRead || known == BottleFault::WrongWax || readerFault(known);
        };
        if (unread(wax.first) || unread(wax.first + 1))
            continue;
        if (wax.shown.exchange(true))
            continue;
        EventHandler::raiseEvent(wax.empty, QString());
        MLOG(EventHandler::eventText(wax.empty));
        raised.append({wax.empty, EventHandler::eventText(wax.empty)});
    }
    if (show && !raised.isEmpty()) {
        // One message with every wax that is out, so that the second never replaces the first on the screen.
        QStringList lines;
        for (const Wax& wax : waxes)
            if (wax.shown.load())
                lines << EventHandler::eventText(wax.empty);
        ask(raised.first().first, lines.join(QLatin1Char('\n')), PromptIcon::kError, PromptButton::kClose);
    }
    return raised;
}
