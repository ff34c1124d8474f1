#pragma once
// The slicer's output grammar, without Qt so it can be fuzzed. A line holding "progress:" sets the progress from
// the number after its first word; a line holding "slice:" sets the layers done and the total from "<done>/<total>"
// after its first word, and ends the reading of the chunk it came in (the lines after it in the same chunk are not
// looked at). A value that cannot be read stays as it was.
//
// Only whole lines are read: a line cut between two chunks waits for its end, or for the slicer's end. A line
// longer than kMaxLineBytes is no line of this grammar and is not read; at most that much of it is held, and each
// byte of output is looked at a bounded number of times, so output without line ends (progress drawn with '\r')
// costs time in proportion to its length and no more memory than one line.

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
    static constexpr std::size_t kMaxLineBytes = 4096;

    explicit SlicerOutputReader(SlicerCounters& counters) : counters_(counters) {}

    // One chunk of output as it arrived.
    void read(const char* data, std::size_t length);
    // The slicer ended: a held last line is read as it stands.
    void finish();
    // Forgets a held line.
    void clear()
    {
        held_.clear();
        overlong_ = false;
    }
    const std::string& held() const { return held_; }

private:
    void readLines(const std::string& text);
    // Keeps the start of a line until its end comes; a line grown past the limit is dropped up to its end.
    void hold(const char* data, std::size_t length);

    SlicerCounters& counters_;
    std::string held_;
    bool overlong_ = false; // the line now arriving is too long: its bytes up to its end are dropped
};
