/*
 * Detects a printhead board and its head, and carries out its register and head-memory accesses
 * through the driver. Detection reads the version words, stores the head type and creates the head
 * object; that type then picks the chunk sizes and the pacing of the head accesses, so it has to
 * run before they can suit the attached head. Register accesses go out as one request, while head
 * accesses are cut into aligned chunks. Both hold the board mutex around their driver calls, turn
 * the driver code into a status and hand failures to the trace together with the caller's name.
 */
#include "board/CTolm.h"

#include "board/DriverAccess.h"
#include "board/TraceLog.h"
#include "clock/Clock.h"
#include "port/BoardDriverPort.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

namespace tolm {

namespace {
// Bigger transfers cannot be expressed in a request's 32-bit byte count.
constexpr std::int32_t kMaxTransferWords = 1 << 28;
// A head that keeps its busy bit this long (clock time) after a write chunk has stopped taking data.
constexpr std::int64_t kHeadBusyTimeoutMs = 5000;
// Pause after each chunk written through the 16-bit view, the last one included; it passes with
// the board mutex held.
constexpr std::int64_t kHead16ChunkPauseMs = 5;
// Budget for one whole read call, not for each chunk: three retries spent on an early chunk leave
// none for later ones.
constexpr int kHeadReadRetries = 3;

// Both ends are allowed. The upper limit of 2^28 words makes 2^30 bytes, so the 4u * count
// computed by the callers cannot wrap in 32 bits. A count of zero is valid too: register accesses
// pass it to the driver with a byte count of 0, and head accesses skip their loop and succeed.
bool validCount(std::int64_t count)
{
    return count >= 0 && count <= kMaxTransferWords;
}

// Overwrites only the header at the front of the buffer and leaves the data behind it alone, so
// one buffer can serve many chunks. The buffer must already be at least as long as the header.
void putHeadRequest(std::vector<std::uint8_t>& request, std::uint32_t space, std::uint32_t wordAddress,
                    std::uint32_t byteCount)
{
    port::TolmHeadRamRequest header{space, wordAddress, byteCount};
    std::memcpy(request.data(), &header, sizeof header);
}
} // namespace

TolmStatus mapAccessCode(int driverCode)
{
    if (driverCode == 0)
        return tolmSuccess;
    // These two driver codes have statuses of their own; any other nonzero code is shifted down by
    // 100, so a code of 5 becomes -95.
    if (driverCode == drv::kDeviceNotFound)
        return tolmNoBoardsFound;
    if (driverCode == drv::kInsufficientMemory)
        return tolmDriverMemoryError;
    return driverCode - 100;
}

CTolm::CTolm(std::uint32_t driverIndex_) : driverIndex(driverIndex_)
{
    setQORDefaults();
}

CTolm::~CTolm()
{
    // The stop request has to come before the join, which waits for the threads to end; they use
    // this object's members and must be gone before those are destroyed.
    requestThreadsStop();
    joinThreads();
}

void CTolm::setQORDefaults()
{
    // Clears every field first, so whatever is not set below is zero rather than left over from an
    // earlier set-up.
    qor = QorSettings{};
    qor.headCount = 1;
    qor.restrictorInstalled = 1;
    for (int i = 0; i < 4; ++i) {
        qor.initialFillTimeoutSeconds[i] = 20.0f;
        qor.subsequentFillTimeoutSeconds[i] = 10.0f;
        qor.manifoldPurgePascals[i] = 6895;
        qor.jetstackPurgePascals[i] = 55158;
        qor.purgeRecoveryTimeSeconds[i] = 10;
        qor.manifoldPurgePressureTimeoutSeconds[i] = 20;
        qor.jetstackPurgePressureTimeoutSeconds[i] = 30;
    }
}

// ---- detection ----

std::int32_t headTypeFromCode(std::uint32_t typeCode)
{
    switch (typeCode) {
    case 0:
    case 0x11223344: return kHeadBrantor;
    case 1: return kHeadQuarlin;
    case 2: return kHeadVelden;
    default: return kHeadNone;
    }
}

// Relies on versionRegs[2] having been read. An unknown type code sets headType to kHeadNone and
// returns before head is touched; a known type without a maker resets head to null.
void CTolm::createHeadObject(HeadMaker makeHead)
{
    std::uint32_t code = versionRegs[2];
    headType = headTypeFromCode(code);
    if (headType == kHeadNone) {
        std::printf("Warning: A head of unknown type is attached to TOLM with driver index %u\n", driverIndex);
        return;
    }
    head = makeHead ? makeHead(headType, this) : nullptr;
}

// Fills the presence flags, the head type, the head object and the jet patterns. A failed read of
// the three board words returns at once and leaves all of those as they were. A failed head check
// still leaves the new head object in place, with headPresent at 0 and the reason in the returned
// status.
TolmStatus CTolm::InitVersionAndHeadInfo(HeadMaker makeHead)
{
    static constexpr const char* kCaller = "CTolm::InitVersionAndHeadInfo";
    const std::uint32_t versionAddresses[3] = {reg::kBoardVersion, reg::kBoardBuildDate, reg::kHeadTypeCode};
    for (int i = 0; i < 3; ++i) {
        if (TolmStatus status = readRegs(versionAddresses[i], &versionRegs[i], 1, kCaller))
            return status;
    }
    // A zero in either the version or the build date counts as no board. The head type code does
    // not matter here, since 0 is a valid type.
    boardPresent = versionRegs[1] != 0 && versionRegs[0] != 0;
    createHeadObject(makeHead);

    std::uint32_t headVersion = 0, headDate = 0;
    TolmStatus versionStatus = readRegs(reg::kHeadVersion, &headVersion, 1, kCaller);
    TolmStatus dateStatus = readRegs(reg::kHeadBuildDate, &headDate, 1, kCaller);
    // Both head registers are read even if the first read fails, and the version's error takes
    // precedence over the date's.
    TolmStatus result = versionStatus ? versionStatus : dateStatus;
    if (result == tolmSuccess && (headVersion == 0 || headDate == 0))
        result = tolmHeadInitNotComplete;
    headPresent = result == tolmSuccess;

    // Follows the head object, not headPresent, so the patterns are sized even when the head check
    // failed. A negative jet count is treated as 0, and assign also wipes the patterns of an
    // earlier detection.
    if (head)
        jetPatterns.assign(static_cast<std::size_t>(std::max(0, head->getNumJets())), 0);
    return result;
}

// Chunk sizes in 4-byte words for reads, 32-bit writes and 16-bit writes, then whether a 32-bit
// write must wait for the head after each chunk. An unknown head gets 64-word chunks without the
// wait.
CTolm::Geometry CTolm::geometry() const
{
    switch (headType) {
    case kHeadBrantor: return {1024, 1024, 1024, false};
    case kHeadQuarlin: return {64, 64, 64, true};
    case kHeadVelden: return {64, 32, 64, true};
    default: return {64, 64, 64, false};
    }
}

// ---- registers ----

TolmStatus CTolm::readRegs(std::uint32_t address, std::uint32_t* buffer, std::int32_t count, const char* caller)
{
    static constexpr const char* kName = "CTolm::readRegs";
    TolmStatus status = !buffer ? tolmNullPtrProvided : !validCount(count) ? tolmFailure : tolmSuccess;
    if (status == tolmSuccess) {
        port::TolmRegRequest request{address, 4u * static_cast<std::uint32_t>(count)};
        int code;
        {
            // The lock covers only the driver call; the failure trace below runs after it is
            // released.
            std::lock_guard<std::mutex> lock(mutex_);
            code = tolmDriverReadTolmRegSpace(driverIndex, &request, buffer, request.byteCount);
        }
        status = mapAccessCode(code);
    }
    if (status)
        traceReadFailure(tolmNum.load(), kName, address, buffer, count, caller, status);
    return status;
}

TolmStatus CTolm::writeRegs(std::uint32_t address, const std::uint32_t* data, std::int32_t count, const char* caller)
{
    static constexpr const char* kName = "CTolm::writeRegs";
    if (!data || !validCount(count)) {
        TolmStatus status = !data ? tolmNullPtrProvided : tolmFailure;
        traceWriteFailure(tolmNum.load(), kName, address, data, data ? data[0] : 0, count, caller, status);
        return status;
    }
    // The driver takes the address, the length and the data as one contiguous block, so header and
    // words are copied into a single buffer before the lock is taken.
    std::vector<std::uint8_t> request;
    try {
        request.resize(sizeof(port::TolmRegRequest) + 4u * static_cast<std::size_t>(count));
    } catch (const std::bad_alloc&) {
        return tolmMemoryError;
    }
    port::TolmRegRequest header{address, 4u * static_cast<std::uint32_t>(count)};
    std::memcpy(request.data(), &header, sizeof header);
    std::memcpy(request.data() + sizeof header, data, header.byteCount);
    int code;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        code = tolmDriverWriteTolmRegSpace(driverIndex, request.data(), static_cast<std::uint32_t>(request.size()));
    }
    // Register writes hand every driver code on as it is, without the read-side exceptions.
    TolmStatus status = code ? code - 100 : tolmSuccess;
    if (status)
        traceWriteFailure(tolmNum.load(), kName, address, data, count > 0 ? data[0] : 0, count, caller, status);
    return status;
}

