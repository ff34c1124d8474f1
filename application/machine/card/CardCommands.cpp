/*
 * Builds the card commands, sends each as one block through the reader chip's FIFO and collects
 * the answer by register reads after fixed waits. Most commands go through CPUTransceive, which
 * strips the two block header bytes and leaves data and status words in a CardResponse. The
 * challenge request runs its own exchange and keeps the challenge in the link, where the external
 * authentication takes it from, so CPUGetChallenge has to succeed first on the same link. Register
 * failures are not checked one by one, as they show up as an impossible level or missing status
 * words.
 */
#include "machine/card/CardCommands.h"

#include "machine/card/CardBridge.h"
#include "machine/card/CardCipher.h"
#include "machine/card/CardTrace.h"
#include "machine/card/ReaderChip.h"

#include "clock/Clock.h"

#include <algorithm>
#include <cstring>
#include <string>

using namespace chipreg;

namespace {
// A challenge block holds the block header, 1 to 16 challenge bytes and the status words.
constexpr int kMinChallengeLevel = 5;
constexpr int kMaxChallengeLevel = 20;
constexpr int kMaxSelectData = 27;

// Loads one block (PCB, CID, APDU) into the FIFO with CRC on in both directions and starts the transceive.
void startBlock(CardLink& link, const std::uint8_t* apdu, int length)
{
    // This empties the FIFO, so it has to come before the block's bytes are loaded, or leftovers
    // of the last exchange would be sent with them.
    writeChipReg(link, FIFOLevelReg, 0x80);
    writeChipReg(link, TxModeReg, 0x80);
    writeChipReg(link, RxModeReg, 0x80);
    writeChipReg(link, FIFODataReg, link.pcb);
    writeChipReg(link, FIFODataReg, link.cid);
    for (int i = 0; i < length; ++i)
        writeChipReg(link, FIFODataReg, apdu[i]);
    writeChipReg(link, CommandReg, chipcmd::Transceive);
    // Bit 0x80 starts the sending and works only with the transceive command active, hence this
    // order. The callers clear it again after a pause.
    writeChipReg(link, BitFramingReg, 0x80);
}

// The FIFO's whole content; the level is a byte, so 256 bytes always hold it.
int readBlock(CardLink& link, std::uint8_t (&block)[256])
{
    // The level is taken once, before the loop, because each read of the data register removes a
    // byte and lowers it.
    const int level = readChipReg(link, FIFOLevelReg);
    for (int i = 0; i < level; ++i)
        block[i] = readChipReg(link, FIFODataReg);
    return level;
}

bool transceiveApdu(CardLink& link, const std::uint8_t* apdu, int length, CardResponse& response)
{
    CPUTransceive(link, apdu, length, response);
    return response.ok();
}
// GET CHALLENGE and EXTERNAL AUTHENTICATE: the challenge and its answer are made with the card key, so their
// bytes stay out of the trace (the standard output on a machine); the command header is still shown.
bool carriesAuthentication(const std::uint8_t* apdu, int length)
{
    // The second APDU byte is the instruction; a shorter APDU has none to look at.
    return length >= 2 && (apdu[1] == 0x84 || apdu[1] == 0x82);
}

constexpr int kApduHeaderBytes = 5;

} // namespace

void CPUTransceive(CardLink& link, const std::uint8_t* apdu, int length, CardResponse& response)
{
    // Cleared first, so that a reused response cannot show an earlier answer when this exchange
    // yields nothing.
    std::memset(response.bytes, 0, sizeof response.bytes);
    response.length = 0;
    // Must come before the trace and startBlock, which both use the block header bytes held in the
    // link.
    nextBlockNumber(link);

    const bool secret = carriesAuthentication(apdu, length);
    // An authentication with a 16-byte cryptogram has 21 bytes: five are shown and the trace notes
    // 16 as not shown.
    const int shown = secret ? std::min(length, kApduHeaderBytes) : length;
    std::string sent;
    char hex[4];
    for (int i = 0; i < shown; ++i) {
        std::snprintf(hex, sizeof hex, "%.2X ", apdu[i]);
        sent += hex;
    }
    if (shown < length)
        sent += "(" + std::to_string(length - shown) + " bytes not shown) ";
    cardTrace("command send: PCB = %.2X, CID = %.2X, %s\n", link.pcb, link.cid, sent.c_str());

    startBlock(link, apdu, length);
    wax::Clock::instance().sleepMs(30);
    writeChipReg(link, BitFramingReg, 0x00);
    wax::Clock::instance().sleepMs(50);
    std::uint8_t block[256];
    const int level = readBlock(link, block);
    if (secret)
        cardTrace("command recv: (%d bytes not shown)\n", level);
    else
        cardTraceBytes("command recv: ", block, level);
    // The limit is 66: 64 response bytes and the two header bytes. A link already broken reads the
    // level as 0xF7, or 247, and so ends here with an empty response.
    if (level > CardResponse::kCapacity + 2) {
        cardTrace("FIFOLevel %u, pOutData len %u,  is too small\n", unsigned(level), unsigned(CardResponse::kCapacity));
        return;
    }
    // A level of 4 leaves two bytes, just the status words; a level of 2 or less leaves the
    // response empty, which ok() takes as failure.
    if (level > 2) {
        response.length = level - 2;
        std::memcpy(response.bytes, block + 2, std::size_t(response.length));
    }
}

