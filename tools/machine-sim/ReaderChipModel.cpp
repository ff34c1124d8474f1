/*
 * Models a contactless reader chip at register level: the host writes a frame into the FIFO,
 * selects transceive, and sets the start bit in the bit framing register. The exchange with the
 * card then runs to its end inside that write, leaving the answer in the FIFO and the outcome in
 * the interrupt and error bits. Registers with side effects have their own cases; the others
 * simply hold what was written. A null card means none is present.
 */
#include "ReaderChipModel.h"

#include "CrcA.h"

namespace machinesim {

void ReaderChipModel::softReset()
{
    // Asked before the registers are cleared, since afterwards the former antenna state is lost.
    const bool wasOn = antennaOn();
    regs_.fill(0);
    // Power-on values of the registers the host reads back before writing them.
    regs_[kTxControl] = 0x80;
    regs_[kTxMode] = 0x00;
    regs_[kRxMode] = 0x00;
    regs_[0x11] = 0x3F; // ModeReg
    fifo_.clear();
    command_ = kIdle;
    comIrq_ = 0x14; // idle and low-alert, as after a reset
    divIrq_ = 0;
    error_ = 0;
    rxLastBits_ = 0;
    if (wasOn && card_)
        card_->powerOff();
}

void ReaderChipModel::setCard(ContactlessCard* card)
{
    card_ = card;
}

void ReaderChipModel::setAntenna(std::uint8_t txControl)
{
    const bool wasOn = antennaOn();
    regs_[kTxControl] = txControl;
    // The card loses power only on the change from on to off; writing the same state again leaves
    // it alone.
    if (wasOn && !antennaOn() && card_)
        card_->powerOff();
}

std::uint8_t ReaderChipModel::read(std::uint8_t reg)
{
    reg &= 0x3F;
    switch (reg) {
    case kCommand: return command_;
    case kComIrq: return comIrq_;
    case kDivIrq: return divIrq_;
    case kError: return error_;
    case kFifoLevel: return std::uint8_t(fifo_.size());
    // Each read takes one byte out, so reading this register twice gives two different bytes of
    // the frame.
    case kFifoData: {
        if (fifo_.empty())
            return 0;
        const std::uint8_t byte = fifo_.front();
        fifo_.pop_front();
        return byte;
    }
    case kControl: return std::uint8_t((regs_[kControl] & 0x70) | rxLastBits_);
    default: return regs_[reg];
    }
}

void ReaderChipModel::write(std::uint8_t reg, std::uint8_t value)
{
    reg &= 0x3F;
    switch (reg) {
    case kCommand: command(value & 0x0F); break;
    case kComIrq:
        // Bit 7 decides whether the marked bits are set or cleared.
        comIrq_ = (value & 0x80) ? std::uint8_t(comIrq_ | (value & 0x7F)) : std::uint8_t(comIrq_ & ~value);
        break;
    case kDivIrq:
        // Writing 0x04 clears bit 2 and leaves the rest; writing 0x84 sets it.
        divIrq_ = (value & 0x80) ? std::uint8_t(divIrq_ | (value & 0x7F)) : std::uint8_t(divIrq_ & ~value);
        break;
    case kError: break; // read-only
    case kFifoData: push(value); break;
    case kFifoLevel:
        if (value & 0x80) {
            fifo_.clear();
            error_ &= std::uint8_t(~kBufferOverflow);
        }
        break;
    case kControl: regs_[kControl] = value & 0x70; break; // bit 7 stops the timer; the last bits are read-only
    case kBitFraming:
        regs_[kBitFraming] = value & 0x7F;
        // The start bit is not stored and does nothing unless transceive was selected before.
        if ((value & 0x80) && command_ == kTransceive)
            transmit();
        break;
    case kTxControl: setAntenna(value); break;
    default: regs_[reg] = value; break;
    }
}

void ReaderChipModel::push(std::uint8_t byte)
{
    // A byte that finds the FIFO full is dropped and flagged; those already queued stay.
    if (fifo_.size() >= kFifoSize) {
        error_ |= kBufferOverflow;
        return;
    }
    fifo_.push_back(byte);
}

void ReaderChipModel::command(std::uint8_t value)
{
    // Any new command clears the CRC flag, so a host polling it cannot mistake an earlier result
    // for this one.
    divIrq_ &= std::uint8_t(~kCrcIrq);
    switch (value) {
    case kSoftReset: softReset(); break;
    case kCalcCrc: {
        // The checksum covers the whole FIFO and empties it, so old bytes must be flushed before
        // the data is written. A result of 0x1234 puts 0x34 in the low register and 0x12 in the
        // high one.
        const std::vector<std::uint8_t> data(fifo_.begin(), fifo_.end());
        fifo_.clear();
        const std::uint16_t crc = crcA(data.data(), data.size());
        regs_[kCrcLow] = std::uint8_t(crc);
        regs_[kCrcHigh] = std::uint8_t(crc >> 8);
        divIrq_ |= kCrcIrq;
        command_ = kIdle;
        break;
    }
    case kTransceive: command_ = kTransceive; break;
    case kIdle: command_ = kIdle; break;
    default: command_ = value; break;
    }
}

void ReaderChipModel::transmit()
{
    std::vector<std::uint8_t> frame(fifo_.begin(), fifo_.end());
    fifo_.clear();
    // Cleared before the exchange so that the error bits afterwards describe this answer only.
    error_ = 0;
    rxLastBits_ = 0;
    const int txLastBits = regs_[kBitFraming] & 0x07;
    if (regs_[kTxMode] & 0x80)
        appendCrcA(frame);

    std::optional<std::vector<std::uint8_t>> answer;
    if (card_ && antennaOn())
        answer = card_->receive(frame, txLastBits);
    if (!answer) {
        // Silence is reported as an expired timer at once, without any waiting.
        comIrq_ |= kTimerIrq;
        return;
    }
    // A checksum error does not stop the exchange: the answer still goes into the FIFO and the
    // receive interrupt is raised.
    if ((regs_[kRxMode] & 0x80) && !stripCrcA(*answer))
        error_ |= kCrcError;
    for (std::uint8_t byte : *answer)
        push(byte);
    comIrq_ |= kRxIrq | kIdleIrq;
}

} // namespace machinesim
