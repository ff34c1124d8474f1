#pragma once
// The four wax bottles behind the ink-box door and their material cards: two of support wax (channels 1 and 2,
// table entries 2 and 3) and two of structure wax (channels 3 and 4, entries 4 and 5). The cards are read again
// whenever the door closes (again, when the door opened or the reader went during the read), each valve-island filling
// is booked against the card of the bottle it was drawn from and written back to it, and an empty bottle gives way to
// the other bottle of its wax.
//
// A bottle's wax is money, so an amount is never guessed: a bottle whose amount was not read is never booked,
// written, switched to or activated, and a booking that is not on its card yet is kept on disk until it is
// written or deliberately dropped (see reconcileBooking for the rule).
//
// The background service owns one of these and runs cardWatchService on a thread of its own. The bottles ask the
// operator through the prompt they are given, with the service's key.

#include "machine/CardBookings.h"
#include "machine/FillingSource.h"
#include "machine/card/CardRecord.h"
#include "machine/card/CpuCard.h"

#include "core/EventHandler.h"
#include "core/OperatorPrompt.h"

#include <QList>
#include <QMap>
#include <QMutex>
#include <QPair>
#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

// What is known of a bottle's card after the last read (and write).
enum class BottleFault {
    None,
    NotRead, // not read since the start or the last door close (the read stopped before it)
    WrongWax,
    NoReader,
    ReaderFailed,
    NoCard,
    KeyFile,
    AuthRefused,
    Blank,
    BaseInfoFailed,
    WeightUnread, // the card is known, its amount is not
    // The card's remaining weight is negative or more than a bottle holds: a card nobody can believe, so its amount
    // is not known.
    WeightImpossible,
    WriteFailed, // the amount is known; the card does not hold it yet
    // The reader does not answer (pulled out, or garbled) after the amount was known: the bottle is the same
    // until a door close says otherwise, so its last known amount stands and its fillings are booked and kept,
    // written once the reader answers again.
    ReaderAway,
};

// The operator's view of the six card records: what the material page shows and the choice of bottles it makes.
class BottleTable {
public:
    static constexpr int kEntries = 6;
    using Cards = std::array<CardRecord, kEntries>;

    virtual ~BottleTable() = default;
    // A copy of the six records and the bottles in use.
    virtual Cards getCards(std::uint8_t& structureInUse, std::uint8_t& supportInUse) const = 0;
    virtual void setBottlesInUse(std::uint8_t structureInUse, std::uint8_t supportInUse) = 0;
    // The operator's words for the entry's card fault; empty when there is none.
    virtual QString faultText(int entry) const = 0;
    // The card's amount is known (read, or booked since).
    virtual bool amountKnown(int entry) const = 0;
};

class MaterialBottles : public BottleTable {
public:
    // The bottles are part of the background service and speak to the operator with its key.
    static constexpr char kPromptKey[] = "BackgroundService";

    // checkInkBoxDoor: true when the ink-box door answers closed (empty: the machine bus's checkInkBoxDoor).
    // bookingsFile: where bookings not yet on their cards are kept across restarts (read here).
    MaterialBottles(CpuCard& reader, OperatorPrompt& prompt, std::function<bool()> checkInkBoxDoor = {},
                    QString bookingsFile = QStringLiteral("config/CardBookings.json"));

    // Thread body: watches the door every 500 ms and reads the cards when it closes. Runs until *stop turns true
    // (for ever without one); card work in progress ends soon after.
    // `sleep` is the watch's pause between its looks (false when it ended on the stop); without it the shared clock's.
    void cardWatchService(const std::atomic<bool>* stop = nullptr, std::function<bool(int)> sleep = {});
    // One pass of the watch.
    void cardWatchPass();
    // Card work (reads, writes, waits) ends soon after *stop turns true.
    void setStop(const std::atomic<bool>* stop);

    // Reads the four cards again (always false).
    bool updateCard();
    // Reads the cards: all four after a door close; else only those whose amount is not known (the reader came back
    // with the door shut), what is known staying as it is. The read ends with a short read of each card's serial
    // number. False when the door opened during the read or a card changed in it: the read did not happen, and the
    // door is taken as open (the cards are read again at the watch's next look at a closed door).
    bool readCards(bool all);
    // The bottle of entry 2 to 5 as a filling starting now draws from it.
    FillingSource fillingSource(std::uint8_t entry) const;
    // Books one filling (or a failed one) against the card it was drawn from and writes the new weight to it: to
    // the record when the bottle still holds that card, else kept for the card until it is read again.
    void handleRestWeight(const FillingSource& source, bool filled);
    // The same for a filling starting and ending now.
    void handleRestWeight(std::uint8_t entry, bool filled) { handleRestWeight(fillingSource(entry), filled); }
    void switchStrBottle();
    void switchSupBottle();
    // A copy of the six records and the bottles in use. Never waits for a card operation.
    Cards getCards(std::uint8_t& structureInUse, std::uint8_t& supportInUse) const override;
    // The operator's choice: structure 4 or 5, support 2 or 3; other values, and a bottle whose amount was not
    // read, are refused.
    void setBottlesInUse(std::uint8_t structureInUse, std::uint8_t supportInUse) override;