bool CPUSelectByData(CardLink& link, const std::uint8_t* data, int length, CardResponse& response)
{
    // The limit matches the APDU buffer: 5 header bytes and 27 data bytes make 32.
    if (!data || length < 0 || length > kMaxSelectData)
        return false;
    std::uint8_t apdu[5 + kMaxSelectData] = {0x00, 0xA4, 0x00, 0x00, std::uint8_t(length)};
    std::memcpy(apdu + 5, data, std::size_t(length));
    return transceiveApdu(link, apdu, 5 + length, response);
}

bool CPUSelectFile(CardLink& link, std::uint16_t fileId, CardResponse& response)
{
    // The file identifier goes out high byte first: 0x1234 becomes 12 34.
    const std::uint8_t apdu[7] = {0x00, 0xA4, 0x00, 0x00, 0x02, std::uint8_t(fileId >> 8), std::uint8_t(fileId)};
    return transceiveApdu(link, apdu, 7, response);
}

bool CPUReadBinary(CardLink& link, std::uint16_t offset, std::uint8_t count, CardResponse& response)
{
    const std::uint8_t apdu[5] = {0x00, 0xB0, std::uint8_t(offset >> 8), std::uint8_t(offset), count};
    return transceiveApdu(link, apdu, 5, response);
}

bool CPUUpdateBinary(CardLink& link, std::uint16_t offset, const std::uint8_t* data, int length, CardResponse& response)
{
    // One block carries the header and the APDU within the 64-byte FIFO.
    constexpr int kMaxData = CardResponse::kCapacity - 2 - 5;
    // kMaxData is 64 - 2 - 5 = 57, so the largest update, with block header and APDU header, fills
    // the FIFO exactly.
    if (!data || length < 0 || length > kMaxData)
        return false;
    std::uint8_t apdu[5 + kMaxData] = {0x00, 0xD6, std::uint8_t(offset >> 8), std::uint8_t(offset),
                                       std::uint8_t(length)};
    std::memcpy(apdu + 5, data, std::size_t(length));
    return transceiveApdu(link, apdu, 5 + length, response);
}

bool CPUGetChallenge(CardLink& link, std::uint8_t count, std::uint8_t* sw)
{
    // The status words decide success here, so a null sw is refused before anything is sent.
    if (!sw) {
        cardTrace("CPUGetChallenge: invalid arguments\n");
        return false;
    }
    nextBlockNumber(link);
    const std::uint8_t apdu[5] = {0x00, 0x84, 0x00, 0x00, count};
    startBlock(link, apdu, 5);
    wax::Clock::instance().sleepMs(10);
    writeChipReg(link, BitFramingReg, 0x00);
    std::uint8_t block[256];
    const int level = readBlock(link, block);
    // The challenge buffer holds 16 bytes: a block of another size cannot be a challenge of this card.
    if (level < kMinChallengeLevel || level > kMaxChallengeLevel) {
        cardTrace("CPUGetChallenge: FIFOLevel %u is out of range\n", unsigned(level));
        return false;
    }
    sw[0] = block[level - 2];
    sw[1] = block[level - 1];
    if (sw[0] != 0x90 || sw[1] != 0x00)
        return false;
    std::memset(link.challenge, 0, sizeof link.challenge);
    // A level of 12 means two header bytes, 8 challenge bytes and two status bytes, so the length
    // becomes 8. The level check above keeps it within 1 to 16, and only a challenge confirmed
    // with 90 00 gets this far.
    link.challengeLength = std::uint8_t(level - 4);
    std::memcpy(link.challenge, block + 2, link.challengeLength);
    return true;
}

bool CPUExternalAuth(CardLink& link, std::uint8_t keyNumber, const std::uint8_t* key, int keyLength, std::uint8_t* sw)
{
    if (link.challengeLength == 0) {
        cardTrace("CPUExternalAuth: ChallengeLen is 0\n");
        return false;
    }
    if (!sw) {
        cardTrace("CPUExternalAuth: invalid arguments\n");
        return false;
    }
    // Padding adds at least one byte, so the longest challenge of 16 bytes needs 24; one of 8
    // bytes gives 16.
    std::uint8_t cryptogram[24] = {};
    int cryptogramLength = sizeof cryptogram;
    if (!CPU3DESencrypt(link.challenge, link.challengeLength, cryptogram, &cryptogramLength, key, keyLength)) {
        cardTrace("CPUExternalAuth: CPU3DESencrypt failed\n");
        return false;
    }
    std::uint8_t apdu[5 + sizeof cryptogram] = {0x00, 0x82, 0x00, keyNumber, std::uint8_t(cryptogramLength)};
    std::memcpy(apdu + 5, cryptogram, std::size_t(cryptogramLength));
    CardResponse response;
    CPUTransceive(link, apdu, 5 + cryptogramLength, response);
    if (response.length >= 2) {
        sw[0] = response.bytes[response.length - 2];
        sw[1] = response.bytes[response.length - 1];
    }
    // True means the exchange was carried out, not that the card accepted the key: the caller has
    // to check sw. With an answer too short for status words sw is left untouched, so it should be
    // preset to something other than 90 00.
    return true;
}
