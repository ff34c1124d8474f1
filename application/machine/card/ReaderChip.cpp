/*
 * Turns card operations into register writes and reads on the reader chip. PcdCommand does the
 * common work: it fills the FIFO, starts a command, polls for its interrupt and collects the
 * answer. PcdFindCard chains request, anticollision and PcdSelect through it, while PcdSelect and
 * PcdHalt first append a CRC from PcdCalculateCrc. PcdRats drives the FIFO itself and lets the
 * chip handle the CRC. Register settings outlast each call, so a step depends on what earlier ones
 * left in the chip.
 */
#include "machine/card/ReaderChip.h"

#include "machine/card/CardBridge.h"
#include "machine/card/CardTrace.h"

#include "clock/Clock.h"

#include <algorithm>
#include <cstring>

using namespace chipreg;

namespace {
constexpr std::uint8_t kTimerIrq = 0x01;
constexpr std::uint8_t kErrorMask = 0x1B; // buffer overflow, collision, parity, protocol
constexpr int kIrqPolls = 100;
constexpr int kCrcPolls = 255;

struct RegisterWrite {
    std::uint8_t reg;
    std::uint8_t value;
};

// The chip configuration for the cards: timer, receiver gain, modulation, and the FIFO left primed for a
// transceive that is never started (no StartSend follows, so nothing goes out).
constexpr RegisterWrite kTagConfiguration[] = {
    {ModeReg, 0x3D},      {TxModeReg, 0x00},     {RxModeReg, 0x00},   {TxSelReg, 0x15},     {MfRxReg, 0x00},
    {RxSelReg, 0x86},     {ModWidthReg, 0x26},   {RFCfgReg, 0x70},    {GsNReg, 0x88},       {CWGsPReg, 0x3F},
    {ModGsPReg, 0x20},    {TReloadRegL, 0x1E},   {TReloadRegH, 0x00}, {TModeReg, 0x8D},     {TPrescalerReg, 0x3E},
    {FIFOLevelReg, 0x80}, {FIFODataReg, 0x40},   {CommandReg, 0x0C},  {TReloadRegL, 0x30},  {TReloadRegH, 0x00},
    {TModeReg, 0x8D},     {TPrescalerReg, 0x3E}, {TxASKReg, 0x40},    {FIFOLevelReg, 0x80}, {FIFODataReg, 0x40},
    {CommandReg, 0x0C},
};

void sleepMs(int ms)
{
    wax::Clock::instance().sleepMs(ms);
}
} // namespace

void nextBlockNumber(CardLink& link)
{
    // Alternates 0x0A and 0x0B; any other value, such as 0x00, becomes 0x0A.
    link.pcb = link.pcb == 0x0A ? 0x0B : 0x0A;
}

void PcdReset(CardLink& link)
{
    writeChipReg(link, CommandReg, chipcmd::SoftReset);
}

void PcdAntennaSetup(CardLink& link)
{
    writeChipReg(link, ControlReg, 0x10);
    writeChipReg(link, CWGsPReg, 0x3F);
    writeChipReg(link, TxModeReg, 0x00);
    writeChipReg(link, RxModeReg, 0x00);
    writeChipReg(link, TxControlReg, 0x83);
    writeChipReg(link, TxASKReg, 0x40);
}

int TagConfig(CardLink& link, int value)
{
    if (value == 0) {
        clearChipBits(link, Status2Reg, 0x08);
        writeChipReg(link, ModeReg, 0x3D);
        return 0;
    }
    // Order matters: the timer registers occur twice and the later values stay, so the low reload
    // byte ends at 0x30, not 0x1E. A failed write ends the list with the earlier entries already
    // in the chip.
    for (const RegisterWrite& write : kTagConfiguration) {
        if (writeChipReg(link, write.reg, write.value) != 0) {
            cardTrace("%s,%d TagConfig Err\n", "TagConfig", __LINE__);
            return -2;
        }
    }
    cardTrace("%s,%d TagConfig OK\n", "TagConfig", __LINE__);
    return 0;
}