TolmStatus CTolm::writeReg(std::uint32_t address, std::uint32_t value, const char* caller)
{
    return writeRegs(address, &value, 1, caller);
}

TolmStatus CTolm::readReg(std::uint32_t address, std::uint32_t& value, const char* caller)
{
    return readRegs(address, &value, 1, caller);
}

// ---- what the head says ----

TolmStatus CTolm::clearHeadLatchedFaults()
{
    // Without a head object this reports tolmFailure, not success.
    return head ? head->clearLatchedFaults() : tolmFailure;
}

bool CTolm::headInGrayscaleMode() const
{
    return head && head->isGrayscaleMode() != 0;
}

// ---- head memory ----

TolmStatus CTolm::readHead(std::uint32_t wordAddress, std::uint32_t* buffer, std::int32_t count, const char* caller)
{
    return readHeadSpace(port::kHeadSpace32, wordAddress, buffer, count, "CTolm::readHead", caller);
}

// The count is in 4-byte units here as well: the buffer needs 4 * count bytes although the 16-bit
// view is read.
TolmStatus CTolm::readHead16(std::uint32_t wordAddress, void* buffer, std::int32_t count, const char* caller)
{
    return readHeadSpace(port::kHeadSpace16, wordAddress, buffer, count, "CTolm::readHead16", caller);
}

