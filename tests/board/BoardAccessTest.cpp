// Register and head-memory accesses against the simulated board: chunking, retries, busy poll, and every
// driver failure mapped to its status and message.

#include "SimBoardsFixture.h"
#include "board/BoardAccess.h"
#include "board/CTolmArray.h"
#include "board/DriverAccess.h"
#include "clock/Clock.h"

#include <gmock/gmock.h>

namespace tolm::test {
namespace {

using ::testing::HasSubstr;
using sim::FaultAction;
using sim::FaultRule;
using sim::RequestKind;

// One driver request cut down to the fields the chunking tests compare. The defaulted equality
// lets EXPECT_EQ compare whole vectors, so order and number of requests count as well as content.
struct ChunkRequest {
    std::uint32_t space, address, byteCount;
    bool operator==(const ChunkRequest&) const = default;
};

// GoogleTest picks this up to print a mismatch, giving for example {0x88000, 60, 16}. The switch
// to std::dec after the space keeps hex from carrying over into the address, the byte count and
// whatever is printed next.
std::ostream& operator<<(std::ostream& out, const ChunkRequest& r)
{
    return out << "{0x" << std::hex << r.space << ", " << std::dec << r.address << ", " << r.byteCount << "}";
}

// Raises the clock's pace while a test waits out a driver time-out.
class FastClock {
public:
    // The old scale is read in the initialiser list, before the body replaces it; read any later,
    // it would be the new scale that gets restored.
    explicit FastClock(double scale) : previous_(wax::Clock::instance().scale())
    {
        wax::Clock::instance().setScale(scale);
    }
    // The clock is one shared instance, so a scale left behind would speed up the tests that
    // follow.
    ~FastClock() { wax::Clock::instance().setScale(previous_); }

private:
    double previous_;
};

class BoardAccess : public SimBoardsFixture {
protected:
    // One board of the given head type, initialised, with an empty request log.
    CTolm& start(std::uint32_t headTypeCode = 1)
    {
        // EXPECT rather than ASSERT below, because ASSERT can only return from a void function and
        // this one returns a reference.
        installChain(1, headTypeCode);
        EXPECT_EQ(init(), tolmSuccess);
        // Has to come before the log is cleared: a request issued by the starting interrupt thread
        // after the clear would show up among the test's own requests.
        awaitInterruptThread(0);
        driver->clearRequestLog();
        return *lookupBoard(1);
    }

    // Requests of one kind sent to driver index 0, in the order they were logged. Other kinds are
    // dropped, so a test that cares how kinds interleave has to read the request log itself.
    std::vector<ChunkRequest> headRequests(RequestKind kind)
    {
        std::vector<ChunkRequest> out;
        for (auto& r : requests(kind, 0))
            out.push_back({r.space, r.address, r.byteCount});
        return out;
    }

