#pragma once
// Every process-wide setting of the console with its value at load. None is saved and none is locked:
// only the thread that executes console lines writes them. Each is set by the command named beside it.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tolm::console {

struct KvqTextSettings {
    std::int32_t fontType = 0;
    std::int32_t fontSizePts = 18;
    std::int32_t fontWeight = 400;
    std::int32_t xOffset = 0;
    std::int32_t yOffset = 0;
    std::int32_t textOrientation = 0;
    std::int32_t textJustification = 0;
    std::int32_t textMirror = 0;
    std::int32_t textOverlayMode = 0;
};

// The roll and stitch moves a print script made on one head, undone at the end of the run.
struct KvqMoveUndo {
    std::int32_t rollUr = 0;
    std::int32_t stitchUm = 0;
};

// What a print-script run saves at its start and restores at its end.
struct KvqSavedSettings {
    std::int32_t printResDpi = 0;
    std::int32_t imageCropLead = 0, imageCropTrail = 0;
    std::int32_t marginCropLead = 0, marginCropTrail = 0;
    std::int32_t widthCropLeft = 0, widthCropRight = 0;
    float printJobHeadResDpi = 0.0f;
    float printJobImagingResDpi = 0.0f;
    float xaPosScale = 0.0f;
    std::int32_t printStartRevUm = 0;
};

struct ConsoleSettings {
    // Line execution and $$ words.
    std::string printerName = "notSet"; // setPrinterName; at most 99 characters
    std::int32_t kvqFireRate = 0;       // print-script FIRE_RATE override in Hz; 0 = none

    // Scripts and general commands.
    std::int32_t testFailCount = 0; // self-test failures since resetTestStatus
    std::string startupDirPath;     // at most 259 characters; restart, rwd
    std::string startupScriptName;  // at most 199 characters; restart

    // Boards, mapping and dot clock.
    std::int32_t numBoards = 0;                     // discoverHw
    bool boardsOpened = false;                      // discoverHw on, exit off
    bool masterPc = true;                           // setMasterPc
    std::int32_t dotClockType = 1;                  // setDotClockSource: 0 autofire, 1 encoder, 2 external,
                                                    // 3 encoderPos, 4 encoderDelay
    bool autofireFromMaster = false;                // setDotClockSource
    float encoderResCountsPerInch = 467.552734375f; // setEncoderRes
    float printBarXResDpi = 0.0f;                   // setPrintBarRes

    // Print set-up.
    std::int32_t printResDpi = 600;       // setPrintRes
    bool pageStartEnable = true;          // enablePageStart
    bool pageStopEnable = false;          // never changed
    bool skipWaveCalOverride = false;     // skipWaveCal
    bool skipHcdReadOverride = false;     // skipHcdRead
    bool skipHcdHwUpdateOverride = false; // skipHcdHwUpdate
    std::int32_t repeatCount = 1;         // setRepeatCount
    std::int32_t repeatSeqStart = 1;      // setRepeatSequenceStart
    std::int32_t repeatSeqStop = 0;       // setRepeatSequenceStop
    std::int32_t forcedImageXResDpi = 0;  // forceImageXRes; 0 = the file's own
    std::int32_t forcedImageYResDpi = 0;
    std::int32_t printStartFwdUm = -999999; // setPrintStartPos; -999999 = not set
    std::int32_t printStartRevUm = -999999;
    std::int32_t imageGapPixels = 0; // setImageGap
    std::int32_t imageCropLead = 0;  // cropImage
    std::int32_t imageCropTrail = 0;
    std::int32_t marginCropLead = 0; // cropMargins
    std::int32_t marginCropTrail = 0;
    std::int32_t widthCropLeft = 0; // cropImageWidth
    std::int32_t widthCropRight = 0;
    float imageLengthInches = 0.0f;        // setImageLength, setPlatenSize
    bool reversePrint = false;             // setReversePrint
    bool reverseMotion = false;            // setReverseMotion
    std::int32_t bitsPerPixel = 1;         // setBitsPerPixel
    std::int32_t numPasses = 0;            // configPrintJob; 0 = table never built
    std::vector<std::uint8_t> passReverse; // numPasses entries each
    std::vector<std::int32_t> passImgColOffset;
    std::vector<std::int32_t> passHeadColOffset;
    std::vector<float> passHeadPosOffsetUm;
    float printJobHeadResDpi = 0.0f;    // setHeadPrintRes
    float printJobImagingResDpi = 0.0f; // setImagingRes
    float xaPosScale = 1.0f;            // setXaPosScale
    float xaPosSlope = 0.0f;            // setXaPosSlope
    float yaPrintStartMm = 860.0f;      // setYaPrintStartEndOut
    float yaPrintEndMm = 0.0f;
    float yaOutOfRangeMm = -1111.0f;

    // Print scripts.
    bool kvqSkipUnload = false;            // SKIP_UNLOAD
    std::int32_t kvqOrientation = 1;       // LANDSCAPE: 1 portrait, 2 landscape
    std::int32_t unloadOptionsEnabled = 0; // 1 once the console object exists; kvqPrint sets 0
    bool kvqPaperLoaded = false;           // LOAD_PAPER
    bool kvqPackMultiple = false;          // PACK_MULTIPLE
    KvqTextSettings kvqText;               // SET_TEXT
    KvqSavedSettings kvqSaved;
    // ADJUST_ROLL_UR and ADJUST_X_STITCH_UM sums of the running script per (print bar, head position): any
    // head that mapTolm allows, so that every move is undone at the end of the run.
    std::map<std::pair<std::int32_t, std::int32_t>, KvqMoveUndo> kvqMoveUndo;
    std::string kvqSavedWorkingDir; // working folder when the running script started

    // Thermal commands.
    float headMaxTempDegC = 60.0f; // setHeadMaxTemp

    // Motors, wave amplifiers, overrides, solenoids.
    std::int32_t stitchBacklashUm = 80;                                 // setStitchBacklash
    std::int32_t rollBacklashUrad = 400;                                // setRollBacklash
    float motorCurrentAmps = 0.45f;                                     // setMotorCurrent
    float motorVelocitySteps = 1000.0f;                                 // setMotorVelocity
    std::int32_t motorStallThreshold = 170;                             // setStallThreshold
    float stitchUmPerStep = 0.09525f;                                   // setStitchScale
    float rollUradPerStep = 0.5013f;                                    // setRollScale
    bool globalWaveAmpPresent = true;                                   // setWaveAmp
    bool ignorePllErrors = false;                                       // ignorePllErrors
    bool headReadyOverride = false;                                     // setHeadReadyOverride
    std::array<std::int32_t, 4> solenoidPwmDutyPercent{25, 25, 25, 25}; // setSolenoidPwmDuty

    // Autofire.
    float autofireRateHz = 2000.0f; // setAutofireRateHz

    // Ink loading: see InkLoad.h (the dosing thread reads those settings).

    // Roll/stitch motor test.
    std::int32_t numMotors = 8;    // initRs
    std::string rsDataLogFilename; // setRsLogFilename
    bool rsLogging = false;
    bool rsLogEcho = false;
    bool rsMotorTestEnabled = false; // enableRsMotorTest
};

} // namespace tolm::console
