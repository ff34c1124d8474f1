#pragma once
// The image data path of one board: the host's writes waiting to be taken, the board's image FIFO that the DMA
// engine fills and the print empties, and the capture file of every byte the board has taken.

#include "sim/SimBoardDriver.h"
#include "sim/SimDropCounter.h"
#include "sim/SimRequests.h"

#include <clock/Clock.h>

#include <cstdint>
#include <deque>
#include <fstream>
#include <memory>
#include <string>

namespace tolm::sim {

class SimImageFifo {
public:
    SimImageFifo(const SimBoardDescription& description, SimRequests& requests);
    SimImageFifo(const SimImageFifo&) = delete;
    SimImageFifo& operator=(const SimImageFifo&) = delete;

    ImageWriteMode mode() const { return mode_; }

    // Takes a write's data at once (Immediate mode, and writes a fault rule holds or delays); false with
    // `error` when the capture file cannot be written.
    bool receive(const void* data, std::uint32_t bytes, std::string& error);
    // The other modes: the write waits in line until all its bytes are in the FIFO. The caller's buffer is read
    // only while `operation` is pending.
    void enqueue(std::shared_ptr<SimOperation> operation, const void* data, std::uint32_t bytes);
    // DMA moves waiting data into the FIFO while it is on and the FIFO has room; finished writes complete.
    void flow(bool dmaOn);
    // The print takes `bytes` out (waiting data streams through); false when they were not there.
    bool take(std::uint64_t bytes, bool dmaOn);
    // Rate mode: the FIFO empties at the description's byte rate while DMA is on.
    void drain(wax::Clock::Duration elapsed, bool dmaOn);
    // True while data waits to be taken or lies in the FIFO (time moves it on in Rate mode).
    bool busy() const { return !waiting_.empty() || fifoBytes_ > 0; }

    bool empty() const { return fifoBytes_ == 0; }
    // 0xA0008 bits 0-9.
    std::uint32_t entries() const;
    void setEntries(std::uint32_t entries);
    // Transfer cancel and power-on: the FIFO is emptied; the aborted writes leave the line.
    void clear();
    std::uint64_t bytesReceived() const { return received_; }
    // The head data DMA turned on: the next bytes taken begin a pass.
    void startPass() { passOpen_ = false; }
    // Passes of which the board took image data: each turn of the DMA on that some bytes followed (a pass cut short
    // counts too).
    std::uint64_t passesReceived() const { return passes_; }
    // The drops of every byte taken, per jet group.
    SimDropCounter& drops() { return drops_; }
    const SimDropCounter& drops() const { return drops_; }

private:
    struct Waiting {
        std::shared_ptr<SimOperation> operation;
        const std::uint8_t* data = nullptr;
        std::uint32_t bytes = 0;
        std::uint32_t taken = 0;
    };

    bool capture(const std::uint8_t* data, std::uint64_t bytes, std::string& error);
    void took(std::uint64_t bytes);
    void writePassCount() const;
    // Moves up to `bytes` of the first waiting write on; false when the capture failed and the write ended.
    bool advanceFront(std::uint64_t bytes);
    void dropFinished();
    std::uint64_t capacity() const;

    ImageWriteMode mode_;
    std::string captureFile_;
    std::string passCountFile_;
    std::string boardName_;
    std::uint64_t entryBytes_;
    std::uint64_t capacityEntries_;
    std::uint64_t byteRate_;
    SimRequests& requests_;
    std::ofstream capture_;
    std::deque<Waiting> waiting_;
    std::uint64_t fifoBytes_ = 0;
    std::uint64_t received_ = 0;
    std::uint64_t passes_ = 0;
    bool passOpen_ = false;
    std::uint64_t drainCarry_ = 0; // byte-rate remainder, in bytes x 1e9
    SimDropCounter drops_;
};

} // namespace tolm::sim
