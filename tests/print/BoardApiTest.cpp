// The board-library lock layer against a recording table: every wrapper passes its arguments and result through
// unchanged and calls under the lock; a wrapper waits while another thread holds the lock; the two waveform
// operations on heads whose waveforms the recorder keeps.
#include "boards/BoardApi.h"
#include "ThreadParked.h"

#include <gtest/gtest.h>

#include <QMutex>

#include <atomic>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// What the recorder saw: one text per call, and whether the lock was held during it.
struct Recorder {
    // Guards calls and allUnderLock, since a test can count calls from its own thread while a
    // wrapper records on another.
    std::mutex mutex;
    std::vector<std::string> calls;
    bool allUnderLock = true;
    TolmStatus result = 0;
    // Waveform 1 of each board: the knots' volts; a board without an entry does not exist.
    std::map<int, std::vector<float>> waves;
    // Status the adjust stub returns for a board; a board without an entry, or with 0, succeeds.
    std::map<int, TolmStatus> adjustResult;

    // Runs inside the stub, so the lock state it samples is the one the wrapper made the call
    // with. It shows that the lock is held, not by which thread.
    void record(const std::string& call)
    {
        // A non-recursive mutex cannot be taken again while it is held, by anyone.
        const bool locked = !boardApiMutex.tryLock();
        // The probe took the lock itself here and must give it back, or the next wrapper would
        // block for good.
        if (!locked)
            boardApiMutex.unlock();
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back(call);
        // Stays false after one unlocked call, so a single check at the end covers the whole test.
        allUnderLock = allUnderLock && locked;
    }
    int count(const std::string& prefix)
    {
        std::lock_guard<std::mutex> lock(mutex);
        int n = 0;
        // rfind with position 0 matches only at the start of the text, so "adjust(2" counts board
        // 2's adjustments whatever their other arguments, and "adjust" counts those of all boards.
        for (const std::string& c : calls)
            n += c.rfind(prefix, 0) == 0;
        return n;
    }
};
// The table's lambdas capture nothing and reach the recorder through this pointer, so it has to be
// set whenever one of them runs.
Recorder* g_recorder = nullptr;

// Builds the text the tests compare, such as text("mask", 1, 880, 0) giving "mask(1,880,0)". The
// separator is empty for the first argument and a comma from then on. Stream defaults apply: true
// prints as 1, 72.5f as 72.5.
template <class... Args>
std::string text(const char* name, Args... args)
{
    std::ostringstream out;
    out << name << '(';
    const char* separator = "";
    ((out << separator << args, separator = ","), ...);
    out << ')';
    return out.str();
}

