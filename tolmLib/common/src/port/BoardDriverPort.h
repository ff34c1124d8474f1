#pragma once
// The seam between the driver access layer and whatever answers for the board driver.
//
// It carries the driver's own vocabulary unchanged: the control codes, the packed little-endian request
// records and the system error numbers that the access layer turns into its driver codes and prints.
// Everything above this header is written once; below it sits either a real driver binding or the
// simulated board of tolmLib/sim. Implementations must be thread-safe: the caller's thread, every board's
// interrupt thread, the transfer threads and the temperature-log thread issue requests at the same time.

#include <cstdint>
#include <memory>
#include <string>

namespace tolm::port {

// System error numbers the access layer's mappings and messages use.
inline constexpr std::uint32_t kErrorSuccess = 0;
inline constexpr std::uint32_t kErrorGenFailure = 31;
inline constexpr std::uint32_t kErrorInsufficientBuffer = 122;
inline constexpr std::uint32_t kErrorNoMoreItems = 259;
inline constexpr std::uint32_t kErrorOperationAborted = 995;
inline constexpr std::uint32_t kErrorIoPending = 997;
inline constexpr std::uint32_t kErrorInvalidUserBuffer = 1784;
inline constexpr std::uint32_t kErrorFileNotFound = 2;
inline constexpr std::uint32_t kErrorNotEnoughMemory = 8;

// Driver control codes (device type 0x8400, buffered).
inline constexpr std::uint32_t IOCTL_TOLM_WRITE_HEAD_RAM = 0x8400A010;
inline constexpr std::uint32_t IOCTL_TOLM_READ_HEAD_RAM = 0x84002014;
inline constexpr std::uint32_t IOCTL_TOLM_WRITE_REGS = 0x8400A02C;
inline constexpr std::uint32_t IOCTL_TOLM_READ_REGS = 0x84002030;
inline constexpr std::uint32_t IOCTL_TOLM_IRQ_NOTIFY = 0x8400A034;
inline constexpr std::uint32_t IOCTL_TOLM_CANCEL_IMAGE_XFER = 0x8400A038;
inline constexpr std::uint32_t IOCTL_TOLM_SET_IRQ_MASK = 0x8400A03C;
inline constexpr std::uint32_t IOCTL_TOLM_GET_VERSION = 0x84006040;

inline constexpr char TOLM_DEVICE_INTERFACE_GUID[] = "{1308F7DA-FC5A-4AA2-9347-A0F62272340C}";

// Head memory spaces of TolmHeadRamRequest.
inline constexpr std::uint32_t kHeadSpace32 = 0x88000;
inline constexpr std::uint32_t kHeadSpace16 = 0x8C000;

#pragma pack(push, 1)
struct TolmRegRequest {
    std::uint32_t address;   // byte address of the first 32-bit register
    std::uint32_t byteCount; // 4 x registers; a write carries the values behind the record
};
struct TolmHeadRamRequest {
    std::uint32_t space;       // kHeadSpace32 or kHeadSpace16
    std::uint32_t wordAddress; // in head words
    std::uint32_t byteCount;   // 4 x words; a write carries the words behind the record
};
struct TolmIrqMaskRequest {
    std::uint32_t rising;
    std::uint32_t falling;
};
struct TolmDriverVersionRecord {
    std::uint32_t major;
    std::uint32_t minor;
    char date[12];
    char time[9];
    char text[67];
};
#pragma pack(pop)
static_assert(sizeof(TolmRegRequest) == 8);
static_assert(sizeof(TolmHeadRamRequest) == 12);
static_assert(sizeof(TolmIrqMaskRequest) == 8);
static_assert(sizeof(TolmDriverVersionRecord) == 96);

using DeviceHandle = std::int64_t;
inline constexpr DeviceHandle kInvalidHandle = -1;

// A request that did not complete when it was issued. Destroying it cancels it if it is still pending
// and returns only once the implementation no longer touches the caller's buffers.
class PendingRequest {
public:
    virtual ~PendingRequest() = default;
    // Waits at most timeoutMs of clock time (negative: without limit). True once the request completed.
    virtual bool wait(std::int64_t timeoutMs) = 0;
    // Ends the request as aborted (kErrorOperationAborted) if it is still pending; may be called from another
    // thread while one waits, and ends that wait.
    virtual void cancel() = 0;
    // Valid after wait() returned true: 0 on success, else the system error it completed with.
    virtual std::uint32_t systemError() const = 0;
    virtual std::uint32_t bytesTransferred() const = 0;
};

// The outcome of issuing a request.
struct IoResult {
    // 0: completed at once; kErrorIoPending: see `pending`; anything else: failed at issue.
    std::uint32_t systemError = kErrorSuccess;
    std::uint32_t bytesTransferred = 0;
    std::unique_ptr<PendingRequest> pending;
};

// How one step of interface enumeration ended.
enum class EnumerateOutcome {
    Found,               // `path` holds the device path of this index
    NoMoreItems,         // normal end (system error 259)
    SizeQueryUnexpected, // the detail-size query did not fail with 122
    AllocationFailed,    // no memory for the detail record
    DetailFetchFailed,   // the detail record could not be fetched
    EnumerationError,    // the enumeration ended with another system error
};

class BoardDriverPort {
public:
    virtual ~BoardDriverPort() = default;

    // Device tree restart. Each returns 0 or the failure's code (configuration-manager or system error).
    virtual std::uint32_t locateDeviceTreeRoot() = 0;
    virtual std::uint32_t reenumerateDeviceTree() = 0;
    // Number of present board devices, or -1 when the device set cannot be obtained.
    virtual int presentDeviceCount() = 0;
    // Disable (enable = false) or enable one present device, in two steps as the installer takes them.
    virtual std::uint32_t setClassInstallParams(int device, bool enable) = 0;
    virtual std::uint32_t callClassInstaller(int device, bool enable) = 0;

    // Discovery: false when the device set cannot be obtained; then interfaces by index from 0.
    virtual bool openInterfaceSet() = 0;
    virtual EnumerateOutcome enumerateInterface(std::uint32_t index, std::string& path, std::uint32_t& systemError) = 0;
    virtual void closeInterfaceSet() = 0;

    // Opening a device path gives a handle or kInvalidHandle with a system error.
    virtual DeviceHandle open(const std::string& path, std::uint32_t& systemError) = 0;
    // Closing completes every pending request of the handle with kErrorOperationAborted.
    virtual void close(DeviceHandle handle) = 0;

    // A control request. `out` must stay valid until the request completed or its PendingRequest is gone.
    virtual IoResult deviceControl(DeviceHandle handle, std::uint32_t code, const void* in, std::uint32_t inBytes,
                                   void* out, std::uint32_t outBytes) = 0;
    // Cancels every pending request the handle has issued (they complete with kErrorOperationAborted).
    virtual bool cancelIo(DeviceHandle handle) = 0;
    // Overlapped image data write; `data` must stay valid until the request completed or is gone.
    virtual IoResult writeImageData(DeviceHandle handle, const void* data, std::uint32_t bytes) = 0;
};

// The port the library uses: chosen at first use (the simulated board when TOLM_SIM names a description
// file, else the real devices, of which this build knows none). Tests may install their own.
void installDriverPort(std::shared_ptr<BoardDriverPort> port);
std::shared_ptr<BoardDriverPort> currentDriverPort();

} // namespace tolm::port
