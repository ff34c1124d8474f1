// SendMsg over a real pseudo-terminal pair, with the test on the adapter's side.
#include "MachineTestLog.h"
#include "PtyPeer.h"

#include "clock/Clock.h"
#include "machine/Usb2Can.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace {
constexpr int kTimeoutMs = 60;

CanFrame request(std::uint32_t node, std::uint8_t command)
{
    CanFrame frame;
    frame.nodeId = node;
    frame.data[0] = command;
    frame.data[3] = 0x55; // needs an escape on the wire
    return frame;
}

class Usb2CanTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MachineTestLog::clear();
        // Time stands still: answered exchanges end on their answer, unanswered ones when the peer (or the
        // test) moves the clock past their time-out.
        clock_.emplace();
        env_ = std::make_unique<ScopedEnv>("WAX_SERIAL_COM16", peer_.devicePath());
        ASSERT_EQ(link_.open(16, 115200), 1) << link_.lastError().toStdString();
    }

    // The peer answers every request with the plain node, the same command and one value byte.
    void answerEverything()
    {
        peer_.setResponder([](const CanFrame& r) {
            return PtyPeer::serial(PtyPeer::answerFrame(r.nodeId & ~0x40u, r.command(), {0x11, 0xAA}));
        });
    }

    std::optional<wax::ManualClock> clock_;
    PtyPeer peer_;
    std::unique_ptr<ScopedEnv> env_;
    Usb2Can link_;
};

// Real-time guard against a hung test only; the condition decides.
bool eventually(const std::function<bool()>& condition)
{
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > guard)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
} // namespace

TEST_F(Usb2CanTest, AnsweredExchangeSendsTheFrameAsSpecifiedAndReturnsTheAnswer)
{
    answerEverything();
    CanFrame answer;
    ASSERT_EQ(link_.SendMsg(request(2, 0x70), answer, kTimeoutMs, 0, 8, 0, 0), Usb2Can::Answered);
    EXPECT_EQ(answer.nodeId, 2u);
    EXPECT_EQ(answer.command(), 0x70);
    EXPECT_EQ(answer.data[1], 0x11);
    EXPECT_EQ(answer.data[2], 0xAA);

    const auto sent = peer_.requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].nodeId, 0x42u); // the send bit
    EXPECT_EQ(sent[0].data[3], 0x55);
    EXPECT_EQ(sent[0].length, 8);
    EXPECT_EQ(sent[0].flag, 0);
    EXPECT_EQ(link_.framesSent(), 1u);
    EXPECT_EQ(link_.bytesSent(), 22u); // 21 bytes and one escape
}

TEST_F(Usb2CanTest, NoAnswerTakesBothWaitsAndReturnsFiveWithZeroData)
{
    CanFrame answer = PtyPeer::answerFrame(9, 9, {9, 9, 9});
    answer.flag = 9;
    ASSERT_EQ(link_.SendMsg(request(3, 0x50), answer, kTimeoutMs, 0, 8, 0x0E, 0x0F), Usb2Can::NoAnswer);
    EXPECT_EQ(answer.nodeId, 0u);
    EXPECT_EQ(answer.flag, 0);
    EXPECT_EQ(answer.data, (std::array<std::uint8_t, 8>{}));
    EXPECT_EQ(answer.length, 8);
    EXPECT_EQ(answer.byte14, 0x0E);
    EXPECT_EQ(answer.byte15, 0x0F);
    EXPECT_EQ(MachineTestLog::count(QStringLiteral("43-00-00-00-50-00-00-55-00-00-00-00 00-00-00-00-00-00-00-00")), 1);
}

