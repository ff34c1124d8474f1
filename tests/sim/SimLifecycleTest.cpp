// Discovery, open, close and the malformed requests of the simulated driver.

#include "SimDriverHarness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <unistd.h>

using namespace tolm;
using namespace tolm::sim;
using namespace tolm::sim::test;

namespace {

// Asks for indices from 0 upwards until the driver answers anything but Found. The loop has no
// bound of its own, so the length of the result is the driver's doing. endError is whatever the
// last, refused call left there, which lets a caller tell a normal end from a failure. A set that
// fails to open is recorded but does not stop the walk.
std::vector<std::string> discover(SimBoardDriver& driver, std::uint32_t& endError)
{
    std::vector<std::string> paths;
    EXPECT_TRUE(driver.openInterfaceSet());
    for (std::uint32_t i = 0;; ++i) {
        std::string path;
        if (driver.enumerateInterface(i, path, endError) != port::EnumerateOutcome::Found)
            break;
        paths.push_back(path);
    }
    driver.closeInterfaceSet();
    return paths;
}

} // namespace

TEST(SimLifecycle, DiscoveryListsEveryPresentBoardInDescriptionOrder)
{
    SimBoardDriver mixed(load("mixed.sim"));
    std::uint32_t endError = 0;
    EXPECT_EQ(discover(mixed, endError), (std::vector<std::string>{"sim:brantor", "sim:velden", "sim:quarlin"}));
    EXPECT_EQ(endError, port::kErrorNoMoreItems);
    EXPECT_EQ(mixed.presentDeviceCount(), 3);

    SimBoardDriver seventeen(load("seventeen.sim"));
    const auto paths = discover(seventeen, endError);
    ASSERT_EQ(paths.size(), 17u); // the library, not the driver, stops at sixteen
    EXPECT_EQ(paths[16], "sim:board16");

    // A machine without boards still has an interface set: it opens, the first index already ends
    // the walk with kErrorNoMoreItems, and the count is 0. With noDeviceSet below, the opening
    // itself fails and the count is -1, so a caller can tell the two cases apart.
    SimBoardDriver none(load("none.sim"));
    EXPECT_TRUE(discover(none, endError).empty());
    EXPECT_EQ(endError, port::kErrorNoMoreItems);
    EXPECT_EQ(none.presentDeviceCount(), 0);

    auto noSet = load("none.sim");
    noSet.noDeviceSet = true;
    SimBoardDriver missing(noSet);
    EXPECT_FALSE(missing.openInterfaceSet());
    EXPECT_EQ(missing.presentDeviceCount(), -1);
}

TEST(SimLifecycle, VersionRecordHasTheDriversLayout)
{
    auto description = SimDescription::defaultMachine();
    // The text starts at byte 29 and has 64 bytes, the last for its terminator, so 63 of the 70
    // characters survive. That field ends at byte 93; the record is 96 bytes long.
    description.driverText = std::string(70, 'x'); // longer than the record keeps
    SimDriverHarness sim(description);
    sim.open(0);
    std::uint8_t record[96];
    // The fill is non-zero so that a terminator the driver failed to write shows up: the string
    // checks below would run on into 0xCC bytes instead of stopping at a lucky zero.
    std::memset(record, 0xCC, sizeof record);
    const Done done = SimDriverHarness::finish(
        sim.driver().deviceControl(sim.handle(0), port::IOCTL_TOLM_GET_VERSION, nullptr, 0, record, 96));
    EXPECT_EQ(done.systemError, 0u);
    EXPECT_EQ(done.bytes, 96u);
    EXPECT_FALSE(done.pending);
    std::uint32_t major = 0, minor = 0;
    std::memcpy(&major, record, 4);
    std::memcpy(&minor, record + 4, 4);
    EXPECT_EQ(major, 2u);
    EXPECT_EQ(minor, 5u);
    EXPECT_STREQ(reinterpret_cast<const char*>(record + 8), "Mar 14 2019");
    EXPECT_STREQ(reinterpret_cast<const char*>(record + 20), "10:00:00");
    EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(record + 29)), 63u); // terminated within 64 bytes

    // One byte less than the record must be refused as a whole, not answered with a shortened
    // record.
    std::uint8_t small[95];
    EXPECT_EQ(SimDriverHarness::finish(
                  sim.driver().deviceControl(sim.handle(0), port::IOCTL_TOLM_GET_VERSION, nullptr, 0, small, 95))
                  .systemError,
              port::kErrorInsufficientBuffer);
}

