#pragma once
// The material-card reader: reads a bottle's card (type, weights, serial number, date) and writes its remaining
// weight back, through the reader board on one serial port. Each operation sets up the channel's reader chip from
// scratch, finds and activates the card, authenticates with the issuer's key and halts the card at its end.
// One operation at a time: the owner serialises the calls.

#include "machine/card/CardLink.h"
#include "machine/card/CardPort.h"
#include "machine/card/CardRecord.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

// Why the last operation failed, for the operator and the bottle table.
enum class CardFault {
    None,
    NoReader,         // no port, or the board did not answer the channel selection as it should
    ReaderFailed,     // the board stopped answering (or answered garbage) in the middle of the operation
    NoCard,           // no card answered the wake-up, or it did not take the activation
    KeyFile,          // the key file is missing, malformed or readable by others
    AuthRefused,      // the card refused the files after the authentication: a key that is not the card's
    Blank,            // the card holds no material files
    BaseInfoFailed,   // the base information could not be read for another reason
    WeightFailed,     // the base information was read, the remaining weight was not
    WriteFailed,      // the card refused the new weight
    WriteUnconfirmed, // the weight read back is not the one written
    OtherCard,        // the card in the channel is not the one the weight was meant for: nothing written
    Stopped,          // the owner stopped the operation
};

class CpuCard {
public:
    explicit CpuCard(int tagConfig);
    ~CpuCard();
    CpuCard(const CpuCard&) = delete;
    CpuCard& operator=(const CpuCard&) = delete;

    // 0 when the port is open, -1 otherwise. A board that is not there is looked for again whenever the port is
    // asked whether it is there, and used once it appears.
    int open(const char* portName, int baud);
    // Reads the card on the channel into `record`: 0 when complete, -1 otherwise.
    int readCard(int channel, CardRecord* record);
    // Reads only the card's base information (type, nominal weight, serial number, date) into `record`, its
    // remaining weight left 0: a short read that tells which card is in the channel. 0 when complete, -1 otherwise.
    int readIdentity(int channel, CardRecord* record);
    // Writes the remaining weight to the card on the channel. True only when the card was read back holding it.
    // With a serial number, the card's own is read first and nothing is written to a card with another one (a
    // bottle swapped behind the machine's back is never given the old bottle's amount).
    bool writeWeight(int channel, unsigned weight, const std::string& serial = {});
    // The reader board's port is there (a board that went is looked for again). Not during an operation.
    bool readerPresent() { return port_ && port_->present(); }
    // Why the last readCard or writeWeight failed (None after a success).
    CardFault lastFault() const { return fault_; }
    // Operations end soon after this turns true (null: never).
    void setCancel(const std::atomic<bool>* cancel);

    // A port of the caller's in place of the serial device (tests, fuzzing).
    void attachPort(std::unique_ptr<CardPort> port)
    {
        port_ = std::move(port);
        if (port_)
            port_->setCancel(cancel_);
    }

private:
    // Channel numbers the reader board accepts.
    static constexpr int kMaxDevNum = 7;

    // Steps shared by reading and writing, up to the authentication. 0, or -1 after the step's trace.
    int openCard(int channel, bool writing);
    int setPort(CardLink& link);
    bool authenticate(int channel);
    bool readBaseInfo(int channel, CardRecord* record);
    bool readWeight(int channel, CardRecord* record);
    bool updateWeight(int channel, unsigned weight);
    void closeCard();
    // One read of the channel's card: its base information, and its remaining weight when asked.
    int readFiles(int channel, CardRecord* record, bool withWeight);
    // Sets the fault of the operation (a broken link or a stop outranks the step's own fault); false.
    bool fail(CardFault fault);

    std::string portName_;
    std::unique_ptr<CardPort> port_;
    std::unique_ptr<CardLink> link_;
    std::uint8_t tagConfig_;
    CardFault fault_ = CardFault::None;
    const std::atomic<bool>* cancel_ = nullptr;
};
