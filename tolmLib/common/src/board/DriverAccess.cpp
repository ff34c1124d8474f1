/*
 * Runs requests against the boards through a driver port and keeps the table of paths and handles
 * those requests index. tolmDiscover fills the paths and publishes the count, and tolmOpenBoard
 * turns a path into a handle. The blocking requests then check the index and go through transact,
 * which issues, waits up to a limit and turns the outcome into a driver code. The interrupt
 * notification and the image write bypass transact and hand the pending request to their caller.
 * After release the count is 0, so indexes are refused until the next discovery.
 */
#include "board/DriverAccess.h"

#include <cstdio>

namespace tolm {

using namespace port;

namespace {

// The texts one kind of request prints; null where the request has no such message.
struct RequestTexts {
    // error2 and error3 are used as printf formats with one int, the system error, so each needs
    // exactly one %d. The other two are printed as plain text.
    const char* error2;
    const char* error3; // reads only: the answer was not what was asked
    const char* timeout;
    const char* canceled;
};

constexpr RequestTexts kRegRead{"In tolmDriverReadTolmRegSpace(), error2 %d \n",
                                "tolmDriverReadTolmRegSpace returns error3: %d\n", "Register read timeout.\n",
                                "Canceled IOCTL_TOLM_READ_REGS\n"};
constexpr RequestTexts kRegWrite{"In tolmDriverWriteTolmRam(), error2 %d \n", nullptr, "Register write timeout.\n",
                                 "Canceled IOCTL_TOLM_WRITE_REGS\n"};
constexpr RequestTexts kHeadRead{"In tolmDriverReadHeadRam(), error2 %d \n",
                                 "tolmDriverReadHeadRam returns error3: %d\n", "Head read timeout.\n",
                                 "Canceled IOCTL_TOLM_READ_HEAD_RAM\n"};
constexpr RequestTexts kHeadWrite{"In tolmDriverWriteHeadRam(), error2 %d \n", nullptr, "Head write timeout. \n",
                                  "Canceled IOCTL_TOLM_WRITE_HEAD_RAM\n"};
constexpr RequestTexts kIrqMask{"In tolmDriverSetInterruptMask(), error2 %d \n", nullptr, "Interrupt mask timeout.\n",
                                "Canceled IOCTL_TOLM_SET_IRQ_MASK\n"};
constexpr RequestTexts kVersion{nullptr, nullptr, "Driver version timeout.\n", nullptr};

// Only the invalid-buffer error keeps a code of its own. Everything else becomes kFail, including
// kErrorSuccess, which gets here when a read succeeded but returned the wrong number of bytes.
int failureCode(std::uint32_t systemError)
{
    return systemError == kErrorInvalidUserBuffer ? drv::kInvalidBuffer : drv::kFail;
}

// Bounds the index by the discovered count, which never exceeds kMaxBoards, so an accepted index
// stays inside entries. With 2 boards, 0 and 1 pass; before discovery nothing does. It does not
// tell whether the board is open.
bool validIndex(std::uint32_t driverIndex)
{
    return driverIndex < TolmDeviceTable::instance().deviceCount.load();
}

// One request in the driver's overlapped pattern: issue, wait (bounded), check what came back.
// `lastError` receives the system error the request ended with.
int transact(std::uint32_t driverIndex, std::uint32_t code, const void* in, std::uint32_t inBytes, void* out,
             std::uint32_t outBytes, bool isRead, std::int64_t timeoutMs, int timeoutCode, const RequestTexts& texts,
             std::uint32_t* lastError = nullptr, std::uint32_t* bytesOut = nullptr)
{
    auto& table = TolmDeviceTable::instance();
    BoardDriverPort* driver = table.port();
    if (!driver)
        return drv::kBadDeviceInstance;
    // Indexed without a check: callers must have passed validIndex first.
    DeviceHandle handle = table.entries[driverIndex].handle.load();

    IoResult issued = driver->deviceControl(handle, code, in, inBytes, out, outBytes);
    std::uint32_t systemError = issued.systemError;
    std::uint32_t bytes = issued.bytesTransferred;
    bool failedAtIssue = false;
    // A request that completed at once skips this branch and keeps the error and byte count taken
    // from the issue result.
    if (systemError == kErrorIoPending && issued.pending) {
        if (!issued.pending->wait(timeoutMs)) {
            if (texts.timeout)
                std::printf("%s", texts.timeout);
            // Cancel this request only: cancelling all of the handle's I/O would also abort the interrupt
            // thread's notification and other threads' requests. Destroying the request cancels it and
            // waits until the driver no longer touches our buffers.
            issued.pending.reset();
            if (texts.canceled)
                std::printf("%s", texts.canceled);
            // The timeout path returns here without writing bytesOut, so a caller that reads it
            // must preset it.
            if (lastError)
                *lastError = kErrorOperationAborted;
            return timeoutCode;
        }
        systemError = issued.pending->systemError();
        bytes = issued.pending->bytesTransferred();
    } else if (systemError != kErrorSuccess) {
        // Remembers that error2 was already handled here, so that the write check below does not
        // print the same failure twice.
        failedAtIssue = true;
        if (systemError == kErrorIoPending)
            systemError = kErrorGenFailure; // pending without a request to wait on: nothing will come
        if (texts.error2)
            std::printf(texts.error2, static_cast<int>(systemError));
    }
    if (lastError)
        *lastError = systemError;
    if (bytesOut)
        *bytesOut = bytes;

    if (isRead) {
        // A read must fill the whole output buffer. If 64 bytes were asked for and 60 came back
        // without an error, error3 prints 0 and the result is kFail.
        if (systemError != kErrorSuccess || bytes != outBytes) {
            if (texts.error3)
                std::printf(texts.error3, static_cast<int>(systemError));
            return failureCode(systemError);
        }
        return drv::kSuccess;
    }
    if (systemError != kErrorSuccess) {
        // A write that completed with an error failed, even though it was accepted at first.
        if (!failedAtIssue && texts.error2)
            std::printf(texts.error2, static_cast<int>(systemError));
        return failureCode(systemError);
    }
    return drv::kSuccess;
}

} // namespace

// The function-local static is built on first use, and the private constructor keeps other code
// from making a second table.
TolmDeviceTable& TolmDeviceTable::instance()
{
    static TolmDeviceTable table;
    return table;
}

// Fetches the port once and keeps it, so later calls share it until release. The plain port()
// accessor never fetches one and gives null before this has run.
BoardDriverPort& TolmDeviceTable::acquirePort()
{
    if (!port_)
        port_ = currentDriverPort();
    return *port_;
}

void TolmDeviceTable::release()
{
    // The count goes to 0 first, so validIndex refuses new requests before the handles and the
    // port are dropped.
    deviceCount.store(0);
    discovered.store(0);
    for (auto& entry : entries) {
        entry.path.clear();
        // The handle is overwritten, not closed, so one still open at this point would be lost.
        entry.handle.store(kInvalidHandle);
    }
    port_.reset();
}

// Answers -1 only when the device tree root cannot be located or the devices cannot be counted.
// Errors on single devices are printed and the loop goes on, so 0 does not mean that every device
// restarted.
int restartBoardDevices()
{
    BoardDriverPort& driver = TolmDeviceTable::instance().acquirePort();
    if (std::uint32_t code = driver.locateDeviceTreeRoot()) {
        std::printf("CM_Locate_DevNode failed: %x\n", code);
        return -1;
    }
    // A failed re-enumeration is only reported; the devices already present are still restarted.
    if (std::uint32_t code = driver.reenumerateDeviceTree())
        std::printf("CM_Reenumerate_DevNode failed: %x\n", code);
    int devices = driver.presentDeviceCount();
    if (devices < 0) {
        std::printf("INVALID_HANDLE_VALUE\n");
        return -1;
    }
    for (int device = 0; device < devices; ++device) {
        // Disables, then enables. The continue below skips only the current step, so a device
        // whose disable failed is still asked to enable.
        for (bool enable : {false, true}) {
            if (std::uint32_t error = driver.setClassInstallParams(device, enable)) {
                std::printf("Error doing SetupDiSetClassInstallParams: %ul\n", error);
                continue;
            }
            if (std::uint32_t error = driver.callClassInstaller(device, enable))
                std::printf("Error: SetupDiCallClassInstaller:%ul\n", error);
        }
    }
    return 0;
}

TolmStatus tolmDiscover(std::uint32_t* numBoards)
{
    auto& table = TolmDeviceTable::instance();
    // Taken back before anything else, so that during enumeration, and after a failure, no index
    // is valid.
    table.deviceCount.store(0);
    table.discovered.store(0);
    for (auto& entry : table.entries)
        entry.path.clear();
    *numBoards = 0;

    BoardDriverPort& driver = table.acquirePort();
    if (!driver.openInterfaceSet())
        return tolmDrvrBadDeviceHandle;

    TolmStatus result = tolmSuccess;
    std::uint32_t taken = 0;
    // The limit is on boards taken, so a sixteenth find ends the loop without asking for another.
    // Index and taken rise together, because any outcome but Found leaves the loop.
    for (std::uint32_t index = 0; taken < kMaxBoards; ++index) {
        std::string path;
        std::uint32_t systemError = 0;
        EnumerateOutcome outcome = driver.enumerateInterface(index, path, systemError);
        if (outcome == EnumerateOutcome::Found) {
            table.entries[taken++].path = path;
            continue;
        }
        // The breaks inside the cases leave only the switch; the one after it ends the loop. An
        // outcome not listed keeps tolmSuccess, so finding no interface at all that way is a
        // success with 0 boards.
        switch (outcome) {
        case EnumerateOutcome::SizeQueryUnexpected: result = tolmDrvrFail; break;
        case EnumerateOutcome::AllocationFailed: result = tolmDriverMemoryError; break;
        case EnumerateOutcome::DetailFetchFailed: result = tolmDrvrDeviceInfoError; break;
        case EnumerateOutcome::EnumerationError: result = tolmNoBoardsFound; break;
        default: break;
        }
        break;
    }
    // Closed before the result is looked at, so that both the failure and the success path release
    // the set.
    driver.closeInterfaceSet();
    if (result != tolmSuccess) {
        // Drops the paths found before the error: if the third interface fails, the first two are
        // not kept.
        for (auto& entry : table.entries)
            entry.path.clear();
        return result;
    }
    // The count is stored before the flag, so a thread that sees discovered as 1 also sees the
    // final count and paths.
    table.deviceCount.store(taken);
    table.discovered.store(1);
    *numBoards = taken;
    return tolmSuccess;
}

int tolmOpenBoard(std::uint32_t driverIndex)
{
    auto& table = TolmDeviceTable::instance();
    if (!validIndex(driverIndex))
        return drv::kBadDeviceInstance;
    TolmDeviceEntry& entry = table.entries[driverIndex];
    // An open board is refused, because storing a second handle would lose the first.
    if (entry.handle.load() != kInvalidHandle)
        return drv::kDeviceInUse;
    std::uint32_t systemError = 0;
    DeviceHandle handle = table.acquirePort().open(entry.path, systemError);
    if (handle == kInvalidHandle)
        return drv::kBadDeviceHandle;
    entry.handle.store(handle);
    return drv::kSuccess;
}

int tolmCloseBoard(std::uint32_t driverIndex)
{
    auto& table = TolmDeviceTable::instance();
    if (!validIndex(driverIndex))
        return drv::kBadDeviceInstance;
    // Taking the handle out and marking the board closed is one atomic step, so of two closing
    // callers only one gets the real handle. Closing a board that is not open does nothing and
    // succeeds.
    DeviceHandle handle = table.entries[driverIndex].handle.exchange(kInvalidHandle);
    if (handle != kInvalidHandle && table.port())
        table.port()->close(handle);
    return drv::kSuccess;
}

int tolmDriverReadTolmRegSpace(std::uint32_t driverIndex, const TolmRegRequest* request, void* out,
                               std::uint32_t byteCount)
{
    if (!validIndex(driverIndex))
        return drv::kBadDeviceInstance;
    return transact(driverIndex, IOCTL_TOLM_READ_REGS, request, sizeof *request, out, byteCount, true,
                    kRegisterTimeoutMs, drv::kFail, kRegRead);
}

// The request header and its data travel as one input buffer of totalBytes. There is no output, so
// success depends on the system error alone.
int tolmDriverWriteTolmRegSpace(std::uint32_t driverIndex, const void* requestWithData, std::uint32_t totalBytes)
{
    if (!validIndex(driverIndex))
        return drv::kBadDeviceInstance;
    return transact(driverIndex, IOCTL_TOLM_WRITE_REGS, requestWithData, totalBytes, nullptr, 0, false,
                    kRegisterTimeoutMs, drv::kFail, kRegWrite);
}

int tolmDriverReadHeadRam(std::uint32_t driverIndex, const TolmHeadRamRequest* request, void* out,
                          std::uint32_t byteCount)
{
    if (!validIndex(driverIndex)) {
        std::printf("%s instance: %d, numInstances: %d\n", "tolmDriverReadHeadRam", static_cast<int>(driverIndex),
                    static_cast<int>(TolmDeviceTable::instance().deviceCount.load()));
        return drv::kBadDeviceInstance;
    }
    // Unlike the other blocking requests, a timeout here has its own code, kReadTimeout, so
    // callers can tell a slow head from a failed request.
    return transact(driverIndex, IOCTL_TOLM_READ_HEAD_RAM, request, sizeof *request, out, byteCount, true,
                    kHeadReadTimeoutMs, drv::kReadTimeout, kHeadRead);
}

int tolmDriverWriteHeadRam(std::uint32_t driverIndex, const void* requestWithData, std::uint32_t totalBytes)
{
    if (!validIndex(driverIndex))
        return drv::kBadDeviceInstance;
    return transact(driverIndex, IOCTL_TOLM_WRITE_HEAD_RAM, requestWithData, totalBytes, nullptr, 0, false,
                    kHeadWriteTimeoutMs, drv::kFail, kHeadWrite);
}

TolmStatus tolmDriverSetInterruptMask(std::uint32_t driverIndex, std::uint32_t rising, std::uint32_t falling)
{
    if (!validIndex(driverIndex))
        return tolmDrvrBadDeviceInstance;
    // A local is enough for the driver to read from, because transact returns only once the
    // request has ended or been destroyed.
    TolmIrqMaskRequest request{rising, falling};
    std::uint32_t systemError = 0;
    int code = transact(driverIndex, IOCTL_TOLM_SET_IRQ_MASK, &request, sizeof request, nullptr, 0, false,
                        kRegisterTimeoutMs, drv::kFail, kIrqMask, &systemError);
    if (code == drv::kSuccess)
        return tolmSuccess;
    // A timeout leaves kErrorOperationAborted in systemError and an absent port leaves it 0; both
    // end as tolmDrvrFail.
    return systemError == kErrorInvalidUserBuffer ? tolmDrvrInvalidBuffer : tolmDrvrFail;
}

// Does not wait: sources and fired must stay valid until the request has completed or been
// destroyed, and the caller owns the pending request in the result.
IoResult tolmDriverInterruptNotifyAsynch(std::uint32_t driverIndex, const std::uint32_t* sources, std::uint32_t* fired)
{
    auto& table = TolmDeviceTable::instance();
    if (!validIndex(driverIndex) || !table.port())
        return IoResult{kErrorGenFailure, 0, nullptr};
    return table.port()->deviceControl(table.entries[driverIndex].handle.load(), IOCTL_TOLM_IRQ_NOTIFY, sources,
                                       sizeof *sources, fired, sizeof *fired);
}

// The write is overlapped, so data must outlive the returned request.
std::unique_ptr<PendingRequest> tolmDriverWriteImageDataAsynch(std::uint32_t driverIndex, const void* data,
                                                               std::uint32_t bytes)
{
    auto& table = TolmDeviceTable::instance();
    if (driverIndex >= table.deviceCount.load() || !table.port())
        return nullptr;
    IoResult issued = table.port()->writeImageData(table.entries[driverIndex].handle.load(), data, bytes);
    if (issued.systemError == kErrorIoPending && issued.pending)
        return std::move(issued.pending);
    if (issued.systemError != kErrorSuccess)
        std::printf("In tolmWriteImageDataAsynch(), error %d \n", static_cast<int>(issued.systemError));
    return nullptr;
}

int tolmDriverCancelAsynchImageDataXfer(std::uint32_t driverIndex)
{
    if (!validIndex(driverIndex))
        return drv::kBadDeviceInstance;
    // Empty texts make this request silent; a failure or timeout shows only in the returned code.
    return transact(driverIndex, IOCTL_TOLM_CANCEL_IMAGE_XFER, nullptr, 0, nullptr, 0, false, kRegisterTimeoutMs,
                    drv::kFail, RequestTexts{});
}

int tolmDriverGetVersion(TolmDriverVersionRecord* record, std::uint32_t* bytes, std::uint32_t* systemError)
{
    *bytes = 0;
    *systemError = kErrorGenFailure;
    // The version is asked through board 0, so at least one board must have been discovered.
    if (!validIndex(0))
        return drv::kBadDeviceInstance;
    // Passed as a non-read, so a short answer still counts as success here; the caller must
    // compare bytes with the record size.
    return transact(0, IOCTL_TOLM_GET_VERSION, nullptr, 0, record, sizeof *record, false, kRegisterTimeoutMs,
                    drv::kFail, kVersion, systemError, bytes);
}

} // namespace tolm
