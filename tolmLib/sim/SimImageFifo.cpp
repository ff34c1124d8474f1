// Image writes of one simulated board: DMA gating, the bounded FIFO, pacing and capture.

#include "sim/SimImageFifo.h"

#include "port/BoardDriverPort.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace tolm::sim {
namespace {

// Carries image bytes from the host's writes to the print and records them on the way. A write is
// either taken at once by receive or queued by enqueue, after which flow moves it into the FIFO as
// room allows and take, directly or through drain, empties the FIFO and pulls queued data after
// it. Capture file, drop counter and pass count are fed when the board takes a byte, not when the
// print uses it. Queued entries point into the caller's buffers, so finished operations are
// dropped from the front before their data is touched.
constexpr std::uint32_t kErrorWriteFault = 29;
constexpr std::uint32_t kFifoCountMax = 0x3FF;
constexpr std::uint64_t kNanosPerSecond = 1000000000;

} // namespace

// An entry has at least one byte because entries() divides by that size, and the entry count is
// held to 1..1023 so that a full FIFO still fits the ten-bit count.
SimImageFifo::SimImageFifo(const SimBoardDescription& description, SimRequests& requests)
    : mode_(description.imageWrites),
      captureFile_(description.captureFile),
      passCountFile_(description.passCountFile),
      boardName_(description.name),
      entryBytes_(std::max<std::uint32_t>(1, description.fifoEntryBytes)),
      capacityEntries_(std::clamp<std::uint32_t>(description.fifoEntries, 1, kFifoCountMax)),
      byteRate_(description.imageByteRate),
      requests_(requests),
      drops_(description.dotGroups, description.dotBits)
{
    // A failed open is not reported here; capture returns the error once there are bytes to write.
    if (!captureFile_.empty())
        capture_.open(captureFile_, std::ios::binary | std::ios::trunc);
    writePassCount();
}

void SimImageFifo::writePassCount() const
{
    // Whole or not at all for a reader in another thread or process: written beside the file, then renamed over it.
    if (passCountFile_.empty())
        return;
    const std::string fresh = passCountFile_ + ".new";
    if (std::FILE* f = std::fopen(fresh.c_str(), "w")) {
        const bool written = std::fprintf(f, "%llu\n", static_cast<unsigned long long>(passes_)) > 0;
        // fclose writes out what is still buffered, so its result counts too; on failure the
        // previous count file stays in place.
        if (std::fclose(f) == 0 && written)
            std::rename(fresh.c_str(), passCountFile_.c_str());
    }
}

std::uint64_t SimImageFifo::capacity() const
{
    // Only the paced modes bound the FIFO; the others never hold data back for room.
    if (mode_ == ImageWriteMode::Firing || mode_ == ImageWriteMode::Rate)
        return capacityEntries_ * entryBytes_;
    return std::numeric_limits<std::uint64_t>::max();
}

bool SimImageFifo::capture(const std::uint8_t* data, std::uint64_t bytes, std::string& error)
{
    if (captureFile_.empty() || bytes == 0)
        return true;
    if (!capture_.is_open()) {
        error = "cannot open capture file " + captureFile_;
        return false;
    }
    capture_.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(bytes));
    // Flushed on each call so that a write error is charged to the request whose bytes caused it.
    capture_.flush();
    if (!capture_) {
        error = "cannot append to capture file " + captureFile_;
        return false;
    }
    return true;
}

// Captures first, so bytes that could not be recorded are neither counted nor put in the FIFO.
// Room is not checked here.
bool SimImageFifo::receive(const void* data, std::uint32_t bytes, std::string& error)
{
    if (!capture(static_cast<const std::uint8_t*>(data), bytes, error))
        return false;
    drops_.add(static_cast<const std::uint8_t*>(data), bytes);
    took(bytes);
    fifoBytes_ += bytes;
    return true;
}

void SimImageFifo::took(std::uint64_t bytes)
{
    received_ += bytes;
    // The first bytes after startPass count the pass; later ones find it open. A startPass with no
    // bytes after it adds nothing.
    if (bytes > 0 && !passOpen_) {
        passOpen_ = true;
        ++passes_;
        writePassCount();
    }
}

void SimImageFifo::enqueue(std::shared_ptr<SimOperation> operation, const void* data, std::uint32_t bytes)
{
    waiting_.push_back(Waiting{std::move(operation), static_cast<const std::uint8_t*>(data), bytes, 0});
}

void SimImageFifo::dropFinished()
{
    // A write cancelled, closed or abandoned by its owner: its buffer is no longer ours to read.
    while (!waiting_.empty() && waiting_.front().operation->done)
        waiting_.pop_front();
}

