/*
 * Runs the background threads that log a head's ink levels, ink pressure and temperatures, or
 * cycle its heaters between two temperatures, writing to a file or to standard output. Each thread
 * works from a block in the head's records: startRecordThread sets the running flag and launches
 * the body, stopRecordThread raises the stop flag and waits for running to fall. The three
 * sampling records share one loop, runSampledRecord, while the thermal cycle is a state machine
 * stepping about once a second. Hardware locks are taken for each access and not held while a
 * thread sleeps or writes its log.
 */
#include "console/HeadRecords.h"

#include "board/BoardRegisters.h"
#include "board/HeadReadings.h"
#include "console/HardwareLocks.h"
#include "console/Head.h"

#include "ExclusiveAppendFile.h"
#include "board/TraceLog.h"
#include "clock/Clock.h"
#include "heads/HeadExportFrame.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <climits>
#include <cmath>
#include <unistd.h>

namespace tolm::console {

namespace {

// How often stopRecordThread looks whether the thread has ended.
constexpr std::int64_t kStopPollMs = 100;
// A sample holds at most this many heater temperatures.
constexpr int kMaxSampledHeaters = 3;

// Where a record thread writes: its file, or standard output.
class RecordOutput {
public:
    RecordOutput() = default;
    // A copy would hold the same file and close it a second time.
    RecordOutput(const RecordOutput&) = delete;
    RecordOutput& operator=(const RecordOutput&) = delete;
    ~RecordOutput() { close(); }

