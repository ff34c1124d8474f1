#pragma once
// The head boards as the machine's services see them: their start-up (initialisation, the board maker's code,
// dot clocks, waveform voltages), the X encoder's resolution, and the six head wax levels with the heads' full
// levels from config/Ink.json.

#include "service/ServiceMessages.h"

#include <QJsonObject>

#include <array>
#include <chrono>
#include <condition_variable>
#include <optional>
#include <thread>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

// The six head levels, in store order: head 1 support, head 1 structure, head 2 ..., head 3 structure.
std::array<std::atomic<std::int32_t>, 6>& headInkLevels();
inline int supportSlot(int head)
{
    return (head - 1) * 2;
}
inline int structureSlot(int head)
{
    return (head - 1) * 2 + 1;
}

// "NozzleFullValue" of config/Ink.json, replaced by the service every pass while the feeding threads read it:
// readers take an immutable snapshot.
class NozzleFullValues {
public:
    void replace(const QJsonObject& values);
    std::shared_ptr<const QJsonObject> snapshot() const;

private:
    mutable std::mutex mutex_;
    std::shared_ptr<const QJsonObject> values_ = std::make_shared<const QJsonObject>();
};

// The board maker's code each head board must report.
constexpr float kBoardMakerCode = 1024.5f;
// Levels at or below this are no reading (a board that failed to measure).
constexpr std::int32_t kNoLevelReading = 100;

class HeadBoards {
public:
    using MfgCodeReader = std::function<float(int board)>;

    HeadBoards(ServiceMessages messages, NozzleFullValues& fullValues);

    int discoverDralo();
    void setWaveForm();
    void initEncoderResolution();
    float getEncoderResolution() const { return m_fEncoderResolution.load(); }
    // Reads the six levels from the boards, unless another thread read them all within the last
    // kSharedLevelsMs: both feeding threads want them every pass, and one reading serves both. A thread that comes
    // while another thread's reading is under way waits for it and takes it, unless a head of it fails to read.
    void readHeadInkLevels();
    static constexpr int kSharedLevelsMs = 250;
    // Threads waiting now for another thread's reading of the levels (tests see them join it).
    int levelsReadingWaiters() const;
    bool checkHeadInkLevels();
    // The heads checkHeadInkLevels waits for, each with its wax, level and full level; empty when none.
    QString lowHeadsText() const;
    // The six levels as "Nozzle<head>_1" (support) and "Nozzle<head>_3" (structure).
    static void getHeadInkLevels(QJsonObject& out);

    // Tests read the maker's code from a table instead of the boards.
    void setMfgCodeReader(MfgCodeReader reader) { mfgCodeReader_ = std::move(reader); }

private:
    ServiceMessages messages_;
    NozzleFullValues& fullValues_;
    std::atomic<float> m_fEncoderResolution{25400.0f};
    MfgCodeReader mfgCodeReader_;
    struct LevelsReading {
        std::chrono::steady_clock::time_point at;
        std::thread::id by;
    };
    // Another thread's whole reading, fresh enough to serve the caller.
    bool sharedLevelsReading(std::thread::id caller) const;
    // The reading numbered `reading` no longer serves waiting threads.
    void endLevelsReading(std::uint64_t reading);
    mutable std::mutex levelsReadingMutex_;
    std::optional<LevelsReading> lastLevelsReading_; // the last reading of all three heads that succeeded
    // Whether a reading that no head of has failed so far is under way, and the number of the last one begun.
    bool levelsReadingUnderWay_ = false;
    std::uint64_t levelsReadingsBegun_ = 0;
    int levelsReadingWaiters_ = 0;
    std::condition_variable levelsReadingEnded_;
};
