#pragma once
// The console: one object per process that executes text command lines against the boards and heads.
// A line enters through executeCmdLine; each command is looked up in the registered tables and its handler
// (an operation named after the command) decodes its arguments and acts. The object is created by the
// first call of corvane() and lives until the process ends.

#include "console/ArgDecode.h"
#include "console/CmdEntry.h"
#include "console/ConsoleDialog.h"
#include "console/ConsoleLog.h"
#include "console/ConsoleSettings.h"
#include "console/Head.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace tolm::console {

inline constexpr int kHeadSlots = 16;
// More passes than any print job has: each pass is one traverse of the print bar over the same image.
inline constexpr std::int32_t kMaxPrintPasses = 1024;
inline constexpr int kMaxArgs = 500;
inline constexpr int kMaxAliasLevels = 64;
inline constexpr int kMaxAliasExpansions = 10000;
inline constexpr int kMaxScriptDepth = 32;
inline constexpr std::size_t kScriptLineChars = 999;
inline constexpr std::size_t kMaxAliasNameChars = 95;

struct UserParam {
    std::string name;
    std::string value;
};

struct Alias {
    std::string name;
    std::string body;
    std::array<std::string, 10> defaults; // places 1..9 used; at most 39 characters each
};

class Corvane {
public:
    Corvane();
    virtual ~Corvane();
    Corvane(const Corvane&) = delete;
    Corvane& operator=(const Corvane&) = delete;

    virtual void createHeads();
    virtual void resetHeads();

    // The first Head whose print bar and head position match, or null.
    Head* head(int printBar, int headPos);
    // Head slot 1..16 in array order (creates the heads when needed); null outside 1..16.
    Head* headSlot(int number);

    // Runs every command of the line; returns when it is done or the abort or stop flag ends it.
    // The outermost call clears both flags first.
    void executeCmdLine(const char* line, bool echo);
    // The row that the command text names (splitting the rest into argc/argv), or null.
    const CmdEntry* findCmd(char* line, int* argc, char** argv);
    // Splits `text` in place into at most kMaxArgs arguments and substitutes the $ words; false (with a
    // message) when there are more.
    bool tokenizeArgs(char* text, int* argc, char** argv);

    // Head validators; they print the pbNum/hdPos message headed by `who`.
    bool validatePbHdWfm(const char* who, int printBar, int headPos, int waveform);
    bool validatePbHd(const char* who, int printBar, int headPos);
    bool getValidHead(const char* who, int printBar, int headPos, Head** found);

    // User parameters, aliases, accumulator.
    void setUserParam(const char* name, const char* value);
    const char* getUserParam(const char* key) const;
    void setAliasArgParams(char* text, const std::string& aliasName);
    // Removes the parameters "_<alias>_1" to "_<alias>_20" of an earlier call.
    void removeAliasArgParams(const std::string& aliasName);
    void storeAccParam();
    const std::vector<UserParam>& userParams() const { return userParams_; }
    const std::vector<Alias>& aliases() const { return aliases_; }

    // What the command exit does: stop the print jobs, close the boards. The console goes on.
    void closeDown();
    void stopPrintJobs();
    // The end of a console session: what exit does, then every console thread stopped and joined.
    void endSession();

    // Input for scanSn and the default dialog, and the dialog of pauseContinueAbort.
    void setInput(std::FILE* input);
    void setDialog(std::unique_ptr<ConsoleDialog> dialog);
    bool runningLine() const { return lineDepth_ > 0; }

