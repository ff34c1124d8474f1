#pragma once
// tolmapi: the printhead board library's flat C interface. Every function returns a TolmStatus and
// hands its results back through pointer arguments. The functions do not serialise one another: a caller
// that uses the library from several threads holds its own lock around each call.

#include <stdbool.h>
#include <stdint.h>

#if defined(TOLM_BUILDING_LIBRARY)
#define TOLM_API __attribute__((visibility("default")))
#else
#define TOLM_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t TolmStatus;
typedef uint32_t u32;

// 0 success, -1..-18 library conditions, -100..-112 driver conditions (a driver code d arrives as d - 100).
enum TolmStatusCode {
    tolmSuccess = 0,
    tolmFailure = -1,
    tolmNoBoardsFound = -2,
    tolmBoardNotAvailable = -3,
    tolmHeadInitNotComplete = -4,
    tolmMemoryError = -5,
    tolmDriverMemoryError = -6,
    tolmWaveampFaultError = -7,
    tolmNotApplicable = -8,
    tolmWaveformClipped = -9,
    tolmWaveCalFailure = -10,
    tolmBiasVoltageShort = -11,
    tolmDataNotAvailable = -12,
    tolmMotorStallDetected = -13,
    tolmMotorShortDetected = -14,
    tolmMotorOpenDetected = -15,
    tolmFileAlreadyExists = -16,
    tolmWaitTimeout = -17,
    tolmNullPtrProvided = -18,

    tolmDrvrSuccess = -100,
    tolmDrvrFail = -101,
    tolmDrvrBadDeviceInstance = -102,
    tolmDrvrBadBufferPointer = -103,
    tolmDrvrBadDeviceHandle = -104,
    tolmDrvrInvalidBuffer = -105,
    tolmDrvrInsufficientMemory = -106,
    tolmDrvrDeviceInfoError = -107,
    tolmDrvrDeviceNotFound = -108,
    tolmDrvrDeviceInUse = -109,
    tolmDrvrInsufficientBuffer = -110,
    tolmDrvrOperationAborted = -111,
    tolmDrvrReadTimeout = -112,
};

// Camera and strobe timing; each value is written to its register minus 1.
typedef struct CameraStrobeConfig {
    u32 cameraDelay;   // 15 ns clocks
    u32 strobeDelay;   // 15 ns clocks
    u32 strobeDelta;   // 15 ns clocks
    u32 strobeHoldoff; // 15 ns clocks
    u32 cameraWidth;   // 15 ns clocks
    u32 strobeWidth;   // 15 ns clocks
    u32 strobeLatency; // dot clocks
} CameraStrobeConfig;

// Runs on the board's interrupt thread; must not wait for this board's interrupts. The result is ignored.
typedef int (*TolmIrqCallback)(int32_t tolmNum, u32 firedBits, void* userData);

// ---- frame ----
TOLM_API const char* tolmStatusName(TolmStatus status);
TOLM_API TolmStatus tolmSetTraceLevel(int level);
// out[0..2] = board registers 0x0, 0x4, 0x8; out[3] = 0x80010; out[4] = 0x80014 when register 0x8 is 0, else 0.
TOLM_API TolmStatus tolmGetVersionInfo(int tolmNum, u32 out[5]);
TOLM_API TolmStatus tolmGetTolmLibVersion(u32* major, u32* minor, const char** date, const char** time,
                                          const char** text);
TOLM_API TolmStatus tolmGetDriverVersion(u32* major, u32* minor, const char** date, const char** time,
                                         const char** text);

// ---- registry, initialisation and close ----
TOLM_API TolmStatus tolmInitAllBoards(u32* numBoards, bool masterPc);
TOLM_API TolmStatus tolmCloseAllBoards(void);
// status: 0 head calibration decoded, -1 head present, -2 board present, -3 neither.
TOLM_API TolmStatus tolmGetStatus(int tolmNum, u32* status);

// ---- registers and head memory ----
TOLM_API TolmStatus tolmReadTolm(int tolmNum, u32 address, u32* buffer, u32 count);
TOLM_API TolmStatus tolmReadHead(int tolmNum, u32 wordAddress, u32* buffer, u32 count);
TOLM_API TolmStatus tolmReadHead16(int tolmNum, u32 wordAddress, void* buffer, u32 count);

// ---- interrupts ----
TOLM_API TolmStatus tolmSetIrqHandler(int tolmNum, TolmIrqCallback callback, u32 risingMask, u32 fallingMask,
                                      void* userData);
TOLM_API TolmStatus tolmWaitForPageActive(int tolmNum, bool active, int timeoutMs);
TOLM_API TolmStatus tolmWaitForDmaUnderRun(int tolmNum, bool underRun, int timeoutMs);

#ifdef __cplusplus
}
#endif
