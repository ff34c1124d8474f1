#pragma once
// The four wax bottles behind the ink-box door and their material cards: two of support wax (channels 1 and 2,
// table entries 2 and 3) and two of structure wax (channels 3 and 4, entries 4 and 5). The cards are read again
// whenever the door closes, each valve-island filling is booked against the card of the bottle in use and written
// back to it, and an empty bottle gives way to the other bottle of its wax.
//
// The background service owns one of these and runs cardWatchService on a thread of its own. Messages go out
// through the service (its message signal) and the answer is waited for through the overlay; both come in as
// hooks, so the bottles need neither.

#include "machine/card/CardRecord.h"

#include <QMap>
#include <QMutex>
#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

class CpuCard;

class MaterialBottles {
public:
    static constexpr int kEntries = 6;
    using Cards = std::array<CardRecord, kEntries>;

    struct Hooks {
        // Puts a message up (event code, text, icon, buttons) and returns once the overlay has taken it.
        std::function<void(unsigned code, const QString& text, int icon, int btn)> showMessage;
        // Waits until the operator (or anyone) releases the overlay; the release's result.
        std::function<int()> waitResult;
        // True when the ink-box door answers closed (empty: the machine bus's checkInkBoxDoor).
        std::function<bool()> checkInkBoxDoor;
    };

    MaterialBottles(CpuCard& reader, Hooks hooks);

    // Thread body: watches the door every 500 ms and reads the cards when it closes. Runs until *stop turns true
    // (for ever without one).
    void cardWatchService(const std::atomic<bool>* stop = nullptr);
    // One pass of the watch.
    void cardWatchPass();

    // Reads the four cards again (always false).
    bool updateCard();
    // Books one filling (or a failed one) against the card of entry 2 to 5 and writes the new weight to it.
    void handleRestWeight(std::uint8_t entry, bool filled);
    void switchStrBottle();
    void switchSupBottle();
    // A copy of the six records and the bottles in use. Never waits for a card operation.
    Cards getCards(std::uint8_t& structureInUse, std::uint8_t& supportInUse) const;
    // The operator's choice: structure 4 or 5, support 2 or 3; other values are refused.
    void setBottlesInUse(std::uint8_t structureInUse, std::uint8_t supportInUse);

    std::uint8_t structureInUse() const { return m_strUse.load(); }
    std::uint8_t supportInUse() const { return m_supUse.load(); }
    bool doorClosed() const { return inkBoxDoorClosed.load() == 1; }

    // The weight rules of one filling: what a card with w grams holds afterwards.
    static std::int32_t weightAfterFilling(std::int32_t w);
    static std::int32_t weightAfterFailedFilling(std::int32_t w);

private:
    CardRecord record(int entry) const;
    void storeRecord(int entry, const CardRecord& record);
    // Up to ten writes; the operator is told when all failed.
    bool writeWeightWithRetries(int entry, std::int32_t weight);
    // A weight booked in memory only is kept by the card's serial number until a write succeeds.
    void keepUnwritten(const CardRecord& card, std::int32_t weight);
    void forgetUnwritten(const CardRecord& card);
    // After a read: a card whose unwritten booking is lower than what it says gets the booking back.
    void restoreUnwritten(int entry);
    void switchBottle(std::atomic<std::uint8_t>& inUse, int first, int second, const char* name);

    CpuCard& cardReader;
    Hooks hooks_;

    Cards m_cards{};
    std::atomic<std::uint8_t> m_strUse{5};
    std::atomic<std::uint8_t> m_supUse{3};
    std::atomic<std::uint8_t> inkBoxDoorClosed{0};
    // Held while the records are rewritten from the cards and while a weight is booked and written.
    QMutex cardMutex;
    // Held only while records are stored or copied, never across card I/O or a message, so readers on the GUI
    // thread never wait for a card.
    mutable std::mutex recordsMutex;
    // Serial number -> weight booked but not on the card yet (under cardMutex).
    QMap<QByteArray, std::int32_t> unwrittenWeights;
};
