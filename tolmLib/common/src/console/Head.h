#pragma once
// The console's view of one head position. The console owns 16; Head n belongs to board n once mapped.
// It keeps the mapping, the interrupt masks, the page set-up and a cached copy of the head's misc
// information; everything else goes to the board's head object or through the exported functions.

#include "console/HeadRecords.h"
#include "tolmapi.h"

#include <atomic>
#include <cstdint>

namespace tolm::console {

struct ConsoleSettings;

inline constexpr std::uint32_t kPllErrorBit = 0x40;

class Head {
public:
    // The head's print resolution starts as the console's print resolution.
    explicit Head(std::int32_t printResDpi = 600);
    // Detaches the object from its board's interrupt callback before it is released (see the .cpp).
    virtual ~Head();
    Head(const Head&) = delete;
    Head& operator=(const Head&) = delete;

    bool isMapped() const { return tolmNum >= 1; }

    // Stores the masks and installs irqCallback with this object as user pointer; an unmapped head answers
    // its tolmNum (below 1) and does nothing.
    virtual TolmStatus registerIrqCallback(std::uint32_t riseMask, std::uint32_t fallMask);
    // Registers again with the user masks joined by the console's own PLL supervision masks.
    TolmStatus registerWithPllMasks(bool includeFallingPll);

    void showHw(std::int32_t boardNumber);
    void configPageAndDotClock(bool reverse, std::int32_t startOffset, const ConsoleSettings& settings);
    int addToPrintBar(std::int32_t printBarNum, std::int32_t headPosition, std::int32_t boardNumber,
                      std::int32_t pageActiveOffsetUm, std::int32_t headOffsetUm, std::int32_t pageLengthPixels,
                      std::int32_t chainDriveMode);

    // Gathers the colour buffers into an image for this head's board; *jetsPerColour gets the head's jets
    // per colour. -1 (with a message) when the head is not mapped.
    int gather(std::int32_t colOffset, std::int32_t firstHeadCol, std::int32_t lastHeadCol, std::int32_t yOffset,
               bool reversePrint, std::uint32_t* jetsPerColour);

    // Points *text at the head's serial number after refreshing the cached misc information; an unmapped
    // head prints the not-mapped error and leaves *text alone.
    void getSerialNumber(char** text);
    void setSerialNumber(const char* text);
    void setNumColors(std::int32_t numColors);

    // Prints sizeWords 16-bit head words from `address` as a memory dump (appended to fileName when given).
    void dumpHead16(std::uint32_t address, std::int32_t sizeWords, const char* fileName);
    // Hardware operations on this head and its board (HeadTemperatures.cpp, HeadVoltages.cpp, HeadMotors.cpp,
    // HeadPressure.cpp, HeadRawAccess.cpp, HeadFpga.cpp). Each prints its own errors.
    void showHeadTemp();
    int doThermalTest();                        // 0 passed, -1 failed or not mapped
    int dumpVoltages(std::int32_t boardNumber); // 0 = this head's board; 0 passed, -1 failed
    TolmStatus setThermistorRes(std::int32_t channel, float res0C, float res100C, float res200C, float resPullup);
    // Moves with backlash compensation; with dontWait the last move is only started and its duration in
    // seconds is the result, else 0.
    float adjustStitch(std::int32_t distUm, bool dontWait);
    float adjustRoll(std::int32_t angleUrad, bool dontWait);
    // Sleeps until a move of `seconds` (what a move that did not wait answers) has ended and settled.
    static void waitForMove(float seconds);
    void checkForStall(std::int32_t motor);
    TolmStatus setSolenoidOnTime(std::int32_t solenoid, float seconds);
    void dispPressure();
    void resetPressure();
    void dumpTolm(std::int32_t address, std::int32_t count, const char* fileName);
    void dumpHead(std::int32_t address, std::int32_t count, const char* fileName);
    void writeTolm(std::int32_t address, std::uint32_t data, std::int32_t numWrites, std::uint32_t dataInc);
    void writeHead(std::int32_t address, std::uint32_t data, std::int32_t numWrites, std::uint32_t dataInc);
    void writeHead16(std::int32_t address, std::uint32_t data, std::int32_t numWrites, std::uint32_t dataInc);
    TolmStatus flashHeadFpgaFromFile(const char* fileName, bool golden);
    TolmStatus verifyHeadFpgaFromFile(const char* fileName, bool golden);

