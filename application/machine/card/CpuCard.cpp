/*
 * Runs one card operation at a time as a fixed chain: select the channel, set up the chip, find
 * and activate the card, authenticate, read or write files, halt. readFiles and writeWeight frame
 * that chain, clearing fault_ at the start and calling closeCard at the end, whether or not the
 * steps succeeded. openCard creates link_, which the file steps use without checking it, so they
 * may run only after it returned 0. A failing step records its cause through fail while link_
 * still exists, because fail looks there for a broken line.
 */
#include "machine/card/CpuCard.h"

#include "machine/card/CardBridge.h"
#include "machine/card/CardCommands.h"
#include "machine/card/CardKey.h"
#include "machine/card/CardTrace.h"
#include "machine/card/ReaderChip.h"

#include "clock/Clock.h"

#include <cstring>

namespace {
constexpr std::uint16_t kBaseInfoFile = 0x0101;
constexpr std::uint16_t kWeightFile = 0x0102;
constexpr int kBaseInfoSize = 32;
constexpr int kLibraryVersion = 24;
constexpr int kDetectionAttempts = 2;

std::int32_t littleEndian32(const std::uint8_t* bytes)
{
    // Each byte is widened to unsigned before its shift, so a top byte of 0x80 or more does not
    // overflow a signed int. Example: 10 27 00 00 gives 0x2710 = 10000.
    return std::int32_t(std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
                        std::uint32_t(bytes[3]) << 24);
}

bool validChannel(int channel)
{
    return channel >= 0 && channel < 7;
}

bool endsWith(const CardResponse& response, std::uint8_t sw1, std::uint8_t sw2)
{
    // The status is the last two bytes of an answer, after any data. The length test comes first,
    // so an empty answer matches no status and baseInfoFault falls through to BaseInfoFailed.
    return response.length >= 2 && response.bytes[response.length - 2] == sw1 &&
           response.bytes[response.length - 1] == sw2;
}

// What the card's answer to the base information says about the card.
CardFault baseInfoFault(const CardResponse& response)
{
    if (endsWith(response, 0x69, 0x82))
        return CardFault::AuthRefused; // security status not satisfied
    if (endsWith(response, 0x6A, 0x82))
        return CardFault::Blank; // file not found
    return CardFault::BaseInfoFailed;
}
} // namespace

CpuCard::CpuCard(int tagConfig) : tagConfig_(std::uint8_t(tagConfig))
{
    cardTrace("Card lib info: %s,%d %s %s TagConfig=%d\n", "CpuCard", kLibraryVersion, __DATE__, __TIME__, tagConfig);
}

CpuCard::~CpuCard() = default;

// Gives -1 both when no port object could be made and when the port exists without its board. In
// the second case the port stays attached, and a later operation can succeed without another open.
int CpuCard::open(const char* portName, int baud)
{
    portName_ = portName ? portName : "";
    attachPort(openComPort(portName_.c_str(), baud));
    // A port whose board is not there yet is kept: it is opened once the board appears.
    return port_ && port_->present() ? 0 : -1;
}

// The pointer is kept as well as passed on, so attachPort can give it to a port attached later.
// The flag itself is not copied and must outlive its use here.
void CpuCard::setCancel(const std::atomic<bool>* cancel)
{
    cancel_ = cancel;
    if (port_)
        port_->setCancel(cancel);
}

// A stop is tested first, then a broken link, as either can make a step fail for reasons unrelated
// to the card. The constant false lets callers fail and return in one expression.
bool CpuCard::fail(CardFault fault)
{
    if (cancel_ && cancel_->load())
        fault_ = CardFault::Stopped;
    else if (link_ && link_->broken)
        fault_ = CardFault::ReaderFailed;
    else
        fault_ = fault;
    return false;
}

int CpuCard::setPort(CardLink& link)
{
    if (!port_)
        return -2;
    link.port = port_.get();
    return 0;
}

