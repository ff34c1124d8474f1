#pragma once
// The USB-CAN adapter: takes the host's framed requests from the pseudo-terminal, hands each frame to the bus and
// sends the nodes' answers back framed. The link's failure switches (silence, late, wrong and broken answers,
// garbage, split writes) act here, between the bus and the wire, so the nodes stay plain.

#include "AdapterFraming.h"
#include "Machine.h"
#include "PseudoTerminal.h"
#include "RequestLog.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace machinesim {

struct LinkFaults {
    // On: only a wrong answer (wrong node and command byte); Node / Command: only an answer from the wrong node
    // with the right command byte / from the right node with the wrong command byte; First: a wrong answer (node
    // and command), then the right one.
    enum class Wrong { Off, On, Node, Command, First };

    bool silent = false;                 // no node answers
    std::set<std::uint32_t> silentNodes; // these nodes do not answer
    std::uint64_t loseEvery = 0;         // every loseEvery-th answer of nodes 2-8 is not sent (0: none)
    std::uint64_t loseCounted = 0;       // answers of nodes 2-8 counted since loseEvery was set
    // Answers each node lost in a row (k > 1 loses no more than two: one reading lost at both its asks).
    std::map<std::uint32_t, int> lostInARow;
    std::int64_t lateMs = 0; // answers leave this many real milliseconds after the request
    bool hold = false;       // answers wait until released (AdapterLink::releaseHeld)
    Wrong wrong = Wrong::Off;
    bool garbage = false;       // stray bytes before each answer
    bool broken = false;        // a frame that breaks off before each answer
    bool badChecksum = false;   // answers carry a wrong checksum
    bool adapterFrames = false; // an adapter frame (flag 0xFF) before each answer
    bool split = false;         // answers written in several pieces a little apart
};

class AdapterLink {
public:
    using RealClock = std::chrono::steady_clock;

    AdapterLink(PseudoTerminal& pty, Machine& machine, RequestLog& log);

    LinkFaults& faults() { return faults_; }
    const AdapterDecoder& decoder() const { return decoder_; }

    int fd() const { return pty_.masterFd(); }
    // The wire is gone: what waited to go out goes nowhere.
    void unplugged();
    void onReadable();
    void onWritable() { flush(); }
    bool wantsWrite() const { return !outBuffer_.empty(); }
    // Requests left without an answer a correct host takes (no answer, silenced, only a wrong answer, a bad
    // checksum): how many so far, and who is told of each one as it is decided. A late answer is still an answer.
    std::uint64_t unanswered() const { return unanswered_; }
    void setUnansweredListener(std::function<void(std::uint64_t count)> listener)
    {
        unansweredListener_ = std::move(listener);
    }
    // Answers held back while faults().hold is on: they leave now, one after another in the order of their
    // requests, and the hold ends. Returns how many answers left.
    std::size_t releaseHeld();
    // When the next delayed piece is due, if any.
    std::optional<RealClock::time_point> nextDue() const;
    void runDue(RealClock::time_point now);

    // Stray bytes and broken frames sent by the garbage and broken switches.
    static const std::vector<std::uint8_t>& garbageBytes();
    static const std::vector<std::uint8_t>& brokenFrameBytes();
    // A wrong answer: from the next node of the machine and/or with the next command byte, the data unchanged.
    static CanFrame wrongAnswer(const CanFrame& answer, bool wrongNode = true, bool wrongCommand = true);

private:
    struct Piece {
        std::vector<std::uint8_t> bytes;
        std::function<void()> logWhenSent;
    };
    // A piece of a held answer and how long after the piece before it it leaves once released.
    struct HeldPiece {
        RealClock::duration gap;
        Piece piece;
    };

    void handleFrame(const CanFrame& request);
    // Counts an answer of `node` for the lose switch: true when it is the one to drop.
    bool loseThisAnswer(std::uint32_t node);
    void answer(const CanFrame& request, const CanFrame& reply, const std::string& name);
    void schedule(RealClock::time_point due, Piece piece);
    void flush();

    PseudoTerminal& pty_;
    Machine& machine_;
    RequestLog& log_;
    LinkFaults faults_;
    AdapterDecoder decoder_;
    std::multimap<RealClock::time_point, Piece> scheduled_;
    std::vector<HeldPiece> held_;
    std::size_t heldAnswers_ = 0;
    std::vector<std::uint8_t> outBuffer_;
    std::uint64_t unanswered_ = 0;
    std::function<void(std::uint64_t)> unansweredListener_;
};

} // namespace machinesim