    // Tables moved between text files and the head (HeadDataFiles.cpp); a null file name of a dump is standard
    // output. Each prints its own errors.
    void loadNorm(std::int32_t waveform, const char* fileName, std::int32_t normSet);
    void dumpNorm(std::int32_t waveform, const char* fileName, std::int32_t normSet);
    void loadJetDelays(std::int32_t waveform, const char* fileName);
    void dumpJetDelays(std::int32_t waveform, const char* fileName);
    void loadJetMask(const char* fileName, std::int32_t ignoreFactoryMask);
    void dumpJetMask(const char* fileName);
    void setJetMaskRange(std::int32_t firstJet, std::int32_t lastJet, std::int32_t jetInc, std::int32_t maskState);
    void loadAutofireMask(const char* fileName);
    void dumpAutofireMask(const char* fileName);
    void setAutofireMaskRange(std::int32_t firstJet, std::int32_t lastJet, std::int32_t jetInc,
                              std::int32_t patternNum);
    void loadRowSpacing(const char* fileName);
    void loadPatternRam(const char* fileName);
    void dumpPatternRam(const char* fileName);
    void loadNotfPatterns(const char* fileName);
    void loadOffsetRam(const char* fileName);
    void dumpOffsetRam(const char* fileName);

    std::int32_t tolmNum = -99; // board number 1..16; below 1 means not mapped
    std::int32_t headPos = -99;
    std::int32_t printBar = -99;
    // Read by the board's interrupt thread while the console thread changes them.
    std::atomic<std::uint32_t> irqMaskRising{0};
    std::atomic<std::uint32_t> irqMaskFalling{0};
    std::atomic<std::uint32_t> pllMaskRising{0}; // only kPllErrorBit, while a print runs
    std::atomic<std::uint32_t> pllMaskFalling{0};
    // Read by the ink dosing thread.
    std::atomic<std::uint8_t> inkLoadEnabled{0};
    std::atomic<float> doseDurationSecs{0.5f};
    std::uint8_t waveAmpPresent = 1;
    HeadMiscInfo miscInfo{};
    std::int32_t headOffsetFwdUm = 0;
    std::int32_t headOffsetRevUm = 0;
    std::int32_t pageActiveOffsetFwdUm = 0;
    std::int32_t pageActiveOffsetRevUm = 0;
    std::int32_t pageLength = 0;
    std::int32_t pageChainDriveMode = 0;
    std::int32_t headPrintResDpi = 600;
    std::int32_t repeatSeqStart = 1;
    std::int32_t repeatSeqStop = 0;
    std::int32_t repeatCount = 1;
    std::int32_t testMode = 0; // setTestMode
    // Last member: its threads stop before anything else of the Head goes.
    HeadRecords records;

    // Refreshes miscInfo from the board's head object; false when the board, its head or the read fails.
    bool refreshMiscInfo(const char* caller);

private:
    struct MotorAxis;
    float moveMotor(const MotorAxis& axis, std::int32_t request, bool dontWait);
    bool brantorPressureHead(const char* operation);
    void dumpWords(const char* operation, int space, std::int32_t address, std::int32_t count, const char* fileName);
    // The checks every table operation starts with: mapped, a file name (when `needsName`), and for per-jet and
    // per-row tables fresh misc information. False (with the message) when one fails.
    bool readyForTable(const char* operation, const char* fileName, bool needsName, bool needsMiscInfo);
    // Pattern RAM words of this board (4096 below board version 4.6, else 1024); 0 (with the message) when the
    // version cannot be read.
    std::int32_t patternRamWords(const char* operation);
    void writeWords(const char* operation, int space, std::int32_t address, std::uint32_t data, std::int32_t numWrites,
                    std::uint32_t dataInc);
};

// A stitch or roll request split into two moves so that the last one takes up the backlash: the first move
// overshoots against the backlash's direction (at least minimumFirstMove), the second comes back.
struct MotorMoves {
    std::int32_t first;
    std::int32_t second;
};
MotorMoves splitMotorMove(std::int32_t request, std::int32_t backlash, std::int32_t minimumFirstMove);

// The callback every registration installs; `userData` is the Head (null after a detach: ignored).
int irqCallback(std::int32_t tolmNum, std::uint32_t firedBits, void* userData);

// Prints "<operation>:error..............tolm not mapped for this head".
void printNotMapped(const char* operation);

} // namespace tolm::console