TEST(SimLifecycle, MalformedRequestsFailAtIssueWithTheirSystemError)
{
    SimDriverHarness sim;
    sim.open(0);
    auto& driver = sim.driver();
    const auto h = sim.handle(0);
    std::uint32_t out[4] = {};
    // A register request is an 8-byte record, address and byte count, followed by the words to
    // write. A head request has 12 bytes before its data, as it also names the head space. The
    // input sizes in the table follow from this: writeShort is 8 + 4 = 12 bytes while its count
    // field promises 8 bytes of data.
    const auto read4 = regRequest(0x0, {}, 16);
    const auto oddCount = regRequest(0x0, {}, 6);
    const auto writeShort = regRequest(0x20000, {1}, 8); // claims two words, carries one
    const auto badSpace = headRequest(0x12345, 0, {}, 4);
    // Each row spoils one thing and keeps the rest valid, so the error can only come from that.
    // For example, the second row asks for 16 bytes with a complete record but offers room for 12.
    // The errors are Windows system codes: 87 invalid parameter, 122 insufficient buffer, 1784
    // invalid user buffer, 1 invalid function.
    const struct {
        const char* what;
        std::uint32_t code;
        const void* in;
        std::uint32_t inBytes;
        void* out;
        std::uint32_t outBytes;
        std::uint32_t error;
    } cases[] = {
        {"short record", port::IOCTL_TOLM_READ_REGS, read4.data(), 7, out, 16, 87},
        {"answer too small", port::IOCTL_TOLM_READ_REGS, read4.data(), 8, out, 12, 122},
        {"no answer buffer", port::IOCTL_TOLM_READ_REGS, read4.data(), 8, nullptr, 16, 1784},
        {"count not whole words", port::IOCTL_TOLM_READ_REGS, oddCount.data(), 8, out, 16, 87},
        {"write data missing", port::IOCTL_TOLM_WRITE_REGS, writeShort.data(), 12, nullptr, 0, 87},
        {"unknown head space", port::IOCTL_TOLM_READ_HEAD_RAM, badSpace.data(), 12, out, 4, 87},
        {"notify without answer", port::IOCTL_TOLM_IRQ_NOTIFY, out, 4, nullptr, 0, 1784},
        {"unknown control code", 0x8400A0FC, nullptr, 0, nullptr, 0, 1},
    };
    // A request refused at issue must carry no pending object, since nothing would ever complete
    // it and a caller waiting on it would hang.
    for (const auto& c : cases) {
        const auto result = driver.deviceControl(h, c.code, c.in, c.inBytes, c.out, c.outBytes);
        EXPECT_EQ(result.systemError, c.error) << c.what;
        EXPECT_FALSE(result.pending) << c.what;
    }
    // The refused short write must not store the one word it did carry.
    EXPECT_EQ(driver.writtenReg(0, 0x20000), 0u);
    // The request itself is well formed here, so error 6, invalid handle, is due to the handle
    // alone.
    EXPECT_EQ(driver.deviceControl(12345, port::IOCTL_TOLM_READ_REGS, read4.data(), 8, out, 16).systemError, 6u);
    // A code the driver does not know is still logged, under the kind Unknown and with its raw
    // value.
    EXPECT_EQ(sim.logOf(RequestKind::Unknown).at(0).code, 0x8400A0FCu);
}

