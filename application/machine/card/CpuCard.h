#pragma once
// The material-card reader: reads a bottle's card (type, weights, serial number, date) and writes its remaining
// weight back, through the reader board on one serial port. Each operation sets up the channel's reader chip from
// scratch, finds and activates the card, authenticates with the issuer's key and halts the card at its end.
// One operation at a time: the owner serialises the calls.

#include "machine/card/CardLink.h"
#include "machine/card/CardPort.h"
#include "machine/card/CardRecord.h"

#include <cstdint>
#include <memory>
#include <string>

class CpuCard {
public:
    explicit CpuCard(int tagConfig);
    ~CpuCard();
    CpuCard(const CpuCard&) = delete;
    CpuCard& operator=(const CpuCard&) = delete;

    // 0 when the port is open, -1 otherwise.
    int open(const char* portName, int baud);
    // Reads the card on the channel into `record`: 0 when complete, -1 otherwise.
    int readCard(int channel, CardRecord* record);
    // Writes the remaining weight to the card on the channel.
    bool writeWeight(int channel, unsigned weight);

    // A port of the caller's in place of the serial device (tests, fuzzing).
    void attachPort(std::unique_ptr<CardPort> port) { port_ = std::move(port); }

private:
    // Channel numbers the reader board accepts.
    static constexpr int kMaxDevNum = 7;

    // Steps shared by reading and writing, up to the authentication. 0, or -1 after the step's trace.
    int openCard(int channel, bool writing);
    int setPort(CardLink& link);
    bool authenticate(int channel);
    bool readBaseInfo(int channel, CardRecord* record);
    bool readWeight(int channel, CardRecord* record);
    void closeCard();

    std::string portName_;
    std::unique_ptr<CardPort> port_;
    std::unique_ptr<CardLink> link_;
    std::uint8_t tagConfig_;
};