int CpuCard::openCard(int channel, bool writing)
{
    if (cancel_ && cancel_->load())
        return fail(CardFault::Stopped), -1;
    // No link exists yet at this point, so a failed selection is reported as NoReader unless a
    // stop was requested.
    if (selectChannel(port_.get(), channel) != 0) {
        cardTrace("select dev %d failed\n", channel);
        return fail(CardFault::NoReader), -1;
    }
    // A new link per operation starts with broken cleared and the block numbering at its initial
    // value, so nothing carries over from the previous card.
    link_ = std::make_unique<CardLink>();
    link_->cancel = cancel_;
    if (setPort(*link_) != 0)
        return fail(CardFault::NoReader), -1;
    PcdReset(*link_);
    PcdAntennaSetup(*link_);
    TagConfig(*link_, tagConfig_);
    // The three setup calls are not checked one by one: the first unconfirmed register access sets
    // broken and later ones fail at once, so one test covers them all.
    if (link_->broken)
        return fail(CardFault::ReaderFailed), -1;

    std::uint8_t atqa[2] = {};
    std::uint8_t uid[5] = {};
    int found = -1;
    // A result of 0 means found and ends the loop. A miss on the first try is followed by 100 ms
    // on the shared clock and one more try.
    for (int attempt = 0; attempt < kDetectionAttempts && found != 0; ++attempt) {
        if (attempt > 0)
            wax::Clock::instance().sleepMs(100);
        found = PcdFindCard(*link_, 0x52, atqa, uid);
    }
    if (found != 0) {
        if (writing)
            cardTrace("not find card\n");
        return fail(CardFault::NoCard), -1;
    }
    cardTrace("find card[%d]:\n", channel);
    cardTrace("\ttype: %.2x%.2x\n", atqa[0], atqa[1]);
    cardTrace("\tuid: %.2x%.2x%.2x%.2x%.2x\n", uid[0], uid[1], uid[2], uid[3], uid[4]);

    std::uint8_t ats[CardResponse::kCapacity];
    // An answer length of 0 means the card did not take the activation. With a broken link, fail
    // turns NoCard into ReaderFailed.
    if (PcdRats(*link_, ats, sizeof ats) == 0 || link_->broken) {
        cardTrace("activate card[%d] failed\n", channel);
        return fail(CardFault::NoCard), -1;
    }
    const std::uint8_t masterFile[2] = {0x3F, 0x00};
    CardResponse response;
    CPUSelectByData(*link_, masterFile, 2, response);
    // authenticate has already recorded KeyFile, AuthRefused or a fault that outranks them, so no
    // fault is set here.
    if (!authenticate(channel)) {
        cardTrace("card[%d]: external authentication failed\n", channel);
        return -1;
    }
    return link_->broken ? (fail(CardFault::ReaderFailed), -1) : 0;
}

bool CpuCard::authenticate(int /*channel*/)
{
    std::uint8_t sw[2] = {};
    CPUGetChallenge(*link_, 4, sw);
    std::uint8_t key[kCardKeyLength] = {};
    std::string problem;
    if (!loadCardKey(key, &problem)) {
        cardTrace("%s\n", problem.c_str());
        return fail(CardFault::KeyFile);
    }
    const bool sent = CPUExternalAuth(*link_, 0, key, kCardKeyLength, sw);
    // The wipe comes before the result is looked at, so the key is cleared on success and on
    // failure alike.
    wipeCardKey(key);
    return sent || fail(CardFault::AuthRefused);
}

bool CpuCard::readBaseInfo(int channel, CardRecord* record)
{
    CardResponse selected;
    const bool fileSelected = CPUSelectFile(*link_, kBaseInfoFile, selected);
    cardTraceBytes("Select baseinfo file recv: ", selected.bytes, selected.length);
    CardResponse read;
    const bool fileRead = fileSelected && CPUReadBinary(*link_, 0, kBaseInfoSize, read);
    if (fileSelected)
        cardTraceBytes("Read baseinfo file recv: ", read.bytes, read.length);
    // A full answer is 34 bytes: 32 of data and 2 of status.
    if (!fileRead || read.length < kBaseInfoSize + 2) {
        cardTrace("card[%d]: get baseinfo failed\n", channel);
        // When the selection failed nothing was read, so the selection's own answer is the one
        // that tells a blank card from a refused one.
        return fail(baseInfoFault(fileSelected ? read : selected));
    }
    const std::uint8_t* base = read.bytes;
    // Copies 8 of 9 bytes here and 15 of 16 for the serial, so the terminating zeros come from the
    // caller, who must pass a zeroed record. Byte 27 of the file is skipped.
    std::memcpy(record->typeCode, base, 8);
    record->nominalWeight = littleEndian32(base + 8);
    std::memcpy(record->serial, base + 12, 15);
    record->date = littleEndian32(base + 28);
    cardTrace("weight = %d\n", record->nominalWeight);
    cardTrace("date = %d\n", record->date);
    cardTrace("type = %s\n", record->typeCode);
    cardTrace("sn = %s\n", record->serial);
    return true;
}

