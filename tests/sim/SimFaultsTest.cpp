// Every fault switch of the simulated boards, with the exact error each one produces.

#include "SimDriverHarness.h"

#include <clock/Clock.h>

#include <gtest/gtest.h>

using namespace tolm;
using namespace tolm::sim;
using namespace tolm::sim::test;

namespace {

// Sets three fields and leaves the others at FaultRule's defaults; a test narrows the rule by
// assigning board, addresses or count before handing it to addFault. With nothing more assigned,
// the rule fires once, on the first matching request.
FaultRule rule(RequestKind kind, FaultAction action, std::uint32_t systemError = 31)
{
    FaultRule r;
    r.kind = kind;
    r.action = action;
    r.systemError = systemError;
    return r;
}

} // namespace

TEST(SimFaults, FailAtIssueHitsTheChosenOccurrencesInTheAddressRangeOnly)
{
    SimDriverHarness sim;
    sim.open(0);
    sim.open(1);
    FaultRule r = rule(RequestKind::ReadRegs, FaultAction::FailAtIssue, port::kErrorInvalidUserBuffer);
    r.board = 1;
    // The range is compared with the registers a request touches, not just with its start: the
    // two-register read at 0x80000 spans 0x80000 to 0x80007 and so matches 0x80004.
    r.addressLow = 0x80004;
    r.addressHigh = 0x80004;
    // Matching requests are counted from 1. Occurrence 2 with count 2 fails the second and third
    // reads and lets the first, fourth and fifth through, which gives 0, 1784, 1784, 0, 0.
    r.occurrence = 2;
    r.count = 2;
    sim.driver().addFault(r);

    std::vector<std::uint32_t> values;
    std::vector<std::uint32_t> results;
    for (int i = 0; i < 5; ++i)
        results.push_back(sim.readRegs(1, 0x80000, values, 2).systemError); // covers 0x80004
    EXPECT_EQ(results, (std::vector<std::uint32_t>{0, 1784, 1784, 0, 0}));
    EXPECT_EQ(sim.readRegs(1, 0x80008, values, 1).systemError, 0u); // outside the range
    EXPECT_EQ(sim.readRegs(0, 0x80004, values, 1).systemError, 0u); // another board

    // A refused request is still logged, with its error and without data. Index 1 is the second
    // read, the first one the rule hit.
    const auto log = sim.logOf(RequestKind::ReadRegs);
    EXPECT_EQ(log[1].systemError, 1784u);
    EXPECT_TRUE(log[1].data.empty());
}

TEST(SimFaults, FailAtIssueWithAnotherErrorLeavesTheBoardUntouched)
{
    SimDriverHarness sim;
    sim.open(0);
    sim.driver().addFault(rule(RequestKind::WriteHead, FaultAction::FailAtIssue));
    const Done done = sim.writeHead(0, port::kHeadSpace32, 10, {5});
    EXPECT_EQ(done.systemError, 31u);
    // FailAtIssue refuses within the call itself, so there is no pending object to wait on, unlike
    // ShortAnswer in the next test, which goes pending first.
    EXPECT_FALSE(done.pending);
    EXPECT_EQ(sim.driver().headWord(0, port::kHeadSpace32, 10), 0u);
    EXPECT_EQ(sim.driver().reg(0, 0x80004), 0u); // no busy time for data that never arrived
    EXPECT_EQ(sim.writeHead(0, port::kHeadSpace32, 10, {5}).systemError, 0u); // count 1: next one passes
}

TEST(SimFaults, ShortAnswerCompletesWithAWordLessAndTheRulesError)
{
    // With error 0 the request reports success and the byte count alone shows that a word is
    // missing, so a caller has to check both.
    for (const std::uint32_t error : {0u, 1784u}) {
        SCOPED_TRACE(error);
        SimDriverHarness sim;
        sim.open(0);
        sim.driver().addFault(rule(RequestKind::ReadHead, FaultAction::ShortAnswer, error));
        std::vector<std::uint32_t> words;
        const Done done = sim.readHead(0, port::kHeadSpace32, 2048, words, 16);
        EXPECT_TRUE(done.pending);
        EXPECT_EQ(done.systemError, error);
        // 16 words of 4 bytes are 64 bytes; one word less leaves 60.
        EXPECT_EQ(done.bytes, 60u);
    }
}

