/*
 * Turns channel selections and chip register accesses into short serial exchanges. In bridge mode
 * an access drops unread bytes, writes a frame, sleeps and then reads three-byte answers until one
 * matches or five were read; in direct mode it sends the bare address, with the value for a write,
 * and reads the reply at once. The first failed register access sets link.broken, and while that
 * is set further accesses return their failure value without touching the port, so a caller can
 * run a whole sequence and check once. Channel selection works on the port alone and neither reads
 * nor sets that flag.
 */
#include "machine/card/CardBridge.h"

#include "machine/card/CardTrace.h"

#include "clock/Clock.h"

namespace {
constexpr std::uint8_t kSelectFrame = 0x01;
constexpr std::uint8_t kRegisterFrame = 0x02;
constexpr std::uint8_t kReadFrame = 0x01;
constexpr std::uint8_t kWriteFrame = 0x02;
constexpr int kAnswerTries = 5;
// A register may hold this value too, so link.broken is what tells a failed read from a real one.
constexpr std::uint8_t kFailedRead = 0xF7;
constexpr int kFailedWrite = -9;

// Three single-byte reads, each with the port's time-out.
bool readAnswer(CardPort* port, std::uint8_t answer[3])
{
    // The first missing byte ends the loop, so a silent board costs one time-out instead of three.
    for (int i = 0; i < 3; ++i)
        if (comRead(port, &answer[i], 1) != 1)
            return false;
    return true;
}

void discardStale(CardPort* port)
{
    if (port)
        port->discardUnread();
}

// A well-formed answer of the board to a request other than the selection of channel n: another selection's, or
// a register access's. What the board sends on its own (garbage) is none of these.
bool answersAnotherRequest(const std::uint8_t answer[3], std::uint8_t n)
{
    // While channel 2 is being selected, 01 01 01 is a late selection answer and 02 01 xx a late
    // register answer; both may be skipped. Anything else that does not match ends the selection.
    if (answer[0] == kSelectFrame && answer[1] == 0x01)
        return answer[2] != n;
    return answer[0] == kRegisterFrame && answer[1] == kReadFrame;
}

bool readDirect(CardLink& link, std::uint8_t address, std::uint8_t& value)
{
    // The top bit marks a read: address 0x0A goes out as 0x8A. A failed write is only traced,
    // because the missing reply below decides the result.
    const std::uint8_t request = address | 0x80;
    if (comWrite(link.port, &request, 1) < 0)
        cardTrace("readCMfrc522 write add error:%s\n", link.port ? link.port->lastError().c_str() : "");
    if (comRead(link.port, &value, 1) != 1) {
        cardTrace("uart recv error\n");
        value = kFailedRead;
        return false;
    }
    return true;
}

int writeDirect(CardLink& link, std::uint8_t address, std::uint8_t value)
{
    const std::uint8_t request[2] = {address, value};
    comWrite(link.port, request, 2);
    std::uint8_t answer[2] = {};
    // Both reply bytes are read although only the first is compared with the address: an unread
    // second byte would be taken for the reply of the next access, as direct mode drops nothing
    // beforehand.
    if (comRead(link.port, &answer[0], 1) != 1 || comRead(link.port, &answer[1], 1) != 1) {
        cardTrace("uart recv addr error\n");
        return kFailedWrite;
    }
    if (answer[0] == address)
        return 0;
    cardTrace("error: source addr %02x but return addr %02x\n", address, answer[0]);
    return kFailedWrite;
}
} // namespace

int selectChannel(CardPort* port, int n)
{
    const std::uint8_t frame[3] = {kSelectFrame, 0x01, std::uint8_t(n)};
    // A selection starts every operation, so it also follows every request the board answered too late: those
    // answers are dropped before, or told apart by their kind and channel after, this frame.
    discardStale(port);
    if (comWrite(port, frame, 3) < 0) {
        cardTrace("write uart error\n");
        return -1;
    }
    wax::Clock::instance().sleepMs(10);
    std::uint8_t answer[3] = {};
    // Only recognised late answers use up further tries; a time-out or garbage fails at once.
    for (int attempt = 0; attempt < kAnswerTries; ++attempt) {
        if (!readAnswer(port, answer)) {
            cardTrace("uart recv error\n");
            return -1;
        }
        if (answer[0] == kSelectFrame && answer[1] == 0x01 && answer[2] == std::uint8_t(n))
            return 0;
        if (!answersAnotherRequest(answer, std::uint8_t(n)))
            break;
        cardTrace("late answer %02x %02x %02x skipped\n", answer[0], answer[1], answer[2]);
    }
    cardTrace("error: source value %02x but return value %02x\n", std::uint8_t(n), answer[2]);
    return -1;
}

