#pragma once
// The slicer's output grammar, without Qt so it can be fuzzed. A line holding "progress:" sets the progress from
// the number after its first word; a line holding "slice:" sets the layers done and the total from "<done>/<total>"
// after its first word, and ends the reading of the chunk it came in (the lines after it in the same chunk are not
// looked at). A value that cannot be read stays as it was.
//
// Only whole lines are read: a line cut between two chunks waits for its end, or for the slicer's end.

#include <atomic>
#include <cstddef>
#include <string>

// Written by the reader on the user-interface thread, polled by the print thread.
struct SlicerCounters {
    std::atomic<float> progress{0};
    std::atomic<int> done{-1};
    std::atomic<int> total{-1};
};

class SlicerOutputReader {
public:
    explicit SlicerOutputReader(SlicerCounters& counters) : counters_(counters) {}

    // One chunk of output as it arrived.
    void read(const char* data, std::size_t length);
    // The slicer ended: a held last line is read as it stands.
    void finish();
    // Forgets a held line.
    void clear() { held_.clear(); }
    const std::string& held() const { return held_; }

private:
    void readLines(const std::string& text);

    SlicerCounters& counters_;
    std::string held_;
};
