/*
 * Keeps bookings by card serial in memory and mirrors them to a JSON file. The constructor loads
 * the file once, leaving out damaged entries; set and erase then change the map and raise
 * version_, and save writes a snapshot and records the version it wrote. The set counts as unsaved
 * while the two versions differ. save takes fileMutex_ before mutex_, an order to keep so that no
 * deadlock can arise. mayWrite_ is settled during loading and blocks later writes if damage could
 * not be kept aside.
 */
#include "machine/CardBookings.h"

#include "core/DamagedFiles.h"
#include "core/JsonFile.h"
#include "core/LogLine.h"
#include "linux/AtomicFileWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <cstring>
#include <utility>

namespace {
const QString kCardKey = QStringLiteral("card");
const QString kBookedKey = QStringLiteral("booked");
const QString kTriedKey = QStringLiteral("tried");

// A card amount: a whole number of grams that fits the card's 32 bits. A text, a fraction or a negative number is
// not one, whatever it looks like.
std::optional<std::uint32_t> amountOf(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // The range is checked before the cast, because converting a double that does not fit 32 bits
    // is undefined. 4294967295 passes; 4294967296 and 1.5 do not.
    if (number < 0 || number > 0xFFFFFFFFu || std::floor(number) != number)
        return std::nullopt;
    return std::uint32_t(number);
}

// Problems are told in the operator's language, as every damaged file's are.
QString damageText(const char* text)
{
    return QCoreApplication::translate("DamagedFiles", text);
}

std::optional<CardBookings::Booking> bookingOf(const QJsonValue& value, QString* problem)
{
    if (!value.isObject()) {
        *problem = damageText(QT_TRANSLATE_NOOP("DamagedFiles", "不是对象"));
        return std::nullopt;
    }
    const QJsonObject entry = value.toObject();
    const auto card = amountOf(entry.value(kCardKey));
    const auto booked = amountOf(entry.value(kBookedKey));
    if (!card || !booked) {
        *problem =
            damageText(QT_TRANSLATE_NOOP("DamagedFiles", "\"%1\" 不是整数克数")).arg(!card ? kCardKey : kBookedKey);
        return std::nullopt;
    }
    CardBookings::Booking booking{*card, *booked, {}};
    const QJsonValue tried = entry.value(kTriedKey);
    // toJson leaves the list out when it is empty, so a missing one means nothing was tried and is
    // no damage.
    if (tried.isUndefined())
        return booking;
    if (!tried.isArray()) {
        *problem = damageText(QT_TRANSLATE_NOOP("DamagedFiles", "\"%1\" 不是列表")).arg(kTriedKey);
        return std::nullopt;
    }
    for (const QJsonValue amount : tried.toArray()) {
        const auto sent = amountOf(amount);
        if (!sent) {
            *problem = damageText(QT_TRANSLATE_NOOP("DamagedFiles", "\"%1\" 含有不是整数克数的值")).arg(kTriedKey);
            return std::nullopt;
        }
        booking.tried.append(*sent);
    }
    // Amounts go from the front, so of 18 read the last 16 stay.
    while (booking.tried.size() > CardBookings::kTriedAmounts)
        booking.tried.removeFirst();
    return booking;
}
} // namespace

CardBookings::CardBookings(QString file) : file_(std::move(file))
{
    load();
}

void CardBookings::load()
{
    if (!QFile::exists(file_))
        return;
    QJsonObject object;
    if (!loadJsonFile(object, file_)) {
        // Kept aside and named: it may hold amounts somebody needs to book by hand. One that could not be moved
        // is not written over either.
        mayWrite_ = !QFile::exists(file_);
        // Both versions are still 0 here, so nothing is written until a booking is set.
        return;
    }
    QStringList problems;
    Map read = fromJson(object, &problems);
    if (!problems.isEmpty()) {
        // The good entries are used; the file as it was, the damaged entries included, is kept beside it before
        // anything is written in its place.
        mayWrite_ = !keepDamagedCopy(file_, problems.join(QStringLiteral("; "))).isEmpty();
    }
    for (auto it = read.constBegin(); it != read.constEnd(); ++it)
        MLOG(QStringLiteral("card %1: kept booking %2 g (from %3 g)")
                 .arg(QString::fromLatin1(it.key()))
                 .arg(it.value().booked)
                 .arg(it.value().cardAmount));
    std::lock_guard<std::mutex> lock(mutex_);
    // version_ is not raised: what was just read counts as saved, and a file whose damaged entries
    // were left out is rewritten only after the next change.
    bookings_ = std::move(read);
}

