#pragma once
// A board's image transfer: a thread of its own asks a data source for buffers, writes them to the board in
// chunks of at most 50 MiB with up to four writes in flight, hands every written buffer back and signals
// completion when the source has no more data. One thread per set-up; it ends with its transfer.

#include "Event.h"
#include "port/BoardDriverPort.h"
#include "tolmapi.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <sched.h>
#include <thread>

namespace tolm {

class CTolm;

class CImageTransfer {
public:
    explicit CImageTransfer(CTolm& board);
    ~CImageTransfer();
    CImageTransfer(const CImageTransfer&) = delete;
    CImageTransfer& operator=(const CImageTransfer&) = delete;

    // Installs the source and starts the thread, which waits for the start. -1 with its messages when a
    // transfer is still set up or running.
    TolmStatus setImageCallbackHandler(TolmImageCallback callback, void* userData);
    void setFreeCallback(TolmFreeMemoryCallback callback, void* userData);
    // Lets the thread pull data (also before a set-up: the next transfer then starts at once).
    void start() { startEvent_.set(); }
    // Waits for the end of the transfer; true when it has ended (at once when none is set up or running).
    bool waitDone(std::int64_t timeoutMs) { return doneEvent_.wait(timeoutMs); }
    // Stops the board's image DMA and the driver's writes; the transfer takes no more data and ends.
    TolmStatus cancelImageTransfer(bool wait);
    // Close: the thread ends without taking more data; the device close aborts its writes.
    void requestStop();
    void join();

    // Chunk of `remaining` bytes to write next: whole below 50 MiB, two near halves below 100 MiB.
    static std::uint32_t chunkBytes(std::uint64_t remaining);

private:
    struct Slot {
        std::unique_ptr<port::PendingRequest> pending;
        bool inFlight = false;
        void* buffer = nullptr;
        std::uint32_t chunkBytes = 0;
        bool lastChunk = false;
    };
    void callbackHandler();
    // Waits for the slot's write and hands its buffer back when the write finished the buffer.
    void retire(Slot& slot, std::int32_t tolmNum);
    void startWrite(Slot& slot, const std::uint8_t* data, std::uint32_t bytes);
    // A new thread waits for whichever core the scheduler gave it, on a busy machine (or a virtual one, whose
    // idle cores wake late) 2-4 ms; the next pass's first write waits for it. Tied to its maker's core, it runs
    // as soon as the maker waits (readying the boards does): the maker ties it while holding the mutex, and the
    // thread, once it runs, takes the mutex and goes back to every core its maker may use.
    void startOnThisCore();
    void spreadToMakersCores();
    bool stopping() const { return stop_.load() || cancel_.load(); }
    TolmStatus clearImageDma(const char* readCaller, const char* writeCaller);

    CTolm& board_;
    Slot slots_[4];
    int nextSlot_ = 0;
    int inFlightCount_ = 0;
    Event startEvent_{Event::Reset::Manual};
    Event doneEvent_{Event::Reset::Manual, true};
    std::mutex mutex_; // guards the callbacks and the thread handle
    // A write is issued either before the driver's cancel (which aborts it) or not at all.
    std::mutex writeMutex_;
    TolmImageCallback imageCallback_ = nullptr;
    void* imageUserData_ = nullptr;
    TolmFreeMemoryCallback freeCallback_ = nullptr;
    void* freeUserData_ = nullptr;
    std::thread thread_;
    std::optional<cpu_set_t> makersCores_; // the maker's cores while the new thread is tied to one of them
    std::atomic<bool> stop_{false};
    std::atomic<bool> cancel_{false};
};

} // namespace tolm
