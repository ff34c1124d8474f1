#pragma once
// The simulated printhead boards behind the board-driver seam.
//
// Built from the device side: it answers the driver's control codes as the boards would, keeps each board's
// registers, head memory and interrupt sources, takes time on the shared clock, logs every request and
// fails on demand. Topology (boards, chains, heads, images) comes from a description file (see README.md).

#include "port/BoardDriverPort.h"
#include "sim/SimPeripheryDescription.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tolm::sim {

class SimPeriphery;

enum class HeadFamily { Brantor, Quarlin, Velden, None };

// How a board takes the image data written to it.
enum class ImageWriteMode {
    Immediate, // every write completes at once, DMA on or off; the FIFO count only grows
    Dma,       // data is taken only while the image DMA is on; the FIFO never fills up
    Firing,    // taken while DMA is on into a bounded FIFO that the printed dots empty
    Rate,      // taken while DMA is on into a bounded FIFO that empties at a fixed byte rate
    Never,     // nothing is taken: writes stay pending until cancelled
};

// What a request was, in the simulator's own terms.
enum class RequestKind {
    Restart,
    Discover,
    Open,
    Close,
    ReadRegs,
    WriteRegs,
    ReadHead,
    WriteHead,
    IrqNotify,
    SetIrqMask,
    CancelImage,
    GetVersion,
    ImageWrite,
    CancelIo,
    Unknown, // a control code the driver does not know (fails with ERROR_INVALID_FUNCTION)
};

struct RequestRecord {
    std::uint64_t sequence = 0;
    int board = -1; // driver index; -1 when not tied to one board
    RequestKind kind{};
    std::uint32_t code = 0;    // control code, 0 for non-control requests
    std::uint32_t address = 0; // register byte address, or head word address
    std::uint32_t space = 0;   // head space for head requests
    std::uint32_t byteCount = 0;
    std::vector<std::uint32_t> data; // words written (writes) or returned (reads)
    std::uint32_t systemError = 0;   // how it ended (997 while pending)
    std::int64_t timeMs = 0;         // clock milliseconds at issue
};

enum class FaultAction {
    FailAtIssue,   // fails when issued with `systemError` (1784 gives driver code -5, others -1)
    ShortAnswer,   // completes with fewer bytes than asked
    NeverComplete, // stays pending until cancelled or the handle is closed
    Delay,         // completes after delayMs of clock time
    FailOpen,      // open of the device fails
};

struct FaultRule {
    int board = -1;                                         // -1 any
    std::optional<RequestKind> kind;                        // any when unset
    std::uint32_t addressLow = 0, addressHigh = 0xFFFFFFFF; // inclusive range of register/head word addresses
    int occurrence = 1;                                     // first matching request to hit (1 = the next one)
    int count = 1;                                          // how many matching requests in a row it hits; -1 for ever
    FaultAction action = FaultAction::FailAtIssue;
    std::uint32_t systemError = 31;
    std::int64_t delayMs = 0;
    // Discover rules only: how the enumeration step of interface `addressLow..addressHigh` fails.
    port::EnumerateOutcome enumerateOutcome = port::EnumerateOutcome::EnumerationError;
};

struct SimBoardDescription {
    std::string name;                        // device path suffix, e.g. "board0"
    std::uint32_t boardVersion = 0x00010203; // register 0x0
    // Build dates pack year (bits 20-31), month, day, hour and minute: 2020-02-06 10:30 and 2020-01-01 09:00.
    std::uint32_t boardBuildDate = 0x7E42329E; // register 0x4
    std::uint32_t headTypeCode = 1;            // register 0x8
    std::uint32_t headVersion = 0x00040600;    // register 0x80010
    std::uint32_t headBuildDate = 0x7E410A40;  // register 0x80014
    int upstream = -1;                         // driver index of the board driving this one's chain input; -1 none
    bool phantomUpstream = false;              // chain input always driven (a board that is not there)
    std::string headImageFile;                 // head calibration image bytes; empty: blank memory
    bool saveHeadImage = false;                // write head memory changes back to headImageFile
    std::string captureFile;                   // image data received is appended here when set
    std::string passCountFile;                 // the passes received (SimImageFifo) written here as they grow
    bool openFails = false;
    bool inUse = false;
    int busyReadsAfterWrite = 1; // 0x80004 bit 1 stays set for this many status reads after a head write
    // Register byte address -> value before any write. A healthy board: its ten supply monitors read their
    // nominal voltages (+12, -12, +5, +1.2, +15, -15, -50, +50, heater 50 and heater limit 50 V, each a count
    // at or just past nominal) and the wave amplifier 30 degrees C.
    std::map<std::uint32_t, std::uint32_t> powerOnRegisters{{0x48080, 79746}, {0x40028, 23674},   {0x40030, 78915},
                                                            {0x40024, 37879}, {0x4003C, 79720},   {0x4002C, 25574},
                                                            {0x40034, 22494}, {0x40038, 76616},   {0x480C0, 76616},
                                                            {0x482C0, 76616}, {0x481D4, 30 * 512}};
    std::uint32_t fifoEntryBytes = 4096; // image bytes per entry of the FIFO count in 0xA0008
    bool strictFlash = false;            // Brantor head flash: programming only clears bits, erase sets them
    std::uint32_t headFlashSectors = 32; // Brantor head flash size in 64 KiB sectors; head requests past it fail