// Reads chunk by chunk under one lock, so no other access to this board comes between the chunks.
// A failed chunk is repeated while the call's retry budget lasts and then skipped, and the read
// goes on behind it; only a read timeout ends the loop early.
TolmStatus CTolm::readHeadSpace(std::uint32_t space, std::uint32_t wordAddress, void* buffer, std::int32_t count,
                                const char* operation, const char* caller)
{
    TolmStatus status = !buffer ? tolmNullPtrProvided : !validCount(count) ? tolmFailure : tolmSuccess;
    if (status) {
        traceReadFailure(tolmNum.load(), operation, wordAddress, buffer, count, caller, status);
        return status;
    }
    const std::int32_t chunkSize = geometry().readChunk;
    // The first chunk runs just to the next chunk boundary, so that no request crosses one. With
    // 64-word chunks, 100 words from address 100 (100 % 64 = 36) are read as 28, 64 and 8 words,
    // starting at 100, 128 and 192.
    std::int32_t chunk = chunkSize - static_cast<std::int32_t>(wordAddress % chunkSize);
    std::uint32_t address = wordAddress;
    auto* position = static_cast<std::uint8_t*>(buffer);
    std::int32_t remaining = count;
    int retries = 0;
    bool retriedThisChunk = false;
    int code = 0;
    // A chunk given up after the retries leaves a hole in the buffer: the read must not then report success.
    int skippedCode = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        while (remaining > 0) {
            std::int32_t words = std::min(chunk, remaining);
            port::TolmHeadRamRequest request{space, address, 4u * static_cast<std::uint32_t>(words)};
            code = tolmDriverReadHeadRam(driverIndex, &request, position, request.byteCount);
            if (code != 0)
                std::printf("Error %d return from tolmDriverReadHead: tolmNum %d, address 0x%x, size %d\n", code,
                            tolmNum.load(), address, static_cast<int>(request.byteCount));
            // A timeout is neither retried nor skipped; the code stays set, so the call reports
            // it.
            if (code == drv::kReadTimeout)
                break;
            if (code != 0 && retries < kHeadReadRetries) {
                ++retries;
                retriedThisChunk = true;
                std::printf("retry read: %d\n", retries);
                // Address, position and remaining count are unchanged at this point, so the next
                // pass repeats the same chunk.
                continue;
            }
            if (code == 0 && retriedThisChunk)
                std::printf("retry read successful\n");
            // Keeps the first skipped chunk's code, because the next successful chunk sets code
            // back to 0.
            if (code != 0 && skippedCode == 0)
                skippedCode = code;
            retriedThisChunk = false;
            address += static_cast<std::uint32_t>(words);
            position += 4 * static_cast<std::size_t>(words);
            remaining -= words;
            chunk = chunkSize;
        }
    }
    // An error of the last request takes precedence; otherwise the first skipped chunk decides the
    // status.
    status = mapAccessCode(code != 0 ? code : skippedCode);
    if (status)
        traceReadFailure(tolmNum.load(), operation, wordAddress, buffer, count, caller, status);
    return status;
}

