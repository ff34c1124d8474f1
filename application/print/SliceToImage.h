#pragma once
// The slicer and the images every layer passes through. One process-wide object (Singleton<SliceToImage>) holds
// the current model's print parameters and its work folder, and the entry points of its parts: the slicer process
// (print/Slicer), the layer store that guards the images (print/LayerStore), the dot budget (print/DotBudget) and
// the test patterns (print/TestPatterns).
//
// The object belongs to the user-interface thread. The print thread polls the slicer's counters (atomic values) and
// works on the images through the store's lock; the test patterns still refuse to run during a job, since they would
// change what it prints.

#include "boards/PrintStatus.h"
#include "core/ModelParams.h"
#include "print/DotBudget.h"
#include "print/LayerFile.h"
#include "print/LayerStore.h"
#include "print/Slicer.h"

#include <QImage>
#include <QObject>
#include <QProcess>
#include <QString>

#include <functional>

// The model's print parameters, in the order the model's ini text gives them.
struct SliceParams {
    float layerHeight = 0; // millimetres
    float dpiX = 0;        // along the print direction
    float dpiY = 0;        // across
    float width = 0;       // pixelsX + 2 x extraBlankPixel
    float pixelsY = 0;
    float extraBlankPixel = 0;
    int passCnt = 0; // rows interleave of the passes
    float modelMaterial = 0;
    float supportMaterial = 0;
};

// True for a model name whose work folder may be emptied: a plain file name that is not one of the temporary
// folder's own sub-folders ("log", "HistoryIcon") and holds no control character.
bool isSafeModelName(const QString& name);

class SliceToImage : public QObject {
    Q_OBJECT
public:
    static constexpr int kLineImageRows = 1320;
    static constexpr double kSupportDotBudget = DotBudget::kSupportDotBudget;

    SliceToImage();
    ~SliceToImage() override;

    // 0 when the model's parameters are loaded and the images sized; -2 while a job is printing or paused; -1 when
    // the name is unsafe, the ini text cannot be extracted or the sizes are not usable. Nothing changes on failure.
    int loadModelParams(const QString& name);
    // Starts the slicer for the current model and waits up to 5000 ms of the job's clock for it to run; false only
    // when it could not be started (slicerStartError says why): one still starting after the wait is waited for by
    // the job.
    bool waitForStarted();
    QString slicerStartError() const { return slicer_.startError(); }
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
    bool slicerGone() const { return !slicer_.running(); }
    // How the last slicer ended: its exit code, and whether it crashed (ended by a signal).
    int slicerExitCode() const { return slicer_.exitCode(); }
    bool slicerCrashed() const { return slicer_.crashed(); }
    // Whether the slicer ended with an error while the disk of its layer files had no room for another layer: it
    // could not write, whatever its exit code says.
    bool slicerOutOfRoom() const;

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
    static bool supportBudgetLeft(quint64 total) { return DotBudget::supportBudgetLeft(total); }
    // Starts the support total again; the machine's support-wax feeding calls it (installed at construction).
    void initTotalPot();
    quint64 totalPot() const { return budget_.totalPot(); }
    double headMass(int head) const { return budget_.headMass(head); }

    // Accessors.
    QString modelPath() const { return modelPath_; }
    QString modelFileName() const;
    int sumLayers() const { return slicer_.sumLayers(); }
    float slicerProgress() const { return slicer_.progress(); }
    QProcess::ProcessState processState() const { return slicer_.processState(); }
    float dpiX() const { return params_.dpiX; }
    float dpiY() const { return params_.dpiY; }
    float layerStep() const { return params_.layerHeight * 1000; }
    int passCount() const { return params_.passCnt; }
    SliceParams sliceParams() const { return params_; }
    // Every parameter of the loaded model, as the door read them: the job and its record take theirs from here.
    ModelParams modelParams() const { return model_; }
    // The pause before each pass ("waitXTimeout", milliseconds), the whole number the door judged.
    int passPauseMs() const { return model_.wholeNumber("waitXTimeout"); }
    int lineImageWidth() const { return layers_.lineImageSize().width(); }
    int lineImageHeight() const { return layers_.lineImageSize().height(); }
    // Copies of the layer images as they stand, taken under the store's lock.
    QImage modelLayerImage() const { return layers_.modelLayerImage(); }
    QImage supportLayerImage() const { return layers_.supportLayerImage(); }
    // The images themselves, for what must work under their lock.
    LayerStore& layerStore() { return layers_; }

    // Where "PrintStatus" comes from (the print service installs its reader); until then the printer counts as idle.
    void setPrintStatusReader(std::function<PrintState()> reader);
    // The inflater for layer files (libdeflate unless changed).
    void setInflateEngine(InflateEngine engine) { engine_ = engine; }

private:
    QString workFolder() const;
    void clearWorkFolder(const QString& folder);

    QString modelPath_;
    SliceParams params_;
    ModelParams model_;
    Slicer slicer_;
    int misLayer_ = -10000;
    int substitutedFor_ = 0; // print thread only
    LayerStore layers_;
    InflateEngine engine_ = InflateEngine::Libdeflate;
    DotBudget budget_;
    std::function<PrintState()> printStatus_;
};
