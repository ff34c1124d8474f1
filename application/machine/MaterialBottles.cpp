#include "machine/MaterialBottles.h"

#include "core/EventHandler.h"
#include "core/LogLine.h"
#include "machine/MachineCommands.h"
#include "machine/card/CpuCard.h"

#include "clock/Clock.h"

#include <cstring>

namespace {
constexpr int kFirstSupport = 2;
constexpr int kSecondSupport = 3;
constexpr int kFirstStructure = 4;
constexpr int kSecondStructure = 5;
constexpr int kWriteAttempts = 10;
constexpr int kWatchPeriodMs = 500;
constexpr EventCode kUpdatingBottle = 3;
constexpr EventCode kWrongBottle = 4;
constexpr EventCode kCardWriteFailed = 8;
constexpr EventCode kSupportIslandFailures = 0xFFFF04;
constexpr EventCode kStructureIslandFailures = 0xFFFF05;
constexpr int kIconInformation = 1;
constexpr int kIconError = 3;
constexpr int kButtonOk = 0x400;
constexpr int kButtonClose = 0x200000;

bool hasWax(const CardRecord& card)
{
    return card.rest_weight != 0 && card.nominalWeight != 0;
}

QByteArray serialOf(const CardRecord& card)
{
    return QByteArray(card.serial, int(strnlen(card.serial, sizeof card.serial)));
}

QString textOf(const char* characters, std::size_t size)
{
    return QString::fromLatin1(characters, int(strnlen(characters, size)));
}

void sleepMs(int ms)
{
    wax::Clock::instance().sleepMs(ms);
}
} // namespace

MaterialBottles::MaterialBottles(CpuCard& reader, Hooks hooks) : cardReader(reader), hooks_(std::move(hooks))
{
    if (!hooks_.showMessage)
        hooks_.showMessage = [](unsigned, const QString&, int, int) {};
    if (!hooks_.waitResult)
        hooks_.waitResult = [] { return 0; };
    if (!hooks_.checkInkBoxDoor)
        hooks_.checkInkBoxDoor = [] { return checkInkBoxDoor(); };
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
    return (w < 11 || w > 4600) ? 0 : w;
}

CardRecord MaterialBottles::record(int entry) const
{
    std::lock_guard<std::mutex> lock(recordsMutex);
    return m_cards[std::size_t(entry)];
}

void MaterialBottles::storeRecord(int entry, const CardRecord& card)
{
    std::lock_guard<std::mutex> lock(recordsMutex);
    m_cards[std::size_t(entry)] = card;
}

MaterialBottles::Cards MaterialBottles::getCards(std::uint8_t& structureInUse, std::uint8_t& supportInUse) const
{
    structureInUse = m_strUse.load();
    supportInUse = m_supUse.load();
    std::lock_guard<std::mutex> lock(recordsMutex);
    return m_cards;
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
    m_strUse.exchange(structureInUse);
    m_supUse.exchange(supportInUse);
}

void MaterialBottles::cardWatchService(const std::atomic<bool>* stop)
{
    while (!stop || !stop->load()) {
        cardWatchPass();
        sleepMs(kWatchPeriodMs);
    }
}

void MaterialBottles::cardWatchPass()
{
    if (inkBoxDoorClosed.load() == 1) {
        inkBoxDoorClosed.store(hooks_.checkInkBoxDoor() ? 1 : 0);
        return;
    }
    if (!hooks_.checkInkBoxDoor())
        return;
    EventHandler::clearEvent(kSupportIslandFailures);
    EventHandler::clearEvent(kStructureIslandFailures);
    updateCard();
    inkBoxDoorClosed.store(1);
}

