#pragma once
// The reader chip of one antenna channel, at register level: a 64-byte FIFO with its level and flush, the command
// register (Idle, CalcCRC, Transceive, SoftReset), bit-oriented framing with StartSend, interrupt request and error
// bits, the CRC coprocessor, CRC added on send and checked and stripped on receive (TxModeReg / RxModeReg bit 7),
// and the antenna driver. A Transceive sends nothing until StartSend is set; the card's answer is in the FIFO at
// once.

#include "ContactlessCard.h"

#include <array>
#include <cstdint>
#include <deque>

namespace machinesim {

class ReaderChipModel {
public:
    ReaderChipModel() { softReset(); }

    std::uint8_t read(std::uint8_t reg);
    void write(std::uint8_t reg, std::uint8_t value);

    // The card in this channel's field, or null.
    void setCard(ContactlessCard* card);
    ContactlessCard* card() const { return card_; }
    bool antennaOn() const { return (regs_[kTxControl] & 0x03) != 0; }

    static constexpr std::uint8_t kCommand = 0x01, kComIrq = 0x04, kDivIrq = 0x05, kError = 0x06, kFifoData = 0x09,
                                  kFifoLevel = 0x0A, kControl = 0x0C, kBitFraming = 0x0D, kTxMode = 0x12,
                                  kRxMode = 0x13, kTxControl = 0x14, kCrcHigh = 0x21, kCrcLow = 0x22;

private:
    static constexpr std::size_t kFifoSize = 64;
    static constexpr std::uint8_t kIdle = 0x00, kCalcCrc = 0x03, kTransceive = 0x0C, kSoftReset = 0x0F;
    static constexpr std::uint8_t kTimerIrq = 0x01, kIdleIrq = 0x10, kRxIrq = 0x20, kCrcIrq = 0x04;
    static constexpr std::uint8_t kBufferOverflow = 0x10, kCrcError = 0x04;

    void softReset();
    void command(std::uint8_t value);
    void push(std::uint8_t byte);
    void transmit();
    void setAntenna(std::uint8_t txControl);

    std::array<std::uint8_t, 64> regs_{};
    std::deque<std::uint8_t> fifo_;
    std::uint8_t command_ = kIdle;
    std::uint8_t comIrq_ = 0;
    std::uint8_t divIrq_ = 0;
    std::uint8_t error_ = 0;
    std::uint8_t rxLastBits_ = 0;
    ContactlessCard* card_ = nullptr;
};

} // namespace machinesim