    ImageWriteMode imageWrites = ImageWriteMode::Immediate;
    std::uint32_t fifoEntries = 1023;       // FIFO capacity in entries (bounded modes)
    std::uint32_t bytesPerDot = 110;        // image bytes the head takes per printed dot (880 jets, 1 bit)
    std::uint64_t imageByteRate = 10000000; // bytes per second the FIFO empties at in Rate mode

    // Board signal processor: heaters, ink levels, ADC, supply status.
    std::array<double, 3> temperatures{25.0, 25.0, 25.0}; // degrees C at start-up; also where an idle heater settles
    double heatingRate = 1.0;                             // degrees C per second a heater moves towards its goal
    std::array<std::uint32_t, 4> inkLevels{0, 0, 0, 0};   // 0x48300, 0x48340, 0x48380, 0x483C0
    double inkFillRate = 0.0; // counts per second ink level k rises while solenoid k (1..4) is open
    // Head word 0x10004 (the jetstack sample counter) counts up once every this many clock milliseconds; 0 never.
    std::uint32_t jetstackSampleMs = 0;
    // The machine simulator's link file (machine key machineLink) and the head this board drives (its place in the
    // machine, from 1): levels 1 and 3 then follow that head's support and structure levels there.
    std::string machineLink;
    int linkHead = 0;
    // The drops of the image data, counted per jet group (machine keys dotGroups, dotBits, dotLink): the group of
    // each stream slot in turn (empty: nothing counted), the pixel size in bits, and the file the counts are
    // added to at this board's place (its index; only the first four boards have one).
    std::vector<std::uint8_t> dotGroups;
    int dotBits = 1;
    std::string dotLink;
    // 0x40020: one per read, the last one repeats; empty: the drive amplifier model below answers.
    std::vector<std::uint32_t> adcReadings;
    // Drive amplifier: output per programmed volt on each rail, and the converter's counts per volt at its input
    // (the default reads 30000 with the amplifier at 0 V).
    double driveGainVpp = 1.0;
    double driveGainVss = 1.0;
    double adcCountsPerVolt = 30000.0 / (1.8 - 1.8 * 4.99 / 54.99);
    std::uint32_t supplyStatus = 0x1FF08; // every supply good (bits 8-16), heater supply on (bit 3)
    // Brantor head measuring block (head words 0x10050 on): reference volts read with nothing firing, output of
    // the bias per volt asked, calibration status (word 8: 0 cannot calibrate, negative uncalibrated) and the
    // reference DAC (word 10).
    double measureRefVolts = 8.0;
    std::array<double, 2> headPressures{0.0, 0.0}; // Brantor head words 0x10062 and 0x10082 at start-up
    std::uint32_t headFaults = 0;                  // Brantor head word 12 (latched faults) at start-up
    double biasGain = 1.0;
    std::int32_t waveCalStatus = 1;
    std::int32_t refDac = 0; // 0x40000 as read; bit 3 = heater supply on

    // FPGA configuration flash, motors, solenoids, ink-delivery unit.
    SimPeripheryDescription periphery;
};

