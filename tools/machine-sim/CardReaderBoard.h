#pragma once
// The material-card reader board on its own pseudo-terminal: seven antenna channels, each with a reader chip and
// room for one card, and the bridge that carries the host's three-byte frames to the chip of the channel selected
// last. Select channel n: 01 01 n, answered 01 01 n. Read register r: 02 01 r|80, answered 02 01 value. Write
// register r: 02 02 r v, answered 02 01 r. Every frame, every card command and the switches' effects are logged.

#include "ContactlessCard.h"
#include "PseudoTerminal.h"
#include "ReaderChipModel.h"
#include "RequestLog.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace machinesim {

class CardReaderBoard {
public:
    static constexpr int kChannels = 7;

    // Support cards in channels 1 and 2, structure cards in 3 and 4, all with `key`.
    CardReaderBoard(PseudoTerminal& pty, RequestLog& log, const ContactlessCard::Key& key);

    int fd() const { return pty_.masterFd(); }
    // The wire is gone: a frame half received and what waited to go out go nowhere.
    void unplugged();
    void onReadable();
    void onWritable() { flush(); }
    bool wantsWrite() const { return !out_.empty(); }

    void insert(int channel, const CardContent& content);
    void remove(int channel);
    ContactlessCard* card(int channel);
    // Sets the key of one card (channel 0..6) or of every card and of cards inserted later (channel -1).
    void setKey(int channel, const ContactlessCard::Key& key);

    // The board answers nothing.
    bool silent = false;
    // The board answers every frame with FF FF FF.
    bool garbage = false;
    // The n-th frame from now (1: the next) is lost on the line: neither carried out nor answered. 0: none.
    std::uint64_t dropFrame = 0;
    // The n-th frame from now (1: the next) is carried out but answered late: its answer is left out for now (the
    // frame counts as unanswered) and goes out when the next frame comes, just before that frame's answer, as a
    // board that was slow to answer does. 0: none.
    std::uint64_t lateFrame = 0;
    // Commands per channel and instruction byte.
    std::uint64_t count(int channel, std::uint8_t instruction) const;
    // Frames since start that got no answer at all (lost, silenced, or a selection the board does not know).
    std::uint64_t unanswered() const { return unanswered_; }
    // Told the new count the moment a frame is left so.
    void setUnansweredListener(std::function<void(std::uint64_t count)> listener)
    {
        unansweredListener_ = std::move(listener);
    }

    static bool validChannel(long long channel) { return channel >= 0 && channel < kChannels; }

private:
    void handleFrame(const std::vector<std::uint8_t>& frame);
    void answerFrame(const std::vector<std::uint8_t>& frame);
    void answer(std::vector<std::uint8_t> bytes);
    void leaveUnanswered(const std::string& note);
    void flush();

    PseudoTerminal& pty_;
    RequestLog& log_;
    ContactlessCard::Key defaultKey_;
    std::array<ReaderChipModel, kChannels> chips_;
    std::array<std::unique_ptr<ContactlessCard>, kChannels> cards_;
    int selected_ = 0;
    std::vector<std::uint8_t> in_;
    std::vector<std::uint8_t> out_;
    std::map<std::pair<int, std::uint8_t>, std::uint64_t> counts_;
    std::uint32_t nextUid_ = 0x1A2B3C01;
    std::uint64_t unanswered_ = 0;
    bool holdAnswer_ = false;              // the frame being handled is answered late
    std::vector<std::uint8_t> lateAnswer_; // an answer held back until the next frame
    std::function<void(std::uint64_t)> unansweredListener_;
};

} // namespace machinesim