TolmStatus CTolm::writeHead(std::uint32_t wordAddress, const std::uint32_t* data, std::uint32_t count,
                            const char* caller)
{
    // The count is unsigned here and is bounded before the cast to the signed count that
    // writeHeadSpace takes.
    if (count > static_cast<std::uint32_t>(kMaxTransferWords)) {
        traceWriteFailure(tolmNum.load(), "CTolm::writeHead", wordAddress, data, data ? data[0] : 0,
                          static_cast<int>(count), caller, tolmFailure);
        return tolmFailure;
    }
    return writeHeadSpace(port::kHeadSpace32, wordAddress, data, static_cast<std::int32_t>(count), "CTolm::writeHead",
                          caller);
}

TolmStatus CTolm::writeHead16(std::uint32_t wordAddress, const void* data, std::int32_t count, const char* caller)
{
    return writeHeadSpace(port::kHeadSpace16, wordAddress, data, count, "CTolm::writeHead16", caller);
}

// Called with mutex_ held, so it goes to the driver directly: readRegs would lock the same
// non-recursive mutex again and deadlock. The returned driver code is what decides. The status is
// set only from the register read, so a failed write or a timeout shows in the return value alone.
int CTolm::waitHeadNotBusy(std::vector<std::uint8_t>& request, const char* caller, TolmStatus& status)
{
    auto& clock = wax::Clock::instance();
    const auto deadline = clock.now() + std::chrono::milliseconds(kHeadBusyTimeoutMs);
    port::TolmHeadRamRequest header;
    std::memcpy(&header, request.data(), sizeof header);
    // Turns the caller's request into one with no data for the same address, sent before each look
    // at the status register. This overwrites the header of the chunk just written, so the caller
    // must build a new one for the next chunk.
    putHeadRequest(request, header.space, header.wordAddress, 0);
    for (;;) {
        int code = tolmDriverWriteHeadRam(driverIndex, request.data(), sizeof header);
        if (code != 0) {
            std::printf("Error return from tolmDriverWriteHeadRam %d\n", code);
            return code;
        }
        std::uint32_t busy = 0;
        port::TolmRegRequest statusRequest{reg::kHeadStatus, 4};
        code = tolmDriverReadTolmRegSpace(driverIndex, &statusRequest, &busy, 4);
        status = mapAccessCode(code);
        if (status) {
            traceBusyPollFailure(tolmNum.load(), reg::kHeadStatus, &busy, caller, status);
            std::printf("Error return from readReg %d\n", status);
            return code;
        }
        // Bit 1 of the head status is the busy bit. It is tested before the deadline, so a head
        // that is ready on the last poll still counts as ready.
        if ((busy & 0x2) == 0)
            return 0;
        // A head that never drains would otherwise hold the board mutex for ever.
        if (clock.now() >= deadline) {
            std::printf("Head write busy timeout. \n");
            return drv::kFail;
        }
    }
}

