#pragma once
// tolmapi: the printhead board library's flat C interface. Every function returns a TolmStatus and
// hands its results back through pointer arguments. The functions do not serialise one another: a caller
// that uses the library from several threads holds its own lock around each call.

#include <stdbool.h>
#include <stddef.h>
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

// One knot of a waveform exchange record (36 bytes, little-endian); a record is 255 knots, no header.
typedef struct WaveformKnot {
    float time; // end time of the knot, microseconds; 0.0 ends the knot list
    float volts;
    u32 drive;         // 0 VPP, anything else VSS
    u32 connect;       // 0 VPP, anything else VSS
    uint8_t scalable;  // 1 follows voltage adjustments
    uint8_t breakFlag; // 1 break knot
    uint8_t reference; // 1 the reference knot
    uint8_t pad0;
    u32 normRegion; // 0-8, 255 none (low 8 bits taken)
    uint8_t reserved0;
    uint8_t pad1[3];
    u32 reserved1;
    u32 reserved2;
} WaveformKnot;

// The version-1 knot (24 bytes): no break flag.
typedef struct WaveformKnotV1 {
    float time;
    float volts;
    u32 drive;
    u32 connect;
    uint8_t scalable;
    uint8_t reference;
    uint8_t pad[2];
    u32 normRegion;
} WaveformKnotV1;

// A heater's thermistor: three table points and the pull-up resistance.
typedef struct ThermistorTypeRecord {
    float temperatures[3]; // degrees C
    float resistances[3];  // ohm
    float pullupResistance;
} ThermistorTypeRecord;

// The ink-level sense: a thermistor as above and its five parameters.
typedef struct InkLevelSenseConfig {
    float temperatures[3];
    float resistances[3];
    float pullupResistance;
    float divisor;      // p0: divisor of the expected reading
    float multiplier;   // p1: its multiplier
    float setPoint;     // p2: sense set point, degrees C; negative switches the sense off
    float centreOffset; // p3: table centre above the set point
    float resolution;   // p4: the table spans 512 / p4 degrees
} InkLevelSenseConfig;

// The head's miscellaneous information, from its calibration data.
typedef struct HeadMiscInfo {
    char serial[20]; // serial number text, zero-terminated
    int32_t usesJetCorrections;
    int32_t jetCount;
    int32_t rowDpi; // 37 stands for 37.5
    int32_t rowSpacingCount;
    int32_t waveformCount;
    int32_t greyScaleMode;
    int32_t firstWaveDropSize;
    int32_t secondWaveDropSize;
    int32_t rowCount;
    int32_t slotsPerGroup;
    int32_t slotRow[4];
    int32_t slotJetOffset[4];
    int32_t bitsPerPixel;
    int32_t jetsPerRow;
    int32_t miscValue;
} HeadMiscInfo;

// How the boards' dot clocks run; applied to every board by tolmSetupAllDotclocks. The layout is the
// caller's: 24 bytes, little-endian, one-byte flags.
typedef struct DotClockConfig {
    int32_t type;                    // 0 autofire, 1 encoder, 2 counts as dots, 3 encoder position, 4 encoder variant
    float fAutofireFreqHz;           // type 0
    uint8_t bAutoFireFromMasterTolm; // type 0: the other boards follow the master's autofire
    uint8_t reserved[3];
    float fEncoderResolution; // types 1, 3, 4
    u32 uPrintResDpi;
    uint8_t bEnablePageStart;
    uint8_t bEnablePageStop;
    uint8_t bWaveAmpPresent;
    uint8_t bHeadReadyOverride;
} DotClockConfig;

#ifdef __cplusplus
static_assert(sizeof(DotClockConfig) == 24, "DotClockConfig is 24 bytes");
static_assert(offsetof(DotClockConfig, fEncoderResolution) == 12, "DotClockConfig layout");
static_assert(offsetof(DotClockConfig, bEnablePageStart) == 20, "DotClockConfig layout");
#else
_Static_assert(sizeof(DotClockConfig) == 24, "DotClockConfig is 24 bytes");
#endif