TEST_F(Usb2CanTest, ARunningFastClockStillGivesTheAnswerItsSpanOfRealTimeWhenAsked)
{
    ScopedEnv realTime("WAX_LINK_REAL_TIME", "1");
    clock_.reset();
    wax::Clock& clock = wax::Clock::instance();
    const double scale = clock.scale();
    clock.setScale(1e6);
    constexpr int kLongTimeoutMs = 3000;
    const auto sentAt = clock.now();
    // The adapter answers only after the exchange's simulated wait has run out, as a real link does under load
    // when the simulated machine runs a million times faster.
    peer_.setResponder([&clock, sentAt](const CanFrame& r) {
        while (clock.now() < sentAt + std::chrono::milliseconds(3 * kLongTimeoutMs))
            std::this_thread::yield();
        return PtyPeer::serial(PtyPeer::answerFrame(r.nodeId & ~0x40u, r.command(), {0x11}));
    });
    CanFrame answer;
    EXPECT_EQ(link_.SendMsg(request(2, 0x70), answer, kLongTimeoutMs, 0, 8, 0, 0), Usb2Can::Answered);
    EXPECT_EQ(answer.data[1], 0x11);
    clock.setScale(scale);
}

TEST_F(Usb2CanTest, FlagByteFFIsRefusedWithoutAByteOnTheWire)
{
    answerEverything();
    CanFrame answer = PtyPeer::answerFrame(9, 9, {9});
    EXPECT_EQ(link_.SendMsg(request(2, 0x70), answer, kTimeoutMs, 0xFF, 8, 0, 0), Usb2Can::RefusedByFlag);
    EXPECT_EQ(answer, CanFrame{});
    // A normal exchange afterwards is the first thing the peer sees.
    ASSERT_EQ(link_.SendMsg(request(2, 0x71), answer, kTimeoutMs), Usb2Can::Answered);
    ASSERT_EQ(peer_.requests().size(), 1u);
    EXPECT_EQ(peer_.requests()[0].command(), 0x71);
}

TEST_F(Usb2CanTest, FilteredNodeAndClosedPortSendNothingAndLeaveTheAnswerAlone)
{
    answerEverything();
    const CanFrame untouched = PtyPeer::answerFrame(9, 9, {9});
    CanFrame answer = untouched;
    link_.setFilter(5, 1);
    EXPECT_EQ(link_.SendMsg(request(5, 0x33), answer, kTimeoutMs), Usb2Can::NotSent);
    EXPECT_EQ(answer, untouched);
    EXPECT_EQ(MachineTestLog::count(QStringLiteral("filter id=5")), 1);

    link_.setFilter(5, 0);
    EXPECT_EQ(link_.SendMsg(request(5, 0x33), answer, kTimeoutMs), Usb2Can::Answered);
    ASSERT_EQ(peer_.requests().size(), 1u);

    link_.close();
    answer = untouched;
    EXPECT_EQ(link_.SendMsg(request(5, 0x33), answer, kTimeoutMs), Usb2Can::NotSent);
    EXPECT_EQ(answer, untouched);
    EXPECT_EQ(peer_.requests().size(), 1u);
}

TEST_F(Usb2CanTest, OnceTheAdapterIsGoneRequestsEndAsForAClosedPort)
{
    peer_.unplug();
    const CanFrame untouched = PtyPeer::answerFrame(9, 9, {9});
    CanFrame answer = untouched;
    EXPECT_EQ(link_.SendMsg(request(2, 0x70), answer, kTimeoutMs), Usb2Can::NotSent);
    EXPECT_EQ(answer, untouched);
    EXPECT_EQ(link_.SendMsg(request(2, 0x70), answer, kTimeoutMs), Usb2Can::NotSent);
    EXPECT_FALSE(link_.isOpen());
}

