#pragma once
// The driver access layer: the one place that talks to the board driver through the driver port.
//
// It keeps the device table (paths and open handles of at most 16 boards, indexed by driver index) and
// wraps every control request as one blocking call with a bounded wait. It answers driver codes: 0, or
// -1 fail, -2 bad device instance, -3 bad buffer pointer, -4 bad device handle, -5 invalid buffer,
// -6 insufficient memory, -7 device-info error, -8 device not found, -9 device in use,
// -10 insufficient buffer, -11 operation aborted, -12 read time-out. It takes no locks of its own: the
// board object serialises register and head-memory requests per board.

#include "port/BoardDriverPort.h"
#include "tolmapi.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace tolm {

inline constexpr std::uint32_t kMaxBoards = 16;

namespace drv {
inline constexpr int kSuccess = 0;
inline constexpr int kFail = -1;
inline constexpr int kBadDeviceInstance = -2;
inline constexpr int kBadDeviceHandle = -4;
inline constexpr int kInvalidBuffer = -5;
inline constexpr int kInsufficientMemory = -6;
inline constexpr int kDeviceNotFound = -8;
inline constexpr int kDeviceInUse = -9;
inline constexpr int kReadTimeout = -12;
} // namespace drv

// Clock milliseconds each request may take before it is cancelled. Head transfers use the driver's own
// limits; register and mask requests get a generous bound so that a stuck driver cannot hang the board.
inline constexpr std::int64_t kHeadWriteTimeoutMs = 5000;
inline constexpr std::int64_t kHeadReadTimeoutMs = 200;
inline constexpr std::int64_t kRegisterTimeoutMs = 10000;

struct TolmDeviceEntry {
    std::string path;
    std::atomic<port::DeviceHandle> handle{port::kInvalidHandle};
};

class TolmDeviceTable {
public:
    static TolmDeviceTable& instance();

    TolmDeviceEntry entries[kMaxBoards];
    std::atomic<std::uint32_t> deviceCount{0};
    std::atomic<std::uint32_t> discovered{0};

    // The port in use from the first restart or discovery until the table is released at close.
    port::BoardDriverPort* port() const { return port_.get(); }
    port::BoardDriverPort& acquirePort();
    // Drops the port and the entries; every handle must be closed and every board thread joined.
    void release();

private:
    TolmDeviceTable() = default;
    std::shared_ptr<port::BoardDriverPort> port_;
};

int restartBoardDevices();
// Driver status: 0, or -104, -101, -6, -107, -2 as the failure of discovery; numBoards is 0 on failure.
TolmStatus tolmDiscover(std::uint32_t* numBoards);
int tolmOpenBoard(std::uint32_t driverIndex);
int tolmCloseBoard(std::uint32_t driverIndex);

int tolmDriverReadTolmRegSpace(std::uint32_t driverIndex, const port::TolmRegRequest* request, void* out,
                               std::uint32_t byteCount);
int tolmDriverWriteTolmRegSpace(std::uint32_t driverIndex, const void* requestWithData, std::uint32_t totalBytes);
int tolmDriverReadHeadRam(std::uint32_t driverIndex, const port::TolmHeadRamRequest* request, void* out,
                          std::uint32_t byteCount);
int tolmDriverWriteHeadRam(std::uint32_t driverIndex, const void* requestWithData, std::uint32_t totalBytes);
// Answers a status directly: 0, -102, -105 or -101.
TolmStatus tolmDriverSetInterruptMask(std::uint32_t driverIndex, std::uint32_t rising, std::uint32_t falling);
// Issues the interrupt notification; the answer word is written when the request completes.
port::IoResult tolmDriverInterruptNotifyAsynch(std::uint32_t driverIndex, const std::uint32_t* sources,
                                               std::uint32_t* fired);
// Issues an overlapped write of image data; the request while it is pending, else null (written at once,
// failed at issue with its message, or no open device).
std::unique_ptr<port::PendingRequest> tolmDriverWriteImageDataAsynch(std::uint32_t driverIndex, const void* data,
                                                                     std::uint32_t bytes);
int tolmDriverCancelAsynchImageDataXfer(std::uint32_t driverIndex);
// The driver-version request on driver index 0. `systemError` is the error the request ended with.
int tolmDriverGetVersion(port::TolmDriverVersionRecord* record, std::uint32_t* bytes, std::uint32_t* systemError);

} // namespace tolm