TEST(SimLifecycle, CloseAbortsEveryPendingRequestOfItsHandleOnly)
{
    SimDriverHarness sim;
    const auto first = sim.open(0);
    std::uint32_t error = 0;
    const auto second = sim.driver().open("sim:board0", error); // shared open, as the real driver allows
    ASSERT_NE(second, port::kInvalidHandle);
    // Reads normally complete by themselves, which would leave nothing for close to abort. The
    // rule holds back the reads of both handles; the notification stays pending anyway, as no
    // source changes.
    FaultRule hang;
    hang.action = FaultAction::NeverComplete;
    hang.count = -1;
    hang.kind = RequestKind::ReadRegs;
    sim.driver().addFault(hang);

    std::uint32_t answers[3] = {};
    const auto request = regRequest(0x0, {}, 4);
    auto onFirst = sim.driver().deviceControl(first, port::IOCTL_TOLM_READ_REGS, request.data(), 8, &answers[0], 4);
    auto onSecond = sim.driver().deviceControl(second, port::IOCTL_TOLM_READ_REGS, request.data(), 8, &answers[1], 4);
    const std::uint32_t sources = 0x3030050;
    auto notify = sim.driver().deviceControl(first, port::IOCTL_TOLM_IRQ_NOTIFY, &sources, 4, &answers[2], 4);
    // The count is kept per board, not per handle: two requests of the first handle and one of the
    // second.
    EXPECT_EQ(sim.driver().pendingRequests(0), 3);

    // The aborts are done by the time close returns, so a wait of 0 ms is enough to see them. Only
    // the read issued through the second handle goes on.
    sim.driver().close(first);
    for (auto* result : {&onFirst, &notify}) {
        ASSERT_TRUE(result->pending->wait(0));
        EXPECT_EQ(result->pending->systemError(), port::kErrorOperationAborted);
    }
    EXPECT_FALSE(onSecond.pending->wait(0));
    // The board counts as open until its last handle is closed.
    EXPECT_TRUE(sim.driver().isOpen(0));
    EXPECT_EQ(sim.driver().deviceControl(first, port::IOCTL_TOLM_READ_REGS, request.data(), 8, answers, 4).systemError,
              6u); // the closed handle is gone
    sim.driver().close(second);
    EXPECT_EQ(onSecond.pending->systemError(), port::kErrorOperationAborted);
    EXPECT_FALSE(sim.driver().isOpen(0));
    EXPECT_EQ(sim.driver().pendingRequests(0), 0);
}

// The caller owns the pending object, so it must stay usable after the driver is destroyed.
// Destruction has to abort the request as close does; otherwise the unlimited wait below would
// hang the test.
TEST(SimLifecycle, PendingRequestsOutliveTheDriverSafely)
{
    auto driver = std::make_unique<SimBoardDriver>(SimDescription::defaultMachine());
    std::uint32_t error = 0;
    const auto handle = driver->open("sim:board1", error);
    const std::uint32_t sources = 0x10;
    std::uint32_t answer = 0;
    auto notify = driver->deviceControl(handle, port::IOCTL_TOLM_IRQ_NOTIFY, &sources, 4, &answer, 4);
    driver.reset();
    ASSERT_TRUE(notify.pending->wait(-1));
    EXPECT_EQ(notify.pending->systemError(), port::kErrorOperationAborted);
}

// With answerAtIssue a plain read or write is finished when the issuing call returns: the byte
// count and the data are already there and no pending object is handed out. The log must record
// such a request with its data all the same.
TEST(SimLifecycle, AnswerAtIssueCompletesPlainRequestsWithoutAPendingRequest)
{
    auto description = SimDescription::defaultMachine();
    description.answerAtIssue = true;
    SimDriverHarness sim(description);
    sim.open(0);
    const Done write = sim.writeRegs(0, 0x20024, {9});
    EXPECT_FALSE(write.pending);
    std::vector<std::uint32_t> values;
    const Done read = sim.readRegs(0, 0x20024, values, 1);
    EXPECT_FALSE(read.pending);
    EXPECT_EQ(read.bytes, 4u);
    EXPECT_EQ(values[0], 9u);
    EXPECT_EQ(sim.logOf(RequestKind::ReadRegs)[0].data, values);
}