// A board's ink-delivery unit settings (tolmQORStatus hands out a copy). The arrays hold one element per head
// count 1..4 (element headCount - 1).
typedef struct QorSettings {
    u32 version;       // always 0
    u32 initialized;   // 1 once tolmQORConfigure has passed
    u32 headCount;     // heads the unit feeds, 1..4
    u32 totalHeightMM; // head-to-unit height plus 102 mm
    u32 vacuumPascals; // head vacuum set-point
    u32 restrictorInstalled;
    float reservoirTemperatureCelcius;
    u32 interruptMasks;                    // 11 bits, the error conditions of the unit's status
    float initialFillTimeoutSeconds[4];    // 0..25.5
    float subsequentFillTimeoutSeconds[4]; // 0..25.5
    u32 manifoldPurgePascals[4];           // 6895..68947
    u32 jetstackPurgePascals[4];           // 6895..68947
    u32 purgeRecoveryTimeSeconds[4];
    u32 manifoldPurgePressureTimeoutSeconds[4];
    u32 jetstackPurgePressureTimeoutSeconds[4];
} QorSettings;

#ifdef __cplusplus
static_assert(sizeof(QorSettings) == 144, "QorSettings is 144 bytes");
#endif

// Runs on the board's interrupt thread; must not wait for this board's interrupts. The result is ignored.
typedef int (*TolmIrqCallback)(int32_t tolmNum, u32 firedBits, void* userData);