struct SimDescription {
    std::vector<SimBoardDescription> boards; // in discovery (driver index) order
    std::uint32_t driverMajor = 2, driverMinor = 5;
    std::string driverDate = "Mar 14 2019", driverTime = "10:00:00", driverText = "tolm simulated driver";
    bool noDeviceSet = false;            // discovery cannot get the device set
    bool answerAtIssue = false;          // complete plain requests when issued instead of through a pending request
    std::size_t logLimit = 200000;       // request records kept (oldest dropped first)
    std::string machineLink;             // the machine simulator's link file, empty for none
    int encoderBoard = -1;               // board (driver index) whose encoder input follows X in the link file
    std::vector<std::uint8_t> dotGroups; // every board counts its image data's drops per jet group (see SimDropCounter)
    int dotBits = 1;
    std::string dotLink;           // the file the machine simulator reads the counts from, empty for none
    std::vector<FaultRule> faults; // armed when the simulator starts

    static std::optional<SimDescription> parse(const std::string& text, std::string& error);
    static std::optional<SimDescription> load(const std::string& path, std::string& error);
    static SimDescription defaultMachine(); // three chained boards, Quarlin 880-jet heads
};

class SimBoardDriver : public port::BoardDriverPort {
public:
    explicit SimBoardDriver(SimDescription description);
    ~SimBoardDriver() override;

    // port::BoardDriverPort
    std::uint32_t locateDeviceTreeRoot() override;
    std::uint32_t reenumerateDeviceTree() override;
    int presentDeviceCount() override;
    std::uint32_t setClassInstallParams(int device, bool enable) override;
    std::uint32_t callClassInstaller(int device, bool enable) override;
    bool openInterfaceSet() override;
    port::EnumerateOutcome enumerateInterface(std::uint32_t index, std::string& path,
                                              std::uint32_t& systemError) override;
    void closeInterfaceSet() override;
    port::DeviceHandle open(const std::string& path, std::uint32_t& systemError) override;
    void close(port::DeviceHandle handle) override;
    port::IoResult deviceControl(port::DeviceHandle handle, std::uint32_t code, const void* in, std::uint32_t inBytes,
                                 void* out, std::uint32_t outBytes) override;
    bool cancelIo(port::DeviceHandle handle) override;
    port::IoResult writeImageData(port::DeviceHandle handle, const void* data, std::uint32_t bytes) override;

    // Test and simulation hooks.
    int boardCount() const;
    std::vector<RequestRecord> requestLog() const;
    void clearRequestLog();
    void addFault(const FaultRule& rule);
    void clearFaults();

    std::uint32_t reg(int board, std::uint32_t address) const;          // what the board would answer, no side effects
    void setReg(int board, std::uint32_t address, std::uint32_t value); // as if the hardware changed it
    std::uint32_t headWord(int board, std::uint32_t space, std::uint32_t wordAddress) const;
    void setHeadWord(int board, std::uint32_t space, std::uint32_t wordAddress, std::uint32_t value);
    void setSourceLevel(int board, int bit, bool level);   // interrupt source level (status register 0x1000C)
    void advanceEncoder(int board, std::int64_t counts);   // encoder input of the board
    std::uint64_t firedDots(int board) const;              // dots the wave generator has fired
    double heaterTemperature(int board, int heater) const; // degrees C
    void setWaveAmpFault(int board, bool fault);
    std::uint64_t imageBytesReceived(int board) const;
    // Passes the board took image data of (see SimImageFifo::passesReceived).
    std::uint64_t imagePassesReceived(int board) const;
    // Drops the board's image data asked for, per jet group (all 0 without dotGroups).
    std::array<std::uint64_t, 4> groupDrops(int board) const;
    bool isOpen(int board) const;
    int pendingRequests(int board) const;

    std::uint32_t writtenReg(int board, std::uint32_t address) const; // last value written by the host (0 if none)
    std::uint32_t sourceLevels(int board) const;
    std::uint32_t irqMask(int board, bool rising) const;
    // Writes every board's head memory image back to its file now (boards with saveHeadImage only).
    bool saveHeadImages(std::string& error);
    // Runs `use` on the board's flash, motors, solenoids and ink-delivery unit under the simulator's lock.
    void withPeriphery(int board, const std::function<void(SimPeriphery&)>& use);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    // Declared last so that it stops before the boards it drives go.
    std::unique_ptr<class SimEncoderFollower> encoderFollower_;
};

} // namespace tolm::sim