    // Command handlers.
    int help(char* cmd, int* argc, char** argv);
    int userParamCmd(char* cmd, int* argc, char** argv);
    int clearAllUserParams(char* cmd, int* argc, char** argv);
    int aliasCmd(char* cmd, int* argc, char** argv);
    int clearAllAlias(char* cmd, int* argc, char** argv);
    int storeAccD(char* cmd, int* argc, char** argv);
    int storeAccX(char* cmd, int* argc, char** argv);
    int storeAccF(char* cmd, int* argc, char** argv);
    int loadAccI(char* cmd, int* argc, char** argv);
    int loadAccF(char* cmd, int* argc, char** argv);
    int convertAccI(char* cmd, int* argc, char** argv);
    int convertAccF(char* cmd, int* argc, char** argv);
    int add(char* cmd, int* argc, char** argv);
    int sub(char* cmd, int* argc, char** argv);
    int mul(char* cmd, int* argc, char** argv);
    int div(char* cmd, int* argc, char** argv);
    int accOr(char* cmd, int* argc, char** argv);
    int accAnd(char* cmd, int* argc, char** argv);
    int accXor(char* cmd, int* argc, char** argv);
    int bsl(char* cmd, int* argc, char** argv);
    int bsr(char* cmd, int* argc, char** argv);
    int signX18(char* cmd, int* argc, char** argv);
    int executeScriptFile(char* cmd, int* argc, char** argv);
    int sys(char* cmd, int* argc, char** argv);
    int showVersion(char* cmd, int* argc, char** argv);
    int echo(char* cmd, int* argc, char** argv);
    int logConsole(char* cmd, int* argc, char** argv);
    int logConsoleStop(char* cmd, int* argc, char** argv);
    int scanSn(char* cmd, int* argc, char** argv);
    int runStartupScript(char* cmd, int* argc, char** argv);
    int exitCmd(char* cmd, int* argc, char** argv);
    int pauseContinueAbort(char* cmd, int* argc, char** argv);
    int showTestStatus(char* cmd, int* argc, char** argv);
    int resetTestStatus(char* cmd, int* argc, char** argv);
    int skipWaveCal(char* cmd, int* argc, char** argv);
    int skipHcdRead(char* cmd, int* argc, char** argv);
    int skipHcdHwUpdate(char* cmd, int* argc, char** argv);
    int discoverHw(char* cmd, int* argc, char** argv);
    int setMasterPc(char* cmd, int* argc, char** argv);
    int mapTolm(char* cmd, int* argc, char** argv);
    int mapTolmX(char* cmd, int* argc, char** argv);
    int showTolmMap(char* cmd, int* argc, char** argv);
    int configPbHead(char* cmd, int* argc, char** argv);
    int setPrintBarRes(char* cmd, int* argc, char** argv);
    int setDotClockSource(char* cmd, int* argc, char** argv);
    int setEncoderRes(char* cmd, int* argc, char** argv);
    int setEncoderPos(char* cmd, int* argc, char** argv);
    int dispEncoderPos(char* cmd, int* argc, char** argv);
    int showHw(char* cmd, int* argc, char** argv);
    int enablePageStart(char* cmd, int* argc, char** argv);
    int setReverseMotion(char* cmd, int* argc, char** argv);
    int setPrintRes(char* cmd, int* argc, char** argv);
    int forceImageRes(char* cmd, int* argc, char** argv);
    int setPrintStartPos(char* cmd, int* argc, char** argv);
    int setBitsPerPixel(char* cmd, int* argc, char** argv);
    int setXaPosScale(char* cmd, int* argc, char** argv);
    int setXaPosSlope(char* cmd, int* argc, char** argv);
    int setYaPrintStartEndOut(char* cmd, int* argc, char** argv);
    int setPrinterName(char* cmd, int* argc, char** argv);
    int setYOffset(char* cmd, int* argc, char** argv);
    int setPageActiveOffset(char* cmd, int* argc, char** argv);
    int notifyInterrupts(char* cmd, int* argc, char** argv);
    int setActiveWaveform(char* cmd, int* argc, char** argv);
    int setGrayscaleMode(char* cmd, int* argc, char** argv);
    int dispGrayscaleMode(char* cmd, int* argc, char** argv);
    int setNumColors(char* cmd, int* argc, char** argv);
    int setFireRate(char* cmd, int* argc, char** argv);
    int setSerialNumber(char* cmd, int* argc, char** argv);
    int changeWorkingDir(char* cmd, int* argc, char** argv);
    int pwd(char* cmd, int* argc, char** argv);
    int rwd(char* cmd, int* argc, char** argv);
    int setPrintJobPassHeadPosOffsetUm(char* cmd, int* argc, char** argv);
    int print(char* cmd, int* argc, char** argv);
    int gather(char* cmd, int* argc, char** argv);
    int gatherImage(char* cmd, int* argc, char** argv);
    int resetGather(char* cmd, int* argc, char** argv);
    int createImage(char* cmd, int* argc, char** argv);
    int loadImageFile(char* cmd, int* argc, char** argv);
    int fillImage(char* cmd, int* argc, char** argv);
    int drawText(char* cmd, int* argc, char** argv);
    int pack(char* cmd, int* argc, char** argv);
    int packImage(char* cmd, int* argc, char** argv);
    int packImageToFile(char* cmd, int* argc, char** argv);
    int packBmpToFile(char* cmd, int* argc, char** argv);
    int packBmp2ToFile(char* cmd, int* argc, char** argv);
    int packBmp4ToFile(char* cmd, int* argc, char** argv);
    int cropMargins(char* cmd, int* argc, char** argv);
    int cropImage(char* cmd, int* argc, char** argv);
    int setPrintJobWidthCrop(char* cmd, int* argc, char** argv);
    int hideHmj(char* cmd, int* argc, char** argv);
    int clearAllImages(char* cmd, int* argc, char** argv);
    int showImageList(char* cmd, int* argc, char** argv);
    // Loads the files into colours 1..4 (at least the first), gathers them for numHeads heads side by side
    // and releases the colour buffers again.
    int gatherImageFiles(std::int32_t printBarNum, std::int32_t headPosition, std::int32_t numHeads,
                         std::int32_t colOffset, const char* const names[4]);
    // Loads the files into colours 1..4, packs them for the print bar and releases the colour buffers.
    TolmStatus packImageFiles(std::int32_t printBarNum, const char* const names[4]);
    int stop(char* cmd, int* argc, char** argv);
    int printMultiPassPos(char* cmd, int* argc, char** argv);
    int setReversePrint(char* cmd, int* argc, char** argv);
    int setImageGap(char* cmd, int* argc, char** argv);
    int setImageStartOffset(char* cmd, int* argc, char** argv);
    int setImageLength(char* cmd, int* argc, char** argv);
    int setPlatenSize(char* cmd, int* argc, char** argv);
    int configNonFire(char* cmd, int* argc, char** argv);
    int setImageSequence(char* cmd, int* argc, char** argv);
    int setImageCount(char* cmd, int* argc, char** argv);
    int setRepeatCount(char* cmd, int* argc, char** argv);
    int setRepeatSequenceStart(char* cmd, int* argc, char** argv);
    int setRepeatSequenceStop(char* cmd, int* argc, char** argv);
    int setPrintJobNumPasses(char* cmd, int* argc, char** argv);
    int setPassImgColOffset(char* cmd, int* argc, char** argv);
    int setPassHeadColOffset(char* cmd, int* argc, char** argv);
    int setPassRevPrint(char* cmd, int* argc, char** argv);
    int setPrintJobHeadPrintRes(char* cmd, int* argc, char** argv);
    int setPrintJobImagingRes(char* cmd, int* argc, char** argv);
    // Stops whatever runs, starts a print job on every mapped head's board, arms the PLL supervision for an
    // encoder dot clock, sets up dot clock and page, and enables printing; the result of tolmEnablePrinting.
    TolmStatus startPrinting(bool reverse, std::int32_t startOffsetUm);
    // Rebuilds the multi-pass table (at least one pass, all offsets 0) and hands it to every print bar.
    TolmStatus configPrintJob(std::int32_t passes);
    // A pass count the operator typed (argument `paramNumber`, as `text`): true when a print job can use it;
    // otherwise says so and the table stays as it is (tables of a mistyped count would take gigabytes).
    static bool passCountUsable(const char* who, int paramNumber, const char* text, std::int32_t passes);
    int setPrintJobPassHeadPosOffsetPixel(char* cmd, int* argc, char** argv);
    // Micrometres per image pixel for setPassHeadPosOffsetPixel (board 1's head, else the print-job settings).
    float passPixelPitchUm();
    // Hands the multi-pass table and the print-job resolutions to every print bar.
    TolmStatus printJobCall();