TEST(SimFaults, NeverCompleteStaysPendingUntilCancelledAndWritesNothing)
{
    SimDriverHarness sim;
    sim.open(0);
    sim.driver().setHeadWord(0, port::kHeadSpace32, 0, 0x77);
    sim.driver().addFault(rule(RequestKind::ReadHead, FaultAction::NeverComplete));
    // Differs from the 0x77 stored in the head word, so any copy into the caller's buffer would
    // show in the check after the cancel.
    std::uint32_t answer = 0xDEADBEEF;
    const auto request = headRequest(port::kHeadSpace32, 0, {}, 4);
    auto result = sim.driver().deviceControl(sim.handle(0), port::IOCTL_TOLM_READ_HEAD_RAM, request.data(), 12, &answer,
                                             4);
    ASSERT_EQ(result.systemError, port::kErrorIoPending);
    // A zero timeout polls without blocking, so a request that never completes cannot hang the
    // test.
    EXPECT_FALSE(result.pending->wait(0));
    EXPECT_EQ(sim.driver().pendingRequests(0), 1);
    // The request is logged at issue as pending. The same entry 0 is read again after the cancel
    // and then carries the abort error.
    EXPECT_EQ(sim.logOf(RequestKind::ReadHead)[0].systemError, port::kErrorIoPending);

    // Cancelling completes the request rather than dropping it: a waiter is released with the
    // abort error and 0 bytes.
    EXPECT_TRUE(sim.driver().cancelIo(sim.handle(0)));
    ASSERT_TRUE(result.pending->wait(0));
    EXPECT_EQ(result.pending->systemError(), port::kErrorOperationAborted);
    EXPECT_EQ(result.pending->bytesTransferred(), 0u);
    EXPECT_EQ(answer, 0xDEADBEEFu);
    EXPECT_EQ(sim.logOf(RequestKind::ReadHead)[0].systemError, port::kErrorOperationAborted);
}

TEST(SimFaults, DelayCompletesOnTheClockAndActsOnlyThen)
{
    // Declared before the simulator, so it is in force when the simulator is built and is
    // destroyed after it.
    FrozenClock clock;
    SimDriverHarness sim;
    sim.open(0);
    FaultRule r = rule(RequestKind::WriteRegs, FaultAction::Delay);
    r.delayMs = 60000;
    sim.driver().addFault(r);
    const auto request = regRequest(0x20030, {1}, 4);
    auto result = sim.driver().deviceControl(sim.handle(0), port::IOCTL_TOLM_WRITE_REGS, request.data(), 12, nullptr,
                                             0);
    ASSERT_EQ(result.systemError, port::kErrorIoPending);
    EXPECT_FALSE(result.pending->wait(0));
    EXPECT_EQ(sim.driver().reg(0, 0x20030), 0u);

    // One second past the 60000 ms delay, without a real minute of waiting. The same wait(0) that
    // failed above now succeeds, and the register goes from 0 to 1.
    clock.advanceMs(61000);
    ASSERT_TRUE(result.pending->wait(0));
    EXPECT_EQ(result.pending->systemError(), 0u);
    EXPECT_EQ(sim.driver().reg(0, 0x20030), 1u);
}

TEST(SimFaults, DelayedRequestIsDueEvenWhenNobodyWaitsOnIt)
{
    FrozenClock clock;
    SimDriverHarness sim;
    sim.open(0);
    FaultRule r = rule(RequestKind::WriteRegs, FaultAction::Delay);
    r.delayMs = 1000;
    sim.driver().addFault(r);
    const auto request = regRequest(0x20030, {1}, 4);
    auto result = sim.driver().deviceControl(sim.handle(0), port::IOCTL_TOLM_WRITE_REGS, request.data(), 12, nullptr,
                                             0);
    // Nothing calls wait on the pending object in this test, so the completion has to come from
    // the driver's own look at the clock: 2000 ms have passed against a delay of 1000.
    clock.advanceMs(2000);
    EXPECT_EQ(sim.driver().pendingRequests(0), 0); // the driver finishes it on its own
    EXPECT_EQ(sim.readReg(0, 0x20030), 1u);
}

TEST(SimFaults, OpenFailuresGiveTheirSystemErrors)
{
    auto description = SimDescription::defaultMachine();
    description.boards[1].openFails = true;
    description.boards[2].inUse = true;
    SimDriverHarness sim(description);
    // The kind stays at its default, which is enough for a FailOpen rule to hit an open.
    FaultRule r;
    r.board = 0;
    r.action = FaultAction::FailOpen;
    r.systemError = 5;
    sim.driver().addFault(r);

    // In board order: board 0 fails with the rule's own error 5, board 1 through openFails and
    // board 2 through inUse.
    const std::uint32_t expected[] = {5, port::kErrorGenFailure, 32};
    for (int b = 0; b < 3; ++b) {
        std::uint32_t error = 0;
        EXPECT_EQ(sim.driver().open("sim:board" + std::to_string(b), error), port::kInvalidHandle);
        EXPECT_EQ(error, expected[b]) << "board " << b;
    }
    std::uint32_t error = 0;
    EXPECT_EQ(sim.driver().open("sim:nowhere", error), port::kInvalidHandle);
    EXPECT_EQ(error, port::kErrorFileNotFound);
    EXPECT_NE(sim.driver().open("sim:board0", error), port::kInvalidHandle); // the rule hit once
    // Three failed opens, the unknown path and the final success make five, so an open is logged
    // even when its path belongs to no board.
    EXPECT_EQ(sim.logOf(RequestKind::Open).size(), 5u);
}

