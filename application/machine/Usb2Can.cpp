#include "machine/Usb2Can.h"

#include "clock/Clock.h"
#include "core/LogLine.h"
#include "core/SerialLinkTime.h"

#include <algorithm>
#include <chrono>
#include <optional>

namespace {
constexpr std::uint32_t kSendBit = 0x40;
constexpr std::uint8_t kAdapterFlag = 0xFF;
} // namespace

Usb2Can::Usb2Can() = default;

Usb2Can::~Usb2Can()
{
    // The reader thread calls onFrame; it must be gone before this object is.
    close();
}

Usb2Can& machineBus()
{
    static Usb2Can bus;
    return bus;
}

int Usb2Can::frameLength(std::uint32_t id)
{
    if (id == 0x1FFFEA0 || id == 0x1FFFEB0)
        return 1;
    if (id == 0x1FFFED0 || id == 0x1FFFEFF)
        return 4;
    if (id >= 0x1FFFEE0 && id <= 0x1FFFEED)
        return 8;
    return 0;
}

void Usb2Can::setFilter(std::uint8_t node, std::uint8_t value)
{
    std::lock_guard<std::mutex> lock(exchangeMutex_);
    filter_[node] = value;
}

bool Usb2Can::anyFiltered() const
{
    std::lock_guard<std::mutex> lock(exchangeMutex_);
    return std::any_of(filter_.begin(), filter_.end(), [](const auto& entry) { return (entry.second & 0xFF) != 0; });
}

CanFrame Usb2Can::lastAdapterFrame() const
{
    std::lock_guard<std::mutex> lock(receiveMutex_);
    return adapterSlot_;
}

std::uint64_t Usb2Can::adapterFrames() const
{
    std::lock_guard<std::mutex> lock(receiveMutex_);
    return adapterFrames_;
}

std::optional<Usb2Can::PendingAnswer> Usb2Can::pendingAnswer() const
{
    std::lock_guard<std::mutex> lock(pendingMutex_);
    if (pendingAnswer_)
        return PendingAnswer{pendingAnswer_->exchange, pendingAnswer_->deadline, missing_.load()};
    return std::nullopt;
}

std::uint64_t Usb2Can::foreignAnswers() const
{
    std::lock_guard<std::mutex> lock(receiveMutex_);
    return foreignAnswers_;
}

void Usb2Can::onFrame(const std::uint8_t* bytes, unsigned length)
{
    if (length != CanFrame::kSize)
        return;
    const CanFrame frame = CanFrame::fromBytes(bytes);
    bool wake = true;
    {
        std::lock_guard<std::mutex> lock(receiveMutex_);
        if (frame.flag == kAdapterFlag) {
            adapterSlot_ = frame;
            ++adapterFrames_;
            return;
        }
        if (pendingAnswers_.size() >= kMaxPendingAnswers)
            pendingAnswers_.pop_front();
        pendingAnswers_.push_back(frame);
        const auto awaited = std::find_if(awaited_.begin(), awaited_.end(),
                                          [&frame](const CanFrame& request) { return answers(frame, request); });
        if (awaited != awaited_.end()) {
            awaited_.erase(awaited);
            missing_ = awaited_.size();
        }
        // A lone request looks at every frame (a foreign one is logged at once); a set of readings waits for all.
        wake = wakeOnAnyFrame_ || awaited_.empty();
    }
    if (wake)
        answerArrived_.notify_all();
    RT_COM::onFrame(bytes, length);
}

void Usb2Can::onPresenceChanged(bool /*present*/)
{
    std::lock_guard<std::mutex> lock(receiveMutex_);
    answerArrived_.notify_all();
}

bool Usb2Can::answers(const CanFrame& frame, const CanFrame& request)
{
    // Nodes answer with their plain id; the send bit is ignored on both sides.
    return (frame.nodeId & ~kSendBit) == (request.nodeId & ~kSendBit) && frame.command() == request.command();
}

int Usb2Can::SendMsg(const CanFrame& request, CanFrame& answer, int timeoutMs, std::uint8_t flag, std::uint8_t length,
                     std::uint8_t byte14, std::uint8_t byte15)
{
    int result = NotSent;
    exchangeFrames(&request, &answer, &result, 1, timeoutMs, FrameFields{flag, length, byte14, byte15});
    return result;
}

std::vector<int> Usb2Can::SendMsgs(const std::vector<CanFrame>& requests, std::vector<CanFrame>& replies, int timeoutMs)
{
    replies.assign(requests.size(), CanFrame());
    std::vector<int> results(requests.size(), NotSent);
    exchangeFrames(requests.data(), replies.data(), results.data(), requests.size(), timeoutMs, FrameFields{});
    return results;
}

