#include "machine/Usb2Can.h"

#include "clock/Clock.h"
#include "core/LogLine.h"
#include "core/SerialLinkTime.h"

#include <chrono>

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
    return pendingAnswer_;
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
    }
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
    if (!isOpen())
        return NotSent;
    std::lock_guard<std::mutex> exchange(exchangeMutex_);
    CanFrame local;

    const auto filtered = filter_.find(static_cast<int>(request.nodeId));
    if (filtered != filter_.end() && (filtered->second & 0xFF) != 0) {
        MLOG(QStringLiteral("filter id=%1").arg(request.nodeId));
        return NotSent;
    }

    CanFrame sent = request;
    sent.nodeId |= kSendBit;
    sent.length = length;
    sent.flag = flag;
    sent.byte14 = byte14;
    sent.byte15 = byte15;

    if (flag == kAdapterFlag) {
        MLOG(exchangeLogText(sent, local));
        answer = local;
        return RefusedByFlag;
    }

    // Whatever came before this request cannot be its answer.
    {
        std::lock_guard<std::mutex> lock(receiveMutex_);
        pendingAnswers_.clear();
    }
    const auto bytes = sent.toBytes();
    if (writeFrame(bytes.data(), static_cast<unsigned>(bytes.size()), timeoutMs) == 0) {
        MLOG(exchangeLogText(sent, local));
        // The adapter went during the write: that is the closed port's result, as for every request until it
        // is back.
        if (!isOpen())
            return NotSent;
        answer = local;
        return WriteFailed;
    }

    local.length = length;
    local.byte14 = byte14;
    local.byte15 = byte15;

    // Two waits of timeoutMs each, as one deadline; answers of other nodes or commands are passed over.
    const auto& clock = wax::Clock::instance();
    const auto span = std::chrono::milliseconds(2 * static_cast<std::int64_t>(timeoutMs));
    const auto deadline = clock.now() + span;
    awaitingAnswer_ = true;
    {
        std::lock_guard<std::mutex> lock(pendingMutex_);
        pendingAnswer_ = PendingAnswer{++exchangesSent_, deadline};
    }
    struct AnswerWait {
        Usb2Can& bus;
        ~AnswerWait()
        {
            {
                std::lock_guard<std::mutex> lock(bus.pendingMutex_);
                bus.pendingAnswer_.reset();
            }
            bus.awaitingAnswer_ = false;
        }
    } answerWait{*this};
    const bool realSpan = linkAnswersGetRealTime(clock);
    const auto realDeadline = std::chrono::steady_clock::now() + span;
    std::unique_lock<std::mutex> lock(receiveMutex_);
    for (;;) {
        while (!pendingAnswers_.empty()) {
            const CanFrame frame = pendingAnswers_.front();
            pendingAnswers_.pop_front();
            if (answers(frame, request)) {
                answer = frame;
                return Answered;
            }
            ++foreignAnswers_;
            lock.unlock();
            MLOG(exchangeLogText(sent, frame));
            lock.lock();
        }
        if (!isOpen()) {
            lock.unlock();
            MLOG(exchangeLogText(sent, local));
            return NotSent;
        }
        if (clock.now() < deadline) {
            clock.waitUntil(answerArrived_, lock, deadline, [this] { return !pendingAnswers_.empty() || !isOpen(); });
            continue;
        }
        if (!realSpan || clock.isManual() || std::chrono::steady_clock::now() >= realDeadline)
            break;
        answerArrived_.wait_until(lock, realDeadline, [this] { return !pendingAnswers_.empty() || !isOpen(); });
    }
    lock.unlock();
    MLOG(exchangeLogText(sent, local));
    answer = local;
    return NoAnswer;
}
