#pragma once
// One printhead board: what detection found, its set-up fields, its interrupt bookkeeping, and the six
// mutex-guarded accesses that are the only path to its registers and to the head memory behind it.
// Every access names its caller, which the failure trail prints, so callers need not report again.

#include "Event.h"
#include "board/BoardHead.h"
#include "board/BoardRegisters.h"
#include "board/CImageTransfer.h"
#include "tolmapi.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tolm {

// Head family by the type code of register 0x8.
enum HeadType : std::int32_t { kHeadBrantor = 0, kHeadQuarlin = 1, kHeadVelden = 2, kHeadNone = -1 };
// 0 and 0x11223344 Brantor, 1 Quarlin, 2 Velden, anything else none (-1).
std::int32_t headTypeFromCode(std::uint32_t typeCode);

// Dot-clock modes as stored from a DotClockConfig; 0 means none was set.
enum DotClockMode : std::int32_t {
    kDotClockNone = 0,
    kDotClockAutofireFromMaster = 1,
    kDotClockAutofire = 2,
    kDotClockEncoder = 3,
    kDotClockEncoderPosition = 4,
    kDotClockCountsAsDots = 5,
    kDotClockEncoderPageStart = 6,
};

class CTolm {
public:
    explicit CTolm(std::uint32_t driverIndex);
    ~CTolm();
    CTolm(const CTolm&) = delete;
    CTolm& operator=(const CTolm&) = delete;

    // Reads the version words, creates the head object of the reported family and checks the head.
    TolmStatus InitVersionAndHeadInfo(HeadMaker makeHead);
    void setQORDefaults();

    TolmStatus readRegs(std::uint32_t address, std::uint32_t* buffer, std::int32_t count, const char* caller);
    TolmStatus writeRegs(std::uint32_t address, const std::uint32_t* data, std::int32_t count, const char* caller);
    TolmStatus readHead(std::uint32_t wordAddress, std::uint32_t* buffer, std::int32_t count, const char* caller);
    TolmStatus readHead16(std::uint32_t wordAddress, void* buffer, std::int32_t count, const char* caller);
    TolmStatus writeHead(std::uint32_t wordAddress, const std::uint32_t* data, std::uint32_t count, const char* caller);
    TolmStatus writeHead16(std::uint32_t wordAddress, const void* data, std::int32_t count, const char* caller);

    // Interrupts: the thread body, its start and stop, and the waits on page active and DMA under-run.
    void startIrqThread();
    // Asks the interrupt thread to end; the device close that follows aborts its pending notification.
    void requestThreadsStop();
    // Joins every thread of the board; after this nothing but the caller uses the object.
    void joinThreads();
    void setIrqHandler(TolmIrqCallback callback, std::uint32_t risingMask, std::uint32_t fallingMask, void* userData);
    TolmStatus waitForIrqLevel(std::uint32_t bit, bool level, int timeoutMs, const char* caller);
    // Sends the union of the user and internal masks to the driver.
    TolmStatus sendIrqMasks();

    // Dot clocks and pages: the stored set-up, the module programmed from it, the board readied for printing.
    void storeDotClockConfig(const DotClockConfig& cfg);
    // 0, or -1 when the mode is unknown, the autofire word does not fit, or a write failed.
    int setUpDotClock();
    TolmStatus resetAndInitFpga();
    // The chain master that this computer drives generates the dot clock and page for the others.
    bool isDrivenMaster() const { return chainMaster && masterPc; }
    // Whether tolmEnableDotClocks switches this board's dot clock on.
    bool enablesOwnDotClock() const;

    // Autofire and camera/strobe.
    TolmStatus resetAutofirePattern(bool force);
    TolmStatus autofireStart(float freqHz, int patternOffCount, int patternOnCount, std::uint32_t fireCount);
    TolmStatus autofireStop();
    TolmStatus setAutofireFreq(float freqHz);
    void disableWaveFire(bool unused = false);
    // Nonzero fields are stored and written; the first failed write is returned.
    TolmStatus setCameraStrobeConfig(const CameraStrobeConfig& cfg);
    TolmStatus setStrobeFreeRun(bool on);

    // What the head object says about itself; a board without one has nothing to clear and prints single-bit.
    TolmStatus clearHeadLatchedFaults();
    bool headInGrayscaleMode() const;

    // The FPGA configuration flash behind the SPI window: byte streams, erase (address -1: the whole chip),
    // page programming of whole words, and programming and verifying from an image file.
    TolmStatus spiSend(const std::uint8_t* data, std::uint32_t byteCount, bool hold);
    TolmStatus spiReceive(std::uint8_t* data, std::uint32_t byteCount, bool hold);
    int spiEraseSector(int address);
    int spiProgram(std::uint32_t address, const std::uint32_t* words, std::uint32_t byteCount);
    TolmStatus flashFpgaFromFile(const char* fileName);
    int verifyFpgaFromFile(const char* fileName);