// One image of a print bar, packed by the caller. Row r is print-bar column r + 1 and runs along the print
// direction; a row is ceil(pixelsPerRow / (32 / bitsPerPixel)) words, rows follow one another, and pixel p
// of a row lies in word p / (32 / bitsPerPixel) at bit (p mod (32 / bitsPerPixel)) x bitsPerPixel (first
// pixel lowest). The caller keeps the planes valid and unchanged until the image comes back through the
// free callback; the library neither copies nor frees them.
typedef struct PackedImage {
    u32* plane[4]; // colours 1..4; a colour no head of the bar prints may be null
    u32 pixelsPerRow;
    u32 rows;         // image columns across the bar
    u32 bitsPerPixel; // 1 or 2
    u32 xResDpi;      // columns per inch across the bar; 0 = the bar's own resolution
    u32 yResDpi;      // along the print direction; carried, not used for placement
    uint8_t reverse;  // 1 = rows are stored for a reverse-direction pass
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

// ---- calls from inside a callback ----
// The callbacks run on the boards' threads. From inside any of them (interrupt, image source, free callback) the
// calls that would wait for those threads or free the images being handed out change nothing and return
// tolmFailure with a message: tolmInitAllBoards, tolmCloseAllBoards, tolmStartPrintJob, tolmStopPrintJob,
// tolmSetupImageTransfer, tolmSetupPackedImageTransfer, tolmEnablePrinting(WDelay), tolmWaitForImageTransfer*,
// tolmCancelImageTransfer and tolmClearPackedImages. To end a pass from a callback, end its images (plane[0] or
// data null) and stop, wait or close from the caller's own thread afterwards.

// ---- registry, initialisation and close ----
// Both end the boards' threads. A board's images come back through the free callback of the bar its head was
// placed on last, once its transfer has ended. The close does not hand back images that no ended transfer gives
// back: those a head fetched from a bar it was later moved off (a board placed on two bars) and those of a head
// whose pass had not ended (still gathering or streaming) when the close came. The bars are then dropped without
// calling any free callback; such images belong to the caller again once tolmCloseAllBoards has returned.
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

// ---- heads (waveform and heater numbers count from 1, jets from 1) ----
TOLM_API TolmStatus tolmSetThermalSetpoint(int tolmNum, int waveNum, int heaterNum, float degrees);
TOLM_API TolmStatus tolmGetThermalSetpoint(int tolmNum, int waveNum, int heaterNum, float* degrees);
TOLM_API TolmStatus tolmGetHeaterTemp(int tolmNum, int heaterNum, float* degrees);
TOLM_API TolmStatus tolmGetWaveAmpTemp(int tolmNum, float* temp1, float* temp2);
TOLM_API TolmStatus tolmSetTempAnalogOutputs(int tolmNum, const float values[6]);
TOLM_API TolmStatus tolmGetTempAnalogOutputs(int tolmNum, float values[6]);
TOLM_API TolmStatus tolmSetThermistorType(int tolmNum, int heaterNum, const ThermistorTypeRecord* record);
TOLM_API TolmStatus tolmGetThermistorType(int tolmNum, int heaterNum, ThermistorTypeRecord* record);
TOLM_API TolmStatus tolmSetInkLevelSenseConfig(int tolmNum, const InkLevelSenseConfig* config);
TOLM_API TolmStatus tolmGetInkLevelSenseConfig(int tolmNum, InkLevelSenseConfig* config);
TOLM_API TolmStatus tolmGetHeadInkLevels(int tolmNum, u32* a, u32* b, u32* c, u32* d);
TOLM_API TolmStatus tolmGetHeadInkPressure(int tolmNum, int32_t* p1, int32_t* p2);
TOLM_API TolmStatus tolmShowHeadHcd(int tolmNum, const char* section);
// The print-direction start offset of every jet, in pixels at dpi: out holds one array of jetsPerRow words per jet
// row (65534 where a column has no jet, 65535 for a masked jet when applyJetMask is set).
TOLM_API TolmStatus tolmGetImgColOffsets(int tolmNum, int32_t dpi, bool applyYdelays, bool applyJetMask, uint32_t** out,
                                         bool reverse);
TOLM_API TolmStatus tolmLoadShadowHcdFromHead(int tolmNum);
TOLM_API TolmStatus tolmLoadShadowHcdFromFile(int tolmNum, const char* fileName);
// The 32 bits of the head's initialisation-data version, a float.
TOLM_API TolmStatus tolmGetMfgCode(int tolmNum, float* code);
TOLM_API TolmStatus tolmGetHeadMisc(int tolmNum, HeadMiscInfo* record);
// Norm set 1 or 2 of waveform waveNum; count must be the head's jet count.
TOLM_API TolmStatus tolmGetNormVals(int tolmNum, int32_t waveNum, int32_t count, uint8_t* list, u32 set);
TOLM_API TolmStatus tolmLoadNormVals(int tolmNum, int32_t waveNum, int32_t count, uint8_t* list, u32 set);
// One norm value of jet `jet`; set 1 or 2 as above.
TOLM_API TolmStatus tolmSetJetNorm(int tolmNum, int32_t waveNum, int32_t jet, int32_t value, u32 set);
// Row spacing (micrometres along the print direction); count must be the head's stored row count.
TOLM_API TolmStatus tolmGetRowSpacing(int tolmNum, int32_t count, int32_t* list);
TOLM_API TolmStatus tolmSetRowSpacing(int tolmNum, int32_t count, int32_t* list);
// The family's physical rows (from 1) in the order image columns cycle through them; the list is the library's.
TOLM_API TolmStatus tolmGetRowOrder(int tolmNum, int32_t* length, const int32_t** list);
// One entry per jet, 1 = masked; count must be the head's jet count.
TOLM_API TolmStatus tolmGetJetMaskList(int tolmNum, int32_t count, int32_t* list);
// Masks every jet whose entry is 1 or more, on top of the head's reference mask.
TOLM_API TolmStatus tolmLoadJetMaskList(int tolmNum, int32_t count, int32_t* list);
// A mask of 1 or more masks the jet; a smaller one leaves it as it is.
TOLM_API TolmStatus tolmSetJetMask(int tolmNum, int32_t jet, int32_t mask);
// Y delays of waveform waveNum, one signed byte per jet; count must be the head's jet count.
TOLM_API TolmStatus tolmGetYdelays(int tolmNum, int32_t waveNum, int32_t count, uint8_t* list);
TOLM_API TolmStatus tolmLoadYdelays(int tolmNum, int32_t waveNum, int32_t count, uint8_t* list);
TOLM_API TolmStatus tolmSetJetYdelay(int tolmNum, int32_t waveNum, int32_t jet, int32_t delay);
TOLM_API TolmStatus tolmIgnoreYdelays(int tolmNum, int32_t flag);
// Firing frequency of waveform waveNum, Hz; it can be set before the head's calibration is decoded.
TOLM_API TolmStatus tolmSetFireRate(int tolmNum, int32_t waveNum, u32 hz);
TOLM_API TolmStatus tolmGetFireRate(int tolmNum, int32_t waveNum, u32* hz);

// ---- waveforms (numbers from 1; records of 255 knots) ----
// Moves the reference knot of waveform waveNum by deltaVolts (limited to 50 V, told on standard output) and
// scales its SCALE knots with it; then the active waveform is reloaded and the reload's status returned.
TOLM_API TolmStatus tolmAdjustWaveformVoltage(int tolmNum, int waveNum, float deltaVolts);
// Reads a waveform text file (null: standard input) into waveform waveNum (one past the last appends one). A file
// without delay rows keeps the waveform's norm regions; one that cannot be read to its end changes nothing.
TOLM_API TolmStatus tolmLoadWaveform(int tolmNum, int waveNum, const char* fileName);
// Writes waveform waveNum as a waveform text file (null: standard output).
TOLM_API TolmStatus tolmDumpWaveform(int tolmNum, int waveNum, const char* fileName);
// Knots in a waveform record (255), or -1 for a board without a head.
TOLM_API int tolmWaveformMaxKnotCount(int tolmNum);
// A record is stored only when it passes the waveform check; a first knot with time 0 empties the waveform.
TOLM_API TolmStatus tolmSetWaveform(int tolmNum, int waveNum, const WaveformKnotV1* record);
TOLM_API TolmStatus tolmGetWaveform(int tolmNum, int waveNum, WaveformKnotV1* record);
TOLM_API TolmStatus tolmSetWaveformV2(int tolmNum, int waveNum, const WaveformKnot* record);
TOLM_API TolmStatus tolmGetWaveformV2(int tolmNum, int waveNum, WaveformKnot* record);
TOLM_API TolmStatus tolmSetActiveWaveform(int tolmNum, int waveNum);
TOLM_API TolmStatus tolmSetGrayscaleMode(int tolmNum, u32 mode);
TOLM_API TolmStatus tolmGetGrayscaleMode(int tolmNum, u32* mode);
// Grey-scale heads only; others answer tolmNotApplicable.
TOLM_API TolmStatus tolmSetWaveformBias(int tolmNum, float volts);
// Resets the wave-calibration factors to 1.0 and/or measures new ones, then hands out the factors in force.
TOLM_API TolmStatus tolmDoWaveCal(int tolmNum, bool resetFactors, bool calibrate, float* vppFactor, float* vssFactor);

// ---- drop sizes, board voltages, head memory image files ----
TOLM_API TolmStatus tolmGetJetDropSizes(int tolmNum, int32_t count, u32* sizes);
TOLM_API TolmStatus tolmSetJetDropSizes(int tolmNum, int32_t count, u32* sizes);
TOLM_API TolmStatus tolmSetUpperArrayDropSize(int tolmNum, int32_t size);
TOLM_API TolmStatus tolmSetLowerArrayDropSize(int tolmNum, int32_t size);
// Channel 0-9 of the board's regulated-voltage monitors.
TOLM_API TolmStatus tolmReadVoltageValue(int tolmNum, int32_t channel, float* volts);
// faults: bit b (8-16) set for every regulated supply that reports a fault.
TOLM_API TolmStatus tolmCheckRegulatedVoltages(int tolmNum, u32* faults);
TOLM_API TolmStatus tolmCheckQuarlinHtrOn(int tolmNum, u32* on);
TOLM_API TolmStatus tolmDumpShadowHcdToFile(int tolmNum, const char* fileName);
TOLM_API TolmStatus tolmDumpHeadHcdToFile(int tolmNum, const char* fileName);

// ---- dot clocks, pages and encoder ----
TOLM_API TolmStatus tolmSetupAllDotclocks(const DotClockConfig* cfg);
// Stores the page set-up and reprograms the board's dot clock; a failed reprogramming is not reported.
TOLM_API TolmStatus tolmConfigPage(int tolmNum, float pageActiveOffsetDots, float yOffsetDots, int pageLengthPixels,
                                   int pageChainDriveMode);
TOLM_API TolmStatus tolmSetPrintStartPos(int tolmNum, float pageActiveOffsetDots);
// Takes effect at the next dot-clock programming.
TOLM_API TolmStatus tolmSetYOffset(int tolmNum, float yOffsetDots);
// Writes the dot counter, then enables the dot clocks of every board.
TOLM_API TolmStatus tolmSetEncoderPos(int tolmNum, int counts);
TOLM_API TolmStatus tolmGetEncoderPos(int tolmNum, u32* counts);

// ---- autofire and camera/strobe ----
// patternNum 1 or 2: the 64-bit pattern high32:low32.
TOLM_API TolmStatus tolmSetAutofirePattern(int tolmNum, u32 low32, u32 high32, int patternNum);
// Per-jet pattern numbers (0 none, 1, 2); count must be the head's jet count.
TOLM_API TolmStatus tolmGetAutofireMask(int tolmNum, int count, int* out);
TOLM_API TolmStatus tolmLoadAutofireMask(int tolmNum, int count, const int* patterns);
// jetNum 1..jet count.
TOLM_API TolmStatus tolmSetAutofireMask(int tolmNum, int jetNum, int patternNum);
// fireCount 0 fires until stopped.
TOLM_API TolmStatus tolmAutofireStart(int tolmNum, float freqHz, int patternOffCount, int patternOnCount,
                                      u32 fireCount);
TOLM_API TolmStatus tolmAutofireStop(int tolmNum);
TOLM_API TolmStatus tolmSetAutofireFreq(int tolmNum, float freqHz);
TOLM_API TolmStatus tolmGetAutofireCount(int tolmNum, u32* count);
// A field of 0 leaves that value as it is; the first failed register write is returned.
TOLM_API TolmStatus tolmSetCameraStrobeConfig(int tolmNum, const CameraStrobeConfig* cfg);
TOLM_API TolmStatus tolmGetCameraStrobeConfig(int tolmNum, CameraStrobeConfig* out);
TOLM_API TolmStatus tolmSetStrobeFreeRun(int tolmNum, int on);

// ---- print bars (numbers 1..20, head positions 1..20, columns from 1) ----
// Head columns past the head are stored as given and printing stops at the head's last image column (a lastHdCol
// of 9999 prints to the head's end; tolmShowPrintBar shows the head's column count). A firstPbCol past 20 heads of
// 65535 columns is refused with tolmFailure: a refused re-add leaves the position empty, a refused
// tolmConfigPrintBarHead changes nothing.
TOLM_API TolmStatus tolmAddHeadToPrintBar(int printBarNum, int printBarHeadNum, int tolmNum, int firstPbCol,
                                          int firstHdCol, int lastHdCol);
TOLM_API TolmStatus tolmConfigPrintBarHead(int printBarNum, int printBarHeadNum, int firstPbCol, int firstHdCol,
                                           int lastHdCol);
TOLM_API TolmStatus tolmSetPrintBarRes(int printBarNum, float printBarResDpi);
TOLM_API TolmStatus tolmShowPrintBar(int printBarNum);
TOLM_API TolmStatus tolmClearPackedImages(int printBarNum);
// Packs the gathered image into the bar's stored images (colours and bits per pixel of its first head). A packed
// image past 256 MiB (the buffers' lines resampled to yResDpi) is refused with tolmFailure, here and for the files.
TOLM_API TolmStatus tolmPackImage(int printBarNum, int yResDpi, bool reverse);
// Packs the gathered image into a new packed image file; an existing file is never overwritten
// (tolmFileAlreadyExists).
TOLM_API TolmStatus tolmPackImageToFile(int printBarNum, const char* fileName, int yResDpi, bool reverse);
// Loads up to four image files into a scratch composer (print bar 20 serves as scratch bar) and packs them into
// a new packed image file.
TOLM_API TolmStatus tolmPackBmpToFile(const char* fileNames[4], int numFiles, const char* outFileName, int yResDpi,
                                      int bitsPerPixel, bool reverse, int xResDpi, int imageYResDpi, int xStart,
                                      int yStart, int xSize, int ySize);
// The bar's last stored image, planes not copied; tolmDataNotAvailable when it has none.
TOLM_API TolmStatus tolmGetLastPackedImage(int printBarNum, PackedImage* out);
TOLM_API TolmStatus tolmShowPackedImages(int printBarNum);
TOLM_API TolmStatus tolmResetPack(void);

// ---- print jobs from stored images ----
// Per board: the head's own gathered images, their sequence, counts and repeat loop, and its placement settings.
TOLM_API TolmStatus tolmSetImageSequence(int tolmNum, const int* imageNums, int n);
TOLM_API TolmStatus tolmSetImageCount(int tolmNum, const int* counts, int n);
TOLM_API TolmStatus tolmSetSeqRepeatCount(int tolmNum, u32 repeatCount, int repeatStartSeq);
TOLM_API TolmStatus tolmSetSeqRepeatCountX(int tolmNum, u32 repeatCount, int repeatStartSeq, int repeatStopSeq);
TOLM_API TolmStatus tolmStartPrintJob(int tolmNum);
TOLM_API TolmStatus tolmStopPrintJob(int tolmNum);
TOLM_API TolmStatus tolmConfigNonFire(int tolmNum, bool enable, int minPixelCnt, int maxPixelCnt, int minNfCnt,
                                      int maxNfCnt);
TOLM_API TolmStatus tolmGetNonFireLength(int tolmNum, u32* length);
// The gap, offset and crops are stored as given; at the pass, an image whose blank and pixels would take more than
// 256 MiB of head data is refused by the boards' data source with a message and the boards' data ends there.
TOLM_API TolmStatus tolmSetImageGap(int tolmNum, u32 postImageGapPixels);
TOLM_API TolmStatus tolmSetImageStartOffset(int tolmNum, int imageStartOffsetPixels);
TOLM_API TolmStatus tolmSetMarginCrop(int tolmNum, int leadMarginPixels, int trailMarginPixels);
TOLM_API TolmStatus tolmSetImageCrop(int tolmNum, int leadImagePixel, int trailImagePixel);
TOLM_API TolmStatus tolmConfigHmjHiding(int tolmNum, bool hide);
// Per print bar; a bar number below 1 means every bar 1..19.
TOLM_API TolmStatus tolmSetWidthCrop(int printBarNum, int leftImagePixel, int rightImagePixel);
TOLM_API TolmStatus tolmSetPackedImageSequence(int printBarNum, const int* imageNums, int n);
TOLM_API TolmStatus tolmSetPackedImageCount(int printBarNum, const int* counts, int n);
TOLM_API TolmStatus tolmSetPackedSeqRepeatCount(int printBarNum, u32 repeatCount, int repeatStartSeq, int repeatStopSeq,
                                                int reserved1, int reserved2);
// Passes of a multi-pass job; with passes, the three pass arrays must be given (tolmFailure otherwise).
TOLM_API TolmStatus tolmConfigPrintJob(int printBarNum, int numPasses, const uint8_t* passRevPrint,
                                       const int* passImgColOffset, const int* passHdColOffset, const int* reserved1,
                                       const int* reserved2, float headPrintXResDpi, float multiPassImagingResDpi);

// ---- composing test images: four colour buffers of drop levels 0..3 ----
TOLM_API TolmStatus tolmResetGather(void);
TOLM_API TolmStatus tolmLoadImageFile(int colour, const char* fileName, int xResDpi, int mode);
TOLM_API TolmStatus tolmLoadImageFileX(int colour, const char* fileName, int xResDpi, int yResDpi, int mode,
                                       int xStartOffsetPixels, int yStartOffsetPixels, int reserved1, int reserved2);
TOLM_API TolmStatus tolmCreateImageBuffer(int colour, int widthPixels, int heightPixels, int xResDpi, int yResDpi);
TOLM_API TolmStatus tolmLoadImage(int colour, int x, int y, int width, int height, const uint8_t* data, int mode);
TOLM_API TolmStatus tolmFillImage(int colour, int xStartOffsetPixels, int yStartOffsetPixels, int widthPixels,
                                  int heightPixels, uint8_t fillValue, int mode);
// Only what reaches the buffer is rendered, in strips of at most 4 MiB; a character cell taller than 4096 pixels at the
// buffer's y resolution (sizePts x yResDpi / 72) is refused with tolmFailure.
TOLM_API TolmStatus tolmDrawText(int colour, int x, int y, int orientation, int justification, int mirror, int fontNum,
                                 int sizePts, int weight, const char* text, int mode);
// Gathers the buffers into the head's data stream and appends the image to the head's own list; an image past
// 256 MiB (the buffers' lines resampled to yResDpi) is refused with tolmFailure.
TOLM_API TolmStatus tolmGatherImage(int tolmNum, int colOffset, int firstHeadCol, int lastHeadCol, int yOffset,
                                    int yResDpi, bool reverse);
TOLM_API TolmStatus tolmGetLastGatheredImage(int tolmNum, void** data, u32* size);
// tolmNum below 1: every board.
TOLM_API TolmStatus tolmClearGatheredImages(int tolmNum);
TOLM_API TolmStatus tolmShowGatheredImages(int tolmNum);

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

// ---- board FPGA configuration flash ----
// Programs the board's configuration flash from an image file (at most 2 MiB) and verifies it; the board loads
// it at its next configuration cycle.
TOLM_API TolmStatus tolmFlashFpgaFromFile(int tolmNum, const char* fileName);
TOLM_API TolmStatus tolmVerifyFpgaFromFile(int tolmNum, const char* fileName);
// PCIe disconnect time-out in microseconds (0.96 us ticks, at most 0xFFFFFF) and its enable bits.
TOLM_API TolmStatus tolmConfigPCIeDisconnect(int tolmNum, int timeoutUs, int enableMask);

// ---- motors (1 stitch, 2 roll) and solenoids (0..4) ----
TOLM_API TolmStatus tolmSetSolenoidPwmDuty(int tolmNum, int solenoid, u32 dutyPercent);
// A negative time opens the solenoid until the next write.
TOLM_API TolmStatus tolmSetSolenoidOnTime(int tolmNum, u32 solenoid, float seconds);
TOLM_API TolmStatus tolmGetSolenoidOnTime(int tolmNum, u32 solenoid, float* seconds);
TOLM_API TolmStatus tolmSetMotorCurrent(int tolmNum, int motor, float amps);
TOLM_API TolmStatus tolmSetMotorStallThreshold(int tolmNum, int motor, int threshold);
TOLM_API TolmStatus tolmSetMotorVelocity(int tolmNum, int motor, float stepsPerSecond);
TOLM_API TolmStatus tolmGetMotorVelocity(int tolmNum, int motor, float* stepsPerSecond);
// Writing the move time starts a move at the velocity set.
TOLM_API TolmStatus tolmSetMotorTime(int tolmNum, int motor, float seconds);
TOLM_API TolmStatus tolmSetMotorPos(int tolmNum, int motor, float steps);
TOLM_API TolmStatus tolmGetMotorPos(int tolmNum, int motor, float* steps);
TOLM_API TolmStatus tolmClearMotorStallCount(int tolmNum, int motor);
// The raw stall status: bits 0-15 stall count, 16-19 coil faults.
TOLM_API TolmStatus tolmGetMotorStallCount(int tolmNum, int motor, u32* count);
// Backlash-compensated moves; they block for the move time.
TOLM_API TolmStatus tolmAdjustStitch(int tolmNum, u32 distanceUm);
TOLM_API TolmStatus tolmAdjustRoll(int tolmNum, int angleUrad);
TOLM_API TolmStatus tolmSetStitchRollBacklash(int stitchBacklash, int rollBacklash);
// Micrometres and microradians per step; both must be above 0.
TOLM_API TolmStatus tolmSetStitchRollScale(float stitchScale, float rollScale);

// ---- register dump ----
// Appends every register module of the board and its head to fileName (null: standard output).
TOLM_API TolmStatus tolmDumpDebugRegsToFile(int tolmNum, const char* fileName);

// ---- QOR ink-delivery unit; every call blocks for as long as it waits ----
TOLM_API TolmStatus tolmQORConfigure(int tolmNum, int hdToQorHeightDeltaMM, float reservoirTemperatureCelcius,
                                     int headCount, int restrictorInstalled, int interruptMasks);
TOLM_API TolmStatus tolmQORConfigureInkFill(int tolmNum, int headCount, float initialFillTimeoutSeconds,
                                            float subsequentFillTimeoutSeconds);
TOLM_API TolmStatus tolmQORConfigurePurge(int tolmNum, int headCount, int manifoldPurgePressurePascals,
                                          int jetstackPurgePressurePascals, int purgeRecoveryTimeSeconds,
                                          int manifoldPurgePressureTimeoutSeconds,
                                          int jetstackPurgePressureTimeoutSeconds);
TOLM_API TolmStatus tolmQORStart(int tolmNum, u32* unitStatus);
TOLM_API TolmStatus tolmQORStop(int tolmNum, u32* unitStatus);
// Any output may be null; each one not read holds -1 (-1.0).
TOLM_API TolmStatus tolmQORStatus(int tolmNum, u32* unitStatus, u32* fillControl, int32_t* vacuumPascals,
                                  int32_t* pressurePascals, float* reservoirTemperatureCelcius,
                                  int32_t* vacuumSetpointPascals, int32_t* pressureSetpointPascals,
                                  float* reservoirTemperatureSetpointCelcius, QorSettings* settings);
TOLM_API TolmStatus tolmQORClearErrors(int tolmNum, int clearErrorMasks);
TOLM_API TolmStatus tolmQORInitialInkFill(int tolmNum, u32* unitStatus, int inkFillPressurePascals, int airPurgeCount,
                                          int inkFillPressureTimeoutSeconds, int inkFillTimeoutSeconds);
TOLM_API TolmStatus tolmQORRemoveInk(int tolmNum, u32* unitStatus, int inkFillPressurePascals,
                                     int inkFillPressureTimeoutSeconds);
// hdMask above 0 picks the head count from its bits 0-3; purgeRecoveryTimeSeconds below 0 uses the stored one.
TOLM_API TolmStatus tolmQORRunManifoldPurge(int tolmNum, u32* unitStatus, int count, int hdMask,
                                            int purgeRecoveryTimeSeconds);
TOLM_API TolmStatus tolmQORRunJetstackPurge(int tolmNum, u32* unitStatus, int count, int hdMask,
                                            int purgeRecoveryTimeSeconds);
TOLM_API TolmStatus tolmQORRunRecoveryPurge(int tolmNum, u32* unitStatus, int countManifold, int countJetstack,
                                            int hdMask, float processTimeHours, int purgeRecoveryTimeSeconds);

#ifdef __cplusplus
}
#endif