TEST(SimFaults, DiscoverRulesChooseHowEnumerationFails)
{
    const port::EnumerateOutcome outcomes[] = {port::EnumerateOutcome::SizeQueryUnexpected,
                                               port::EnumerateOutcome::AllocationFailed,
                                               port::EnumerateOutcome::DetailFetchFailed,
                                               port::EnumerateOutcome::EnumerationError};
    for (const auto outcome : outcomes) {
        SCOPED_TRACE(static_cast<int>(outcome));
        SimDriverHarness sim;
        FaultRule r = rule(RequestKind::Discover, FaultAction::FailAtIssue, 13);
        // For Discover the address range holds the interface index, so index 0 is still found and
        // index 1 fails.
        r.addressLow = r.addressHigh = 1;
        r.enumerateOutcome = outcome;
        sim.driver().addFault(r);
        std::string path;
        std::uint32_t error = 0;
        EXPECT_EQ(sim.driver().enumerateInterface(0, path, error), port::EnumerateOutcome::Found);
        EXPECT_EQ(path, "sim:board0");
        EXPECT_EQ(sim.driver().enumerateInterface(1, path, error), outcome);
        // The return value carries the chosen outcome, so the rule's system error comes back
        // through the reference parameter.
        EXPECT_EQ(error, 13u);
    }
}

TEST(SimFaults, RestartStepFailsAndTheNextStepsStillRun)
{
    SimDriverHarness sim;
    sim.open(0);
    // Leaves a mark in a register; it reads 0 at the end because the restart cleared it.
    sim.writeRegs(0, 0x20030, {1});
    sim.driver().close(sim.handle(0));
    FaultRule r = rule(RequestKind::Restart, FaultAction::FailAtIssue, 0xE000020B);
    r.board = 0;
    // For Restart the address is the number of the step in call order: locating the root is 1,
    // setting the disable parameters 2, and calling the installer with them 3.
    r.addressLow = r.addressHigh = 3; // disabling the device
    sim.driver().addFault(r);
    EXPECT_EQ(sim.driver().locateDeviceTreeRoot(), 0u);
    EXPECT_EQ(sim.driver().setClassInstallParams(0, false), 0u);
    EXPECT_EQ(sim.driver().callClassInstaller(0, false), 0xE000020Bu);
    EXPECT_EQ(sim.driver().setClassInstallParams(0, true), 0u);
    EXPECT_EQ(sim.driver().callClassInstaller(0, true), 0u);
    sim.open(0);
    EXPECT_EQ(sim.readReg(0, 0x20030), 0u); // the enable restarted the board
    const auto restarts = sim.logOf(RequestKind::Restart);
    ASSERT_EQ(restarts.size(), 5u);
    EXPECT_EQ(restarts[2].address, 3u);
    EXPECT_EQ(restarts[2].systemError, 0xE000020Bu);
}

TEST(SimFaults, ImageWritesHeldByAFaultEndWithTheTransferCancel)
{
    SimDriverHarness sim;
    sim.open(0);
    FaultRule r = rule(RequestKind::ImageWrite, FaultAction::NeverComplete);
    // A negative count sets no limit, so both writes below are held; the default would hold just
    // the first.
    r.count = -1;
    sim.driver().addFault(r);
    std::vector<std::uint8_t> data(4096, 1);
    auto first = sim.driver().writeImageData(sim.handle(0), data.data(), 4096);
    auto second = sim.driver().writeImageData(sim.handle(0), data.data(), 4096);
    ASSERT_EQ(first.systemError, port::kErrorIoPending);
    EXPECT_EQ(sim.driver().pendingRequests(0), 2);
    // One request on the handle ends both held writes, though it names neither.
    const auto cancel = SimDriverHarness::finish(
        sim.driver().deviceControl(sim.handle(0), port::IOCTL_TOLM_CANCEL_IMAGE_XFER, nullptr, 0, nullptr, 0));
    EXPECT_EQ(cancel.systemError, 0u);
    EXPECT_FALSE(cancel.pending); // the cancel itself is synchronous
    for (auto* result : {&first, &second}) {
        ASSERT_TRUE(result->pending->wait(0));
        EXPECT_EQ(result->pending->systemError(), port::kErrorOperationAborted);
    }
    EXPECT_EQ(sim.driver().imageBytesReceived(0), 0u);
}

TEST(SimFaults, RulesFromTheDescriptionAreArmedAtStart)
{
    std::string error;
    // The fault line stands above the sections and names b1 before [b1] appears, so a rule may
    // refer to a board defined further down.
    auto description = SimDescription::parse(
        "fault = board=b1 kind=ReadRegs address=0x1000C action=FailAtIssue error=1784 count=always\n"
        "[b0]\n[b1]\n",
        error);
    // Has to stop the test on failure, since the next line dereferences the description.
    ASSERT_TRUE(description) << error;
    SimDriverHarness sim(*description);
    sim.open(1);
    std::vector<std::uint32_t> values;
    EXPECT_EQ(sim.readRegs(1, 0x1000C, values, 1).systemError, 1784u);
    EXPECT_EQ(sim.readRegs(1, 0x1000C, values, 1).systemError, 1784u);
    // One register below the rule's single address, so it passes although count=always never runs
    // out.
    EXPECT_EQ(sim.readRegs(1, 0x10008, values, 1).systemError, 0u);
}
