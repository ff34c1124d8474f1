#include "AdapterLink.h"

#include <cerrno>
#include <unistd.h>

namespace machinesim {

namespace {
// Output that the host does not read is dropped beyond this, so a host that stopped reading cannot make the
// simulator grow without end.
constexpr std::size_t kMaxOutBuffer = 1 << 20;
constexpr auto kSplitGap = std::chrono::milliseconds(2);
// The controllers whose answers `lose` drops (the firmware loaders' range).
constexpr std::uint32_t kFirstLosableNode = 2;
constexpr std::uint32_t kLastLosableNode = 8;
} // namespace

void AdapterLink::unplugged()
{
    scheduled_.clear();
    held_.clear();
    heldAnswers_ = 0;
    outBuffer_.clear();
}

AdapterLink::AdapterLink(PseudoTerminal& pty, Machine& machine, RequestLog& log)
    : pty_(pty), machine_(machine), log_(log)
{
}

const std::vector<std::uint8_t>& AdapterLink::garbageBytes()
{
    // Outside a frame: lone header, tail and escape bytes, none forming a pair.
    static const std::vector<std::uint8_t> bytes = {0x00, 0x13, 0x55, 0xA5, 0xAA, 0x37, 0xFF, 0x55, 0x0D, 0x0A};
    return bytes;
}

const std::vector<std::uint8_t>& AdapterLink::brokenFrameBytes()
{
    // A header and five frame bytes, then nothing: the next header must start over.
    static const std::vector<std::uint8_t> bytes = {0xAA, 0xAA, 0x02, 0x00, 0x00, 0x00, 0x70};
    return bytes;
}

CanFrame AdapterLink::wrongAnswer(const CanFrame& answer, bool wrongNode, bool wrongCommand)
{
    static const std::uint32_t nodes[] = {2, 3, 5, 6};
    std::uint32_t node = answer.id();
    std::uint32_t other = 2;
    for (std::size_t i = 0; i < 4; ++i)
        if (nodes[i] == node)
            other = nodes[(i + 1) % 4];
    CanFrame wrong = answer;
    if (wrongNode)
        wrong.setId(other);
    if (wrongCommand)
        wrong.bytes[4] = std::uint8_t(answer.command() + 1);
    return wrong;
}

void AdapterLink::onReadable()
{
    std::uint8_t buffer[1024];
    for (;;) {
        const ssize_t n = ::read(pty_.masterFd(), buffer, sizeof buffer);
        if (n <= 0)
            return; // EAGAIN: all read; EIO cannot happen while the slave is held open
        for (ssize_t i = 0; i < n; ++i) {
            switch (decoder_.push(buffer[i])) {
            case AdapterDecoder::Result::Frame: handleFrame(decoder_.frame()); break;
            case AdapterDecoder::Result::Error: log_.bytes("rx-error", decoder_.errorBytes(), decoder_.error()); break;
            case AdapterDecoder::Result::None: break;
            }
        }
    }
}

void AdapterLink::handleFrame(const CanFrame& request)
{
    BusDispatcher::Reply reply = machine_.bus().dispatch(request);
    std::string note = reply.note;
    auto addNote = [&note](const char* text) {
        if (!note.empty())
            note += "; ";
        note += text;
    };
    if ((request.id() & CanFrame::kRequestIdBit) == 0)
        addNote("id without bit 0x40");
    if (request.length() != 8 || request.flag() != 0 || request.bytes[14] != 0 || request.bytes[15] != 0)
        addNote("length, flag or spare bytes not 8, 0, 0, 0");
    const std::uint32_t node = BusDispatcher::nodeOf(request);
    const bool lost = !faults_.silent && faults_.silentNodes.count(node) == 0 && reply.answer && loseThisAnswer(node);
    const bool silenced = faults_.silent || faults_.silentNodes.count(node) != 0 || lost;
    if (lost)
        addNote("lost: no answer");
    else if (silenced && reply.answer)
        addNote("silenced: no answer");
    else if (!reply.answer)
        addNote("no answer");
    log_.frame("rx", request, reply.name, note);
    if (reply.answer && !silenced)
        answer(request, *reply.answer, reply.name);
    using Wrong = LinkFaults::Wrong;
    // A node that answers a step with another command byte (a loader refusing it) leaves the request unanswered too.
    const bool rightAnswerSent = reply.answer && !silenced && !faults_.badChecksum &&
                                 reply.answer->command() == request.command() &&
                                 (faults_.wrong == Wrong::Off || faults_.wrong == Wrong::First);
    if (!rightAnswerSent) {
        ++unanswered_;
        if (unansweredListener_)
            unansweredListener_(unanswered_);
    }
}

bool AdapterLink::loseThisAnswer(std::uint32_t node)
{
    if (faults_.loseEvery == 0 || node < kFirstLosableNode || node > kLastLosableNode)
        return false;
    bool lost = ++faults_.loseCounted % faults_.loseEvery == 0;
    // Single answers lost: whatever the other nodes' traffic between a node's asks, a node never loses more than
    // one reading (its two asks) in a row, which a line that drops now and then an answer would not do.
    int& inARow = faults_.lostInARow[node];
    if (lost && faults_.loseEvery > 1 && inARow >= 2)
        lost = false;
    inARow = lost ? inARow + 1 : 0;
    return lost;
}

void AdapterLink::answer(const CanFrame& request, const CanFrame& reply, const std::string& name)
{
    Piece piece;
    std::vector<std::function<void()>> logs;
    auto append = [&piece](const std::vector<std::uint8_t>& bytes) {
        piece.bytes.insert(piece.bytes.end(), bytes.begin(), bytes.end());
    };
    if (faults_.garbage) {
        append(garbageBytes());
        logs.push_back([this] { log_.bytes("tx-garbage", garbageBytes()); });
    }
    if (faults_.broken) {
        append(brokenFrameBytes());
        logs.push_back([this] { log_.bytes("tx-broken", brokenFrameBytes()); });
    }
    if (faults_.adapterFrames) {
        // Carries the request's command byte, so only the flag tells it from the answer.
        CanFrame adapter;
        adapter.setId(0x1FFFEE0);
        adapter.bytes[4] = request.command();
        adapter.bytes[12] = 8;
        adapter.bytes[13] = CanFrame::kAdapterFlag;
        append(framing::encode(adapter));
        logs.push_back([this, adapter] { log_.frame("tx", adapter, "adapter frame"); });
    }
    const std::uint8_t checksumError = faults_.badChecksum ? 1 : 0;
    const char* sumNote = checksumError ? "bad checksum" : "";
    using Wrong = LinkFaults::Wrong;
    if (faults_.wrong != Wrong::Off) {
        const CanFrame wrong = wrongAnswer(reply, faults_.wrong != Wrong::Command, faults_.wrong != Wrong::Node);
        append(framing::encode(wrong, checksumError));
        logs.push_back([this, wrong, sumNote] { log_.frame("tx", wrong, "wrong answer", sumNote); });
    }
    if (faults_.wrong == Wrong::Off || faults_.wrong == Wrong::First) {
        append(framing::encode(reply, checksumError));
        logs.push_back([this, reply, name, sumNote] { log_.frame("tx", reply, name, sumNote); });
    }
    piece.logWhenSent = [logs] {
        for (const auto& log : logs)
            log();
    };

    // The answer as it leaves: one piece, or with split three pieces kSplitGap apart, cut inside the first frame's
    // header and in the middle of the run.
    std::vector<Piece> parts;
    if (!faults_.split || piece.bytes.size() < 4) {
        parts.push_back(std::move(piece));
    } else {
        const std::size_t cuts[] = {0, 3, piece.bytes.size() / 2, piece.bytes.size()};
        for (int i = 0; i < 3; ++i) {
            Piece part;
            part.bytes.assign(piece.bytes.begin() + std::ptrdiff_t(cuts[i]),
                              piece.bytes.begin() + std::ptrdiff_t(cuts[i + 1]));
            if (i == 2)
                part.logWhenSent = piece.logWhenSent;
            parts.push_back(std::move(part));
        }
    }
    if (faults_.hold) {
        for (std::size_t i = 0; i < parts.size(); ++i)
            held_.push_back(HeldPiece{i == 0 ? RealClock::duration::zero() : kSplitGap, std::move(parts[i])});
        ++heldAnswers_;
        return;
    }
    const RealClock::time_point due = RealClock::now() + std::chrono::milliseconds(faults_.lateMs);
    for (std::size_t i = 0; i < parts.size(); ++i)
        schedule(due + std::int64_t(i) * kSplitGap, std::move(parts[i]));
}

std::size_t AdapterLink::releaseHeld()
{
    faults_.hold = false;
    const std::size_t released = heldAnswers_;
    std::vector<HeldPiece> held = std::move(held_);
    held_.clear();
    heldAnswers_ = 0;
    // Each piece after the one before it, so the pieces of two split answers do not mix on the wire.
    RealClock::time_point due = RealClock::now();
    for (HeldPiece& piece : held) {
        due += piece.gap;
        scheduled_.emplace(due, std::move(piece.piece));
    }
    runDue(RealClock::now());
    return released;
}

void AdapterLink::schedule(RealClock::time_point due, Piece piece)
{
    // Equal times keep their order: multimap inserts after equal keys.
    scheduled_.emplace(due, std::move(piece));
    runDue(RealClock::now());
}

std::optional<AdapterLink::RealClock::time_point> AdapterLink::nextDue() const
{
    if (scheduled_.empty())
        return std::nullopt;
    return scheduled_.begin()->first;
}

void AdapterLink::runDue(RealClock::time_point now)
{
    while (!scheduled_.empty() && scheduled_.begin()->first <= now) {
        Piece piece = std::move(scheduled_.begin()->second);
        scheduled_.erase(scheduled_.begin());
        if (outBuffer_.size() + piece.bytes.size() > kMaxOutBuffer) {
            log_.bytes("tx-dropped", {}, "host is not reading; output dropped");
            continue;
        }
        outBuffer_.insert(outBuffer_.end(), piece.bytes.begin(), piece.bytes.end());
        if (piece.logWhenSent)
            piece.logWhenSent();
    }
    flush();
}

void AdapterLink::flush()
{
    while (!outBuffer_.empty()) {
        const ssize_t n = ::write(pty_.masterFd(), outBuffer_.data(), outBuffer_.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return; // EAGAIN: the event loop waits for room
        }
        outBuffer_.erase(outBuffer_.begin(), outBuffer_.begin() + n);
    }
}

} // namespace machinesim
