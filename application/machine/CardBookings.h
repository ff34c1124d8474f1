#pragma once
// Wax booked against a material card and not on the card yet, by the card's serial number, kept in a file across
// restarts until the card takes it or the booking is deliberately dropped. The wax is money: a file that cannot
// be read whole, or holds a value of the wrong type, is kept aside and named, never silently replaced.
//
// The set changes in memory, in a few microseconds and from any thread; save() takes it to the disk afterwards,
// so that no file is written while a lock the screen waits for is held. A save that fails (a full disk) leaves
// the file as it was and the set unsaved: the next save() writes it.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <mutex>
#include <optional>

class CardBookings {
public:
    struct Booking {
        std::uint32_t cardAmount = 0; // what the card held when the booking was made
        std::uint32_t booked = 0;     // what it should hold now
        // Amounts a write of this booking sent to the card without hearing it was taken: a card that left or
        // stopped answering right after the write command may hold any of them.
        QList<std::uint32_t> tried;
    };
    using Map = QMap<QByteArray, Booking>;
    // Amounts a booking remembers having sent to its card.
    static constexpr int kTriedAmounts = 16;

    // Reads the file (a missing one is an empty set).
    explicit CardBookings(QString file);

    std::optional<Booking> find(const QByteArray& serial) const;
    void set(const QByteArray& serial, const Booking& booking);
    void erase(const QByteArray& serial);
    Map all() const;

    // Writes the set when it changed since the last write that took. One write at a time, the latest set each
    // time. False when the write failed (logged; the file still holds what it held).
    bool save();
    bool unsaved() const;

    // The file's text for a set.
    static QByteArray toJson(const Map& bookings);
    // The well-formed bookings of a file's object; `problems` names each damaged entry (a value missing or of
    // the wrong type), which is left out.
    static Map fromJson(const QJsonObject& object, QStringList* problems);

private:
    void load();

    const QString file_;
    // The file may be written over: false when it held damage that could not be kept aside.
    bool mayWrite_ = true;
    mutable std::mutex mutex_; // the set and its versions; held for microseconds, never across the disk
    Map bookings_;
    std::uint64_t version_ = 0;
    std::uint64_t savedVersion_ = 0;
    std::mutex fileMutex_; // one write of the file at a time
    // The last write failed (under fileMutex_): a disk that stays full is logged once, not at every booking.
    bool failing_ = false;
};