bool CpuCard::readWeight(int channel, CardRecord* record)
{
    CardResponse selected;
    const bool fileSelected = CPUSelectFile(*link_, kWeightFile, selected);
    cardTraceBytes("Select weight file recv: ", selected.bytes, selected.length);
    CardResponse read;
    const bool fileRead = fileSelected && CPUReadBinary(*link_, 0, 4, read);
    if (fileSelected)
        cardTraceBytes("Read weight file recv: ", read.bytes, read.length);
    if (!fileRead || read.length < 4 + 2) {
        cardTrace("card[%d]: get weight failed\n", channel);
        return fail(CardFault::WeightFailed);
    }
    record->rest_weight = std::uint32_t(littleEndian32(read.bytes));
    cardTrace("remain weight: %u\n", record->rest_weight);
    return true;
}

bool CpuCard::updateWeight(int channel, unsigned weight)
{
    CardResponse selected;
    const bool fileSelected = CPUSelectFile(*link_, kWeightFile, selected);
    cardTraceBytes("Select weight file recv: ", selected.bytes, selected.length);
    if (!fileSelected)
        return fail(CardFault::WriteFailed);
    // Low byte first, the order littleEndian32 reads back: 1000 becomes E8 03 00 00.
    const std::uint8_t bytes[4] = {std::uint8_t(weight), std::uint8_t(weight >> 8), std::uint8_t(weight >> 16),
                                   std::uint8_t(weight >> 24)};
    CardResponse update;
    const bool updated = CPUUpdateBinary(*link_, 0, bytes, 4, update);
    cardTraceBytes("Write weight file recv: ", update.bytes, update.length);
    if (!updated)
        return fail(CardFault::WriteFailed);
    // The card's 90 00 says it took a command, not which bytes went into it: a lost register frame while the
    // command was built changes the command the card runs. Only the file read back tells what the card holds.
    CardResponse check;
    const bool checked = CPUReadBinary(*link_, 0, 4, check);
    cardTraceBytes("Read weight file recv: ", check.bytes, check.length);
    if (!checked || check.length < 4 + 2 || std::memcmp(check.bytes, bytes, 4) != 0 || link_->broken) {
        cardTrace("card[%d]: weight %u not confirmed\n", channel, weight);
        return fail(CardFault::WriteUnconfirmed);
    }
    return true;
}

// Also runs after an openCard that failed before making a link. A broken link gets no halt
// command, since its accesses would fail anyway.
void CpuCard::closeCard()
{
    if (link_ && link_->port && !link_->broken)
        PcdHalt(*link_);
    link_.reset();
}

int CpuCard::readCard(int channel, CardRecord* record)
{
    return readFiles(channel, record, true);
}

int CpuCard::readIdentity(int channel, CardRecord* record)
{
    return readFiles(channel, record, false);
}

int CpuCard::readFiles(int channel, CardRecord* record, bool withWeight)
{
    if (!validChannel(channel)) {
        cardTrace("card num > MAX_DEV_NUM\n");
        fault_ = CardFault::NoReader;
        return -1;
    }
    if (!record)
        return -1;
    std::memset(record, 0, sizeof *record);
    fault_ = CardFault::None;
    cardTrace("now search card[%d]\n", channel);
    // The chain stops at the first failing step, whose fault stays. If just the weight fails, the
    // record keeps its base information although the result is -1.
    bool read = openCard(channel, false) == 0 && readBaseInfo(channel, record) &&
                (!withWeight || readWeight(channel, record));
    // A step can report success although the link broke on its way, so the flag is tested once
    // more before closeCard destroys it.
    if (read && link_->broken)
        read = fail(CardFault::ReaderFailed);
    closeCard();
    return read ? 0 : -1;
}

bool CpuCard::writeWeight(int channel, unsigned weight, const std::string& serial)
{
    if (!validChannel(channel)) {
        cardTrace("card num > MAX_DEV_NUM\n");
        fault_ = CardFault::NoReader;
        return false;
    }
    fault_ = CardFault::None;
    bool written = openCard(channel, true) == 0;
    // An empty serial skips the comparison, and the weight then goes to whichever card is in the
    // channel.
    if (written && !serial.empty()) {
        CardRecord held{};
        written = readBaseInfo(channel, &held);
        if (written && std::string(held.serial, strnlen(held.serial, sizeof held.serial)) != serial) {
            cardTrace("card[%d]: serial %.15s is not %s, nothing written\n", channel, held.serial, serial.c_str());
            written = fail(CardFault::OtherCard);
        }
    }
    // After a failed opening, a failed read or another card's serial, the short circuit keeps
    // updateWeight from running.
    written = written && updateWeight(channel, weight);
    closeCard();
    return written;
}
