#pragma once
// The background work of one console Head: ink, pressure and temperature recordings and the thermal cycle,
// each a thread of its own with a stop flag the console raises and a running flag the thread clears as its
// last act. A thread that saw its stop flag is joined, never left behind; the blocks stop their threads when
// the Head goes.

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace tolm::console {

class Head;

// An output file: the name as the operator gave it (shown in messages) and the absolute path opened.
struct RecordName {
    std::string shown;
    std::string path;
};

// One recording: its interval and output (none: standard output) and its thread.
struct RecordBlock {
    float intervalSeconds = 0.0f;
    std::optional<RecordName> fileName; // none: standard output
    std::atomic<std::uint8_t> stop{0};
    std::atomic<std::uint8_t> running{0};
    std::thread thread;
};

struct ThermalCycleBlock {
    float onTempDegC = 0.0f;
    float offTempDegC = 0.0f;
    std::int32_t onDwellSec = 0;
    std::int32_t offDwellSec = 0;
    std::int32_t numCycles = 1;
    std::optional<RecordName> logFilename; // under nameMutex: thermalCycleShow reads it while the thread runs
    mutable std::mutex nameMutex;
    std::atomic<std::uint8_t> stop{0};
    std::atomic<std::uint8_t> running{0};
    std::atomic<std::int32_t> cycleCount{0};
    std::int32_t logIntervalSec = 15;
    std::thread thread;
};

// The body a recording thread runs with its Head.
using RecordBody = void (*)(Head& head);

// If the block's thread runs, raises its stop flag and waits in 100 ms steps until it is done; then joins it.
template <typename Block>
void stopRecordThread(Block& block);

// Starts `body` on the block's thread (a thread that ended by itself is joined first). The caller has set
// the block's parameters; stop is cleared and running set before the thread starts.
template <typename Block>
void startRecordThread(Block& block, Head& head, RecordBody body);

struct HeadRecords {
    RecordBlock ink;
    RecordBlock pressure;
    RecordBlock temperature;
    ThermalCycleBlock thermal;

    HeadRecords() = default;
    HeadRecords(const HeadRecords&) = delete;
    HeadRecords& operator=(const HeadRecords&) = delete;
    // Stops every thread: ink, pressure, temperature, thermal cycle.
    ~HeadRecords() { stopAll(); }
    void stopAll();
};

// The thread bodies.
void pressureRecordThread(Head& head);
void temperatureRecordThread(Head& head);
void inkRecordThread(Head& head);
void thermalCycleThread(Head& head);

// A file name as given, made absolute against the present working folder (a later cd changes nothing); none
// for an empty or missing name.
std::optional<RecordName> recordName(const char* name);
// The name shown for an output: the given name, or "(null)" for standard output.
const char* shownName(const std::optional<RecordName>& name);

// Samples taken at intervals below a second wait this long between samples (whole seconds of the interval
// would be no wait at all and fill the disk).
inline constexpr std::int64_t kShortestRecordSleepMs = 100;
// Whole seconds of the interval in milliseconds, at least kShortestRecordSleepMs.
std::int64_t recordSleepMs(float intervalSeconds);

// The first line of every record output: the present local time in the 24-character form and a line end.
void writeStartLine(std::FILE* out);

} // namespace tolm::console