// Most stubs record their inputs and return the recorder's result. Those with output pointers also
// fill in fixed values, so a test can see that the wrapper handed on the caller's pointers. The
// adjust and knot count stubs answer from the recorder's waveforms instead.
BoardApiTable recordingTable()
{
    BoardApiTable t;
    t.addHeadToPrintBar = [](int a, int b, int c, int d, int e, int f) {
        g_recorder->record(text("addHead", a, b, c, d, e, f));
        return g_recorder->result;
    };
    t.adjustWaveformVoltage = [](int board, int wave, float delta) {
        g_recorder->record(text("adjust", board, wave, delta));
        auto found = g_recorder->adjustResult.find(board);
        // A failing board returns before any knot is changed, so its waveform keeps its old
        // voltages.
        if (found != g_recorder->adjustResult.end() && found->second != 0)
            return found->second;
        // Only positive knots move: with delta 2.5 a wave of 15, 30 and -5 V becomes 17.5, 32.5
        // and -5, so the peak shifts by exactly delta.
        for (float& v : g_recorder->waves[board])
            if (v > 0)
                v += delta;
        return TolmStatus(0);
    };
    t.autofireStart = [](int a, float b, int c, int d, u32 e) {
        g_recorder->record(text("autofireStart", a, b, c, d, e));
        return g_recorder->result;
    };
    t.autofireStop = [](int a) {
        g_recorder->record(text("autofireStop", a));
        return g_recorder->result;
    };
    t.configPage = [](int a, float b, float c, int d, int e) {
        g_recorder->record(text("configPage", a, b, c, d, e));
        return g_recorder->result;
    };
    t.configPrintBarHead = [](int a, int b, int c, int d, int e) {
        g_recorder->record(text("configHead", a, b, c, d, e));
        return g_recorder->result;
    };
    t.getEncoderPos = [](int a, u32* counts) {
        // Output pointers are left out of the recorded text, as their addresses differ from run to
        // run.
        g_recorder->record(text("getEncoder", a));
        *counts = 4711;
        return g_recorder->result;
    };
    t.getHeadInkLevels = [](int a, u32* l1, u32* l2, u32* l3, u32* l4) {
        g_recorder->record(text("inkLevels", a));
        *l1 = 1, *l2 = 2, *l3 = 3, *l4 = 4;
        return g_recorder->result;
    };
    t.getHeaterTemp = [](int a, int heater, float* degrees) {
        g_recorder->record(text("heaterTemp", a, heater));
        *degrees = 61.25f;
        return g_recorder->result;
    };
    t.getWaveform = [](int board, int wave, WaveformKnotV1* knots) {
        g_recorder->record(text("getWaveform", board, wave));
        // Indexing adds an empty waveform for an unknown board, after which the knot count stub
        // would answer 0 for it instead of -1. The caller's array must hold as many knots as the
        // waveform.
        const std::vector<float>& volts = g_recorder->waves[board];
        for (std::size_t i = 0; i < volts.size(); ++i)
            knots[i].volts = volts[i];
        return g_recorder->result;
    };
    t.initAllBoards = [](u32* numBoards, bool masterPc) {
        g_recorder->record(text("init", masterPc));
        *numBoards = 3;
        return g_recorder->result;
    };
    t.setAutofireMask = [](int a, int b, int c) {
        g_recorder->record(text("mask", a, b, c));
        return g_recorder->result;
    };
    t.setEncoderPos = [](int a, int b) {
        g_recorder->record(text("setEncoder", a, b));
        return g_recorder->result;
    };
    t.setThermalSetpoint = [](int a, int b, int c, float d) {
        g_recorder->record(text("setpoint", a, b, c, d));
        return g_recorder->result;
    };
    t.setupAllDotclocks = [](const DotClockConfig* cfg) {
        g_recorder->record(text("dotclocks", cfg->type, cfg->uPrintResDpi));
        return g_recorder->result;
    };
    t.waveformMaxKnotCount = [](int board) {
        g_recorder->record(text("knotCount", board));
        // Looks the board up with count first, so asking about a missing board doesn't create it.
        return g_recorder->waves.count(board) ? static_cast<int>(g_recorder->waves[board].size()) : -1;
    };
    return t;
}

class BoardApiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The pointer is set before the table goes in, and TearDown takes the table out before
        // clearing it, so no stub runs without a recorder. Each test has its own fixture object
        // and so starts with an empty recorder.
        g_recorder = &recorder_;
        setBoardApi(recordingTable());
    }
    void TearDown() override
    {
        setBoardApi(libraryBoardApi());
        g_recorder = nullptr;
    }
    // A waveform of 255 knots whose largest voltage is `peak`.
    void giveWave(int board, float peak)
    {
        // The peak sits at knot 2, which is why the calibration tests read index 2. Knot 1 holds a
        // smaller positive voltage and knot 3 a negative one.
        std::vector<float> volts(255, 0.0f);
        volts[1] = peak / 2;
        volts[2] = peak;
        volts[3] = -5.0f;
        recorder_.waves[board] = volts;
    }
    Recorder recorder_;
};