TEST(SimLifecycle, ImageDataIsCapturedPerBoard)
{
    // The process id keeps test runs at the same time from sharing one capture file.
    const auto capture = std::filesystem::temp_directory_path() / ("simcapture-" + std::to_string(::getpid()));
    {
        // The old content must not show up in the final comparison, which proves that a capture
        // starts its file anew. The temporary stream closes at the end of the statement, before
        // the driver opens the file.
        std::ofstream(capture) << "left over from an earlier run";
    }
    auto description = SimDescription::defaultMachine();
    description.boards[1].captureFile = capture.string();
    {
        // The harness lives in its own block so that the driver is gone before the file is read
        // back.
        SimDriverHarness sim(description);
        sim.open(0);
        sim.open(1);
        const std::string a = "first pass ", b = "second pass";
        SimDriverHarness::finish(
            sim.driver().writeImageData(sim.handle(1), a.data(), static_cast<std::uint32_t>(a.size())));
        // This write to board 0 sits between the two for board 1. Its text must be absent from
        // board 1's capture and from its byte count, 11 + 11 = 22.
        SimDriverHarness::finish(
            sim.driver().writeImageData(sim.handle(0), a.data(), static_cast<std::uint32_t>(a.size())));
        SimDriverHarness::finish(
            sim.driver().writeImageData(sim.handle(1), b.data(), static_cast<std::uint32_t>(b.size())));
        EXPECT_EQ(sim.driver().imageBytesReceived(1), a.size() + b.size());
        // The log covers all boards in issue order, so index 1 is the second of the three writes.
        EXPECT_EQ(sim.logOf(RequestKind::ImageWrite).at(1).board, 0);
    }
    std::ifstream in(capture, std::ios::binary);
    const std::string captured{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::filesystem::remove(capture);
    EXPECT_EQ(captured, "first pass second pass");
}

// Five writes against a limit of three leave the records of the values 2, 3 and 4, oldest first,
// with consecutive sequence numbers.
TEST(SimLifecycle, RequestLogKeepsTheNewestRecordsUpToItsLimit)
{
    auto description = SimDescription::defaultMachine();
    description.logLimit = 3;
    SimDriverHarness sim(description);
    sim.open(0);
    for (std::uint32_t i = 0; i < 5; ++i)
        sim.writeRegs(0, 0x20024, {i});
    const auto log = sim.driver().requestLog();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[2].data, (std::vector<std::uint32_t>{4}));
    EXPECT_EQ(log[2].sequence, log[0].sequence + 2);
    sim.driver().clearRequestLog();
    EXPECT_TRUE(sim.driver().requestLog().empty());
    // Clearing drops the records but not the numbering: the next request gets the number after the
    // last one logged, so a reader can still order records from before and after.
    sim.writeRegs(0, 0x20024, {5});
    EXPECT_EQ(sim.driver().requestLog().at(0).sequence, log[2].sequence + 1);
}

// The capture's folder does not exist, so the file cannot be opened for writing. The error stands
// in the result of the issuing call, and neither the transferred bytes nor the board's total may
// count data that was not captured.
TEST(SimLifecycle, ImageWriteFailsWhenItsCaptureCannotBeWritten)
{
    auto description = SimDescription::defaultMachine();
    description.boards[0].captureFile = "/nonexistent-folder/capture.bin";
    SimDriverHarness sim(description);
    sim.open(0);
    const std::uint8_t data[4] = {1, 2, 3, 4};
    const auto result = sim.driver().writeImageData(sim.handle(0), data, 4);
    EXPECT_EQ(result.systemError, 29u); // ERROR_WRITE_FAULT: the capture is not silently lost
    EXPECT_EQ(result.bytesTransferred, 0u);
    EXPECT_EQ(sim.driver().imageBytesReceived(0), 0u);
}