    // Measurement records, thermal cycles, ink loading.
    int dispPressure(char* cmd, int* argc, char** argv);
    int resetPressure(char* cmd, int* argc, char** argv);
    int recordPressure(char* cmd, int* argc, char** argv);
    int recordPressureStop(char* cmd, int* argc, char** argv);
    int recordTemperature(char* cmd, int* argc, char** argv);
    int recordTemperatureStop(char* cmd, int* argc, char** argv);
    int recordInk(char* cmd, int* argc, char** argv);
    int recordInkStop(char* cmd, int* argc, char** argv);
    int recordJetstack(char* cmd, int* argc, char** argv);
    int doThermalCycle(char* cmd, int* argc, char** argv);
    int stopThermalCycle(char* cmd, int* argc, char** argv);
    int showThermalCycle(char* cmd, int* argc, char** argv);
    int ilShow(char* cmd, int* argc, char** argv);
    int inkLoadEnable(char* cmd, int* argc, char** argv);
    int inkLoadDisable(char* cmd, int* argc, char** argv);
    int inkLoadSetDoseInterval(char* cmd, int* argc, char** argv);
    int inkLoadSetDoseDuration(char* cmd, int* argc, char** argv);
    int inkLoadSetThreshold(char* cmd, int* argc, char** argv);
    int inkLoadSetThermistor(char* cmd, int* argc, char** argv);
    int inkLoadConfig(char* cmd, int* argc, char** argv);
    // Head memory, FPGA and test settings.
    int loadHcdFromFile(char* cmd, int* argc, char** argv);
    int readHcdFromHead(char* cmd, int* argc, char** argv);
    int showHeadHcd(char* cmd, int* argc, char** argv);
    int showMfgCode(char* cmd, int* argc, char** argv);
    int flashTolmFpgaFromFile(char* cmd, int* argc, char** argv);
    int verifyTolmFpgaFromFile(char* cmd, int* argc, char** argv);
    int configPCIeDisconnect(char* cmd, int* argc, char** argv);
    int flashHeadFpgaFromFile(char* cmd, int* argc, char** argv);
    int flashHeadFpgaGoldenFromFile(char* cmd, int* argc, char** argv);
    int verifyHeadFpgaFromFile(char* cmd, int* argc, char** argv);
    int verifyHeadFpgaGoldenFromFile(char* cmd, int* argc, char** argv);
    int setTestMode(char* cmd, int* argc, char** argv);
    int setVerboseLevel(char* cmd, int* argc, char** argv);
    int setHwProvisionMask(char* cmd, int* argc, char** argv);
    int setNonFireInsert(char* cmd, int* argc, char** argv);
    // Board and head memory.
    int readTolm(char* cmd, int* argc, char** argv);
    int readHead(char* cmd, int* argc, char** argv);
    int readHead16(char* cmd, int* argc, char** argv);
    int writeTolm(char* cmd, int* argc, char** argv);
    int writeHead(char* cmd, int* argc, char** argv);
    int writeHead16(char* cmd, int* argc, char** argv);
    int dumpTolm(char* cmd, int* argc, char** argv);
    int dumpHead(char* cmd, int* argc, char** argv);
    int dumpHead16(char* cmd, int* argc, char** argv);
    int dumpDebugRegsToFile(char* cmd, int* argc, char** argv);
    int sleepMs(char* cmd, int* argc, char** argv);
    // The ink-delivery unit.
    int qorConfigure(char* cmd, int* argc, char** argv);
    int qorConfigureInkFill(char* cmd, int* argc, char** argv);
    int qorConfigurePurge(char* cmd, int* argc, char** argv);
    int qorInitialInkFill(char* cmd, int* argc, char** argv);
    int qorRemoveInk(char* cmd, int* argc, char** argv);
    int qorStart(char* cmd, int* argc, char** argv);
    int qorStop(char* cmd, int* argc, char** argv);
    int qorStatus(char* cmd, int* argc, char** argv);
    int qorClearErrors(char* cmd, int* argc, char** argv);
    int qorRunManifoldPurge(char* cmd, int* argc, char** argv);
    int qorRunJetstackPurge(char* cmd, int* argc, char** argv);
    int qorRunRecoveryPurge(char* cmd, int* argc, char** argv);
    // The roll/stitch motor test.
    int enableRsMotorTest(char* cmd, int* argc, char** argv);
    int homeRollStitchTestMotors(char* cmd, int* argc, char** argv);
    int initRollStitch(char* cmd, int* argc, char** argv);
    int resetRs(char* cmd, int* argc, char** argv);
    int scanRs(char* cmd, int* argc, char** argv);
    int adjustAllRollStitch(char* cmd, int* argc, char** argv);
    int setRsLogFilename(char* cmd, int* argc, char** argv);
    int enterRsLogFilename(char* cmd, int* argc, char** argv);
    int logRsData(char* cmd, int* argc, char** argv);
    int logRsTimeStamp(char* cmd, int* argc, char** argv);
    // Print scripts (".kvq"): the commands, the runner and the statement executor.
    int kvqPrintCmd(char* cmd, int* argc, char** argv);
    int kvqHelp(char* cmd, int* argc, char** argv);
    // Runs one script with up to nine arguments; 0, or the result of the statement that failed (-1 when the
    // file cannot be opened).
    int kvqPrint(const char* fileName, int count, char** args);
    // Splits a line into statements and runs them until one fails; clears the abort and stop flags first.
    int executeKvqLine(char* text, bool quiet);
    // Runs one statement: 0, or -1 or a library status.
    int executeKvqCmd(char* statement, bool quiet);
    // Fills values[0..numMotors-1] from the measuring device (-999.999 for a channel that gave no reading).
    void readRollStitchChannels(float* values);
    // Moves every motor by the distance, the backlash taken up by a first move when needed.
    void moveAllRollStitch(std::int32_t distanceUm);
    // Prints what is given of the unit's state; -1 (-1.0, null) leaves a value out.
    void showQorSettings(std::int32_t tolmNum, std::int32_t status, std::int32_t interruptWord, std::int32_t vacuumPa,
                         std::int32_t pressurePa, float reservoirC, std::int32_t vacuumSetpointPa,
                         std::int32_t pressureSetpointPa, float reservoirSetpointC, const QorSettings* settings);
    // Thermal, wave-calibration, temperature-output and voltage commands (ThermalCommands.cpp).
    int doThermalTest(char* cmd, int* argc, char** argv);
    int doWaveCal(char* cmd, int* argc, char** argv);
    int setHeadTemp(char* cmd, int* argc, char** argv);
    int setHeadMaxTemp(char* cmd, int* argc, char** argv);
    int showHeadTemp(char* cmd, int* argc, char** argv);
    int setThermistorRes(char* cmd, int* argc, char** argv);
    int setTempOutSetpoint(char* cmd, int* argc, char** argv);
    int setTempOutScale(char* cmd, int* argc, char** argv);
    int dumpVoltages(char* cmd, int* argc, char** argv);
    int setWaveformBias(char* cmd, int* argc, char** argv);
    // Motor, wave-amplifier, override and solenoid commands (MotorCommands.cpp).
    int adjustStitch(char* cmd, int* argc, char** argv);
    int adjustRoll(char* cmd, int* argc, char** argv);
    int setStitchBacklash(char* cmd, int* argc, char** argv);
    int setRollBacklash(char* cmd, int* argc, char** argv);
    int setMotorCurrent(char* cmd, int* argc, char** argv);
    int setMotorVelocity(char* cmd, int* argc, char** argv);
    int setStallThreshold(char* cmd, int* argc, char** argv);
    int setStitchScale(char* cmd, int* argc, char** argv);
    int setRollScale(char* cmd, int* argc, char** argv);
    int setWaveAmp(char* cmd, int* argc, char** argv);
    int setHeadWaveAmp(char* cmd, int* argc, char** argv);
    int setIgnorePllErrors(char* cmd, int* argc, char** argv);
    int setHeadReadyOverride(char* cmd, int* argc, char** argv);
    int setSolenoidPwmDuty(char* cmd, int* argc, char** argv);
    int setSolenoidOnTime(char* cmd, int* argc, char** argv);
    // Autofire and camera/strobe commands (AutofireCommands.cpp).
    int setAutofireRateHz(char* cmd, int* argc, char** argv);
    int setAutofirePattern(char* cmd, int* argc, char** argv);
    int setAutofirePattern2(char* cmd, int* argc, char** argv);
    int loadAutofireMask(char* cmd, int* argc, char** argv);
    int dumpAutofireMask(char* cmd, int* argc, char** argv);
    int setAutofireMask(char* cmd, int* argc, char** argv);
    int setAutofireMaskRange(char* cmd, int* argc, char** argv);
    int clearAutofireMask(char* cmd, int* argc, char** argv);
    int autofireStart(char* cmd, int* argc, char** argv);
    int autofireStop(char* cmd, int* argc, char** argv);
    int setCameraDelay(char* cmd, int* argc, char** argv);
    int setStrobeDelay(char* cmd, int* argc, char** argv);
    int setStrobeDelta(char* cmd, int* argc, char** argv);
    int setStrobeHoldoff(char* cmd, int* argc, char** argv);
    int setCameraWidth(char* cmd, int* argc, char** argv);
    int setStrobeWidth(char* cmd, int* argc, char** argv);
    int setStrobeLatency(char* cmd, int* argc, char** argv);
    int setStrobeFreeRun(char* cmd, int* argc, char** argv);
    // Head data commands (HeadDataCommands.cpp).
    int loadNorm(char* cmd, int* argc, char** argv);
    int setNorm(char* cmd, int* argc, char** argv);
    int dumpNorm(char* cmd, int* argc, char** argv);
    int loadNotfPatterns(char* cmd, int* argc, char** argv);
    int loadPatternRam(char* cmd, int* argc, char** argv);
    int dumpPatternRam(char* cmd, int* argc, char** argv);
    int loadOffsetRam(char* cmd, int* argc, char** argv);
    int dumpOffsetRam(char* cmd, int* argc, char** argv);
    int loadJetDelays(char* cmd, int* argc, char** argv);
    int setJetDelay(char* cmd, int* argc, char** argv);
    int ignoreJetDelays(char* cmd, int* argc, char** argv);
    int dumpJetDelays(char* cmd, int* argc, char** argv);
    int loadJetMask(char* cmd, int* argc, char** argv);
    int maskJet(char* cmd, int* argc, char** argv);
    int maskJetRange(char* cmd, int* argc, char** argv);
    int dumpJetMask(char* cmd, int* argc, char** argv);
    int loadRowSpacing(char* cmd, int* argc, char** argv);
    int loadWaveform(char* cmd, int* argc, char** argv);
    int dumpWaveform(char* cmd, int* argc, char** argv);
    int incHeadVolts(char* cmd, int* argc, char** argv);
    int dumpHcdToFile(char* cmd, int* argc, char** argv);
    int dumpHeadHcdToFile(char* cmd, int* argc, char** argv);