void Usb2Can::exchangeFrames(const CanFrame* requests, CanFrame* replies, int* results, std::size_t count,
                             int timeoutMs, const FrameFields& fields)
{
    std::fill(results, results + count, int(NotSent));
    if (!isOpen())
        return;
    std::lock_guard<std::mutex> exchange(exchangeMutex_);
    CanFrame local;
    local.length = fields.length;
    local.byte14 = fields.byte14;
    local.byte15 = fields.byte15;

    std::vector<CanFrame> sent(requests, requests + count);
    std::vector<std::size_t> waiting;
    std::vector<std::size_t> toSend;
    bool cleared = false;
    for (std::size_t i = 0; i < count; ++i) {
        const auto filtered = filter_.find(static_cast<int>(requests[i].nodeId));
        if (filtered != filter_.end() && (filtered->second & 0xFF) != 0) {
            MLOG(QStringLiteral("filter id=%1").arg(requests[i].nodeId));
            continue;
        }
        CanFrame& out = sent[i];
        out.nodeId |= kSendBit;
        out.length = fields.length;
        out.flag = fields.flag;
        out.byte14 = fields.byte14;
        out.byte15 = fields.byte15;
        if (fields.flag == kAdapterFlag) {
            MLOG(exchangeLogText(out, CanFrame()));
            replies[i] = CanFrame();
            results[i] = RefusedByFlag;
            continue;
        }
        {
            std::lock_guard<std::mutex> lock(receiveMutex_);
            // Whatever came before these requests cannot be an answer to them.
            if (!cleared) {
                pendingAnswers_.clear();
                awaited_.clear();
                wakeOnAnyFrame_ = count == 1;
                cleared = true;
            }
            // Awaited before it goes: the answer can come before the write returns.
            awaited_.push_back(requests[i]);
            missing_ = awaited_.size();
        }
        toSend.push_back(i);
    }
    // All in one write: the device gets the same bytes as frame by frame, and the computer one call.
    if (!toSend.empty()) {
        std::vector<std::array<std::uint8_t, CanFrame::kSize>> frames;
        frames.reserve(toSend.size());
        for (std::size_t i : toSend)
            frames.push_back(sent[i].toBytes());
        if (writeFrames(frames, timeoutMs) != 0) {
            waiting = std::move(toSend);
        } else {
            // The adapter went during the write: that is the closed port's result, as for every request until it
            // is back. A failed write's answer is an empty frame (the answer's length and spare bytes are those of
            // a request that went out and got no answer).
            const bool open = isOpen();
            for (std::size_t i : toSend) {
                MLOG(exchangeLogText(sent[i], CanFrame()));
                if (open) {
                    replies[i] = CanFrame();
                    results[i] = WriteFailed;
                }
            }
        }
    }
    if (waiting.empty()) {
        std::lock_guard<std::mutex> lock(receiveMutex_);
        awaited_.clear();
        missing_ = 0;
        return;
    }

    // Two waits of timeoutMs each, as one deadline; answers of other nodes or commands are passed over.
    const auto& clock = wax::Clock::instance();
    const auto span = std::chrono::milliseconds(2 * static_cast<std::int64_t>(timeoutMs));
    const auto deadline = clock.now() + span;
    awaitingAnswer_ = true;
    {
        std::lock_guard<std::mutex> lock(pendingMutex_);
        pendingAnswer_ = PendingAnswer{++exchangesSent_, deadline, 0};
    }
    struct AnswerWait {
        Usb2Can& bus;
        ~AnswerWait()
        {
            {
                std::lock_guard<std::mutex> lock(bus.receiveMutex_);
                bus.awaited_.clear();
                bus.missing_ = 0;
            }
            {
                std::lock_guard<std::mutex> lock(bus.pendingMutex_);
                bus.pendingAnswer_.reset();
            }
            bus.awaitingAnswer_ = false;
        }
    } answerWait{*this};
    // Asked of the environment only once the clock's span has run out with an answer still missing, which a
    // healthy bus never reaches, and then once for the exchange.
    std::optional<bool> realSpan;
    const auto realDeadline = std::chrono::steady_clock::now() + span;
    std::unique_lock<std::mutex> lock(receiveMutex_);
    const auto arrived = [this] {
        return (wakeOnAnyFrame_ ? !pendingAnswers_.empty() : awaited_.empty()) || !isOpen();
    };
    for (;;) {
        while (!pendingAnswers_.empty()) {
            const CanFrame frame = pendingAnswers_.front();
            pendingAnswers_.pop_front();
            const auto match = std::find_if(waiting.begin(), waiting.end(),
                                            [&](std::size_t i) { return answers(frame, requests[i]); });
            if (match != waiting.end()) {
                replies[*match] = frame;
                results[*match] = Answered;
                waiting.erase(match);
                continue;
            }
            ++foreignAnswers_;
            lock.unlock();
            MLOG(exchangeLogText(sent[waiting.empty() ? 0 : waiting.front()], frame));
            lock.lock();
        }
        if (waiting.empty())
            return;
        // What the reader still waits for is what this thread has not matched (a frame pushed out of the full
        // queue before it was looked at is awaited again rather than left to wake this thread for nothing).
        awaited_.clear();
        for (std::size_t i : waiting)
            awaited_.push_back(requests[i]);
        missing_ = awaited_.size();
        if (!isOpen()) {
            lock.unlock();
            for (std::size_t i : waiting)
                MLOG(exchangeLogText(sent[i], local));
            return; // NotSent, as for a closed port
        }
        if (clock.now() < deadline) {
            clock.waitUntil(answerArrived_, lock, deadline, arrived);
            continue;
        }
        if (!realSpan)
            realSpan = linkAnswersGetRealTime(clock);
        if (!*realSpan || clock.isManual() || std::chrono::steady_clock::now() >= realDeadline)
            break;
        answerArrived_.wait_until(lock, realDeadline, arrived);
    }
    lock.unlock();
    for (std::size_t i : waiting) {
        MLOG(exchangeLogText(sent[i], local));
        replies[i] = local;
        results[i] = NoAnswer;
    }
}