    // Opens the named file for appending with other writers shut out; without a name, standard output.
    bool open(const std::optional<RecordName>& name)
    {
        if (!name) {
            file_ = stdout;
            return true;
        }
        // The full path is opened, but messages show the name as it was given.
        file_ = platform::openExclusiveAppend(name->path.c_str());
        if (!file_) {
            std::printf("Error creating file: %s\n", name->shown.c_str());
            std::fflush(stdout);
            return false;
        }
        // Set only for a file opened here, so close() flushes standard output but leaves it open.
        owned_ = true;
        return true;
    }
    std::FILE* get() const { return file_; }
    // May be called twice: the threads close explicitly before they report the end, and the
    // destructor then finds no file and does nothing.
    void close()
    {
        if (!file_)
            return;
        std::fflush(file_);
        if (owned_)
            std::fclose(file_);
        file_ = nullptr;
        owned_ = false;
    }

private:
    std::FILE* file_ = nullptr;
    bool owned_ = false;
};

std::int64_t secondsSince(wax::Clock::SteadyPoint start)
{
    // Whole seconds, cut off and not rounded, so 2.9 s gives 2. The steady clock keeps the count
    // unaffected by changes to the wall time.
    return std::chrono::duration_cast<std::chrono::seconds>(wax::Clock::instance().now() - start).count();
}

void sleepMs(std::int64_t ms)
{
    wax::Clock::instance().sleepMs(ms);
}

// What the thread ends with: the name released, both flags cleared (running last).
void releaseName(RecordBlock&, std::optional<RecordName>& name)
{
    name.reset();
}

// This block's name is guarded by nameMutex, so the reset takes it. finish reaches this overload
// through the block's type.
void releaseName(ThermalCycleBlock& block, std::optional<RecordName>& name)
{
    std::lock_guard lock(block.nameMutex);
    name.reset();
}

template <typename Block>
void finish(Block& block, std::optional<RecordName>& name)
{
    releaseName(block, name);
    // Anyone who sees running at 0 may take the record as over, so the name and the stop request
    // must be reset before that flag falls.
    block.stop.store(0);
    block.running.store(0);
}

// The Head's board number, read while the Heads cannot be remapped.
std::int32_t boardOf(const Head& head)
{
    // The lock covers just this copy; the thread then keeps the board number for its whole life
    // and looks the board up anew at each access.
    std::shared_lock lock(hardwareLock());
    return head.tolmNum;
}

// Heater channels of the board's head after refreshing its calibration information; none when the board, its
// head or the refresh fails.
std::optional<int> heaterChannels(std::int32_t tolmNum, const char* caller)
{
    // The shared hardware lock is taken first and the board's model lock second, here and wherever
    // this code needs both. Keep that order, as the reverse in one place could deadlock.
    std::shared_lock lock(hardwareLock());
    std::lock_guard model(headModelLock(tolmNum));
    CHead* head = lookupHead(tolmNum);
    HeadMiscInfo info{};
    if (!head || head->getHcdMiscInfo(&info, caller) != tolmSuccess)
        return std::nullopt;
    std::uint32_t count = 0;
    const char* const* names = nullptr;
    if (head->getHcdHeaterNames(&count, &names) != tolmSuccess)
        return std::nullopt;
    return static_cast<int>(count);
}

// A sample holds the first kMaxSampledHeaters heaters.
int sampled(int heaters)
{
    // The cap also keeps callers inside their temps arrays, which have kMaxSampledHeaters entries:
    // a head with 5 heaters is sampled for 3.
    return std::min(heaters, kMaxSampledHeaters);
}

// Heater temperatures 0..count-1; a failed read keeps the last value.
void readHeaterTemps(std::int32_t tolmNum, int count, float* temps)
{
    std::shared_lock lock(hardwareLock());
    std::lock_guard model(headModelLock(tolmNum));
    CHead* head = lookupHead(tolmNum);
    if (!head)
        return;
    for (int heater = 0; heater < count; ++heater) {
        // Read into a local first, so that temps changes only on success.
        float value = 0.0f;
        if (head->getHeaterTemp(heater, &value) == tolmSuccess)
            temps[heater] = value;
    }
}

// Board registers; false (values kept) when the board is missing or the read fails.
bool readBoardRegs(std::int32_t tolmNum, std::uint32_t address, std::uint32_t* values, int count, const char* caller)
{
    std::shared_lock lock(hardwareLock());
    CTolm* board = lookupBoard(tolmNum);
    if (!board)
        return false;
    // Room for two words, so count must not exceed 2; the callers ask for 1 or 2. Going through
    // this buffer keeps the caller's values intact when a read fails.
    std::uint32_t read[2] = {};
    if (board->readRegs(address, read, count, caller) != tolmSuccess)
        return false;
    std::copy(read, read + count, values);
    return true;
}

// Sets every heater's waveform-1 set point and solenoid 1's on-time.
void setHeatersAndSolenoid(std::int32_t tolmNum, int heaters, float degrees, float solenoidSeconds, bool setSolenoid)
{
    std::shared_lock lock(hardwareLock());
    std::lock_guard model(headModelLock(tolmNum));
    // Heaters count from 1 here but from 0 in readHeaterTemps. The callers pass the full heater
    // count, so heaters beyond the sampled three are set too.
    for (int heater = 1; heater <= heaters; ++heater)
        tolmSetThermalSetpoint(tolmNum, 1, heater, degrees);
    // When setSolenoid is false the solenoid is left as it is and solenoidSeconds is ignored.
    if (setSolenoid)
        tolmSetSolenoidOnTime(tolmNum, 1, solenoidSeconds);
}

void setSolenoidOne(std::int32_t tolmNum, float seconds)
{
    std::shared_lock lock(hardwareLock());
    tolmSetSolenoidOnTime(tolmNum, 1, seconds);
}

} // namespace

std::int64_t recordSleepMs(float intervalSeconds)
{
    // Written as a negated comparison so that a NaN interval also lands here, together with
    // everything below one second.
    if (!(intervalSeconds >= 1.0f))
        return kShortestRecordSleepMs;
    // Fractions of a second are dropped, so 2.7 sleeps 2000 ms. The cap below keeps a huge or
    // infinite interval from overflowing the integer conversion.
    const double whole = std::floor(static_cast<double>(intervalSeconds)) * 1000.0;
    return whole >= 9.0e15 ? static_cast<std::int64_t>(9.0e15) : static_cast<std::int64_t>(whole);
}

std::optional<RecordName> recordName(const char* name)
{
    // A null or empty name gives no value, which RecordOutput::open takes as standard output.
    if (!name || !*name)
        return std::nullopt;
    RecordName result{name, name};
    if (name[0] != '/') {
        char folder[PATH_MAX];
        // Fixes the path now, so a later change of working directory cannot move the file: ink.csv
        // in /data is opened as /data/ink.csv and still shown as ink.csv. If the folder cannot be
        // read, the relative name is kept.
        if (::getcwd(folder, sizeof folder))
            result.path = std::string(folder) + "/" + name;
    }
    return result;
}

// The pointer belongs to the name passed in and is no longer valid once releaseName has reset it.
const char* shownName(const std::optional<RecordName>& name)
{
    return name ? name->shown.c_str() : "(null)";
}

void writeStartLine(std::FILE* out)
{
    const std::string text = TraceLog::formatLocalTime(wax::Clock::instance().wallSeconds());
    std::fprintf(out, "%s\n", text.c_str());
    std::fflush(out);
}

// Returns only when the thread has ended, and does nothing for a block that was never started. A
// sampling record may be asleep when asked, so with a 60 s interval this can wait about a minute;
// the thermal cycle wakes after about a second.
template <typename Block>
void stopRecordThread(Block& block)
{
    if (block.running.load()) {
        block.stop.store(1);
        while (block.running.load())
            sleepMs(kStopPollMs);
    }
    if (block.thread.joinable())
        block.thread.join();
}

// The head is passed by reference, so it must outlive the thread. A previous thread must already
// be ending, or the join below blocks until it does.
template <typename Block>
void startRecordThread(Block& block, Head& head, RecordBody body)
{
    // Assigning to a std::thread that is still joinable would terminate the program, so a finished
    // one has to be joined first.
    if (block.thread.joinable())
        block.thread.join(); // ended by itself
    block.stop.store(0);
    // Set before the thread exists: the body's loop runs only while this is 1, and a stop request
    // right after the start must find it set.
    block.running.store(1);
    block.thread = std::thread(body, std::ref(head));
}

// The templates are defined in this source file, so other files link against these instantiations;
// a further block type needs its own pair.
template void stopRecordThread<RecordBlock>(RecordBlock&);
template void stopRecordThread<ThermalCycleBlock>(ThermalCycleBlock&);
template void startRecordThread<RecordBlock>(RecordBlock&, Head&, RecordBody);
template void startRecordThread<ThermalCycleBlock>(ThermalCycleBlock&, Head&, RecordBody);

// Works through the records one by one, so their waiting times can add up.
void HeadRecords::stopAll()
{
    stopRecordThread(ink);
    stopRecordThread(pressure);
    stopRecordThread(temperature);
    stopRecordThread(thermal);
}

namespace {

// The loop every sampling record runs: its output opened (the thread ends there when it cannot be), the start
// lines, then one sample per interval until it is stopped, and the closing line. `sample(out, n, start)` writes
// sample n and answers false to end the record.
template <typename Sample>
void runSampledRecord(RecordBlock& block, const char* thread, std::int32_t tolmNum, bool showInterval, Sample sample)
{
    // Taken before the output is opened; the seconds column in every row counts from here.
    const auto start = wax::Clock::instance().now();
    RecordOutput out;
    if (!out.open(block.fileName)) {
        // Running must fall on this path too, or stopRecordThread would poll for ever.
        finish(block, block.fileName);
        return;
    }
    writeStartLine(out.get());
    if (showInterval)
        std::printf("%s(tolmNum:%d) interval: %.1fS, file: %s\n", thread, tolmNum,
                    static_cast<double>(block.intervalSeconds), shownName(block.fileName));
    else
        std::printf("%s(tolmNum:%d)\n", thread, tolmNum);
    std::fflush(stdout);
    for (int n = 0; block.running.load(); ++n) {
        if (!sample(out.get(), n, start))
            break;
        std::fflush(out.get());
        // Tested between the sample and the sleep, so a record with a usable output takes at least
        // one sample. A stop that arrives during the sleep is acted on after one more sample.
        if (block.stop.load())
            break;
        sleepMs(recordSleepMs(block.intervalSeconds));
    }
    // Closed before finish, so the file is complete and free to be opened again by the time
    // running reads 0.
    out.close();
    std::printf("%s(tolmNum:%d) Done\n", thread, tolmNum);
    std::fflush(stdout);
    finish(block, block.fileName);
}

} // namespace

void pressureRecordThread(Head& head)
{
    const std::int32_t tolmNum = boardOf(head);
    // Kept outside the lambda so they last from row to row; when the head cannot be found, the row
    // repeats the last values, or zeros at the start.
    std::int32_t p1 = 0, p2 = 0;
    runSampledRecord(head.records.pressure, "pressureRecordThread", tolmNum, true,
                     [&](std::FILE* out, int n, wax::Clock::SteadyPoint start) {
                         TolmStatus status = tolmSuccess;
                         {
                             // The inner scope releases both locks before anything is printed or
                             // written, so slow output does not hold up other users of the
                             // hardware.
                             std::shared_lock lock(hardwareLock());
                             std::lock_guard model(headModelLock(tolmNum));
                             if (CHead* h = lookupHead(tolmNum))
                                 status = h->getPressureReadings(&p1, &p2);
                         }
                         // Only this status ends the record. A missing head leaves status at
                         // success, and sampling goes on.
                         if (status == tolmNotApplicable) {
                             std::printf("    Head pressure Levels NOT supported\n");
                             std::fflush(stdout);
                             return false;
                         }
                         std::fprintf(out, "%d, %" PRId64 ", %d %d\n", n, secondsSince(start), p1, p2);
                         return true;
                     });
}

void temperatureRecordThread(Head& head)
{
    const std::int32_t tolmNum = boardOf(head);
    // If the heater count cannot be found out, the record still runs, with one heater column.
    const int heaterCount = heaterChannels(tolmNum, "temperatureRecordThread").value_or(1);
    const int heaters = sampled(heaterCount);
    // Outlives each sample, so a heater whose read fails repeats its value from the row before.
    float temps[kMaxSampledHeaters] = {};
    std::uint32_t waveAmpWord = 0;
    runSampledRecord(head.records.temperature, "temperatureRecordThread", tolmNum, true,
                     [&](std::FILE* out, int n, wax::Clock::SteadyPoint start) {
                         const char* supply = nullptr;
                         // Tests the full count, not the capped one: a head with more than three
                         // heaters also logs three temperatures but gets no supply column.
                         if (heaterCount == 3) {
                             if (TraceLog::instance().echoes())
                                 std::printf("%s(%d, %p)\n", "tolmCheckQuarlinHtrOn", tolmNum,
                                             static_cast<const void*>(&supply));
                             std::uint32_t word = 0;
                             if (!readBoardRegs(tolmNum, reg::kAdcControl, &word, 1, "tolmCheckQuarlinHtrOn"))
                                 supply = "unknown";
                             else
                                 supply = (word & 0x8) ? "enabled" : "disabled";
                         }
                         readHeaterTemps(tolmNum, heaters, temps);
                         readBoardRegs(tolmNum, reg::kWaveAmpTemperature, &waveAmpWord, 1, "temperatureRecordThread");
                         std::fprintf(out, "%d, %" PRId64, n, secondsSince(start));
                         for (int heater = 0; heater < heaters; ++heater)
                             std::fprintf(out, ", %.2f", static_cast<double>(temps[heater]));
                         // Only the low 18 bits go into the conversion. As with the heaters, a
                         // failed read leaves the earlier word in place.
                         std::fprintf(out, ", %.2f", static_cast<double>(degreesFromReading(waveAmpWord & 0x3FFFF)));
                         if (supply)
                             std::fprintf(out, ", %s", supply);
                         std::fprintf(out, "\n");
                         return true;
                     });
}

void inkRecordThread(Head& head)
{
    const std::int32_t tolmNum = boardOf(head);
    runSampledRecord(head.records.ink, "inkRecordThread", tolmNum, false,
                     [&](std::FILE* out, int n, wax::Clock::SteadyPoint start) {
                         std::uint32_t levels[4] = {};
                         // Starts as failure, so a missing head ends this record, as does any
                         // failed read, unlike the pressure record.
                         TolmStatus status = tolmFailure;
                         {
                             std::shared_lock lock(hardwareLock());
                             std::lock_guard model(headModelLock(tolmNum));
                             if (CHead* h = lookupHead(tolmNum))
                                 status = h->getInkLevels(&levels[0], &levels[1], &levels[2], &levels[3]);
                         }
                         if (status != tolmSuccess) {
                             std::printf("    Head Ink Levels NOT supported\n");
                             std::fflush(stdout);
                             return false;
                         }
                         std::fprintf(out, "%d, %" PRId64 ", %d , %d , %d , %d\n", n, secondsSince(start),
                                      static_cast<int>(levels[0]), static_cast<int>(levels[1]),
                                      static_cast<int>(levels[2]), static_cast<int>(levels[3]));
                         return true;
                     });
}

// States: 1 heats until all sampled heaters reach onTempDegC, 2 holds there, 3 cools until all are
// down to offTempDegC, 4 holds there and then starts the next cycle. Temperatures are read once
// per pass, before the state is looked at.
void thermalCycleThread(Head& head)
{
    ThermalCycleBlock& block = head.records.thermal;
    const std::int32_t tolmNum = boardOf(head);
    const auto start = wax::Clock::instance().now();
    const std::optional<int> channels = heaterChannels(tolmNum, "thermalCycleThread");
    // Without a heater count the set points could not be sent to all heaters, so the thread ends
    // before opening its log or changing anything on the head.
    if (!channels) {
        std::printf("Error querying num heater channels (bad HDC?)..........aborting thermal cycle tolmNum %d.\n",
                    tolmNum);
        std::fflush(stdout);
        releaseName(block, block.logFilename);
        block.running.store(0);
        return;
    }
    const int heaterCount = *channels;
    const int heaters = sampled(heaterCount);
    RecordOutput out;
    if (!out.open(block.logFilename)) {
        finish(block, block.logFilename);
        return;
    }
    writeStartLine(out.get());
    std::printf("thermalCycleThread(tolmNum:%d) onTemp: %.2f, onDwell: %d, offTemp: %.2f, offDwell: %d, "
                "numCycles: %d, logFile: %s, logInterval: %d\n",
                tolmNum, static_cast<double>(block.onTempDegC), block.onDwellSec,
                static_cast<double>(block.offTempDegC), block.offDwellSec, block.numCycles,
                shownName(block.logFilename), block.logIntervalSec);
    std::fflush(stdout);

    block.cycleCount.store(0);
    // Starting in the hot hold with no dwell left makes the first pass switch the heaters off, so
    // every run begins with a cool-down, logged as cycle 0.
    int state = 2;
    std::int32_t dwell = 0;
    std::int32_t logCountdown = 0;
    float temps[kMaxSampledHeaters] = {};
    std::uint32_t solenoidWords[2] = {0, 0};
    // True when there are no heaters to sample, in which case the heating and cooling states pass
    // on at once.
    auto all = [&](auto predicate) {
        for (int heater = 0; heater < heaters; ++heater)
            if (!predicate(temps[heater]))
                return false;
        return true;
    };
    // The count rises when heating starts, so numCycles 2 runs the cool-down as 0, then full
    // cycles 1 and 2, and leaves when the count becomes 3.
    while (block.running.load() && block.cycleCount.load() <= block.numCycles) {
        readHeaterTemps(tolmNum, heaters, temps);
        // Starts at 0, so the first pass logs. An interval of 5 logs every fifth pass; 1 or less
        // logs every pass.
        if (logCountdown < 1) {
            std::fprintf(out.get(), "%d, %" PRId64, block.cycleCount.load(), secondsSince(start));
            for (int heater = 0; heater < heaters; ++heater)
                std::fprintf(out.get(), ", %.2f", static_cast<double>(temps[heater]));
            readBoardRegs(tolmNum, reg::kSolenoidPwm, solenoidWords, 2, "thermalCycleThread");
            std::fprintf(out.get(), ",0x%x ,0x%x\n", solenoidWords[0], solenoidWords[1]);
            std::fflush(out.get());
            logCountdown = block.logIntervalSec;
        }
        // Comes after the logging and before the state step, so a stop request changes no further
        // set points except the switching off after the loop.
        if (block.stop.load())
            break;
        switch (state) {
        case 1:
            if (all([&](float t) { return t >= block.onTempDegC; })) {
                state = 2;
                // This pass already counts as one: with onDwellSec 10 the dwell starts at 9, reads
                // 0 ten passes later, and cooling begins there.
                dwell = block.onDwellSec - 1;
            }
            break;
        case 2:
            if (dwell < 1) {
                state = 3;
                // The on-time of -1 stays in force through the cooling state, until reaching the
                // off temperature sets it to 0.
                setHeatersAndSolenoid(tolmNum, heaterCount, 0.0f, -1.0f, true);
            }
            --dwell;
            break;
        case 3:
            if (all([&](float t) { return t <= block.offTempDegC; })) {
                state = 4;
                dwell = block.offDwellSec;
                setSolenoidOne(tolmNum, 0.0f);
            }
            break;
        // State 4, the cold hold.
        default:
            if (dwell < 1) {
                state = 1;
                // The solenoid is left alone because the end of cooling already set its on-time to
                // 0.
                setHeatersAndSolenoid(tolmNum, heaterCount, block.onTempDegC, 0.0f, false);
                block.cycleCount.fetch_add(1);
            }
            --dwell;
            break;
        }
        // Sets the pace of the loop: dwell and logCountdown drop by one per pass and so count
        // roughly in seconds.
        sleepMs(1000);
        --logCountdown;
    }
    // Both a stop and the last cycle come through here. It is needed after the last cycle as well,
    // since the step that raised the count past numCycles had just set the heaters to onTempDegC.
    // Being ahead of finish, it has been sent before stopRecordThread can return.
    setHeatersAndSolenoid(tolmNum, heaterCount, 0.0f, 0.0f, true);
    out.close();
    std::printf("thermalCycleThread(tolmNum:%d) Done\n", tolmNum);
    std::fflush(stdout);
    finish(block, block.logFilename);
}

} // namespace tolm::console