TEST_F(BoardApiTest, EveryWrapperPassesArgumentsAndResultThroughUnderTheLock)
{
    // A status that no stub produces by itself, so a wrapper that dropped the result would show.
    recorder_.result = -17;
    u32 count = 0, l1 = 0, l2 = 0, l3 = 0, l4 = 0;
    float degrees = 0;
    WaveformKnotV1 knots[255] = {};
    DotClockConfig config{};
    config.type = 3;
    config.uPrintResDpi = 600;
    // Board 2 gets as many knots as the array above holds; board 9 gets none and so counts as
    // missing.
    recorder_.waves[2] = std::vector<float>(255, 0.0f);

    EXPECT_EQ(lockTolmAddHeadToPrintBar(1, 2, 3, 443, 5, 0), -17);
    EXPECT_EQ(lockTolmAutofireStart(2, 5000.5f, 3, 4, 1000u), -17);
    EXPECT_EQ(lockTolmAutofireStop(3), -17);
    EXPECT_EQ(lockTolmConfigPage(1, 12.5f, -3.25f, 2100, 1), -17);
    EXPECT_EQ(lockTolmConfigPrintBarHead(1, 3, 881, 5, 0), -17);
    EXPECT_EQ(lockTolmGetEncoderPos(1, &count), -17);
    EXPECT_EQ(count, 4711u);
    EXPECT_EQ(lockTolmGetHeadInkLevels(2, &l1, &l2, &l3, &l4), -17);
    // Each level gets its own decimal digit, 1 + 20 + 300 + 4000, so two swapped pointers would
    // change the sum.
    EXPECT_EQ(l1 + 10 * l2 + 100 * l3 + 1000 * l4, 4321u);
    EXPECT_EQ(lockTolmGetHeaterTemp(3, 2, &degrees), -17);
    EXPECT_EQ(degrees, 61.25f);
    EXPECT_EQ(lockTolmGetWaveform(2, 1, knots), -17);
    EXPECT_EQ(lockTolmInitAllBoards(&count, true), -17);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(lockTolmSetAutofireMask(1, 880, 0), -17);
    EXPECT_EQ(lockTolmSetEncoderPos(1, -250), -17);
    EXPECT_EQ(lockTolmSetThermalSetpoint(2, 1, 3, 72.5f), -17);
    EXPECT_EQ(lockTolmSetupAllDotclocks(&config), -17);
    EXPECT_EQ(lockTolmWaveformMaxKnotCount(2), 255);
    EXPECT_EQ(lockTolmWaveformMaxKnotCount(9), -1);
    // Returns 0 rather than -17 because the adjust stub takes its status from adjustResult, which
    // has no entry for board 2.
    EXPECT_EQ(lockTolmAdjustWaveformVoltage(2, 1, -1.5f), 0);

    const std::vector<std::string> expected = {"addHead(1,2,3,443,5,0)",
                                               "autofireStart(2,5000.5,3,4,1000)",
                                               "autofireStop(3)",
                                               "configPage(1,12.5,-3.25,2100,1)",
                                               "configHead(1,3,881,5,0)",
                                               "getEncoder(1)",
                                               "inkLevels(2)",
                                               "heaterTemp(3,2)",
                                               "getWaveform(2,1)",
                                               "init(1)",
                                               "mask(1,880,0)",
                                               "setEncoder(1,-250)",
                                               "setpoint(2,1,3,72.5)",
                                               "dotclocks(3,600)",
                                               "knotCount(2)",
                                               "knotCount(9)",
                                               "adjust(2,1,-1.5)"};
    // Compares the whole list, so an extra, missing or reordered call fails as well as a wrong
    // argument.
    EXPECT_EQ(recorder_.calls, expected);
    EXPECT_TRUE(recorder_.allUnderLock);
    // Released after every call.
    ASSERT_TRUE(boardApiMutex.tryLock());
    boardApiMutex.unlock();
}

TEST_F(BoardApiTest, AWrapperWaitsWhileAPassHoldsTheLock)
{
    boardApiMutex.lock(); // the print thread inside a pass transfer
    // 0 means the reader has not started. It stores its id just before calling the wrapper, so the
    // id is known before the thread can block.
    std::atomic<pid_t> readerId{0};
    std::atomic<bool> returned{false};
    std::thread reader([&] {
        float degrees = 0;
        readerId = testsupport::currentThreadId();
        lockTolmGetHeaterTemp(1, 1, &degrees);
        returned = true;
    });
    while (readerId == 0)
        std::this_thread::yield();
    // Asleep on the lock: the call is under way and has not reached the board.
    EXPECT_TRUE(testsupport::waitUntilParked(readerId));
    // These checks must not return early: leaving the test with the reader still joinable would
    // terminate the program, and the lock would stay held.
    EXPECT_FALSE(returned);
    EXPECT_EQ(recorder_.count("heaterTemp"), 0);
    // Has to come before the join, since the reader can't finish until the lock is free.
    boardApiMutex.unlock();
    reader.join();
    EXPECT_TRUE(returned);
    EXPECT_EQ(recorder_.count("heaterTemp"), 1);
}