    // Builds a rule for driver index 0 without installing it; the caller may narrow it, for
    // instance to an address, before handing it to addFault. The count is the number of requests
    // the rule hits, so 1 is used up by the first attempt and a retry gets through.
    FaultRule fault(RequestKind kind, FaultAction action, std::uint32_t systemError = 31, int count = 1)
    {
        FaultRule rule;
        rule.board = 0;
        rule.kind = kind;
        rule.action = action;
        rule.systemError = systemError;
        rule.count = count;
        return rule;
    }
};

// Words 60 to 159 are split at multiples of 64: 4 words (16 bytes) reach the first boundary, then
// come a full 64 words (256 bytes) and the last 32 (128 bytes), 100 words in all.
TEST_F(BoardAccess, HeadReadsAreSentInAlignedFamilyChunks)
{
    start(1);
    std::vector<u32> buffer(100);
    ASSERT_EQ(tolmReadHead(1, 60, buffer.data(), 100), tolmSuccess);
    EXPECT_EQ(headRequests(RequestKind::ReadHead),
              (std::vector<ChunkRequest>{{0x88000, 60, 16}, {0x88000, 64, 256}, {0x88000, 128, 128}}));
}

// The 2048 words go out as two requests of 1024 words. Each word takes four bytes in the buffer
// even in the 16-bit view, hence 4096 bytes, while the address counts words and moves on by 0x400.
TEST_F(BoardAccess, BrantorReadsThe16BitViewInKiloWordChunks)
{
    start(0x11223344);
    std::vector<u32> buffer(2048);
    ASSERT_EQ(tolmReadHead16(1, 0xCC0000, buffer.data(), 2048), tolmSuccess);
    EXPECT_EQ(headRequests(RequestKind::ReadHead),
              (std::vector<ChunkRequest>{{0x8C000, 0xCC0000, 4096}, {0x8C000, 0xCC0400, 4096}}));
}

TEST_F(BoardAccess, ReadRetriesThreeTimesPerCallThenSkipsAndFails)
{
    start(1);
    // Four failures use up the first attempt and its three retries, all at address 60. The rule is
    // then spent, so the chunks at 64 and 128 succeed at the first try.
    driver->addFault(fault(RequestKind::ReadHead, FaultAction::FailAtIssue, 31, 4));
    std::vector<u32> buffer(100);
    TolmStatus status = tolmSuccess;
    std::string out = captureStdout([&] { status = tolmReadHead(1, 60, buffer.data(), 100); });
    // The skipped first chunk leaves a hole: the read must not claim success.
    EXPECT_EQ(status, tolmDrvrFail);
    EXPECT_EQ(headRequests(RequestKind::ReadHead), (std::vector<ChunkRequest>{{0x88000, 60, 16},
                                                                              {0x88000, 60, 16},
                                                                              {0x88000, 60, 16},
                                                                              {0x88000, 60, 16},
                                                                              {0x88000, 64, 256},
                                                                              {0x88000, 128, 128}}));
    const std::string failure = "Error -1 return from tolmDriverReadHead: tolmNum 1, address 0x3c, size 16\n";
    const std::string driverMessages =
        "In tolmDriverReadHeadRam(), error2 31 \ntolmDriverReadHeadRam returns error3: 31\n";
    // Text printed by one failed attempt: the driver layer's two messages, then the caller's.
    // Address 0x3c is 60 and size 16 is the four-word first chunk.
    const std::string attempt = driverMessages + failure;
    // The fourth attempt is followed by the final error and not by another "retry read" line,
    // which pins the limit at three.
    EXPECT_THAT(out, HasSubstr(attempt + "retry read: 1\n" + attempt + "retry read: 2\n" + attempt + "retry read: 3\n" +
                               attempt + "\ntolm 1 : CTolm::readHead(0x3c, "));
    // The later chunks succeed in a call that has already retried, and that must not be announced
    // as a successful retry.
    EXPECT_THAT(out, ::testing::Not(HasSubstr("retry read successful")));
}

TEST_F(BoardAccess, MiddleChunkFailureIsReported)
{
    start(1);
    FaultRule rule = fault(RequestKind::ReadHead, FaultAction::FailAtIssue, 31, -1);
    // Limits the rule to the second chunk. The count of -1 makes it outlast the retries there,
    // while the chunks at 60 and 128 are untouched.
    rule.addressLow = rule.addressHigh = 64;
    driver->addFault(rule);
    std::vector<u32> buffer(100);
    TolmStatus status = tolmSuccess;
    captureStdout([&] { status = tolmReadHead(1, 60, buffer.data(), 100); });
    EXPECT_EQ(status, tolmDrvrFail);
    // The last request is the chunk after the failing one, so the loop went on, and its success
    // did not overwrite the earlier failure in the status.
    EXPECT_EQ(headRequests(RequestKind::ReadHead).back(), (ChunkRequest{0x88000, 128, 128}));
}

TEST_F(BoardAccess, RetrySuccessIsAnnounced)
{
    start(1);
    driver->addFault(fault(RequestKind::ReadHead, FaultAction::FailAtIssue, 31, 1));
    u32 word = 0;
    // Starts as a failure so that the check below passes only if the call itself reports success.
    TolmStatus status = tolmFailure;
    std::string out = captureStdout([&] { status = tolmReadHead(1, 0, &word, 1); });
    EXPECT_EQ(status, tolmSuccess);
    EXPECT_THAT(out, HasSubstr("retry read: 1\nretry read successful\n"));
}

// Unlike a failed request, a timed-out one is neither retried nor skipped. One request is logged
// instead of the three this range needs, and the status is the time-out's own.
TEST_F(BoardAccess, ReadTimeoutStopsTheLoopAtOnce)
{
    start(1);
    driver->addFault(fault(RequestKind::ReadHead, FaultAction::NeverComplete));
    std::vector<u32> buffer(100);
    TolmStatus status = tolmSuccess;
    std::string out;
    {
        // The inner block ends the faster pace before the checks run.
        FastClock fast(50);
        out = captureStdout([&] { status = tolmReadHead(1, 60, buffer.data(), 100); });
    }
    EXPECT_EQ(status, tolmDrvrReadTimeout);
    EXPECT_THAT(out, HasSubstr("Head read timeout.\n"));
    EXPECT_EQ(headRequests(RequestKind::ReadHead).size(), 1u);
    // The timed-out read must be gone from the driver by the time the call returns; if it were
    // still outstanding the count would be 2.
    EXPECT_EQ(driver->pendingRequests(0), 1) << "only the interrupt notification may stay pending";
}

// The 40 words go out as 32 (128 bytes) and 8 (32 bytes). After each chunk come rounds of a
// zero-byte write at the chunk's address and a status read, repeated until the head is no longer
// busy, and only then the next chunk.
TEST_F(BoardAccess, VeldenWriteDrainsTheHeadAfterEveryChunk)
{
    sim::SimDescription d;
    d.boards = {board(-1, 2)};
    // Set before install, which is why this test builds its own description instead of calling
    // start().
    d.boards[0].busyReadsAfterWrite = 2;
    install(std::move(d));
    ASSERT_EQ(init(), tolmSuccess);
    driver->clearRequestLog();

    std::vector<u32> data(40, 0xAB);
    ASSERT_EQ(lookupBoard(1)->writeHead(0, data.data(), 40, "test"), tolmSuccess);
    // Boils the log down to the order of events: "W32/0" is a head write at address 32 with 0
    // bytes, "S" a read of the status register at 0x80004. Other requests are left out.
    std::vector<std::string> sequence;
    for (auto& r : driver->requestLog()) {
        if (r.kind == RequestKind::WriteHead)
            sequence.push_back("W" + std::to_string(r.address) + "/" + std::to_string(r.byteCount));
        else if (r.kind == RequestKind::ReadRegs && r.address == 0x80004)
            sequence.push_back("S");
    }
    // Busy for two status reads after each chunk, clear on the third.
    EXPECT_EQ(sequence, (std::vector<std::string>{"W0/128", "W0/0", "S", "W0/0", "S", "W0/0", "S", "W32/32", "W32/0",
                                                  "S", "W32/0", "S", "W32/0", "S"}));
    // Word 39 is the last of the 40, so this shows the second chunk's data reached head memory.
    EXPECT_EQ(driver->headWord(0, port::kHeadSpace32, 39) & 0xFF, 0xABu);
}

TEST_F(BoardAccess, HeadThatNeverDrainsEndsTheWrite)
{
    sim::SimDescription d;
    d.boards = {board(-1, 1)};
    // So many busy status reads that the write's time-out ends the polling first.
    d.boards[0].busyReadsAfterWrite = 1 << 30;
    install(std::move(d));
    ASSERT_EQ(init(), tolmSuccess);
    std::vector<u32> data(4, 1);
    TolmStatus status = tolmSuccess;
    std::string out;
    {
        FastClock fast(1000);
        out = captureStdout([&] { status = lookupBoard(1)->writeHead(0, data.data(), 4, "test"); });
    }
    // A busy time-out is reported as the general driver failure, with the message telling it
    // apart.
    EXPECT_EQ(status, tolmDrvrFail);
    EXPECT_THAT(out, HasSubstr("Head write busy timeout. \n"));
    EXPECT_THAT(out, HasSubstr("CTolm::writeHead(0x0, "));
}

// Starting at address 1, the first chunk holds 63 words (252 bytes) to reach the boundary at 64,
// and the second the remaining 7 (28 bytes). No register read may appear, as polling would need
// one.
TEST_F(BoardAccess, SixteenBitWritePausesInsteadOfPolling)
{
    start(1);
    std::vector<u32> data(70, 3);
    ASSERT_EQ(tolmWriteHead16(1, 1, data.data(), 70), tolmSuccess);
    EXPECT_EQ(headRequests(RequestKind::WriteHead), (std::vector<ChunkRequest>{{0x8C000, 1, 252}, {0x8C000, 64, 28}}));
    EXPECT_TRUE(requests(RequestKind::ReadRegs, 0).empty());
}

// One row of the failure table: the fault to inject, and the status and output expected from the
// call that meets it. The message is matched as a substring, and clockScale is above 1 only in
// rows that wait out a time-out.
struct MappingCase {
    const char* name;
    RequestKind kind;
    FaultAction action;
    std::uint32_t systemError;
    TolmStatus status;
    std::string message;
    double clockScale;
};

// Found by GoogleTest through the argument's namespace; it makes failure reports show the row's
// name instead of a dump of the struct.
void PrintTo(const MappingCase& c, std::ostream* out)
{
    *out << c.name;
}

class AccessMapping : public BoardAccess, public ::testing::WithParamInterface<MappingCase> {};

TEST_P(AccessMapping, DriverFailureReachesTheCallerAsItsStatus)
{
    const MappingCase& c = GetParam();
    CTolm& b = start(1);
    // Four in a row outlast the head read's retries.
    driver->addFault(fault(c.kind, c.action, c.systemError, 4));
    u32 words[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    TolmStatus status = tolmSuccess;
    std::string out;
    {
        FastClock fast(c.clockScale);
        // Only the call that issues the faulted kind is made. The mask case goes straight to the
        // driver layer and so takes the zero-based driver index; the others go through the board
        // object and pass "test" as the caller's name, which one row expects back in the output.
        out = captureStdout([&] {
            switch (c.kind) {
            case RequestKind::ReadRegs: status = b.readRegs(0x0, words, 2, "test"); break;
            case RequestKind::WriteRegs: status = b.writeRegs(0x20004, words, 2, "test"); break;
            case RequestKind::ReadHead: status = b.readHead(0, words, 8, "test"); break;
            case RequestKind::WriteHead: status = b.writeHead(0, words, 8, "test"); break;
            case RequestKind::SetIrqMask: status = tolmDriverSetInterruptMask(0, 1, 2); break;
            default: FAIL();
            }
        });
    }
    EXPECT_EQ(status, c.status);
    EXPECT_THAT(out, HasSubstr(c.message));
    EXPECT_EQ(driver->pendingRequests(0), 1) << "only the interrupt notification may stay pending";
}

// The same fault at issue maps by system error: 1784 becomes tolmDrvrInvalidBuffer, 31 becomes
// tolmDrvrFail. Requests that never complete also end as tolmDrvrFail here. The head read's
// time-out has a status of its own and is covered by ReadTimeoutStopsTheLoopAtOnce.
const MappingCase kMappingCases[] = {
    {"RegReadFails", RequestKind::ReadRegs, FaultAction::FailAtIssue, 31, tolmDrvrFail,
     "In tolmDriverReadTolmRegSpace(), error2 31 \ntolmDriverReadTolmRegSpace returns error3: 31\n", 1},
    {"RegReadBadUserBuffer", RequestKind::ReadRegs, FaultAction::FailAtIssue, 1784, tolmDrvrInvalidBuffer,
     "In tolmDriverReadTolmRegSpace(), error2 1784 \n", 1},
    {"RegReadShort", RequestKind::ReadRegs, FaultAction::ShortAnswer, 31, tolmDrvrFail,
     "tolmDriverReadTolmRegSpace returns error3: ", 1},
    {"RegReadNeverCompletes", RequestKind::ReadRegs, FaultAction::NeverComplete, 31, tolmDrvrFail,
     "Register read timeout.\n", 10000},
    {"RegWriteFails", RequestKind::WriteRegs, FaultAction::FailAtIssue, 31, tolmDrvrFail,
     "In tolmDriverWriteTolmRam(), error2 31 \n", 1},
    {"RegWriteBadUserBuffer", RequestKind::WriteRegs, FaultAction::FailAtIssue, 1784, tolmDrvrInvalidBuffer,
     "called by test() returned tolmDrvrInvalidBuffer(-105)", 1},
    {"RegWriteNeverCompletes", RequestKind::WriteRegs, FaultAction::NeverComplete, 31, tolmDrvrFail,
     "Register write timeout.\n", 10000},
    {"HeadReadShort", RequestKind::ReadHead, FaultAction::ShortAnswer, 31, tolmDrvrFail,
     "tolmDriverReadHeadRam returns error3: ", 1},
    {"HeadReadBadUserBuffer", RequestKind::ReadHead, FaultAction::FailAtIssue, 1784, tolmDrvrInvalidBuffer,
     "In tolmDriverReadHeadRam(), error2 1784 \n", 1},
    {"HeadWriteFails", RequestKind::WriteHead, FaultAction::FailAtIssue, 31, tolmDrvrFail,
     "In tolmDriverWriteHeadRam(), error2 31 \nError return from tolmDriverWriteHeadRam -1\n", 1},
    {"HeadWriteNeverCompletes", RequestKind::WriteHead, FaultAction::NeverComplete, 31, tolmDrvrFail,
     "Head write timeout. \n", 1000},
    {"MaskFails", RequestKind::SetIrqMask, FaultAction::FailAtIssue, 31, tolmDrvrFail,
     "In tolmDriverSetInterruptMask(), error2 31 \n", 1},
    {"MaskBadUserBuffer", RequestKind::SetIrqMask, FaultAction::FailAtIssue, 1784, tolmDrvrInvalidBuffer,
     "In tolmDriverSetInterruptMask(), error2 1784 \n", 1},
};

// The row name becomes part of the test name, so names must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Faults, AccessMapping, ::testing::ValuesIn(kMappingCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BoardAccess, NullBuffersAndBadBoardNumbersDoNoIo)
{
    CTolm& b = start(1);
    u32 word = 0;
    // With one board installed only number 1 is valid. These lie below the range, above it, and at
    // 2, the first number past the last board.
    for (int number : {0, 17, -3, 2}) {
        EXPECT_EQ(tolmReadTolm(number, 0, &word, 1), tolmFailure) << number;
        EXPECT_EQ(tolmReadHead(number, 0, &word, 1), tolmFailure) << number;
        u32 version[5] = {};
        EXPECT_EQ(tolmGetVersionInfo(number, version), tolmFailure) << number;
        // A bad board number is refused without printing anything, unlike the null buffers below.
        EXPECT_EQ(captureStdout([&] { EXPECT_EQ(tolmSetIrqHandler(number, nullptr, 1, 1, nullptr), tolmFailure); }),
                  "");
    }
    std::string out = captureStdout([&] {
        EXPECT_EQ(b.writeRegs(0x20000, nullptr, 1, nullptr), tolmNullPtrProvided);
        EXPECT_EQ(b.readHead16(0, nullptr, 1, "x"), tolmNullPtrProvided);
        // 0x80000000 words are 0x200000000 bytes, which wraps to 0 in 32 bits; the count must be
        // refused rather than sent as an empty request.
        EXPECT_EQ(tolmReadTolm(1, 0, &word, 0x80000000u), tolmFailure);
    });
    // A null caller name is printed as "unknown".
    EXPECT_THAT(out, HasSubstr("tolm 1 : CTolm::writeRegs(0x20000, (nil)(?), 1) called by unknown() returned "
                               "tolmNullPtrProvided(-18)"));
    EXPECT_THAT(out, HasSubstr("tolm 1 : CTolm::readHead16(0x0, (nil), 1) called by x() returned "
                               "tolmNullPtrProvided(-18)"));
    // start() emptied the log, so one request from any call above would show here: the arguments
    // are checked before the driver is used.
    EXPECT_TRUE(driver->requestLog().empty());
}

TEST_F(BoardAccess, DriverLayerEdges)
{
    start(1);
    // A handle that is already open stays as it was; indexes beyond the table are refused.
    EXPECT_EQ(tolmOpenBoard(0), -9);
    EXPECT_TRUE(driver->isOpen(0));
    EXPECT_EQ(tolmOpenBoard(1), -2);
    EXPECT_EQ(tolmCloseBoard(5), -2);
    EXPECT_EQ(tolmDriverSetInterruptMask(3, 0, 0), tolmDrvrBadDeviceInstance);
    // Space, address and byte count; the 4 bytes match the single word passed as the buffer.
    port::TolmHeadRamRequest request{port::kHeadSpace32, 0, 4};
    u32 word = 0;
    std::string out = captureStdout([&] { EXPECT_EQ(tolmDriverReadHeadRam(4, &request, &word, 4), -2); });
    EXPECT_EQ(out, "tolmDriverReadHeadRam instance: 4, numInstances: 1\n");
}

} // namespace
} // namespace tolm::test
