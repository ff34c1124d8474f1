#pragma once
// The print service's layers and passes: the layer loop, the print bar of the three heads, and one pass streamed to
// the three boards while X sweeps. The pass's two line images and its descriptor are written by the print thread
// before a transfer and only read while it runs; the board library's transfer threads reach them only through the
// packed-image callback, which copies what the print thread prepared and takes no lock.

#include "print/PrintService.h"

#include <tolmapi.h>

#include <QImage>

#include <atomic>

struct BoardApiTable;

class DraloControl : public PrintService {
    Q_OBJECT

public:
    static constexpr double kNozzlePitch = 168.8;
    static constexpr double kYOrigin = 12000.0;
    static constexpr int kPassWaitMs = 10000;
    // The slices of a board's wait between two looks for a stop.
    static constexpr int kPassSliceMs = 250;

    DraloControl();

    int configPrintBar(float dpiX);
    int configPrintBarTest(float dpiX);
    bool configPassOffsets(bool forward);
    // One pass: 0 when the three boards fired it, 23 when they did not finish (the job was stopped with message
    // 23), 22 when the job was stopped while the boards took it (the pass taken back from them), or the X axis code
    // when X did not stand still before the sweep (nothing was armed).
    int printImage(int srcRow, int startRow);
    // The test print of the current layer images with explicit offsets; refused while a job runs.
    bool printGraph(float startPos, float y1, float y2, float y3);

    // The Y target of a pass (before it is taken to the nearest integer).
    static float passYTarget(int band, int passCnt, int shift);

    static int packedImageCallback(int32_t printBarNum, PackedImage* image, void* userData);
    static int freePackedImageCallback(int32_t printBarNum, PackedImage* image, void* userData);

    // What the last pass handed out, for tests and the bench.
    PackedImage passDescriptor() const { return descriptor_; }
    int handOutCount() const { return handOutCount_.load(); }

protected:
    int printModel(bool clean, int passDelayMs) override;

private:
    struct PassResult {
        int r[3] = {-1, -1, -1};
        int prexPos = 0;
        int axis = 0;         // nonzero: X did not stop before the sweep
        bool stopped = false; // the job was stopped while the boards took the pass
    };
    PassResult transferPass();
    // Takes the pass back from all three boards.
    static void cancelPass(const BoardApiTable& api);
    int setUpPrintBar(float dpiX, const int firstPbCol[3], const int firstHdCol[3]);
    // The layer loop's steps after a cleaning that needs to pick up where it left.
    int resumeAfterCleaning(float z, float yTarget);

    QImage modelLine_;
    QImage supportLine_;
    PackedImage descriptor_{};
    std::atomic<int> handOutCount_{0};
    int handOutLimit_ = 1;
};