TEST_F(BoardApiTest, MaxWaveformVoltage)
{
    giveWave(1, 31.5f);
    // With only negative knots the answer is 0, not -3: the maximum never goes below zero.
    recorder_.waves[2] = std::vector<float>(255, -3.0f);
    recorder_.waves[3] = {40.0f, 41.0f}; // a record of fewer than three knots is not read

    testing::internal::CaptureStdout();
    EXPECT_EQ(maxWaveformVoltage(1), 31.5f);
    EXPECT_EQ(maxWaveformVoltage(2), 0.0f);
    EXPECT_EQ(maxWaveformVoltage(3), 0.0f);
    EXPECT_EQ(maxWaveformVoltage(7), 0.0f); // no such board
    // Only boards 1 and 2 print a line; a board with too few knots or none returns 0 silently.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              " The max waveform voltage is  31.5\n The max waveform voltage is  0\n");
    EXPECT_EQ(recorder_.count("getWaveform(3"), 0);
    EXPECT_EQ(recorder_.count("getWaveform(7"), 0);
    EXPECT_EQ(recorder_.count("getWaveform(1,1)"), 1);
}

TEST_F(BoardApiTest, CalibrateAdjustsOnlyHeadsAwayFromTheirTarget)
{
    giveWave(1, 30.0f);
    giveWave(2, 28.0f);
    giveWave(3, 29.0f);
    testing::internal::CaptureStdout();
    // Targets equal to the present peaks give differences of 0, so no head is adjusted. The call
    // list is not cleared afterwards, but as this run adds no adjustment, the counts below belong
    // to the second run.
    EXPECT_TRUE(calibrateWaveformVoltages(30.0f, 28.0f, 29.0f));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(recorder_.count("adjust"), 0);

    testing::internal::CaptureStdout();
    EXPECT_TRUE(calibrateWaveformVoltages(32.5f, 28.0f, 27.0f));
    const std::string out = testing::internal::GetCapturedStdout();
    // The adjustment is target minus peak: 32.5 - 30 = 2.5 for head 1, 27 - 29 = -2 for head 3.
    // These values are exact in binary, so both the text and the float comparisons hold.
    EXPECT_EQ(recorder_.count("adjust(1,1,2.5)"), 1);
    EXPECT_EQ(recorder_.count("adjust(2"), 0);
    EXPECT_EQ(recorder_.count("adjust(3,1,-2)"), 1);
    EXPECT_EQ(recorder_.waves[1][2], 32.5f);
    EXPECT_EQ(recorder_.waves[3][2], 27.0f);
    // An adjusted head is read a second time and its new peak printed; head 2, with a difference
    // of 0, prints its difference and is not read again.
    EXPECT_EQ(out, " The max waveform voltage is  30\nwaveform1 = 2.500000\r\n"
                   " The max waveform voltage is  32.5\n32.5\n\n\n"
                   " The max waveform voltage is  28\nwaveform2 = 0.000000\r\n"
                   " The max waveform voltage is  29\nwaveform3 = -2.000000\r\n"
                   " The max waveform voltage is  27\n27\n\n\n");
}

TEST_F(BoardApiTest, AFailedAdjustmentStopsTheCalibration)
{
    giveWave(1, 30.0f);
    giveWave(2, 28.0f);
    giveWave(3, 29.0f);
    // Head 2 needs 29 - 28 = 1 V, so its adjustment is attempted and fails with this status.
    recorder_.adjustResult[2] = -4;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(calibrateWaveformVoltages(31.0f, 29.0f, 30.0f));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(recorder_.waves[1][2], 31.0f); // head 1 stays adjusted
    EXPECT_EQ(recorder_.count("adjust(2,1,1)"), 1);
    // Reading a head starts with its knot count, so no such call means head 3 was never reached.
    EXPECT_EQ(recorder_.count("knotCount(3)"), 0); // head 3 is not looked at
    EXPECT_EQ(recorder_.count("adjust(3"), 0);
}

} // namespace
