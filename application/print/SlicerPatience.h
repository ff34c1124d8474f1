#pragma once
// How long a job waits for the slicer's next layer before it asks the operator whether to wait on: a slicer that
// lives but writes nothing would otherwise hold the job, heads hot, for as long as it lives. The bound is in the
// job's own terms: several times the slowest layer the slicer has delivered so far, never less than a floor that
// leaves a slow model's first layers their time. Only the time the job spends waiting counts: a slicer running
// ahead of the print may rest meanwhile.

#include <chrono>

class SlicerPatience {
public:
    using Point = std::chrono::steady_clock::time_point;
    using Duration = std::chrono::steady_clock::duration;

    static constexpr Duration kLeast = std::chrono::minutes(10);
    static constexpr int kSlowestLayerTimes = 5;

    explicit SlicerPatience(Point now) : lastLayerAt_(now), waitingSince_(now) {}

    // The job starts waiting for a layer.
    void startWait(Point now) { waitingSince_ = now; }
    // The slicer has delivered `layersDone` layers by `now` (as it reported them; -1 before its first report).
    void observe(int layersDone, Point now);
    // How long the wait for the next layer may last.
    Duration bound() const;
    // True once the job has waited its bound without a layer.
    bool exhausted(Point now) const { return now - waitingSince_ >= bound(); }
    // How long the job has waited without a layer.
    Duration waited(Point now) const { return now - waitingSince_; }
    // The operator waits on: the bound starts again.
    void waitOn(Point now) { waitingSince_ = now; }

private:
    int layers_ = -1;
    Point lastLayerAt_;
    Point waitingSince_;
    Duration slowest_{0};
};
