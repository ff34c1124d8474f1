#pragma once
// The machine bus through the USB-CAN adapter: one exchange at a time (a request and its answer, or a set of
// independent readings).
//
// An answer is taken only from the node that was asked and only with the command byte of the request;
// frames that arrived before the request went out (late answers of an earlier exchange) are dropped, so
// they can never pass for the answer of a later request.

#include "clock/Clock.h"
#include "machine/CanFrame.h"
#include "machine/RT_COM.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

class Usb2Can : public RT_COM {
public:
    // Results of SendMsg.
    enum Result : int {
        WriteFailed = 0,
        Answered = 1,
        RefusedByFlag = 3,
        NoAnswer = 5,
        NotSent = 6, // the port is not open, or the node is filtered
    };

    Usb2Can();
    ~Usb2Can() override;

    int SendMsg(const CanFrame& request, CanFrame& answer, int timeoutMs, std::uint8_t flag = 0,
                std::uint8_t length = 8, std::uint8_t byte14 = 0, std::uint8_t byte15 = 0);

    // Readings that do not depend on one another, sent one after another without waiting, each answer taken from
    // its own request's node with its command byte, in whatever order they come, within one deadline of SendMsg's
    // length: one wait for all instead of one per request. The requests must differ in node or command. The
    // results are SendMsg's, one per request.
    std::vector<int> SendMsgs(const std::vector<CanFrame>& requests, std::vector<CanFrame>& replies, int timeoutMs);

    // A node with a nonzero value is refused (result 6, nothing on the wire); 0 lets it through again.
    void setFilter(std::uint8_t node, std::uint8_t value);
    bool anyFiltered() const;

    // Data length of an adapter frame id.
    static int frameLength(std::uint32_t id);

    // The last frame of the adapter itself (flag 0xFF) and how many came.
    CanFrame lastAdapterFrame() const;
    std::uint64_t adapterFrames() const;

    // Answers of the wrong node or command seen while an exchange waited.
    std::uint64_t foreignAnswers() const;

    // True while a request is out and its answer not yet in (a test that moves the clock by hand holds it still
    // meanwhile, so that how fast the answer travels cannot decide whether it times out).
    bool awaitingAnswer() const { return awaitingAnswer_.load(); }

    // The exchange waiting for its answers: its number (every exchange that went out counts), the clock time at
    // which it gives up and how many of its requests no answer has reached yet. A test on a manual clock whose
    // machine says it will not answer them moves the clock exactly there, whatever other timed waits the process
    // holds.
    struct PendingAnswer {
        std::uint64_t exchange;
        wax::Clock::SteadyPoint deadline;
        std::size_t missing;
    };
    std::optional<PendingAnswer> pendingAnswer() const;

protected:
    void onFrame(const std::uint8_t* bytes, unsigned length) override;
    // A request waiting for its answer when the adapter goes ends at once, as for a closed port.
    void onPresenceChanged(bool present) override;

private:
    static constexpr std::size_t kMaxPendingAnswers = 64;
    static bool answers(const CanFrame& frame, const CanFrame& request);

    struct FrameFields {
        std::uint8_t flag = 0;
        std::uint8_t length = 8;
        std::uint8_t byte14 = 0;
        std::uint8_t byte15 = 0;
    };
    void exchangeFrames(const CanFrame* requests, CanFrame* replies, int* results, std::size_t count, int timeoutMs,
                        const FrameFields& fields);

    mutable std::mutex exchangeMutex_; // one exchange at a time; also guards filter_
    std::map<int, int> filter_;

    mutable std::mutex receiveMutex_;
    std::condition_variable answerArrived_;
    std::deque<CanFrame> pendingAnswers_;
    std::vector<CanFrame> awaited_;       // the exchange's requests no frame has answered yet
    std::atomic<std::size_t> missing_{0}; // awaited_.size(), for pendingAnswer()
    bool wakeOnAnyFrame_ = true;          // a lone request; a set of readings wakes when all are in
    CanFrame adapterSlot_;
    std::uint64_t adapterFrames_ = 0;
    std::uint64_t foreignAnswers_ = 0;
    std::atomic<bool> awaitingAnswer_{false};
    mutable std::mutex pendingMutex_;
    std::uint64_t exchangesSent_ = 0;            // with pendingMutex_
    std::optional<PendingAnswer> pendingAnswer_; // with pendingMutex_
};

// The process's one link to the machine bus.
Usb2Can& machineBus();