// Writes chunk by chunk under one lock and paces the chunks by view and head type. Unlike the
// read, it has no retries: the first error ends the loop, and chunks sent before it stay written.
TolmStatus CTolm::writeHeadSpace(std::uint32_t space, std::uint32_t wordAddress, const void* data, std::int32_t count,
                                 const char* operation, const char* caller)
{
    const auto* words = static_cast<const std::uint32_t*>(data);
    if (!data || !validCount(count)) {
        TolmStatus status = !data ? tolmNullPtrProvided : tolmFailure;
        traceWriteFailure(tolmNum.load(), operation, wordAddress, data, data ? words[0] : 0, count, caller, status);
        return status;
    }
    const Geometry g = geometry();
    const bool is16 = space == port::kHeadSpace16;
    const std::int32_t chunkSize = is16 ? g.write16Chunk : g.writeChunk;
    std::vector<std::uint8_t> request;
    try {
        // Sized for a full chunk and reused for each one; no chunk is longer than chunkSize, so
        // the copy in the loop always fits.
        request.resize(sizeof(port::TolmHeadRamRequest) + 4u * static_cast<std::size_t>(chunkSize));
    } catch (const std::bad_alloc&) {
        return tolmMemoryError;
    }
    // Aligns the first chunk as the read does. With 32-word chunks, 50 words from address 40 (40 %
    // 32 = 8) go out as 24 words at 40 and 26 at 64.
    std::int32_t chunk = chunkSize - static_cast<std::int32_t>(wordAddress % chunkSize);
    std::uint32_t address = wordAddress;
    const std::uint32_t* position = words;
    std::int32_t remaining = count;
    int code = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        while (remaining > 0) {
            std::int32_t n = std::min(chunk, remaining);
            std::uint32_t byteCount = 4u * static_cast<std::uint32_t>(n);
            putHeadRequest(request, space, address, byteCount);
            std::memcpy(request.data() + sizeof(port::TolmHeadRamRequest), position, byteCount);
            code = tolmDriverWriteHeadRam(driverIndex, request.data(),
                                          static_cast<std::uint32_t>(sizeof(port::TolmHeadRamRequest)) + byteCount);
            if (code != 0) {
                std::printf("Error return from tolmDriverWriteHeadRam %d\n", code);
                break;
            }
            // The 16-bit view is paced by a fixed pause whatever the head type, and the busy poll
            // applies to 32-bit writes only. Heads without busyPoll get their 32-bit chunks back
            // to back.
            if (is16) {
                wax::Clock::instance().sleepMs(kHead16ChunkPauseMs);
            } else if (g.busyPoll) {
                TolmStatus pollStatus = tolmSuccess;
                // A poll failure or timeout ends the write through its driver code, which is
                // mapped after the loop; pollStatus is not used any further.
                code = waitHeadNotBusy(request, caller, pollStatus);
                if (code != 0)
                    break;
            }
            address += static_cast<std::uint32_t>(n);
            position += n;
            remaining -= n;
            chunk = chunkSize;
        }
    }
    TolmStatus status = mapAccessCode(code);
    // With a count of zero the data may hold no word at all, so the trace gets 0 instead of the
    // first word.
    if (status)
        traceWriteFailure(tolmNum.load(), operation, wordAddress, data, count > 0 ? words[0] : 0, count, caller,
                          status);
    return status;
}

} // namespace tolm