TEST_F(Usb2CanTest, AnswersOfOtherNodesOrCommandsAndAdapterFramesArePassedOver)
{
    // Before the real answer: the right command from another node, another command from the right node,
    // a frame of the adapter, a broken frame and a frame of another length.
    peer_.setResponder([](const CanFrame& r) {
        CanFrame adapter = PtyPeer::answerFrame(2, r.command(), {1});
        adapter.flag = 0xFF;
        QByteArray out = PtyPeer::serial(PtyPeer::answerFrame(3, r.command(), {0xEE}));
        out += PtyPeer::serial(PtyPeer::answerFrame(2, 0x71, {0xEE}));
        out += PtyPeer::serial(adapter);
        out += QByteArray("\xAA\xAA\x02\x00\x13", 5);
        out += PtyPeer::serialOfBytes(QByteArray(15, '\x02'));
        out += PtyPeer::serial(PtyPeer::answerFrame(2, r.command(), {0x42}));
        return out;
    });
    CanFrame answer;
    ASSERT_EQ(link_.SendMsg(request(2, 0x70), answer, kTimeoutMs), Usb2Can::Answered);
    EXPECT_EQ(answer.data[1], 0x42);
    EXPECT_EQ(link_.foreignAnswers(), 2u);
    EXPECT_EQ(link_.adapterFrames(), 1u);
    EXPECT_EQ(link_.lastAdapterFrame().flag, 0xFF);
    EXPECT_EQ(link_.frameErrors(), 1u);
}

TEST_F(Usb2CanTest, OnlyForeignAnswersMeanNoAnswer)
{
    peer_.setResponder([](const CanFrame& r) {
        return PtyPeer::serial(PtyPeer::answerFrame(2, static_cast<std::uint8_t>(r.command() + 1), {0xEE})) +
               PtyPeer::serial(PtyPeer::answerFrame(6, r.command(), {0xEE}));
    });
    // The time-out passes once the link has looked at both answers and passed them over.
    std::thread timeOut([this] {
        if (eventually([this] { return link_.foreignAnswers() >= 2; }))
            wax::Clock::instance().advanceToNextDeadline();
    });
    CanFrame answer;
    EXPECT_EQ(link_.SendMsg(request(2, 0x70), answer, kTimeoutMs), Usb2Can::NoAnswer);
    timeOut.join();
    EXPECT_EQ(answer.data[1], 0);
    EXPECT_EQ(link_.foreignAnswers(), 2u);
}

TEST_F(Usb2CanTest, LateAnswerOfAnEarlierExchangeIsNotTakenByTheNextOne)
{
    CanFrame answer;
    ASSERT_EQ(link_.SendMsg(request(2, 0x82), answer, kTimeoutMs), Usb2Can::NoAnswer);
    // The answer to the timed-out read comes in late, before the next read of the same value.
    peer_.writeRaw(PtyPeer::serial(PtyPeer::answerFrame(2, 0x82, {0, 0, 0, 0xDE, 0xAD})));
    ASSERT_TRUE(eventually([&] { return link_.framesReceived() >= 1; }));
    peer_.setResponder([](const CanFrame& r) {
        return PtyPeer::serial(PtyPeer::answerFrame(2, r.command(), {0, 0, 0, 0x01, 0x02}));
    });
    ASSERT_EQ(link_.SendMsg(request(2, 0x82), answer, kTimeoutMs), Usb2Can::Answered);
    EXPECT_EQ(answer.data[4], 0x01);
    EXPECT_EQ(answer.data[5], 0x02);
}

TEST_F(Usb2CanTest, OpeningAgainWithTheSameSettingsKeepsThePortOtherwiseReopens)
{
    answerEverything();
    CanFrame answer;
    // Each open names the device the port name was mapped to.
    testing::internal::CaptureStdout();
    EXPECT_EQ(link_.open(16, 115200), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "com= " + peer_.devicePath() + "\r\n");
    EXPECT_EQ(link_.open(16, 57600), 1);
    EXPECT_EQ(link_.SendMsg(request(2, 0x70), answer, kTimeoutMs), Usb2Can::Answered);

    Usb2Can nowhere;
    ScopedEnv noDevice("WAX_SERIAL_COM7", "/nonexistent/tty");
    EXPECT_EQ(nowhere.open(7, 115200), 0);
    EXPECT_TRUE(nowhere.lastError().contains(QStringLiteral("/nonexistent/tty")));
    EXPECT_EQ(nowhere.SendMsg(request(2, 0x70), answer, kTimeoutMs), Usb2Can::NotSent);
}

