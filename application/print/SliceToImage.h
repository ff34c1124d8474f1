#pragma once
// The slicer and the images every layer passes through. One process-wide object (Singleton<SliceToImage>) owns the
// external slicer process, the current model's print parameters, the two layer images (model and support, as the
// slicer wrote them) and the two line images of one pass, and keeps the support-dot total and the heads' masses.
//
// The object and its slots belong to the user-interface thread. The print thread polls the slicer's counters (atomic
// values) and works on the images; nothing guards the images, so the test patterns refuse to run during a job.

#include "boards/PrintStatus.h"
#include "print/LayerDecoding.h"
#include "print/SideWorker.h"
#include "print/SlicerOutput.h"

#include <QImage>
#include <QObject>
#include <QProcess>
#include <QString>

#include <atomic>
#include <functional>
#include <vector>

// The model's print parameters, in the order the model's ini text gives them.
struct SliceParams {
    float layerHeight = 0;  // millimetres
    float dpiX = 0;         // along the print direction
    float dpiY = 0;         // across
    float width = 0;        // pixelsX + 2 x extraBlankPixel
    float pixelsY = 0;
    float extraBlankPixel = 0;
    int passCnt = 0;        // rows interleave of the passes
    float modelMaterial = 0;
    float supportMaterial = 0;
};

// True for a model name whose work folder may be emptied: a plain file name that is not one of the temporary
// folder's own sub-folders ("log", "HistoryIcon") and holds no control character.
bool isSafeModelName(const QString& name);

// Decodes one layer file into `image` (already of the layer's size); false with the reason logged.
bool binary2Image(const QString& path, QImage* image, InflateEngine engine = InflateEngine::Libdeflate);

class SliceToImage : public QObject {
    Q_OBJECT
public:
    static constexpr int kLineImageRows = 1320;
    static constexpr double kSupportDotBudget = 4.5e9;

    SliceToImage();
    ~SliceToImage() override;

    // 0 when the model's parameters are loaded and the images sized; -2 while a job is printing or paused; -1 when
    // the name is unsafe, the ini text cannot be extracted or the sizes are not usable. Nothing changes on failure.
    int loadModelParams(const QString& name);
    // Starts the slicer for the current model; true when it started within 5000 ms.
    bool waitForStarted();
    // Stops a running slicer and resets the slicing counters; always true.
    bool closeProcess();
    // Removes the current model's work folder and the layer files in it, once its job is filed: the next job of
    // the model slices it again from the start, so nothing in it is needed any more.
    void removeWorkFolder();
    // The highest layer known to be sliced, judged for layer n (after the slicer ended: n when its files are there).
    int hasSliceLayer(int n);
    // "UsedMem:" and the slicer's memory use.
    QString slicerMemory();
    // True once the first layers may be awaited: progress at least 1.0 with at least 5 layers, or a known total
    // that is fully reported or whose slicer has ended (so models of 1 to 4 layers print too).
    bool preSliceReady() const;
    // True once no slicer runs for this job (it ended, crashed, or never started): no further layer will come.
    bool slicerGone() const { return !slicerRunning_.load(); }
    // How the last slicer ended: its exit code, and whether it crashed (ended by a signal).
    int slicerExitCode() const { return exitCode_.load(); }
    bool slicerCrashed() const { return exitCrashed_.load(); }

    // Layer files and pass images.
    QString modelLayerPath(int n) const;
    QString supportLayerPath(int n) const;
    bool loadLayer(int n);
    bool getLayerImage(int n);
    // The layer that the last successful getLayerImage(n) printed in place of n (n - 1), or 0 when it read n itself.
    int substitutedFor() const { return substitutedFor_; }
    bool renderPass(QImage* outModel, QImage* outSupport, int srcRow, int startRow, bool flag);
    // Test patterns into the layer images; they change nothing unless the printer is idle ("PrintStatus" 2).
    bool getLineImage(quint8 fillSupport, quint8 fillModel);
    bool lineToLayerImage(quint8 target, quint8 ignored, int spacing);

    // Dot counting and the support budget.
    bool calcDotCount(float topMass);
    void clearHeadMass();
    bool checkTotalPot() const;
    // The budget rule itself: true while a support total stays below 4.5e9 dots.
    static bool supportBudgetLeft(quint64 total) { return static_cast<double>(total) < kSupportDotBudget; }
    // Starts the support total again; the machine's support-wax feeding calls it (installed at construction).
    void initTotalPot();
    quint64 totalPot() const { return totalPot_.load(); }
    double headMass(int head) const { return headMass_[head - 1]; }

    // Accessors.
    QString modelPath() const { return modelPath_; }
    QString modelFileName() const;
    int sumLayers() const { return counters_.total.load(std::memory_order_relaxed); }
    float slicerProgress() const { return counters_.progress.load(std::memory_order_relaxed); }
    QProcess::ProcessState processState() const { return process_->state(); }
    float dpiX() const { return params_.dpiX; }
    float dpiY() const { return params_.dpiY; }
    float layerStep() const { return params_.layerHeight * 1000; }
    int passCount() const { return params_.passCnt; }
    SliceParams sliceParams() const { return params_; }
    int lineImageWidth() const { return modelLineImage_.width(); }
    int lineImageHeight() const { return modelLineImage_.height(); }
    const QImage& modelLayerImage() const { return modelLayerImage_; }
    const QImage& supportLayerImage() const { return supportLayerImage_; }

    // Where "PrintStatus" comes from (the print service installs its reader); until then the printer counts as idle.
    void setPrintStatusReader(std::function<PrintState()> reader);
    // The inflater for layer files (libdeflate unless changed).
    void setInflateEngine(InflateEngine engine) { engine_ = engine; }

public slots:
    void processFinished(int exitCode, QProcess::ExitStatus exitStatus);
    void processReadyRead();

private:
    QString workFolder() const;
    void clearWorkFolder(const QString& folder);
    void resetCounters();

    QString modelPath_;
    QProcess* process_;
    SliceParams params_;
    SlicerCounters counters_; // progress, m_hasSliceLayer, m_SumSliceLayer
    SlicerOutputReader output_{counters_};
    std::atomic<bool> slicerRunning_{false};
    std::atomic<bool> slicerEnded_{false};
    std::atomic<qint64> slicerPid_{0};
    int misLayer_ = -10000;
    int substitutedFor_ = 0; // print thread only
    std::atomic<int> exitCode_{0};
    std::atomic<bool> exitCrashed_{false};

    QImage supportLayerImage_;
    QImage modelLayerImage_;
    QImage modelLineImage_;
    QImage supportLineImage_;
    InflateEngine engine_ = InflateEngine::Libdeflate;
    std::vector<std::uint8_t> layerScratch_[2]; // the first stage of the support and the model file
    SideWorker layerWorker_;                    // decodes the support file while this thread decodes the model's

    double headMass_[3] = {0, 0, 0};
    std::atomic<quint64> totalPot_{0};
    std::function<PrintState()> printStatus_;
};
