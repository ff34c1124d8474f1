/*
 * Simulates the card's end of the radio link, from wake-up to file access. receive takes each
 * frame and moves state_ from Idle through Ready and Active to Protocol; there, block unwraps the
 * command, apdu picks the handler and the answer is wrapped again. No result means the card stays
 * silent. Reading or writing needs a session in this order: a challenge, a matching cryptogram,
 * and a selected file, which may be chosen before or after authenticating. Waking the card again
 * clears that session but not the stored data.
 */
#include "ContactlessCard.h"

#include "CrcA.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace machinesim {

namespace {
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kReqA = 0x26;
constexpr std::uint8_t kWupA = 0x52;
const Bytes kAtqa = {0x04, 0x00};
constexpr std::uint8_t kSak = 0x20; // compliant with the transmission protocol
const Bytes kAts = {0x05, 0x78, 0x80, 0x70, 0x02};

// Status words: each response from apdu ends in one of these, with any data in front of it.
const Bytes kOk = {0x90, 0x00};
const Bytes kWrongLength = {0x67, 0x00};
const Bytes kNotAllowed = {0x69, 0x82}; // security status not satisfied
const Bytes kNoChallenge = {0x69, 0x85};
const Bytes kNoFileSelected = {0x69, 0x86};
const Bytes kFileNotFound = {0x6A, 0x82};
const Bytes kWrongOffset = {0x6B, 0x00};
const Bytes kUnknownInstruction = {0x6D, 0x00};
const Bytes kAuthenticationFailed = {0x63, 0x00};
const Bytes kMemoryFailure = {0x65, 0x81};

// Lowest byte first: 3000 is 0BB8 in hexadecimal and is stored as B8 0B 00 00.
void putLittleEndian(std::uint8_t* at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = std::uint8_t(value >> (8 * i));
}

Bytes concat(Bytes data, const Bytes& sw)
{
    data.insert(data.end(), sw.begin(), sw.end());
    return data;
}
} // namespace

std::vector<std::uint8_t> tripleDesCryptogram(const ContactlessCard::Key& key, const std::vector<std::uint8_t>& data)
{
    Bytes padded(data);
    // Fills with zeros to the next multiple of 8 and always adds at least one byte: 5 bytes become
    // 8, but 8 become 16. Both sides must pad alike or the cryptograms differ.
    padded.resize((data.size() / 8 + 1) * 8, 0);
    Bytes out(padded.size());
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int length = 0;
    int tail = 0;
    // The data is already whole blocks, so OpenSSL's own padding is turned off; it would add
    // another block that out has no room for. A failure at any step gives an empty result.
    if (!context || EVP_EncryptInit_ex(context.get(), EVP_des_ede_ecb(), nullptr, key.data(), nullptr) != 1 ||
        EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1 ||
        EVP_EncryptUpdate(context.get(), out.data(), &length, padded.data(), int(padded.size())) != 1 ||
        EVP_EncryptFinal_ex(context.get(), out.data() + length, &tail) != 1)
        return {};
    return out;
}

ContactlessCard::ContactlessCard(std::uint32_t uid, const CardContent& content, const Key& key) : uid_(uid), key_(key)
{
    // Fixed layout: type code in bytes 0 to 7, nominal from 8, serial in 12 to 26, date from 28;
    // byte 27 is not written. Longer texts are cut so that they cannot run into the next field.
    std::memcpy(baseInfo_.data(), content.typeCode.data(), std::min<std::size_t>(content.typeCode.size(), 8));
    putLittleEndian(&baseInfo_[8], std::uint32_t(content.nominal));
    std::memcpy(&baseInfo_[12], content.serial.data(), std::min<std::size_t>(content.serial.size(), 15));
    putLittleEndian(&baseInfo_[28], std::uint32_t(content.date));
    putLittleEndian(weight_.data(), content.rest);
    lowestWeight_ = content.rest;
}

// Ends the session only; files, key and lowest weight stay. File 3F00 holds no data, so a file
// must be selected again before the next read. receive also calls this on each wake-up.
void ContactlessCard::powerOff()
{
    state_ = State::Idle;
    authenticated_ = false;
    challenge_.clear();
    selectedFile_ = 0x3F00;
}

