/*
 * Streams image data to a board's driver from a thread of its own. setImageCallbackHandler
 * installs the caller's callback and starts the thread, which waits for startEvent_, then asks the
 * callback for buffers, cuts them into chunks and writes these asynchronously through a ring of
 * four slots. A buffer goes back through the free callback once its last chunk is finished. mutex_
 * guards the callbacks and the thread handle; writeMutex_ keeps new writes apart from cancel and
 * stop. However a pass ends, the thread drains its slots before it sets doneEvent_.
 */
#include "board/CallerCallback.h"
#include "board/CImageTransfer.h"

#include "board/CTolm.h"
#include "board/DriverAccess.h"
#include "board/TraceLog.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

namespace tolm {

namespace {
constexpr std::uint32_t kImageDmaBits = 0x3;
constexpr std::uint64_t kMaxChunk = 52428800;    // 50 MiB
constexpr std::uint64_t kSplitBelow = 104857600; // 100 MiB
constexpr int kSlotCount = 4;

void raiseThreadPriority()
{
    // As high as the process may go; without the privilege the thread keeps the normal priority.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), -10);
}
} // namespace

CImageTransfer::CImageTransfer(CTolm& board) : board_(board)
{
}

CImageTransfer::~CImageTransfer()
{
    // The stop request also wakes a thread still waiting for its start; without it the join could
    // wait for ever.
    requestStop();
    join();
}

std::uint32_t CImageTransfer::chunkBytes(std::uint64_t remaining)
{
    if (remaining < kMaxChunk)
        return static_cast<std::uint32_t>(remaining);
    // Halving avoids a full chunk followed by a tiny rest. For 60000000 bytes the first chunk is
    // 29999104, rounded down to a multiple of 4096, and the remaining 30000896 then go whole.
    if (remaining < kSplitBelow)
        return static_cast<std::uint32_t>(remaining / 2 / 4096 * 4096);
    return static_cast<std::uint32_t>(kMaxChunk);
}

TolmStatus CImageTransfer::clearImageDma(const char* readCaller, const char* writeCaller)
{
    std::uint32_t value = 0;
    if (TolmStatus status = board_.readRegs(reg::kImageDataControl, &value, 1, readCaller))
        return status;
    // The register's other bits are written back as they were read.
    value &= ~kImageDmaBits;
    return board_.writeRegs(reg::kImageDataControl, &value, 1, writeCaller);
}

TolmStatus CImageTransfer::setImageCallbackHandler(TolmImageCallback callback, void* userData)
{
    {
        std::lock_guard lock(mutex_);
        const int tolmNum = board_.tolmNum.load();
        // An installed callback marks a pass as under way; callbackHandler clears it only after
        // its slots are drained.
        if (imageCallback_) {
            std::printf("Error in setCallbackHandler():\n");
            std::printf("     there is already a callback function installed for board %d\n", tolmNum);
            char line[512];
            std::snprintf(line, sizeof line, "tolm %d : %s() already a callback returned %s(%d)", tolmNum,
                          "CImageTransfer::setImageCallbackHandler", tolmStatusName(tolmFailure), tolmFailure);
            TraceLog::instance().publishTrail(line);
            std::snprintf(line, sizeof line, "tolm %d : setImageCallbackHandler(%p, %p) called by %s() returned %s(%d)",
                          tolmNum, reinterpret_cast<void*>(callback), userData, "tolmSetupImageTransfer",
                          tolmStatusName(tolmFailure), tolmFailure);
            TraceLog::instance().publishTrail(line);
            return tolmFailure;
        }
        // The previous thread has handed everything back; only its return is left.
        if (thread_.joinable())
            thread_.join();
        imageCallback_ = callback;
        imageUserData_ = userData;
        cancel_.store(false);
        stop_.store(false);
        // A pass is not done before it has started: the end of the previous one no longer counts.
        doneEvent_.reset();
        thread_ = std::thread([this] { callbackHandler(); });
        // The new thread needs mutex_ before it reads the callback, so makersCores_ is settled by
        // the time spreadToMakersCores looks at it.
        startOnThisCore();
    }
    return clearImageDma("tolmReadTolm", "tolmWriteTolm");
}

void CImageTransfer::startOnThisCore()
{
    makersCores_.reset();
    const int core = sched_getcpu();
    cpu_set_t mask;
    if (core < 0 || pthread_getaffinity_np(pthread_self(), sizeof mask, &mask) != 0)
        return;
    cpu_set_t here;
    CPU_ZERO(&here);
    CPU_SET(core, &here);
    // The caller's mask is remembered only if the pinning took effect, so there is something to
    // undo only then.
    if (pthread_setaffinity_np(thread_.native_handle(), sizeof here, &here) == 0)
        makersCores_ = mask;
}

void CImageTransfer::spreadToMakersCores()
{
    if (makersCores_)
        pthread_setaffinity_np(pthread_self(), sizeof *makersCores_, &*makersCores_);
    makersCores_.reset();
}

void CImageTransfer::setFreeCallback(TolmFreeMemoryCallback callback, void* userData)
{
    std::lock_guard lock(mutex_);
    freeCallback_ = callback;
    freeUserData_ = userData;
}

void CImageTransfer::startWrite(Slot& slot, const std::uint8_t* data, std::uint32_t bytes)
{
    // Held over both the stop test and the driver call, so a cancel cannot fall between them and
    // miss a write queued just after it.
    std::lock_guard lock(writeMutex_);
    if (stopping() || bytes == 0 || !data)
        return; // the slot still hands its buffer back in turn
    slot.pending = tolmDriverWriteImageDataAsynch(board_.driverIndex, data, bytes);
}

void CImageTransfer::retire(Slot& slot, std::int32_t tolmNum)
{
    if (slot.inFlight) {
        // A slot counts as in flight even when startWrite queued nothing; there is then no write
        // to wait for, but the buffer is still handed back.
        if (slot.pending) {
            slot.pending->wait(-1);
            if (std::uint32_t error = slot.pending->systemError())
                std::printf("Error %d from GetOverlappedResult()\n", static_cast<int>(error));
            slot.pending.reset();
        }
        slot.inFlight = false;
        --inFlightCount_;
    }
    if (slot.lastChunk) {
        TolmFreeMemoryCallback callback;
        void* userData;
        {
            // The callback is copied under the lock and called outside it, so it may itself call
            // setFreeCallback without a deadlock.
            std::lock_guard lock(mutex_);
            callback = freeCallback_;
            userData = freeUserData_;
        }
        if (callback && slot.buffer) {
            const CallerCallback inCallback;
            callback(tolmNum, slot.buffer, userData);
        }
        slot.lastChunk = false;
        slot.buffer = nullptr;
    }
}

void CImageTransfer::callbackHandler()
{
    for (Slot& slot : slots_)
        slot = Slot{};
    nextSlot_ = 0;
    inFlightCount_ = 0;
    raiseThreadPriority();
    const std::int32_t tolmNum = board_.tolmNum.load();
    TolmImageCallback callback;
    void* userData;
    {
        std::lock_guard lock(mutex_);
        callback = imageCallback_;
        userData = imageUserData_;
        spreadToMakersCores();
    }
    // Cancel and stop set this event too, which is why the loop tests stopping() before the first
    // callback.
    startEvent_.wait(-1);

    void* data = nullptr;
    std::uint32_t byteCount = 0;
    while (!stopping() && callback) {
        {
            const CallerCallback inCallback;
            callback(tolmNum, &data, &byteCount, userData);
        }
        if (!data || byteCount == 0)
            break;
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        std::uint64_t remaining = byteCount;
        while (remaining > 0) {
            Slot& slot = slots_[nextSlot_];
            nextSlot_ = (nextSlot_ + 1) % kSlotCount;
            // The fifth chunk waits here for the first, which keeps at most four writes in flight
            // and returns buffers in the order they came.
            retire(slot, tolmNum);
            const std::uint32_t chunk = chunkBytes(remaining);
            startWrite(slot, bytes, chunk);
            slot.inFlight = true;
            ++inFlightCount_;
            slot.buffer = data;
            slot.chunkBytes = chunk;
            // A buffer of 120 MiB goes out as 50, 35 and 35 MiB; only the third slot gives it
            // back.
            slot.lastChunk = remaining == chunk;
            bytes += chunk;
            remaining -= chunk;
        }
        std::this_thread::yield();
    }
    // nextSlot_ is the oldest slot, so the drain keeps the same order; unused slots pass through
    // retire untouched.
    for (int i = 0; i < kSlotCount; ++i) {
        Slot& slot = slots_[nextSlot_];
        nextSlot_ = (nextSlot_ + 1) % kSlotCount;
        retire(slot, tolmNum);
    }
    nextSlot_ = 0;
    inFlightCount_ = 0;
    // The head gives its images back before anyone learns that the pass is over, and before a new set-up can
    // start the next pass on this board.
    if (BoardHead* head = board_.headObject())
        head->transferEnded();
    {
        std::lock_guard lock(mutex_);
        imageCallback_ = nullptr;
        freeCallback_ = nullptr;
    }
    // A new set-up may already be past the callback check, but it joins this thread before
    // resetting doneEvent_, so neither line disturbs the next pass.
    startEvent_.reset();
    doneEvent_.set();
}

TolmStatus CImageTransfer::cancelImageTransfer(bool wait)
{
    static constexpr const char* kCaller = "CImageTransfer::cancelImageTransfer";
    if (TolmStatus status = clearImageDma(kCaller, kCaller))
        return status;
    int code;
    {
        std::lock_guard lock(writeMutex_);
        cancel_.store(true);
        code = tolmDriverCancelAsynchImageDataXfer(board_.driverIndex);
    }
    {
        // A transfer still waiting for its start ends instead of waiting for ever.
        std::lock_guard lock(mutex_);
        // Without a pass the event stays untouched; left set, it would let the next pass begin
        // before its start.
        if (imageCallback_)
            startEvent_.set();
    }
    if (code != drv::kSuccess) {
        std::printf("Error %d returned by driver in CImageTransfer::cancelImageTransfer()\n", code);
        const TolmStatus status = code - 100;
        char line[512];
        std::snprintf(line, sizeof line,
                      "mnDriverIdx %u : tolmDriverCancelAsynchImageDataXfer() called by %s() returned %s(%d)",
                      board_.driverIndex, kCaller, tolmStatusName(status), status);
        TraceLog::instance().publishTrail(line);
        return status;
    }
    if (wait)
        doneEvent_.wait(-1);
    return tolmSuccess;
}

void CImageTransfer::requestStop()
{
    {
        std::lock_guard lock(writeMutex_);
        stop_.store(true);
    }
    startEvent_.set();
}

void CImageTransfer::join()
{
    // The handle is moved out so that the join runs without mutex_, which the ending thread still
    // needs to clear its callbacks.
    std::thread finished;
    {
        std::lock_guard lock(mutex_);
        finished = std::move(thread_);
    }
    if (finished.joinable())
        finished.join();
}

} // namespace tolm