    std::uint8_t structureInUse() const { return m_strUse.load(); }
    std::uint8_t supportInUse() const { return m_supUse.load(); }
    bool doorClosed() const { return inkBoxDoorClosed.load() == 1; }
    // The cards of the start or of the last door close are not read yet: the watch has not seen the door closed
    // since, or a read is under way. A read that found no reader has ended.
    bool readingCards() const;

    BottleFault fault(int entry) const;
    // The operator's words for the entry's fault; empty when there is none.
    QString faultText(int entry) const override;
    static QString faultText(BottleFault fault);
    // The card's amount is known (read, or booked since).
    bool amountKnown(int entry) const override;
    // Wax may be drawn from the bottle: its amount is known and it holds a card with wax.
    bool usable(int entry) const;

    // The most a bottle holds, in grams: a card saying more (or less than none) is not believed.
    static constexpr std::int32_t kMostGramsInABottle = 4600;
    // The weight rules of one filling: what a card with w grams holds afterwards.
    static std::int32_t weightAfterFilling(std::int32_t w);
    static std::int32_t weightAfterFailedFilling(std::int32_t w);

private:
    // A filling that ended while the cards were read again, before its bottle's amount was known.
    struct DeferredFilling {
        FillingSource source;
        bool filled;
    };
    // How a read of the cards ended.
    enum class ReadEnd {
        Done,
        WrongWax,   // stopped at a bottle of the wrong wax
        ReaderLost, // the reader went: the cards not read yet are unknown until it is back
        DoorOpened, // the door opened during the read: it did not happen, and is made again at the close
        // A card's serial number read again at the end of the read is not the one read: the bottle was changed
        // during an opening too short to be seen. The read did not happen, as after an opening.
        CardChanged,
        Stopped,
    };