namespace {
// False when the operation is over: an earlier access failed or the owner stops.
bool usable(CardLink& link)
{
    // A stop request is turned into a broken link, so it stays in force for later accesses even if
    // the cancel flag is cleared meanwhile.
    if (link.cancel && link.cancel->load())
        link.broken = true;
    return !link.broken;
}

std::uint8_t brokenRead(CardLink& link)
{
    link.broken = true;
    return kFailedRead;
}

int brokenWrite(CardLink& link)
{
    link.broken = true;
    return kFailedWrite;
}
} // namespace

std::uint8_t readChipReg(CardLink& link, std::uint8_t reg)
{
    // Chip addresses have six bits; masking keeps the top bit free for the read mark.
    const std::uint8_t address = reg & 0x3F;
    if (!usable(link))
        return kFailedRead;
    if (!link.bridgeMode) {
        std::uint8_t value = kFailedRead;
        if (!readDirect(link, address, value))
            link.broken = true;
        return value;
    }
    const std::uint8_t frame[3] = {kRegisterFrame, kReadFrame, std::uint8_t(address | 0x80)};
    discardStale(link.port);
    if (comWrite(link.port, frame, 3) < 0)
        cardTrace("readCMfrc522 write error:%s\n", link.port ? link.port->lastError().c_str() : "");
    wax::Clock::instance().sleepMs(20);
    for (int attempt = 0; attempt < kAnswerTries; ++attempt) {
        std::uint8_t answer[3] = {};
        if (!readAnswer(link.port, answer))
            break;
        // The third byte is the value, so nothing in the answer names the register. That is why
        // unread answers must be dropped before the frame is written.
        if (answer[0] == kRegisterFrame && answer[1] == kReadFrame)
            return answer[2];
    }
    cardTrace("error: uart recv addr error\n");
    return brokenRead(link);
}

int writeChipReg(CardLink& link, std::uint8_t reg, std::uint8_t value)
{
    const std::uint8_t address = reg & 0x3F;
    if (!usable(link))
        return kFailedWrite;
    if (!link.bridgeMode)
        return writeDirect(link, address, value) == 0 ? 0 : brokenWrite(link);
    const std::uint8_t frame[4] = {kRegisterFrame, kWriteFrame, address, value};
    discardStale(link.port);
    if (comWrite(link.port, frame, 4) < 0)
        cardTrace("writeCMfrc522  error\n");
    wax::Clock::instance().sleepMs(20);
    std::uint8_t answer[3] = {};
    for (int attempt = 0; attempt < kAnswerTries; ++attempt) {
        if (!readAnswer(link.port, answer)) {
            cardTrace("error: uart recv addr error\n");
            return brokenWrite(link);
        }
        // The board confirms a write with kReadFrame, not kWriteFrame, in the second byte and the
        // plain address in the third: a write to 0x0A is confirmed by 02 01 0A.
        if (answer[0] == kRegisterFrame && answer[1] == kReadFrame && answer[2] == address)
            return 0;
    }
    // Reached after five answers without a full match; the last one still counts as a confirmation
    // if its third byte is the address. This is why the buffer is declared outside the loop.
    if (answer[2] == address)
        return 0;
    cardTrace("error: source addr %02x but return addr %02x\n", address, answer[2]);
    return brokenWrite(link);
}

void setChipBits(CardLink& link, std::uint8_t reg, std::uint8_t mask)
{
    // If the read fails it yields 0xF7, but the link is then broken and the write is refused, so
    // that value never reaches the chip.
    writeChipReg(link, reg, readChipReg(link, reg) | mask);
}

void clearChipBits(CardLink& link, std::uint8_t reg, std::uint8_t mask)
{
    writeChipReg(link, reg, readChipReg(link, reg) & std::uint8_t(~mask));
}