std::uint8_t PcdCommand(CardLink& link, std::uint8_t command, const std::uint8_t* data, int length, std::uint8_t* out,
                        unsigned* outBits)
{
    std::uint8_t irqEnable = 0;
    std::uint8_t waitFor = 0;
    // 0x30 ends the wait on the receive or idle interrupt; authentication returns no data, so it
    // waits for idle alone.
    if (command == chipcmd::Transceive) {
        irqEnable = 0x77;
        waitFor = 0x30;
    } else if (command == chipcmd::MFAuthent) {
        irqEnable = 0x12;
        waitFor = 0x10;
    }

    writeChipReg(link, ComIEnReg, irqEnable | 0x80);
    // With bit 7 written as 0, each bit written as 1 is cleared, so writing back what was read
    // removes the stale interrupts that would end the polling at once.
    writeChipReg(link, ComIrqReg, readChipReg(link, ComIrqReg) & 0x7F);
    writeChipReg(link, CommandReg, chipcmd::Idle);
    setChipBits(link, FIFOLevelReg, 0x80);
    for (int i = 0; i < length; ++i)
        writeChipReg(link, FIFODataReg, data[i]);
    // Transceive sends nothing until StartSend (0x80 in BitFramingReg) is set, which is why the
    // FIFO is filled first.
    writeChipReg(link, CommandReg, command);
    if (command == chipcmd::Transceive)
        setChipBits(link, BitFramingReg, 0x80);

    // The hundredth read counts as no completion, whatever it shows.
    std::uint8_t irq = 0;
    int polls = 0;
    // Each round sleeps 20 ms, even the one that sees the interrupt, so a command takes at least
    // 20 ms and gives up after about 2 s.
    do {
        irq = readChipReg(link, ComIrqReg);
        ++polls;
        sleepMs(20);
    } while (polls < kIrqPolls && !(irq & kTimerIrq) && !(irq & waitFor));
    clearChipBits(link, BitFramingReg, 0x80);

    std::uint8_t result = kPcdError;
    if (polls < kIrqPolls && !(readChipReg(link, ErrorReg) & kErrorMask)) {
        result = (irq & irqEnable & kTimerIrq) ? kPcdNoAnswer : kPcdOk;
        if (command == chipcmd::Transceive) {
            int level = readChipReg(link, FIFOLevelReg);
            const int lastBits = readChipReg(link, ControlReg) & 0x07;
            // The last byte may be partial: level 3 with lastBits 4 gives 2 * 8 + 4 = 20 bits,
            // level 2 with lastBits 0 gives 16. This is worked out before the clamp, so it can
            // exceed what is stored.
            if (outBits)
                *outBits = lastBits ? unsigned(level - 1) * 8 + unsigned(lastBits) : unsigned(level) * 8;
            level = std::clamp(level, 1, kPcdMaxAnswer);
            for (int i = 0; i < level; ++i) {
                const std::uint8_t byte = readChipReg(link, FIFODataReg);
                if (out)
                    out[i] = byte;
            }
        }
    }
    // Stops the chip's timer and idles the chip on every path, failures included.
    setChipBits(link, ControlReg, 0x80);
    writeChipReg(link, CommandReg, chipcmd::Idle);
    return result;
}

void PcdCalculateCrc(CardLink& link, const std::uint8_t* data, int length, std::uint8_t crc[2])
{
    clearChipBits(link, DivIrqReg, 0x04);
    writeChipReg(link, CommandReg, chipcmd::Idle);
    setChipBits(link, FIFOLevelReg, 0x80);
    for (int i = 0; i < length; ++i)
        writeChipReg(link, FIFODataReg, data[i]);
    // CalcCRC does not end by itself; the chip stays in it until the next command is written.
    writeChipReg(link, CommandReg, chipcmd::CalcCRC);
    for (int i = 0; i < kCrcPolls; ++i)
        if (readChipReg(link, DivIrqReg) & 0x04)
            break;
    crc[0] = readChipReg(link, CRCResultRegL);
    crc[1] = readChipReg(link, CRCResultRegH);
}