    CardRecord record(int entry) const;
    // What the watch sees of the reader: told at once when it goes, the cards read again when it is back.
    void watchReader();
    // The reader's port is there; nothing while a card operation holds the reader.
    std::optional<bool> readerPresentNow();
    // The reader went: each bottle keeps its last known amount (or is unknown), and the operator is told.
    void markReaderAway();
    void ask(unsigned code, const QString& text, int icon, int btn);
    // Takes the read's progress notice down (it has no button of its own).
    void takeDownProgress();
    void storeRecord(int entry, const CardRecord& record, BottleFault fault);
    bool stopped() const { return stop_ && stop_->load(); }
    // Sleeps on the clock; false when a stop came.
    bool pause(int ms) const;
    // One read of the channel under the card lock (the whole card, or only what tells which card it is); the fault
    // it leaves.
    BottleFault readOnce(int channel, CardRecord& card, bool whole);
    // Reads the channel, once more after a failure, the door looked at before and after: Done with the card and
    // its fault, or how the read ended.
    ReadEnd readChannel(int channel, CardRecord& card, BottleFault& fault, bool whole);
    // Up to ten writes of the entry's amount, each alone under the card lock; on failure the operator is told
    // once until a write goes through (and, when asked, waited for with an end) with no lock held.
    // Only the booking of `serial`, the card the entry held when it was booked; the tries end when the door opens,
    // the cards are read again or the channel holds another card.
    bool writeWeightWithRetries(int entry, const QByteArray& serial, bool waitForOperator);
    // The entry's amount is known and its card does not hold its booking yet.
    bool bookingToWrite(int entry) const;
    enum class WriteOutcome {
        Written, // the card holds the booking (this write or an earlier one)
        Failed,  // the card or the reader refused: worth another try
        NotNow,  // not to be written now: the door is open, the cards are being read, the record or the card in the
                 // channel is another card's, or its amount is not known
    };
    // One write of the amount the entry's record holds when the card lock is taken, so that a filling booked
    // meanwhile is never overwritten by an older amount; only while the record is still the card `serial` and the
    // door is shut, and only to a card that says it is `serial`. `why` gets the reader's fault on failure.
    WriteOutcome writeHeldAmount(int entry, const QByteArray& serial, int attempt, CardFault* why = nullptr);
    // After a write the card confirmed, under the card lock: the booking is done (or holds what was booked
    // meanwhile) and a write failure no longer stands. The text of the failure's message to take down, if any.
    QString noteWritten(int entry, const QByteArray& serial, std::uint32_t weight);
    // After the failed writes the operator was told of: waits for the answer with an end, writing again while
    // it waits, since a reader that comes back should be used at once. True when the card took the amount.
    bool waitForAnswerOrWrite(int entry, const QByteArray& serial);
    // The door is closed and nobody writes: a card whose booking is not on it yet gets one write now and then,
    // so a reader that was gone is used again as soon as it is back.
    void writeKeptBookingsOnce();
    // Books one filling on the entry's record and keeps the booking; under recordsMutex. The amount it holds now.
    std::int32_t bookFilling(int entry, bool filled);
    // Books a filling whose card left its bottle before it was booked: kept for the card, against the amount it
    // held when the filling began; under recordsMutex.
    void bookToAbsentCard(const FillingSource& source, bool filled);
    // The door reads closed, looked at now (a read of the cards in progress ends on an opening).
    bool doorStillClosed();
    // Sleeps during a read of the cards, looking at the door now and then; false on a stop or an opening.
    bool readPause(int ms);
    // Reads the channels marked in `toRead` in order.
    // `lostWith`: the reader's fault when it went.
    ReadEnd readChannels(const std::array<bool, kEntries>& toRead, QString& logText, BottleFault& lostWith);
    // After the channels were read: each one's serial number is read again (a short read) and compared with its
    // record. CardChanged when one differs.
    ReadEnd confirmCards(const std::array<bool, kEntries>& toRead, BottleFault& lostWith);
    // The reader went during a read: the channels not read are unknown, and every one of them is named.
    void markUnreadChannels(const std::array<bool, kEntries>& toRead, BottleFault why);
    // A read the door interrupted did not happen: its channels are unknown again until the close's read.
    void forgetRead(const std::array<bool, kEntries>& toRead);
    // The bottle in use waits for its read: it is not left for the other while its read is pending.
    bool readPending(int entry) const;
    // Books the fillings that waited for the entry's read; under recordsMutex.
    void bookDeferredFillings(int entry);
    // After a read of all four channels: a line for each kept booking whose card is not in the machine, once
    // until it comes back.
    QStringList absentBookingLines();
    // After a read with a known amount: applies, keeps or drops the card's kept booking.
    void reconcileBooking(int entry);
    // Writes the kept bookings of the cards just read (the door is closed again).
    void writeKeptBookings();
    void switchBottle(std::atomic<std::uint8_t>& inUse, int first, int second, const char* name);
    // The bottle in use of each wax that cannot be used gives way; a wax with no usable bottle raises its event
    // once (shown when asked). The events raised now, with their texts.
    QList<QPair<EventCode, QString>> checkBottlesInUse(bool show = true);
    // Names each new card fault by bottle (event 7), with the given empty-wax events, in one message.
    // The text shown, if any.
    QString reportFaults(const QList<QPair<EventCode, QString>>& empties, const QStringList& absent = {});

    CpuCard& cardReader;
    OperatorPrompt& prompt_;
    std::function<bool()> checkInkBoxDoor_;
    const std::atomic<bool>* stop_ = nullptr;
    std::function<bool(int)> sleep_;

    Cards m_cards{};
    std::array<BottleFault, kEntries> faults_{};
    std::array<BottleFault, kEntries> shownFaults_{};
    // The text of each entry's write failure the operator was shown, to take it down once the card is written.
    std::array<QString, kEntries> writeFailedTexts_{};
    std::array<std::atomic<bool>, 2> emptyShown_{}; // structure, support: the empty event is up
    std::atomic<std::uint8_t> m_strUse{5};
    std::atomic<std::uint8_t> m_supUse{3};
    std::atomic<std::uint8_t> inkBoxDoorClosed{0};
    // The watch saw the reader's port go and not come back yet.
    std::atomic<bool> readerAway_{false};
    // A write found another card in a channel: the cards are read again at the watch's next look.
    std::atomic<bool> rereadWanted_{false};
    // The message that told the reader is gone, taken down once it is back (under recordsMutex).
    QString readerAwayText_;
    // Held for one card operation at a time (a read or a write, each bounded), never across a message or a wait.
    QMutex cardMutex;
    // Held only while records, faults and bookings are read or changed, never across card I/O or a message, so
    // readers on the user-interface thread never wait for a card.
    mutable std::mutex recordsMutex;
    // Serial number -> booking not on the card yet: changed under recordsMutex with the records it belongs to,
    // taken to disk after the lock is let go.
    CardBookings bookings_;
    // The cards are being read again (under recordsMutex); fillings that end meanwhile wait for their bottle's read.
    bool readingCards_ = false;
    QList<DeferredFilling> deferred_;
    // Serial numbers of kept bookings the operator was told have no card in the machine (under recordsMutex).
    QList<QByteArray> absentTold_;
    // When the watch last tried the kept bookings (on the shared clock).
    std::chrono::steady_clock::time_point lastKeptWrite_{};
};
