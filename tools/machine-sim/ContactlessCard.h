#pragma once
// A bottle's material card as the reader's antenna meets it: a type A smart card that answers the wake-up,
// anticollision, selection, halt and activation frames, then takes commands in blocks of its transmission protocol
// (echoing the block's PCB and CID) and runs them on a small file system: master file 3F00 with the base
// information file 0101 (32 bytes) and the weight file 0102 (4 bytes). Reading and writing the files needs an
// external authentication with the issuer's two-key triple-DES key over a fresh challenge.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace machinesim {

struct CardContent {
    std::string typeCode;     // up to 8 characters
    std::int32_t nominal = 0; // grams
    std::string serial;       // up to 15 characters
    std::int32_t date = 0;
    std::uint32_t rest = 0; // grams
};

class ContactlessCard {
public:
    using Key = std::array<std::uint8_t, 16>;
    // Each command and its answer, for the request log.
    using ApduObserver =
        std::function<void(const std::vector<std::uint8_t>& command, const std::vector<std::uint8_t>& answer)>;

    ContactlessCard(std::uint32_t uid, const CardContent& content, const Key& key);

    // The reader's field went off: the card forgets its selection and authentication.
    void powerOff();
    // A frame from the reader as it went over the air (CRC included where the reader sent one) and the number
    // of bits of its last byte (0: all 8). The answer as it goes back over the air, or nothing.
    std::optional<std::vector<std::uint8_t>> receive(const std::vector<std::uint8_t>& frame, int lastBits);

    void setKey(const Key& key) { key_ = key; }
    void setApduObserver(ApduObserver observer) { observer_ = std::move(observer); }
    // The next n updates are refused with 65 81.
    void refuseUpdates(int n) { refusedUpdates_ = n; }
    // Challenges of n bytes whatever was asked (a negative n: as asked).
    void setChallengeAnswerLength(int n) { challengeOverride_ = n; }
    // Blocks are answered with their header only (no data, no status words).
    void setBareAnswers(bool on) { bare_ = on; }
    // Which of the two files the card shows: both, only the base information, or none (a blank card). A
    // hidden file keeps its content and comes back with it.
    enum class Files { All, BaseOnly, None };
    void setFiles(Files files) { files_ = files; }

    const std::array<std::uint8_t, 32>& baseInfo() const { return baseInfo_; }
    const std::array<std::uint8_t, 4>& weight() const { return weight_; }
    // The least weight file 0102 held since the card went in (as an unsigned little-endian word): a write of a
    // wrong amount stays visible even when a later write puts the right one back.
    std::uint32_t lowestWeight() const { return lowestWeight_; }
    std::uint32_t uid() const { return uid_; }

private:
    enum class State { Idle, Ready, Active, Protocol, Halted };

    std::optional<std::vector<std::uint8_t>> block(std::vector<std::uint8_t> frame);
    std::vector<std::uint8_t> apdu(const std::vector<std::uint8_t>& command);
    std::vector<std::uint8_t> select(const std::vector<std::uint8_t>& command);
    std::vector<std::uint8_t> readBinary(const std::vector<std::uint8_t>& command);
    std::vector<std::uint8_t> updateBinary(const std::vector<std::uint8_t>& command);
    std::vector<std::uint8_t> getChallenge(const std::vector<std::uint8_t>& command);
    std::vector<std::uint8_t> externalAuthenticate(const std::vector<std::uint8_t>& command);
    // The selected elementary file's bytes, or null.
    std::uint8_t* fileData(std::size_t* size);

    std::uint32_t uid_;
    Key key_;
    std::array<std::uint8_t, 32> baseInfo_{};
    std::array<std::uint8_t, 4> weight_{};
    std::uint32_t lowestWeight_ = 0;
    State state_ = State::Idle;
    std::uint16_t selectedFile_ = 0x3F00;
    bool authenticated_ = false;
    std::vector<std::uint8_t> challenge_;
    int refusedUpdates_ = 0;
    int challengeOverride_ = -1;
    bool bare_ = false;
    Files files_ = Files::All;
    ApduObserver observer_;
    std::mt19937 random_{std::random_device{}()};
};

// Two-key triple DES (K1, K2, K1) in ECB mode over `data` padded with zeros to the next whole block (a whole
// number of blocks gains one zero block): the cryptogram the card expects for a challenge.
std::vector<std::uint8_t> tripleDesCryptogram(const ContactlessCard::Key& key, const std::vector<std::uint8_t>& data);

} // namespace machinesim