std::optional<std::vector<std::uint8_t>> ContactlessCard::receive(const std::vector<std::uint8_t>& frame, int lastBits)
{
    if (frame.empty())
        return std::nullopt;
    if (lastBits == 7 && frame.size() == 1) {
        const std::uint8_t request = frame[0] & 0x7F;
        // A halted card ignores the ordinary request and answers only the wake-up one. An accepted
        // request restarts the card from any state, even in the middle of a session.
        const bool wakes = request == kWupA || (request == kReqA && state_ != State::Halted);
        if (!wakes)
            return std::nullopt;
        powerOff();
        state_ = State::Ready;
        return kAtqa;
    }
    if (lastBits != 0)
        return std::nullopt;

    // This frame carries no checksum, so it must be handled before stripCrcA. The fifth byte is
    // the XOR of the other four: uid 1A2B3C01 answers 01 3C 2B 1A 0C.
    if (state_ == State::Ready && frame == Bytes{0x93, 0x20}) {
        Bytes answer(5);
        putLittleEndian(answer.data(), uid_);
        answer[4] = answer[0] ^ answer[1] ^ answer[2] ^ answer[3];
        return answer;
    }

    Bytes payload(frame);
    if (!stripCrcA(payload))
        return std::nullopt;

    // Tested before the Protocol branch, which would otherwise take the halt as a block. In Ready
    // the frame changes nothing.
    if (payload.size() >= 2 && payload[0] == 0x50 && payload[1] == 0x00) {
        if (state_ == State::Active || state_ == State::Protocol)
            state_ = State::Halted;
        return std::nullopt; // a halted card says nothing
    }
    if (state_ == State::Ready && payload.size() == 7 && payload[0] == 0x93 && payload[1] == 0x70) {
        Bytes uid(4);
        putLittleEndian(uid.data(), uid_);
        // The reader must repeat the uid and its check byte; with another card's uid this one
        // stays silent and remains in Ready.
        if (!std::equal(uid.begin(), uid.end(), payload.begin() + 2) ||
            payload[6] != (uid[0] ^ uid[1] ^ uid[2] ^ uid[3]))
            return std::nullopt;
        state_ = State::Active;
        Bytes sak{kSak};
        appendCrcA(sak);
        return sak;
    }
    if (state_ == State::Active && payload.size() == 2 && payload[0] == 0xE0) {
        state_ = State::Protocol;
        Bytes ats(kAts);
        appendCrcA(ats);
        return ats;
    }
    if (state_ == State::Protocol)
        return block(std::move(payload));
    return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> ContactlessCard::block(std::vector<std::uint8_t> frame)
{
    // I-blocks only: 000x xx1x with the CID byte (bit 0x08) that the reader always sends.
    const std::uint8_t pcb = frame[0];
    // A header of 0A passes: masked with E2 it gives 02, and bit 08 is set. AA gives A2 and is met
    // with silence.
    if ((pcb & 0xE2) != 0x02 || !(pcb & 0x08) || frame.size() < 2)
        return std::nullopt;
    const Bytes command(frame.begin() + 2, frame.end());
    // Header and CID go back unchanged, so the block number always matches the request.
    Bytes answer{pcb, frame[1]};
    // A bare card does not carry out the command: its answer is just header, CID and checksum, and
    // the observer sees an empty response.
    if (!bare_) {
        const Bytes response = apdu(command);
        answer.insert(answer.end(), response.begin(), response.end());
        if (observer_)
            observer_(command, response);
    } else if (observer_) {
        observer_(command, {});
    }
    appendCrcA(answer);
    return answer;
}

std::vector<std::uint8_t> ContactlessCard::apdu(const std::vector<std::uint8_t>& command)
{
    // The four header bytes must be there, since the handlers read the offset or parameters from
    // them. The first byte is not looked at.
    if (command.size() < 4)
        return kWrongLength;
    switch (command[1]) {
    case 0xA4: return select(command);
    case 0xB0: return readBinary(command);
    case 0xD6: return updateBinary(command);
    case 0x84: return getChallenge(command);
    case 0x82: return externalAuthenticate(command);
    default: return kUnknownInstruction;
    }
}

std::vector<std::uint8_t> ContactlessCard::select(const std::vector<std::uint8_t>& command)
{
    if (command.size() != 7 || command[4] != 2)
        return kWrongLength;
    const std::uint16_t id = std::uint16_t(command[5] << 8 | command[6]);
    if (id != 0x3F00 && id != 0x0101 && id != 0x0102)
        return kFileNotFound;
    // A file the card was set up without looks just like an unknown one. A failed selection leaves
    // the earlier file selected.
    if ((id == 0x0101 && files_ == Files::None) || (id == 0x0102 && files_ != Files::All))
        return kFileNotFound;
    selectedFile_ = id;
    return kOk;
}

// Returns null when the selected file has no data, as with 3F00, and then leaves size alone.
std::uint8_t* ContactlessCard::fileData(std::size_t* size)
{
    if (selectedFile_ == 0x0101) {
        *size = baseInfo_.size();
        return baseInfo_.data();
    }
    if (selectedFile_ == 0x0102) {
        *size = weight_.size();
        return weight_.data();
    }
    return nullptr;
}

std::vector<std::uint8_t> ContactlessCard::readBinary(const std::vector<std::uint8_t>& command)
{
    if (command.size() != 5)
        return kWrongLength;
    // Checked before the file, so a read without authentication gets 69 82 even when no file is
    // selected.
    if (!authenticated_)
        return kNotAllowed;
    std::size_t size = 0;
    const std::uint8_t* data = fileData(&size);
    if (!data)
        return kNoFileSelected;
    const std::size_t offset = std::size_t(command[2] << 8 | command[3]);
    // A count of 0 asks for the rest of the file: with 32 bytes and offset 28 that is 4. Offset 30
    // with count 4 ends at 34 and is refused.
    const std::size_t count = command[4] ? command[4] : (offset < size ? size - offset : 0);
    if (offset + count > size)
        return kWrongOffset;
    return concat(Bytes(data + offset, data + offset + count), kOk);
}

std::vector<std::uint8_t> ContactlessCard::updateBinary(const std::vector<std::uint8_t>& command)
{
    if (command.size() < 5 || command.size() != 5u + command[4])
        return kWrongLength;
    if (!authenticated_)
        return kNotAllowed;
    std::size_t size = 0;
    std::uint8_t* data = fileData(&size);
    if (!data)
        return kNoFileSelected;
    const std::size_t offset = std::size_t(command[2] << 8 | command[3]);
    if (offset + command[4] > size)
        return kWrongOffset;
    // Comes after the other checks, so only updates that would have succeeded use up the refusals.
    // Nothing is written in that case.
    if (refusedUpdates_ > 0) {
        --refusedUpdates_;
        return kMemoryFailure;
    }
    std::copy(command.begin() + 5, command.end(), data + offset);
    // Works on the stored bytes, so a partial write counts too. Weights of 3000, 2500 and then
    // 2800 leave the lowest at 2500. The top byte is widened before the shift to keep it out of
    // the sign bit of an int.
    if (data == weight_.data())
        lowestWeight_ = std::min(lowestWeight_, std::uint32_t(weight_[0] | weight_[1] << 8 | weight_[2] << 16 |
                                                              std::uint32_t(weight_[3]) << 24));
    return kOk;
}

std::vector<std::uint8_t> ContactlessCard::getChallenge(const std::vector<std::uint8_t>& command)
{
    if (command.size() != 5)
        return kWrongLength;
    // An override of zero or more replaces the length asked for and is not held to 16; an override
    // of 0 makes the request fail. A refused request leaves an earlier challenge and
    // authentication in place.
    const std::size_t asked = challengeOverride_ >= 0 ? std::size_t(challengeOverride_) : command[4];
    if (asked == 0 || (challengeOverride_ < 0 && asked > 16))
        return kWrongLength;
    challenge_.resize(asked);
    for (auto& byte : challenge_)
        byte = std::uint8_t(random_());
    // A new challenge withdraws an earlier authentication, so reads fail until it has been
    // answered.
    authenticated_ = false;
    return concat(challenge_, kOk);
}

std::vector<std::uint8_t> ContactlessCard::externalAuthenticate(const std::vector<std::uint8_t>& command)
{
    if (command.size() < 5 || command.size() != 5u + command[4])
        return kWrongLength;
    if (challenge_.empty())
        return kNoChallenge;
    const Bytes expected = tripleDesCryptogram(key_, challenge_);
    // Each challenge is good for one attempt, right or wrong; a command of the wrong length has
    // returned before this and does not use it up.
    challenge_.clear();
    // An 8-byte challenge is padded to 16, so the command must bring 16 bytes, 21 in all. A wrong
    // cryptogram also leaves the card unauthenticated.
    authenticated_ = command[3] == 0 && Bytes(command.begin() + 5, command.end()) == expected;
    return authenticated_ ? kOk : kAuthenticationFailed;
}

} // namespace machinesim
