/*
 * Plays the board's side of the serial line: bytes read from the pseudo-terminal gather in in_,
 * are cut into frames and carried out on the chip of the selected channel, and replies leave
 * through out_ as fast as the host takes them. onReadable feeds handleFrame, which arms the
 * late-answer switch, then answerFrame, which applies the other fault switches before doing the
 * work. Cards are owned here while the chips hold bare pointers to them, so both must change
 * together.
 */
#include "CardReaderBoard.h"

#include <cerrno>
#include <stdexcept>
#include <unistd.h>

namespace machinesim {

namespace {
constexpr std::uint8_t kSelectFrame = 0x01;
constexpr std::uint8_t kRegisterFrame = 0x02;
constexpr std::size_t kMaxPendingOutput = 1 << 20;

// The serial comes to exactly 15 characters: channel 1 gives "SUP" + "20260101000" + "1", so
// SUP202601010001. The channel adds one character, so it must be a single digit.
CardContent defaultCard(int channel)
{
    CardContent content;
    const bool support = channel <= 2;
    content.typeCode = support ? "TRKA5200" : "TRKB6200";
    content.nominal = 3000;
    content.serial = (support ? "SUP" : "STR") + std::string("20260101000") + char('0' + channel);
    content.serial.resize(15, '0');
    content.date = 20260101;
    content.rest = 3000;
    return content;
}
} // namespace

void CardReaderBoard::unplugged()
{
    // A held-back answer is dropped too, or it would go out ahead of the first answer after the
    // line is back. The selected channel, the cards and the fault countdowns stay.
    in_.clear();
    out_.clear();
    lateAnswer_.clear();
}

CardReaderBoard::CardReaderBoard(PseudoTerminal& pty, RequestLog& log, const ContactlessCard::Key& key)
    : pty_(pty), log_(log), defaultKey_(key)
{
    for (int channel = 1; channel <= 4; ++channel)
        insert(channel, defaultCard(channel));
}

void CardReaderBoard::insert(int channel, const CardContent& content)
{
    // The chip lets go of the old card first, because the assignment below destroys it. The
    // channel indexes both arrays unchecked, so it must be 0..6.
    chips_[std::size_t(channel)].setCard(nullptr);
    cards_[std::size_t(channel)] = std::make_unique<ContactlessCard>(nextUid_++, content, defaultKey_);
    ContactlessCard* card = cards_[std::size_t(channel)].get();
    card->setApduObserver(
        [this, channel](const std::vector<std::uint8_t>& command, const std::vector<std::uint8_t>& response) {
            // The instruction is the second byte, so a shorter command is logged but not counted.
            if (command.size() >= 2)
                ++counts_[{channel, command[1]}];
            log_.bytes("card-apdu", command,
                       "ch=" + std::to_string(channel) +
                           " answer=" + RequestLog::hex(response.data(), response.size(), ' '));
        });
    chips_[std::size_t(channel)].setCard(card);
}

void CardReaderBoard::remove(int channel)
{
    chips_[std::size_t(channel)].setCard(nullptr);
    cards_[std::size_t(channel)].reset();
}

ContactlessCard* CardReaderBoard::card(int channel)
{
    return validChannel(channel) ? cards_[std::size_t(channel)].get() : nullptr;
}

void CardReaderBoard::setKey(int channel, const ContactlessCard::Key& key)
{
    if (channel < 0) {
        defaultKey_ = key;
        for (auto& card : cards_)
            if (card)
                card->setKey(key);
        return;
    }
    if (ContactlessCard* c = card(channel))
        c->setKey(key);
}

std::uint64_t CardReaderBoard::count(int channel, std::uint8_t instruction) const
{
    // Looking up with find keeps a query from adding an entry.
    auto it = counts_.find({channel, instruction});
    return it == counts_.end() ? 0 : it->second;
}

void CardReaderBoard::onReadable()
{
    std::uint8_t buffer[256];
    // Ends only when read returns zero or less, so it relies on a descriptor that does not block.
    for (;;) {
        const ssize_t n = ::read(pty_.masterFd(), buffer, sizeof buffer);
        if (n <= 0)
            break;
        in_.insert(in_.end(), buffer, buffer + n);
    }
    std::size_t used = 0;
    while (used < in_.size()) {
        const std::uint8_t first = in_[used];
        std::size_t length = 0;
        if (first == kSelectFrame)
            length = 3;
        else if (first == kRegisterFrame && used + 1 < in_.size())
            length = in_[used + 1] == 0x02 ? 4 : 3;
        else if (first == kRegisterFrame)
            break; // the frame's kind comes with the next byte
        // A stray byte costs only itself: in FF 01 01 03 the FF is logged and skipped, and the
        // selection behind it is still found.
        if (length == 0) {
            log_.bytes("card-rx-error", {first}, "not the start of a bridge frame");
            ++used;
            continue;
        }
        // An incomplete frame stays in in_ for the next call: 02 02 and one more byte wait for the
        // fourth.
        if (used + length > in_.size())
            break;
        handleFrame(std::vector<std::uint8_t>(in_.begin() + long(used), in_.begin() + long(used + length)));
        used += length;
    }
    in_.erase(in_.begin(), in_.begin() + long(used));
}

void CardReaderBoard::handleFrame(const std::vector<std::uint8_t>& frame)
{
    log_.bytes("card-rx", frame, "ch=" + std::to_string(selected_));
    // holdAnswer_ is false at this point, so the held answer really goes out and cannot be held a
    // second time.
    if (!lateAnswer_.empty()) {
        std::vector<std::uint8_t> late;
        late.swap(lateAnswer_);
        answer(std::move(late));
    }
    // Counts down once per frame and fires on reaching zero: set to 2, the first frame leaves 1
    // and the second is held. The test for zero keeps the unsigned counter from wrapping.
    holdAnswer_ = lateFrame != 0 && --lateFrame == 0;
    answerFrame(frame);
    holdAnswer_ = false;
}

void CardReaderBoard::answerFrame(const std::vector<std::uint8_t>& frame)
{
    // Tested before the other switches, so frames that arrive while the board is silent use up
    // this countdown too.
    if (dropFrame != 0 && --dropFrame == 0) {
        leaveUnanswered("frame lost: no answer");
        return;
    }
    if (silent) {
        leaveUnanswered("silenced: no answer");
        return;
    }
    if (garbage) {
        answer({0xFF, 0xFF, 0xFF});
        return;
    }
    if (frame[0] == kSelectFrame) {
        if (frame[1] != 0x01) {
            leaveUnanswered("not a selection: no answer");
            return;
        }
        // Any number is accepted and echoed, even one past the last channel; validChannel below
        // keeps it from being used as an index.
        selected_ = frame[2];
        answer({kSelectFrame, 0x01, frame[2]});
        return;
    }
    // A channel without a chip answers register frames with zeros.
    ReaderChipModel* chip = validChannel(selected_) ? &chips_[std::size_t(selected_)] : nullptr;
    if (frame[1] == 0x01) {
        // The mask removes the 80 bit of the read frame: B7 reads register 37.
        answer({kRegisterFrame, 0x01, chip ? chip->read(frame[2] & 0x3F) : std::uint8_t(0)});
    } else {
        if (chip)
            chip->write(frame[2] & 0x3F, frame[3]);
        answer({kRegisterFrame, 0x01, std::uint8_t(frame[2] & 0x3F)});
    }
}

void CardReaderBoard::leaveUnanswered(const std::string& note)
{
    log_.bytes("card-note", {}, note);
    ++unanswered_;
    if (unansweredListener_)
        unansweredListener_(unanswered_);
}

void CardReaderBoard::answer(std::vector<std::uint8_t> bytes)
{
    if (holdAnswer_) {
        holdAnswer_ = false;
        log_.bytes("card-late", bytes, "answer held back until the next frame");
        lateAnswer_ = std::move(bytes);
        leaveUnanswered("answered late: with the next frame");
        return;
    }
    log_.bytes("card-tx", bytes);
    // Tested before adding, so out_ can pass 1048576 bytes by one answer. Past the limit whole
    // answers are dropped, so the host never gets part of one.
    if (out_.size() > kMaxPendingOutput) {
        log_.bytes("card-tx-dropped", {}, "the host stopped reading");
        return;
    }
    out_.insert(out_.end(), bytes.begin(), bytes.end());
    flush();
}

void CardReaderBoard::flush()
{
    while (!out_.empty()) {
        const ssize_t n = ::write(pty_.masterFd(), out_.data(), out_.size());
        // With EAGAIN or EINTR the rest stays for the next onWritable. Other errors empty out_,
        // which also makes wantsWrite false.
        if (n <= 0) {
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                out_.clear();
            return;
        }
        out_.erase(out_.begin(), out_.begin() + n);
    }
}

} // namespace machinesim