int PcdFindCard(CardLink& link, std::uint8_t requestCode, std::uint8_t* atqa, std::uint8_t* uid)
{
    if ((requestCode != 0x26 && requestCode != 0x52) || !atqa || !uid)
        return -7;

    clearChipBits(link, Status2Reg, 0x08);
    // The request is a short frame of seven bits. PcdCommand changes only bit 7 of this register,
    // so the setting lasts until 0x00 restores whole bytes for the anticollision.
    writeChipReg(link, BitFramingReg, 0x07);
    setChipBits(link, TxControlReg, 0x03);
    std::uint8_t answer[kPcdMaxAnswer] = {};
    unsigned bits = 0;
    if (PcdCommand(link, chipcmd::Transceive, &requestCode, 1, answer, &bits) != kPcdOk || bits != 16)
        return -4;
    atqa[0] = answer[0];
    atqa[1] = answer[1];
    sleepMs(500);

    clearChipBits(link, Status2Reg, 0x08);
    writeChipReg(link, BitFramingReg, 0x00);
    clearChipBits(link, CollReg, 0x80);
    const std::uint8_t anticollision[2] = {0x93, 0x20};
    std::memset(answer, 0, sizeof answer);
    bool gotUid = PcdCommand(link, chipcmd::Transceive, anticollision, 2, answer, &bits) == kPcdOk;
    if (gotUid) {
        // The fifth byte is the XOR of the four UID bytes: 12 34 56 78 (hex) needs 08. The copy to
        // uid happens even on a mismatch, so after -5 its content must not be used.
        const std::uint8_t check = answer[0] ^ answer[1] ^ answer[2] ^ answer[3];
        gotUid = check == answer[4];
        std::memcpy(uid, answer, 5);
    }
    setChipBits(link, CollReg, 0x80);
    if (!gotUid) {
        cardTrace("get uid error\n");
        return -5;
    }
    sleepMs(500);

    if (PcdSelect(link, uid) != 0) {
        cardTrace("select card error\n");
        return -6;
    }
    return 0;
}

int PcdSelect(CardLink& link, const std::uint8_t* uid)
{
    std::uint8_t frame[9] = {0x93, 0x70};
    std::memcpy(frame + 2, uid, 4);
    // The check byte is computed afresh, so uid[4] is not read. The frame is 2 command bytes, 4
    // UID bytes, 1 check byte and 2 CRC bytes.
    frame[6] = uid[0] ^ uid[1] ^ uid[2] ^ uid[3];
    PcdCalculateCrc(link, frame, 7, frame + 7);
    clearChipBits(link, Status2Reg, 0x08);
    std::uint8_t answer[kPcdMaxAnswer] = {};
    unsigned bits = 0;
    if (PcdCommand(link, chipcmd::Transceive, frame, 9, answer, &bits) != kPcdOk || bits != 24)
        return -6;
    return 0;
}

void PcdHalt(CardLink& link)
{
    std::uint8_t frame[4] = {0x50, 0x00};
    PcdCalculateCrc(link, frame, 2, frame + 2);
    std::uint8_t answer[kPcdMaxAnswer] = {};
    unsigned bits = 0;
    // A card accepts the halt by staying silent, so the result says nothing useful and is dropped.
    PcdCommand(link, chipcmd::Transceive, frame, 4, answer, &bits);
}

int PcdRats(CardLink& link, std::uint8_t* answer, int answerSize)
{
    nextBlockNumber(link);
    writeChipReg(link, FIFOLevelReg, 0x80);
    // From here the chip adds and checks the CRC itself. PcdSelect and PcdHalt append their own,
    // so TagConfig with a nonzero value or PcdAntennaSetup must switch this off before they run
    // again.
    writeChipReg(link, TxModeReg, 0x80);
    writeChipReg(link, RxModeReg, 0x80);
    writeChipReg(link, FIFODataReg, 0xE0);
    // The high nibble 5 announces frames of up to 64 bytes; the low one carries the card number,
    // so cid 0x12 sends 0x52.
    writeChipReg(link, FIFODataReg, std::uint8_t(0x50 | (link.cid & 0x0F)));
    writeChipReg(link, CommandReg, chipcmd::Transceive);
    writeChipReg(link, BitFramingReg, 0x80);
    // No interrupt is polled here: what has reached the FIFO after this pause is the answer, and
    // an empty FIFO returns 0.
    sleepMs(3);
    const std::uint8_t level = readChipReg(link, FIFOLevelReg);
    cardTrace("FIFOLevel %hhu\n", level);
    const int stored = std::min<int>(level, answerSize);
    for (int i = 0; i < stored; ++i)
        answer[i] = readChipReg(link, FIFODataReg);
    return stored;
}
