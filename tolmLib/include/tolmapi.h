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

// One image of a print bar, packed by the caller. Row r is print-bar column r + 1 and runs along the print
// direction; a row is ceil(pixelsPerRow / (32 / bitsPerPixel)) words, rows follow one another, and pixel p
// of a row lies in word p / (32 / bitsPerPixel) at bit (p mod (32 / bitsPerPixel)) x bitsPerPixel (first
// pixel lowest). The caller keeps the planes valid and unchanged until the image comes back through the
// free callback; the library neither copies nor frees them.
typedef struct PackedImage {
    u32* plane[4];       // colours 1..4; a colour no head of the bar prints may be null
    u32 pixelsPerRow;
    u32 rows;            // image columns across the bar
    u32 bitsPerPixel;    // 1 or 2
    u32 xResDpi;         // columns per inch across the bar; 0 = the bar's own resolution
    u32 yResDpi;         // along the print direction; carried, not used for placement
    uint8_t reverse;     // 1 = rows are stored for a reverse-direction pass
} PackedImage;

// Fill *image with the bar's next image; leaving plane[0] null ends the bar's images. Runs on a board's
// image-transfer thread. The result is ignored.
typedef int (*TolmPackedImageCallback)(int32_t printBarNum, PackedImage* image, void* userData);
// Takes back an image no head of the bar needs any more; *image is valid during the call only.
typedef int (*TolmFreePackedMemoryCallback)(int32_t printBarNum, PackedImage* image, void* userData);
// A board's raw data source: the next buffer, or a null buffer or 0 bytes at the end of the data.
typedef int (*TolmImageCallback)(int32_t tolmNum, void** data, u32* byteCount, void* userData);
// Takes back a buffer whose bytes the board has received.
typedef int (*TolmFreeMemoryCallback)(int32_t tolmNum, void* data, void* userData);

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

// ---- print bars (numbers 1..20, head positions 1..20, columns from 1) ----
TOLM_API TolmStatus tolmAddHeadToPrintBar(int printBarNum, int printBarHeadNum, int tolmNum, int firstPbCol,
                                          int firstHdCol, int lastHdCol);
TOLM_API TolmStatus tolmConfigPrintBarHead(int printBarNum, int printBarHeadNum, int firstPbCol, int firstHdCol,
                                           int lastHdCol);
TOLM_API TolmStatus tolmSetPrintBarRes(int printBarNum, float printBarResDpi);
TOLM_API TolmStatus tolmShowPrintBar(int printBarNum);
TOLM_API TolmStatus tolmClearPackedImages(int printBarNum);

// ---- image transfer ----
TOLM_API TolmStatus tolmSetupImageTransfer(int tolmNum, TolmImageCallback callback, void* userData);
TOLM_API TolmStatus tolmSetFreeMemoryCallback(int tolmNum, TolmFreeMemoryCallback callback, void* userData);
TOLM_API TolmStatus tolmSetupPackedImageTransfer(int printBarNum, TolmPackedImageCallback callback, void* userData);
TOLM_API TolmStatus tolmSetFreePackedMemoryCallback(int printBarNum, TolmFreePackedMemoryCallback callback,
                                                    void* userData);
TOLM_API TolmStatus tolmEnablePrinting(void);
TOLM_API TolmStatus tolmEnablePrintingWDelay(u32 fifoCount, u32 delayMs);
TOLM_API TolmStatus tolmWaitForImageTransferComplete(int tolmNum);
// timeoutMs below 1 waits without limit; tolmWaitTimeout when the transfer has not ended in time.
TOLM_API TolmStatus tolmWaitForImageTransferCompleteWto(int tolmNum, int timeoutMs);
TOLM_API TolmStatus tolmCancelImageTransfer(int tolmNum, bool wait);

#ifdef __cplusplus
}
#endif
