#pragma once
// A model's print parameters size the layer images the printer allocates and say what the heads and the platform
// must reach. They come from a file of any USB disk or client, so they are checked against this machine when the
// model is imported or uploaded and again before anything is sized by them: a model larger than the platform or
// the heads can print is refused with its reason.

#include <QString>

#include <functional>

// Rows of one pass's line image: what the heads print in one pass.
constexpr int kHeadRowsPerPass = 1320;
// Passes a layer is split into at most (its rows interleaved).
constexpr int kMaxPassCount = 16;
// Length of the platform along the print direction X, in millimetres (the farthest point the printer drives X to).
constexpr double kPlatformLengthMm = 690.0;
// Bytes of the two layer images and the two line images (one bit per pixel) together at most, whatever
// resolution the model asks for: the platform's whole length at 1200 dpi in sixteen passes takes about 180 MiB.
constexpr qint64 kMaxImageBytes = qint64(256) << 20;

// Empty when the parameters fit this machine; otherwise why not. `number` gives the value of an ini key ("pixelsX",
// "extraBlankPixel", "pixelsY", "dpiX", "passCnt") as a number, 0 when absent.
QString printParamsMisfit(const std::function<float(const char* key)>& number);

// The same check for the ini text inside a model file, read into memory (nothing is written beside the file);
// a file whose ini text cannot be read does not fit either.
QString modelPrintParamsMisfit(const QString& modelPath);