CardBookings::Map CardBookings::fromJson(const QJsonObject& object, QStringList* problems)
{
    Map bookings;
    for (auto it = object.begin(); it != object.end(); ++it) {
        QString problem;
        const auto booking = bookingOf(it.value(), &problem);
        if (!booking) {
            // With a null `problems` the damaged entry is dropped without a report.
            if (problems)
                *problems << damageText(QT_TRANSLATE_NOOP("DamagedFiles", "卡 %1 的预订：%2")).arg(it.key(), problem);
            continue;
        }
        // toJson turns the key back with fromLatin1, so each byte of a serial survives the round
        // trip.
        bookings.insert(it.key().toLatin1(), *booking);
    }
    return bookings;
}

QByteArray CardBookings::toJson(const Map& bookings)
{
    QJsonObject object;
    for (auto it = bookings.constBegin(); it != bookings.constEnd(); ++it) {
        // A double holds any 32-bit whole number exactly, so amountOf reads back the amount
        // written here.
        QJsonObject booking{{kCardKey, double(it.value().cardAmount)}, {kBookedKey, double(it.value().booked)}};
        if (!it.value().tried.isEmpty()) {
            QJsonArray tried;
            for (std::uint32_t amount : it.value().tried)
                tried.append(double(amount));
            booking.insert(kTriedKey, tried);
        }
        object.insert(QString::fromLatin1(it.key()), booking);
    }
    return QJsonDocument(object).toJson();
}

std::optional<CardBookings::Booking> CardBookings::find(const QByteArray& serial) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = bookings_.constFind(serial);
    if (it == bookings_.constEnd())
        return std::nullopt;
    return it.value();
}

void CardBookings::set(const QByteArray& serial, const Booking& booking)
{
    std::lock_guard<std::mutex> lock(mutex_);
    bookings_.insert(serial, booking);
    // Raised even when the new booking equals the old one, so the next save writes the file again.
    ++version_;
}

void CardBookings::erase(const QByteArray& serial)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Erasing an unknown serial leaves the version alone and so causes no write.
    if (bookings_.remove(serial) > 0)
        ++version_;
}

CardBookings::Map CardBookings::all() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The caller gets a copy and can walk it without the lock.
    return bookings_;
}

bool CardBookings::unsaved() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return version_ != savedVersion_;
}

bool CardBookings::save()
{
    std::lock_guard<std::mutex> fileLock(fileMutex_);
    Map snapshot;
    std::uint64_t version = 0;
    {
        // The set and its version are copied under one lock so that they belong together. The disk
        // work below runs without it, so set and erase need not wait for the write.
        std::lock_guard<std::mutex> lock(mutex_);
        if (version_ == savedVersion_)
            return true;
        snapshot = bookings_;
        version = version_;
    }
    // Tested after the versions, so an unchanged set still reports success. Once false, mayWrite_
    // stays false for this object's life; exchange returns the old flag, so only the first failure
    // in a row is logged.
    if (!mayWrite_) {
        if (!std::exchange(failing_, true))
            MLOG(QStringLiteral("card bookings not saved: %1 is damaged and could not be kept aside").arg(file_));
        return false;
    }
    QDir().mkpath(QFileInfo(file_).absolutePath());
    const QByteArray text = toJson(snapshot);
    const merrow::AtomicWriteResult written = merrow::writeFileAtomically(QFile::encodeName(file_).toStdString(),
                                                                          text.constData(), std::size_t(text.size()));
    if (!written.ok()) {
        if (!std::exchange(failing_, true))
            MLOG(QStringLiteral("card bookings not saved to %1 (%2): the file keeps the bookings before, every later "
                                "change tries again (logged once it takes)")
                     .arg(file_, QString::fromLocal8Bit(std::strerror(written.error))));
        return false;
    }
    if (std::exchange(failing_, false))
        MLOG(QStringLiteral("card bookings saved to %1 again").arg(file_));
    std::lock_guard<std::mutex> lock(mutex_);
    // Records the snapshot's version, not the current one. If version 5 was written while a set
    // raised version_ to 6, this stores 5 and the set stays unsaved for the next save.
    savedVersion_ = version;
    return true;
}