    // Head alignment motors: backlash-compensated moves of motor 1 (stitch, micrometres) and motor 2 (roll,
    // microradians), and the stall and coil check after a move.
    TolmStatus adjustStitch(int distanceUm);
    TolmStatus adjustRoll(int angleUrad);
    TolmStatus checkForStall(int motor);

    // One-register accesses.
    TolmStatus writeReg(std::uint32_t address, std::uint32_t value, const char* caller);
    TolmStatus readReg(std::uint32_t address, std::uint32_t& value, const char* caller);

    BoardHead* headObject() const { return head.get(); }

    // ---- fields ----
    const std::uint32_t driverIndex;
    std::atomic<std::int32_t> tolmNum{-1};
    std::uint32_t versionRegs[3] = {0, 0, 0};
    std::uint8_t boardPresent = 0;
    std::uint8_t headPresent = 0;
    std::int32_t headType = kHeadNone;
    std::unique_ptr<BoardHead> head;
    std::int32_t dotClockMode = 0;
    float autofireFreqHz = 0;
    float yOffsetDots = 0;
    float pageActiveOffsetDots = 0;
    std::int32_t pageLengthPixels = 0;
    std::int32_t pageChainDriveMode = 0;
    std::uint32_t printResDpi = 0;
    std::uint8_t chainMaster = 0;
    std::uint8_t masterPc = 1;
    float encoderResolution = 0;
    std::uint8_t enablePageStart = 0;
    std::uint8_t enablePageStop = 0;
    std::uint8_t waveAmpPresent = 1;
    std::uint8_t headReadyOverride = 0;
    std::uint32_t autofirePattern1[2] = {0xFFFFFFFF, 0xFFFFFFFF}; // low, high
    std::uint32_t autofirePattern2[2] = {0xFFFFFFFF, 0xFFFFFFFF};
    std::vector<std::int32_t> jetPatterns;
    CameraStrobeConfig cameraStrobe{6667, 988, 1, 6666666, 2000, 667, 9};
    std::uint32_t waveGenControl = 0;

    // Written by the exports, read by the interrupt thread.
    std::atomic<std::uint32_t> irqRisingUser{0}, irqFallingUser{0};
    std::atomic<std::uint32_t> irqRisingInternal{0}, irqFallingInternal{0};
    std::atomic<TolmIrqCallback> irqUserCallback{nullptr};
    std::atomic<void*> irqUserData{nullptr};
    std::mutex irqCallbackMutex_; // held by the interrupt thread while it calls the user callback
    // The interrupt thread's own.
    std::uint32_t irqNotifySources = 0;
    std::uint32_t irqFired = 0;
    std::uint32_t irqDriverIndex = 0;
    std::uint32_t irqBytes = 0;

    CImageTransfer imageTransfer{*this};
    Event pageActiveEvent{Event::Reset::Manual};
    Event dmaUnderRunEvent{Event::Reset::Manual};
    QorSettings qor{};

private:
    struct Geometry {
        std::int32_t readChunk, writeChunk, write16Chunk;
        bool busyPoll;
    };
    Geometry geometry() const;
    void createHeadObject(HeadMaker makeHead);
    TolmStatus readHeadSpace(std::uint32_t space, std::uint32_t wordAddress, void* buffer, std::int32_t count,
                             const char* operation, const char* caller);
    TolmStatus writeHeadSpace(std::uint32_t space, std::uint32_t wordAddress, const void* data, std::int32_t count,
                              const char* operation, const char* caller);
    // Polls the head-status register until the head has taken the written data; the mutex is held.
    int waitHeadNotBusy(std::vector<std::uint8_t>& request, const char* caller, TolmStatus& status);
    // The wave-generator control word that starts firing, from the board's flags and the head's mode.
    std::uint32_t firingWaveGenControl() const;
    // Writes the grey-scale flag into head word 1 of the 16-bit view.
    TolmStatus writeHeadGrayscaleWord(const char* caller);
    // Writes camera/strobe value `index` (field order) minus 1 to its register.
    TolmStatus writeCameraStrobeValue(int index);
    void irqHandler();

    std::mutex mutex_;
    std::thread irqThread_;
    std::atomic<bool> stopRequested_{false};
    Event stopEvent_{Event::Reset::Manual};
    // The interrupt notification the thread waits for, which a stop request cancels.
    std::mutex pendingNotifyMutex_;
    port::PendingRequest* pendingNotify_ = nullptr; // with pendingNotifyMutex_
};

// Turns a driver code of a register or head access into a status.
TolmStatus mapAccessCode(int driverCode);

// The autofire generator's frequency word: round(F x finalDivide x 2^36 x 15 ns) in double precision, or
// nothing when it does not fit the 32-bit register.
bool autofireFrequencyWord(float freqHz, std::uint32_t finalDivide, std::uint32_t& word);

} // namespace tolm
