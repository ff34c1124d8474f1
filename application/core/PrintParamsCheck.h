#pragma once
// A model's print parameters size the layer images the printer allocates and say what the heads, the platform and
// the Z axis must reach. They come from a file of any USB disk or client, so every parameter a print depends on is
// checked against this machine when the model is imported or uploaded and again when its job is started, before
// anything is sliced: a model this machine cannot print is refused with the parameter that does not fit named.
// The images are sized by the same parameters only after a check of their memory (layerImagesMisfit).

#include <QString>

#include <functional>

class ModelParams;

// Rows of one pass's line image: what the heads print in one pass.
constexpr int kHeadRowsPerPass = 1320;
// The passes of a layer interleave passCnt / 4 bands of rows (the job's band table knows quotients 1 to 4).
constexpr int kMinPassCount = 4;
constexpr int kMaxPassCount = 19;
// Passes the images' memory check allows for at most, whatever passCnt says (its memory bound is figured with it).
constexpr int kMaxImagePassCount = 16;
// Length of the platform along the print direction X, in millimetres (the farthest point the printer drives X to).
constexpr double kPlatformLengthMm = 690.0;
// Bytes of the two layer images and the two line images (one bit per pixel) together at most, whatever
// resolution the model asks for: the platform's whole length at 1200 dpi in sixteen passes takes about 180 MiB.
constexpr qint64 kMaxImageBytes = qint64(256) << 20;
// The finest resolution a dot can be placed at: one count of the X encoder (25400 counts an inch).
constexpr double kMaxDpi = 25400.0;
// The Z axis travels from 0 to this position (micrometres): the platform's lowest point, where the cleaning parks
// it. The last layer of a print must be reached within it.
constexpr double kZTravel = 145000.0;
// The pause before each pass a model may ask for ("waitXTimeout", milliseconds; none when absent): a minute lets
// any wax set, and a job's thousands of passes must not wait for days between them.
constexpr int kMaxPassPauseMs = 60000;
// The first layers of a job are printed at the start position; Z steps down one layer height per layer after them.
constexpr int kLayersAtStartZ = 70;

// Where a job's layers start on Z, as config/Sys.json sets it.
struct ZReach {
    double startZ = 0;  // "ZStartPos", micrometres
    int startLayer = 0; // "StartLayer": the first layer printed
};
ZReach machineZReach();

// How many layers of this height a job prints before the platform passes the end of its travel; 0 when not even the
// first fits or the height is no height.
int printableLayers(double layerHeightMm, const ZReach& reach);

// Empty when every parameter a print depends on fits this machine; otherwise the operator's text naming the first
// that does not ("layerCnt", "layerHeight", "dpiX", "dpiY", "passCnt", "pixelsX", "extraBlankPixel", "pixelsY",
// "extentX", "extentY", "extentZ", "waitXTimeout"), or why the ini text cannot be read the same way by everyone who
// reads it.
QString printParamsMisfit(const ModelParams& params, const ZReach& reach);

// The memory check alone, for sizing the images: `number` gives the value of "pixelsX", "extraBlankPixel",
// "pixelsY", "dpiX" or "passCnt", 0 when absent.
QString layerImagesMisfit(const std::function<float(const char* key)>& number);

// printParamsMisfit for the ini text inside a model file, read into memory (nothing is written beside the file),
// against this machine's Z reach; a file whose ini text cannot be read does not fit either.
QString modelPrintParamsMisfit(const QString& modelPath);