// Handles one step of the front write, which may be gone on return: it is popped when its last
// byte is taken or when capture fails. A failed write completes with the count taken before this
// step.
bool SimImageFifo::advanceFront(std::uint64_t bytes)
{
    Waiting& w = waiting_.front();
    const std::uint64_t n = std::min<std::uint64_t>(bytes, w.bytes - w.taken);
    std::string error;
    if (!capture(w.data + w.taken, n, error)) {
        std::fprintf(stderr, "simulated board %s: %s\n", boardName_.c_str(), error.c_str());
        requests_.complete(*w.operation, SimOutcome{kErrorWriteFault, w.taken, {}});
        waiting_.pop_front();
        return false;
    }
    drops_.add(w.data + w.taken, n);
    w.taken += static_cast<std::uint32_t>(n);
    took(n);
    if (w.taken == w.bytes) {
        requests_.complete(*w.operation, SimOutcome{port::kErrorSuccess, w.bytes, {}});
        waiting_.pop_front();
    }
    return true;
}

void SimImageFifo::flow(bool dmaOn)
{
    if (!dmaOn || mode_ == ImageWriteMode::Never)
        return;
    for (dropFinished(); !waiting_.empty(); dropFinished()) {
        const std::uint64_t room = capacity() - fifoBytes_;
        if (room == 0)
            return;
        const Waiting& w = waiting_.front();
        // Copied out before advanceFront, which may pop the entry w refers to. With room for 300
        // bytes, a write of 1000 moves 300 and stays at the front with 700 to go.
        const std::uint64_t n = std::min<std::uint64_t>(room, w.bytes - w.taken);
        if (advanceFront(n))
            fifoBytes_ += n;
    }
}

// Uses up what is there even when it falls short. With 100 bytes in the FIFO and 400 waiting,
// taking 250 empties the FIFO, streams 150 past it and lets flow bring in the other 250 as room
// allows.
bool SimImageFifo::take(std::uint64_t bytes, bool dmaOn)
{
    std::uint64_t fromFifo = std::min(bytes, fifoBytes_);
    fifoBytes_ -= fromFifo;
    bytes -= fromFifo;
    // With the FIFO empty, waiting data streams straight through it to the head.
    if (dmaOn && mode_ != ImageWriteMode::Never) {
        for (dropFinished(); bytes > 0 && !waiting_.empty(); dropFinished()) {
            const Waiting& w = waiting_.front();
            const std::uint64_t n = std::min<std::uint64_t>(bytes, w.bytes - w.taken);
            if (advanceFront(n))
                bytes -= n;
        }
        flow(dmaOn);
    }
    return bytes == 0;
}

void SimImageFifo::drain(wax::Clock::Duration elapsed, bool dmaOn)
{
    if (mode_ != ImageWriteMode::Rate || !dmaOn || elapsed <= wax::Clock::Duration::zero() || !busy()) {
        // Idle time or time with DMA off earns no credit towards later bytes.
        drainCarry_ = 0;
        return;
    }
    // 128 bits keep time times rate from overflowing. At 1500 bytes per second, one millisecond
    // gives 1.5e9: one byte leaves and 5e8 is carried, so the next millisecond moves two.
    const unsigned __int128 total = (unsigned __int128)drainCarry_ + (unsigned __int128)elapsed.count() * byteRate_;
    drainCarry_ = static_cast<std::uint64_t>(total % kNanosPerSecond);
    const auto bytes = static_cast<std::uint64_t>(
        std::min<unsigned __int128>(total / kNanosPerSecond, std::numeric_limits<std::uint64_t>::max()));
    take(bytes, dmaOn);
}

std::uint32_t SimImageFifo::entries() const
{
    // A partly filled entry is not counted: 100 bytes at 32 per entry read as 3. Larger contents
    // read as 1023.
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(kFifoCountMax, fifoBytes_ / entryBytes_));
}

void SimImageFifo::setEntries(std::uint32_t entries)
{
    fifoBytes_ = std::uint64_t(entries & kFifoCountMax) * entryBytes_;
}

void SimImageFifo::clear()
{
    // Totals, pass count and capture file are kept. Writes still pending stay in line, so
    // operations to be aborted must be marked done before this call.
    fifoBytes_ = 0;
    drops_.restart();
    drainCarry_ = 0;
    waiting_.erase(std::remove_if(waiting_.begin(), waiting_.end(), [](const Waiting& w) { return w.operation->done; }),
                   waiting_.end());
}

} // namespace tolm::sim
