#pragma once
// The board library does not serialise its functions, while the application calls it from the print thread, the
// background service, the temperature profiles, the diagnostics tasks and the remote-control thread. Every such call
// goes through one wrapper here, under one process-wide lock, and through one table of function pointers (the
// library's exports unless a test installs a recorder).
//
// The lock is not recursive: code that holds it for a whole pass calls the table's functions directly, never a
// wrapper, and the library's image callbacks, which run while the print thread holds it, take no lock at all.

#include <tolmapi.h>

#include <QMutex>

// Guards every call into the board library made through this layer, and the whole transfer of one pass.
extern QMutex boardApiMutex;

// The waveform exports as the board library declares them; the application's wrappers take the waveform number
// unsigned, as it passes it.
using WaveformMaxKnotCountFn = int (*)(int tolmNum);
using GetWaveformFn = TolmStatus (*)(int tolmNum, int waveformNum, WaveformKnotV1* knots);
using AdjustWaveformVoltageFn = TolmStatus (*)(int tolmNum, int waveformNum, float deltaVolts);

// One entry per board-library function the application calls under the lock.
struct BoardApiTable {
    TolmStatus (*addHeadToPrintBar)(int, int, int, int, int, int) = nullptr;
    AdjustWaveformVoltageFn adjustWaveformVoltage = nullptr;
    TolmStatus (*autofireStart)(int, float, int, int, u32) = nullptr;
    TolmStatus (*autofireStop)(int) = nullptr;
    TolmStatus (*configPage)(int, float, float, int, int) = nullptr;
    TolmStatus (*configPrintBarHead)(int, int, int, int, int) = nullptr;
    TolmStatus (*getEncoderPos)(int, u32*) = nullptr;
    TolmStatus (*getHeadInkLevels)(int, u32*, u32*, u32*, u32*) = nullptr;
    TolmStatus (*getHeadMisc)(int, HeadMiscInfo*) = nullptr;
    TolmStatus (*getHeaterTemp)(int, int, float*) = nullptr;
    TolmStatus (*getNormVals)(int, int32_t, int32_t, uint8_t*, u32) = nullptr;
    GetWaveformFn getWaveform = nullptr;
    TolmStatus (*initAllBoards)(u32*, bool) = nullptr;
    TolmStatus (*loadNormVals)(int, int32_t, int32_t, uint8_t*, u32) = nullptr;
    TolmStatus (*setAutofireMask)(int, int, int) = nullptr;
    TolmStatus (*setEncoderPos)(int, int) = nullptr;
    TolmStatus (*setThermalSetpoint)(int, int, int, float) = nullptr;
    TolmStatus (*setupAllDotclocks)(const DotClockConfig*) = nullptr;
    TolmStatus (*setWaveform)(int, int, const WaveformKnotV1*) = nullptr;
    TolmStatus (*showHeadHcd)(int, const char*) = nullptr;
    WaveformMaxKnotCountFn waveformMaxKnotCount = nullptr;
    // The transfer of a pass, called directly by the print thread while it holds boardApiMutex.
    TolmStatus (*setupPackedImageTransfer)(int, TolmPackedImageCallback, void*) = nullptr;
    TolmStatus (*setFreePackedMemoryCallback)(int, TolmFreePackedMemoryCallback, void*) = nullptr;
    TolmStatus (*enablePrintingWDelay)(u32, u32) = nullptr;
    TolmStatus (*waitForImageTransferCompleteWto)(int, int) = nullptr;
    TolmStatus (*cancelImageTransfer)(int, bool) = nullptr;
};

// The board library's own exports.
const BoardApiTable& libraryBoardApi();
// The table the wrappers call through. Read it only while holding boardApiMutex.
const BoardApiTable& boardApi();
// Replaces the table (waits for the lock); tests install a recorder and put libraryBoardApi() back.
void setBoardApi(const BoardApiTable& table);

TolmStatus lockTolmAddHeadToPrintBar(int printBarNum, int printBarHeadNum, int tolmNum, int firstPbCol, int firstHdCol,
                                     int lastHdCol);
TolmStatus lockTolmAdjustWaveformVoltage(int tolmNum, u32 waveformNum, float deltaVolts);
TolmStatus lockTolmAutofireStart(int tolmNum, float freqHz, int patternOffCount, int patternOnCount, u32 fireCount);
TolmStatus lockTolmAutofireStop(int tolmNum);
TolmStatus lockTolmConfigPage(int tolmNum, float pageActiveOffsetDots, float yOffsetDots, int pageLengthPixels,
                              int pageChainDriveMode);
TolmStatus lockTolmConfigPrintBarHead(int printBarNum, int printBarHeadNum, int firstPbCol, int firstHdCol,
                                      int lastHdCol);
TolmStatus lockTolmGetEncoderPos(int tolmNum, u32* counts);
TolmStatus lockTolmGetHeadInkLevels(int tolmNum, u32* level1, u32* level2, u32* level3, u32* level4);
TolmStatus lockTolmGetHeadMisc(int tolmNum, HeadMiscInfo* record);
TolmStatus lockTolmGetHeaterTemp(int tolmNum, int heater, float* degC);
// Norm set `set` of waveform waveNum, `count` values (the head's jet count).
TolmStatus lockTolmGetNormVals(int tolmNum, int32_t waveNum, int32_t count, uint8_t* values, u32 set);
TolmStatus lockTolmLoadNormVals(int tolmNum, int32_t waveNum, int32_t count, uint8_t* values, u32 set);
TolmStatus lockTolmGetWaveform(int tolmNum, u32 waveformNum, WaveformKnotV1* knots);
TolmStatus lockTolmInitAllBoards(u32* numBoards, bool masterPc);
TolmStatus lockTolmSetAutofireMask(int tolmNum, int jetNum, int patternNum);
TolmStatus lockTolmSetEncoderPos(int tolmNum, int counts);
TolmStatus lockTolmSetThermalSetpoint(int tolmNum, int channel, int heater, float degC);
TolmStatus lockTolmSetupAllDotclocks(const DotClockConfig* config);
TolmStatus lockTolmSetWaveform(int tolmNum, u32 waveformNum, const WaveformKnotV1* knots);
// Prints a section of the head's calibration data ("wave1", "wave2", ...) to the standard output.
TolmStatus lockTolmShowHeadHcd(int tolmNum, const char* section);
// The knot capacity of a waveform record; negative for a board that does not exist.
int lockTolmWaveformMaxKnotCount(int tolmNum);

// The largest knot voltage of waveform 1 of a board's head (0 when the board has no waveform record of at least
// three knots, or every knot is at or below 0 V); also written to the standard output.
float maxWaveformVoltage(int tolmNum);

// Shifts waveform 1 of heads 1, 2 and 3 so that each one's largest voltage becomes its target. A head already at its
// target is left alone; the first failed adjustment returns false and leaves the later heads untouched.
bool calibrateWaveformVoltages(float target1, float target2, float target3);
