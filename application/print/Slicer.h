#pragma once
// The external slicer program, one model at a time: started with the model file and the folder its layer files go
// to, read as it reports its layers, ended when asked or when it ends by itself. The object and its slots belong to
// the user-interface thread; the print thread polls the counters and flags (atomic values).

#include "print/SlicerOutput.h"

#include <QObject>
#include <QProcess>
#include <QString>

#include <atomic>

class Slicer : public QObject {
    Q_OBJECT
public:
    Slicer();
    ~Slicer() override;

    // Ends a slicer left over from an earlier run, if the record still names one.
    void endLeftOver();
    // The same before a start, which replaces the record: the record is left for it.
    void endLeftOverBeforeStart();
    // Starts the slicer on `modelFile`, writing into `folder`, and waits up to 5000 ms of the job's clock for it to
    // run. False only when it could not be started (startError() says why); a slicer still starting after the
    // wait (a busy computer) is no failure: it counts as running, startingLate() is true, and the job waits for its
    // layers as for any slicer's.
    bool waitForStarted(const QString& modelFile, const QString& folder);
    // The started slicer had not run yet when its start was last waited for.
    bool startingLate() const { return process_->state() == QProcess::Starting; }
    // Why the last start failed, as the system said it.
    QString startError() const { return startError_; }
    // Stops a running slicer and resets the counters (the names are the log lines' function names).
    void closeProcess();
    // Forgets how the last run ended, before the next one.
    void forgetLastRun();

    // True while a started slicer has not ended.
    bool running() const { return running_.load(std::memory_order_relaxed); }
    // True once the first layers may be awaited (see SliceToImage::preSliceReady).
    bool preSliceReady() const;
    int layersDone() const { return counters_.done.load(std::memory_order_relaxed); }
    int sumLayers() const { return counters_.total.load(std::memory_order_relaxed); }
    float progress() const { return counters_.progress.load(std::memory_order_relaxed); }
    int exitCode() const { return exitCode_.load(); }
    bool crashed() const { return exitCrashed_.load(); }
    // "UsedMem:" and the running slicer's memory use.
    QString memory() const;
    QProcess::ProcessState processState() const { return process_->state(); }

public slots:
    void processFinished(int exitCode, QProcess::ExitStatus exitStatus);
    void processReadyRead();

private slots:
    void processStarted();
    void processError(QProcess::ProcessError error);

private:
    void resetCounters();
    // Waits up to 5000 ms of the job's clock for the started program to run, or to fail.
    void awaitStart();

    QProcess* process_;
    SlicerCounters counters_; // progress, m_hasSliceLayer, m_SumSliceLayer
    SlicerOutputReader output_{counters_};
    std::atomic<bool> running_{false};
    std::atomic<bool> ended_{false};
    std::atomic<qint64> pid_{0};
    std::atomic<int> exitCode_{0};
    std::atomic<bool> exitCrashed_{false};
    QString startError_;
};