    // Extension libraries: loaded once by corvane(); each loader answers 0 when the library handed its table.
    void loadExtensionDlls();
    int loadKz4Dll(const char* fileName);
    int loadMcDll(const char* fileName);
    // The version line of each loaded library with a version entry, printer library first.
    void printExtensionVersions() const;
    // The callbacks handed to the libraries (any thread may call them).
    static int execCmdCb(const char* line, bool echo);
    static int readTolmCb(int printBar, int headPos, std::uint32_t address, std::uint32_t* data, std::uint32_t count);
    static int readHeadCb(int printBar, int headPos, std::uint32_t address, std::uint32_t* data, std::uint32_t count);
    static int readHead16Cb(int printBar, int headPos, std::uint32_t address, std::uint32_t* data, std::uint32_t count);

    ConsoleSettings settings;
    ConsoleLog log;
    bool printerLibraryLoaded = false; // the printer extension library handed a table over
    bool motionLibraryLoaded = false;  // the motion extension library handed a table over
    // Script arguments 1..9 of the running print script (slot 0 is never given); null when not given. They
    // point into the command line that started the run.
    std::array<const char*, 10> kvqArgs{};

    // Accumulator: accI is also read as signed; accMode 0 integer, 1 float.
    std::uint32_t accI = 0;
    float accF = 0.0f;
    std::int32_t accMode = 0;

private:
    int mapHead(const char* who, bool general, int argc, char** argv);
    // Moves every head back by the roll and stitch sums of the print script that ends, then forgets them.
    void undoHeadMoves();
    bool loadColourFiles(const char* const names[4]);
    int packBmpFiles(const char* who, int files, int argc, char** argv);
    void applyImageLength(float inches);
    void applyRepeatLoop();
    template <typename T>
    void fillPerPass(std::vector<T>& table, int argc, char** argv, bool asFlag);
    int fillPassHeadPosOffsets(const char* who, int argc, char** argv, float scale);
    Head* mappedHeadFor(const char* who, const char* headWho, std::int32_t printBarNum, std::int32_t headPosition);
    int setHeadOffsets(const char* who, int argc, char** argv, std::int32_t Head::*forward,
                       std::int32_t Head::*reverse);
    int setCameraStrobeField(const char* who, int argc, char** argv, std::uint32_t CameraStrobeConfig::*field);
    int setAutofirePatternNumber(const char* who, int argc, char** argv, int patternNumber);
    int moveHeadMotor(const char* who, bool stitch, int argc, char** argv);
    int setTempOutputs(const char* who, int argc, char** argv, bool centres);
    int setMotorSetting(const char* who, int argc, char** argv, std::int32_t ConsoleSettings::*setting,
                        const char* before, const char* after);
    int setMotorScale(const char* who, int argc, char** argv, float ConsoleSettings::*setting, const char* before,
                      const char* after);
    int setFlag(const char* who, int argc, char** argv, bool ConsoleSettings::*flag);
    int accArithmetic(const char* who, int argc, char** argv, double defaultValue, char op);
    int accLogic(const char* who, int argc, char** argv, std::int32_t defaultValue, char op);
    int accShift(const char* who, int argc, char** argv, bool left);
    int storeAcc(const char* who, int argc, char** argv, const char* intFormat);
    int setSkipOverride(const char* who, int argc, char** argv, bool ConsoleSettings::*flag);
    // Measurement records: one head (both given) or every mapped head.
    template <typename Action>
    int forSelectedHeads(const char* who, int argc, char** argv, Action&& action);
    int startRecordCommand(const char* who, int argc, char** argv, RecordBlock& (*block)(Head&), void (*body)(Head&));
    Head* mappedHeadForCommand(const char* who, int argc, char** argv, int required,
                               std::initializer_list<ArgSlot> slots, std::int32_t& printBarNum,
                               std::int32_t& headPosition, const char* notMappedWho);
    int readMemoryWord(const char* who, int argc, char** argv, int space);
    int writeMemoryRun(const char* who, int argc, char** argv, int space);
    int dumpMemory(const char* who, int argc, char** argv, int space);
    int headFpgaCommand(const char* who, int argc, char** argv, bool flash, bool golden);
    // Every Head (both -1 or missing) or the one named.
    template <typename Action>
    int forEveryOrOneHead(const char* who, int argc, char** argv, Action&& action);
    void showQorStatusWord(std::int32_t tolmNum, std::uint32_t status);
    bool showQorConfiguration(std::int32_t tolmNum);
    template <typename Action>
    TolmStatus forQorHeads(const char* who, std::int32_t printBarNum, std::int32_t headPosition, bool allowEvery,
                           Action&& action);
    int qorStartOrStop(const char* who, int argc, char** argv, bool start);
    int qorRunPurge(const char* who, int argc, char** argv, bool jetstack);
    // Starts channel's motor moving without waiting; the move's seconds, or -1 without a head for it.
    float startRollStitchMove(int channel, std::int32_t amount);
    void substituteArgument(char*& arg);
    void listAliases() const;
    void removeAlias(const std::string& name);

    CorvaneGetVersionFn kz4GetVersion_ = nullptr;
    std::unique_ptr<std::array<std::unique_ptr<Head>, kHeadSlots>> heads_;
    std::vector<UserParam> userParams_;
    std::vector<Alias> aliases_;
    std::unique_ptr<ConsoleDialog> dialog_;
    std::FILE* input_ = nullptr;
    int scriptDepth_ = 0;
    int lineDepth_ = 0; // executeCmdLine calls in progress on the console thread
    char dateTimeText_[40] = {};
    char fireRateText_[20] = {};
};

Corvane* corvane();

} // namespace tolm::console