TEST_F(Usb2CanTest, ExchangesFromManyThreadsEachGetTheirOwnAnswer)
{
    // The answer carries the request's data byte back, so a mixed-up answer shows.
    peer_.setResponder([](const CanFrame& r) {
        return PtyPeer::serial(PtyPeer::answerFrame(r.nodeId & ~0x40u, r.command(), {r.data[1]}));
    });
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                CanFrame r = request(static_cast<std::uint32_t>(2 + t), static_cast<std::uint8_t>(0x30 + t));
                r.data[1] = static_cast<std::uint8_t>(i);
                CanFrame answer;
                if (link_.SendMsg(r, answer, 500) != Usb2Can::Answered || answer.data[1] != i ||
                    answer.nodeId != r.nodeId)
                    ++wrong;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

// The heater channels' way: readings of different nodes and commands all go out before any answer comes, and each
// answer is taken from its own node and command whatever the order, a foreign frame passed over, a silent node's
// reading given up at the one deadline.
TEST_F(Usb2CanTest, ReadingsSentTogetherTakeEachAnswerFromItsOwnNodeAndCommandInAnyOrder)
{
    // Nothing is answered before the third request is in: one exchange at a time would wait for the first answer
    // and never send the rest in time.
    peer_.setResponder([](const CanFrame& r) {
        if ((r.nodeId & ~0x40u) != 6)
            return QByteArray();
        return PtyPeer::serial(PtyPeer::answerFrame(6, 0x44, {0x63})) +
               PtyPeer::serial(PtyPeer::answerFrame(2, 0x99, {0x01})) +
               PtyPeer::serial(PtyPeer::answerFrame(3, 0x38, {0x62})) +
               PtyPeer::serial(PtyPeer::answerFrame(3, 0x37, {0x61}));
    });
    // Node 5 never answers: its reading is given up at the deadline once the other three answers are in (the
    // pending exchange counts what no answer has reached yet, the answers still on their way included).
    // Node 3's two requests are left unanswered only until node 6's comes: the one report that counts is the last
    // request's.
    // Kept by the handler too: the peer's thread may still be in it when the test's body has ended.
    const auto ended = std::make_shared<std::atomic<bool>>(false);
    peer_.setSilenceHandler([this, ended](const std::function<bool()>&) {
        if (peer_.requests().size() < 4)
            return;
        std::optional<Usb2Can::PendingAnswer> pending;
        const bool lastMissing = eventually([&] {
            pending = link_.pendingAnswer();
            return (pending && pending->missing <= 1) || *ended;
        });
        if (lastMissing && pending && pending->missing == 1)
            wax::Clock::instance().advance(pending->deadline - wax::Clock::instance().now());
    });
    const std::vector<CanFrame> requests = {request(3, 0x37), request(3, 0x38), request(6, 0x44), request(5, 0x72)};
    std::vector<CanFrame> answers;
    const std::vector<int> results = link_.SendMsgs(requests, answers, kTimeoutMs);
    *ended = true;

    EXPECT_EQ(results, (std::vector<int>{Usb2Can::Answered, Usb2Can::Answered, Usb2Can::Answered, Usb2Can::NoAnswer}));
    ASSERT_EQ(answers.size(), 4u);
    EXPECT_EQ(answers[0].data[1], 0x61);
    EXPECT_EQ(answers[1].data[1], 0x62);
    EXPECT_EQ(answers[2].data[1], 0x63);
    EXPECT_EQ(answers[3].nodeId, 0u);
    EXPECT_EQ(answers[3].data, (std::array<std::uint8_t, 8>{}));
    EXPECT_EQ(peer_.requests().size(), 4u);
    EXPECT_EQ(link_.foreignAnswers(), 1u);
    EXPECT_EQ(MachineTestLog::count(QStringLiteral("45-00-00-00-72-00-00-55-00-00-00-00 00-00-00-00-00-00-00-00")), 1);
}