bool MaterialBottles::updateCard()
{
    QMutexLocker lock(&cardMutex);
    {
        std::lock_guard<std::mutex> records(recordsMutex);
        std::memset(m_cards.data(), 0, sizeof m_cards);
    }
    QString logText;
    for (int channel = 1; channel <= 4; ++channel) {
        const int entry = channel + 1;
        hooks_.showMessage(kUpdatingBottle, EventHandler::eventText(kUpdatingBottle).arg(channel), kIconInformation,
                           0);
        sleepMs(500);
        CardRecord card{};
        if (cardReader.readCard(channel, &card) != 0) {
            sleepMs(1000);
            cardReader.readCard(channel, &card);
        }
        const char* expected = channel <= 2 ? "TRKA5200" : "TRKB6200";
        if (std::strncmp(card.typeCode, "TR", 2) == 0 && std::strncmp(card.typeCode, expected, 8) != 0) {
            hooks_.showMessage(kWrongBottle, EventHandler::eventText(kWrongBottle).arg(channel), kIconError,
                               kButtonClose);
            return false;
        }
        storeRecord(entry, card);
        restoreUnwritten(entry);
        const CardRecord stored = record(entry);
        // One substitution pass: a serial number from a card may itself hold '%'.
        logText += QStringLiteral("card[%1]=%2 %3/%4  ")
                       .arg(QString::number(channel), textOf(stored.serial, sizeof stored.serial),
                            QString::number(stored.rest_weight), QString::number(stored.nominalWeight));
    }
    MLOG(logText);
    hooks_.showMessage(0, QString(), kIconError, kButtonOk);
    if (record(m_strUse.load()).rest_weight == 0)
        switchStrBottle();
    if (record(m_supUse.load()).rest_weight == 0)
        switchSupBottle();
    return false;
}

void MaterialBottles::restoreUnwritten(int entry)
{
    CardRecord card = record(entry);
    const QByteArray serial = serialOf(card);
    const auto kept = unwrittenWeights.constFind(serial);
    if (serial.isEmpty() || kept == unwrittenWeights.constEnd())
        return;
    const std::int32_t weight = kept.value();
    if (std::int64_t(card.rest_weight) <= std::int64_t(weight)) {
        // The card already holds as little or less: nothing of the booking is missing on it.
        unwrittenWeights.remove(serial);
        return;
    }
    card.rest_weight = std::uint32_t(weight);
    storeRecord(entry, card);
    writeWeightWithRetries(entry, weight);
}

void MaterialBottles::keepUnwritten(const CardRecord& card, std::int32_t weight)
{
    const QByteArray serial = serialOf(card);
    if (!serial.isEmpty())
        unwrittenWeights.insert(serial, weight);
}

void MaterialBottles::forgetUnwritten(const CardRecord& card)
{
    unwrittenWeights.remove(serialOf(card));
}

void MaterialBottles::handleRestWeight(std::uint8_t entry, bool filled)
{
    if (entry < kFirstSupport || entry > kSecondStructure) {
        MLOG(QStringLiteral("no bottle in card entry %1").arg(entry));
        return;
    }
    QMutexLocker lock(&cardMutex);
    CardRecord card = record(entry);
    std::int32_t w = std::int32_t(card.rest_weight);
    w = filled ? weightAfterFilling(w) : weightAfterFailedFilling(w);
    card.rest_weight = std::uint32_t(w);
    storeRecord(entry, card);

    if (inkBoxDoorClosed.load() == 1) {
        writeWeightWithRetries(entry, w);
        return;
    }
    // The door is open: the cards are read again when it closes, so the booking is kept until it is written.
    keepUnwritten(card, w);
    MLOG(QStringLiteral("write num=%1,weight=%2 i=%3").arg(entry - 1).arg(w).arg(0));
}

bool MaterialBottles::writeWeightWithRetries(int entry, std::int32_t weight)
{
    const int channel = entry - 1;
    const CardRecord card = record(entry);
    for (int attempt = 0; attempt < kWriteAttempts; ++attempt) {
        if (cardReader.writeWeight(channel, unsigned(weight))) {
            MLOG(QStringLiteral("write num=%1,weight=%2 i=%3").arg(channel).arg(weight).arg(attempt));
            forgetUnwritten(card);
            return true;
        }
    }
    MLOG(QStringLiteral("not write num=%1,weight=%2 i=%3").arg(channel).arg(weight).arg(kWriteAttempts));
    keepUnwritten(card, weight);
    hooks_.showMessage(kCardWriteFailed, EventHandler::eventText(kCardWriteFailed).arg(channel), kIconError,
                       kButtonClose);
    hooks_.waitResult();
    return false;
}

void MaterialBottles::switchBottle(std::atomic<std::uint8_t>& inUse, int first, int second, const char* name)
{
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
        if (hasWax(secondCard))
            inUse.store(std::uint8_t(second));
    } else if (hasWax(firstCard)) {
        inUse.store(std::uint8_t(first));
    }
    if (inUse.load() != first && inUse.load() != second)
        inUse.store(std::uint8_t(second));
}

void MaterialBottles::switchStrBottle()
{
    switchBottle(m_strUse, kFirstStructure, kSecondStructure, "m_strUse");
}

void MaterialBottles::switchSupBottle()
{
    switchBottle(m_supUse, kFirstSupport, kSecondSupport, "m_supUse");
}
