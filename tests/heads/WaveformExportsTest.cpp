// The waveform exports on the simulated machine: the exchange records, voltage adjustment with its clip and its
// refusals, the reload of the active waveform after a change, and the small exports around them.

#include "HeadFixture.h"
#include "headNv/models/CHeadNv.h"
#include "headNv/sections/NvWave46.h"
#include "headNv/sections/NvWaveSection.h"
#include "heads/QuarlinWaveEncoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace tolm::test {
namespace {

// Drives the exported waveform calls against a simulated head and checks what they leave behind. A
// short list of knots becomes a full exchange record in recordV1, and setWave sends it; the
// results are then read from the head's model through wave(), from the register writes through
// waveTables(), from dumped files or from the captured text. The exports number waveforms from 1,
// while wave() and the head's own calls count from 0, so waveform 3 is wave(2). Clearing the
// request log before a step lets waveTables() count just the reloads that step caused.
struct Knot {
    float us;
    float volts;
    u32 rail; // drive and connect
    std::uint8_t scalable;
    std::uint8_t reference;
};

// A pulse the Quarlin wave generator converts: up on VPP, then down on VSS.
std::vector<Knot> pulse(float vref)
{
    // The first knot is the reference and the second holds the same level, both scalable. The VSS
    // part is not scalable, so adjusting the pulse moves its first two knots and leaves the 5 V
    // one alone.
    return {{2.0F, vref, 0, 1, 1}, {6.0F, vref, 0, 1, 0},  {8.0F, 0.0F, 0, 1, 0},
            {9.0F, 0.0F, 1, 0, 0}, {11.0F, 5.0F, 1, 0, 0}, {13.0F, 0.0F, 1, 0, 0}};
}

std::vector<WaveformKnotV1> recordV1(const std::vector<Knot>& knots)
{
    // A record has 255 entries whatever the number of knots, so at most 255 may be passed. The
    // entries left over keep a time of 0 and are not counted as knots: the six of pulse() give a
    // waveform of six.
    std::vector<WaveformKnotV1> record(255);
    for (std::size_t k = 0; k < knots.size(); ++k)
        record[k] = {knots[k].us,       knots[k].volts,     knots[k].rail, knots[k].rail,
                     knots[k].scalable, knots[k].reference, {0, 0},        255};
    return record;
}

class WaveformExports : public HeadFixture {
protected:
    // Hands out the live object in the head's model, not a copy, so a test can also write through
    // it.
    NvWave46& wave(int index) const
    {
        return *head().model().sectionAs<NvWaveSection>(NvSectionSlot::Waves)->wave(static_cast<std::size_t>(index));
    }
    // The wave tables board 0 was sent since the log was cleared.
    std::vector<std::vector<std::uint32_t>> waveTables() const
    {
        std::vector<std::vector<std::uint32_t>> tables;
        // Each write to this address is kept as one whole table, so the number of tables is the
        // number of times a waveform was sent.
        for (const RegAccess& a : registerAccesses(0))
            if (a.write && a.address == 0x98000)
                tables.push_back(a.data);
        return tables;
    }
    void setWave(int number, const std::vector<Knot>& knots)
    {
        // The temporary record lives until the call returns. A failed assertion leaves only this
        // helper: the test is marked as failed but runs on.
        ASSERT_EQ(tolmSetWaveform(1, number, recordV1(knots).data()), tolmSuccess);
    }
};

TEST_F(WaveformExports, VersionOneRecordRoundTripsAndReloads)
{
    const std::vector<Knot> knots = pulse(30.0F);
    auto record = recordV1(knots);
    record[4].normRegion = 255;
    ASSERT_EQ(tolmSetWaveform(1, 1, record.data()), tolmSuccess);
    EXPECT_EQ(waveTables().size(), 1u);

    std::vector<WaveformKnotV1> back(255);
    ASSERT_EQ(tolmGetWaveform(1, 1, back.data()), tolmSuccess);
    for (std::size_t k = 0; k < knots.size(); ++k) {
        SCOPED_TRACE(k);
        // Only the time is given a tolerance; the other fields must come back exactly as sent.
        EXPECT_NEAR(back[k].time, record[k].time, 1e-4);
        EXPECT_EQ(back[k].volts, record[k].volts);
        EXPECT_EQ(back[k].drive, record[k].drive);
        EXPECT_EQ(back[k].connect, record[k].connect);
        EXPECT_EQ(back[k].scalable, record[k].scalable);
        EXPECT_EQ(back[k].reference, record[k].reference);
        EXPECT_EQ(back[k].normRegion, record[k].normRegion);
    }
    // Entries past the last knot read back as time 0, scalable and without a norm region.
    for (std::size_t k = knots.size(); k < 255; ++k) {
        EXPECT_EQ(back[k].time, 0.0F);
        EXPECT_EQ(back[k].scalable, 1);
        EXPECT_EQ(back[k].normRegion, 255u);
    }
}

TEST_F(WaveformExports, RecordsTheHeadMustNotFireAreRefusedWhole)
{
    // A good waveform is loaded first and the log cleared, so there is something to compare with
    // after each refusal, and any table found at the end was sent by a refused record.
    setWave(1, pulse(30.0F));
    driver->clearRequestLog();
    const struct {
        const char* name;
        float volts;
        float time;
        const char* message;
    } cases[] = {
        {"above 60 V", 61.0F, 2.0F, "Voltage in seg[0] is out of range"},
        {"voltage not a number", std::numeric_limits<float>::quiet_NaN(), 2.0F, "not a finite number"},
        {"time not a number", 30.0F, std::numeric_limits<float>::quiet_NaN(), "not a finite number"},
        {"time going back", 30.0F, 7.0F, "must be larger previous seg time"},
    };
    // Only the first knot is changed. Its time of 7 us lies behind the second knot's 6 us, which
    // makes the times go back. Comparisons with a value that is not a number are false, so a plain
    // range test would not catch those cases.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto record = recordV1(pulse(30.0F));
        record[0].volts = c.volts;
        record[0].time = c.time;
        // Starts as the opposite of the expected status, so the check cannot pass on the starting
        // value.
        TolmStatus status = tolmSuccess;
        const std::string out = captureStdout([&] { status = tolmSetWaveform(1, 1, record.data()); });
        EXPECT_EQ(status, tolmFailure);
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
        EXPECT_NE(out.find("CHead::setWaveformV2: waveform 1 NOT set\n"), std::string::npos) << out;
        // The first knot is the one the bad record would have changed; it must still hold 30 V,
        // and the waveform its six knots.
        EXPECT_EQ(wave(0).getWaveSeg(0)->volt.value, 30.0F);
        EXPECT_EQ(wave(0).getWaveSegCount(), 6u);
    }
    // Checked once after the loop, as the log is not cleared between cases: none of the four may
    // have sent a table.
    EXPECT_TRUE(waveTables().empty());
}

TEST_F(WaveformExports, ARecordStartingAtTimeZeroEmptiesTheWaveform)
{
    // A default record has time 0 in its first entry, which leaves no knots at all.
    std::vector<WaveformKnot> record(255);
    ASSERT_EQ(tolmSetWaveformV2(1, 3, record.data()), tolmSuccess);
    EXPECT_EQ(wave(2).getWaveSegCount(), 0u);
    // Set to something other than 0 first, so that the 0 found afterwards must have been written
    // by the read.
    record[0].time = 5.0F;
    ASSERT_EQ(tolmGetWaveformV2(1, 3, record.data()), tolmSuccess);
    EXPECT_EQ(record[0].time, 0.0F);
    EXPECT_EQ(record[254].normRegion, 255u);
}

TEST_F(WaveformExports, ClippedAdjustmentScalesToFiftyVoltsAndReloads)
{
    // The reference knot is the peak: the generator refuses levels a rounding step above 50 V, which a flat top
    // at 50 V gives between its knots.
    setWave(1, {{2.0F, 20.0F, 0, 1, 0},
                {4.0F, 45.0F, 0, 1, 1},
                {6.0F, 20.0F, 0, 1, 0},
                {8.0F, 0.0F, 0, 1, 0},
                {9.0F, 0.0F, 1, 0, 0},
                {11.0F, 5.0F, 1, 0, 0},
                {13.0F, 0.0F, 1, 0, 0}});
    driver->clearRequestLog();
    TolmStatus status = tolmFailure;
    // The reference would go from 45 V to 55 V, so the scale is cut from 55/45 to 50/45. The 20 V
    // knots become about 22.22 V and the reference exactly 50 V.
    const std::string out = captureStdout([&] { status = tolmAdjustWaveformVoltage(1, 1, 10.0F); });
    EXPECT_EQ(status, tolmSuccess);
    // The whole output is compared, so any further line printed by the adjustment or the reload
    // fails the test.
    EXPECT_EQ(out, "Warning: requested waveform voltage exceeds 50 volts\n"
                   "(Reference knot V: 45 Requested delta: 10)\n"
                   "Limiting max waveform voltage to 50 v\n");
    EXPECT_FLOAT_EQ(wave(0).getWaveSeg(0)->volt.value, 20.0F * 50.0F / 45.0F);
    EXPECT_EQ(wave(0).getWaveSeg(1)->volt.value, 50.0F);
    EXPECT_EQ(wave(0).getWaveSeg(5)->volt.value, 5.0F); // NOSCALE
    EXPECT_EQ(waveTables().size(), 1u);
    // The head call itself tells the clip.
    EXPECT_EQ(head().adjustWaveformVoltage(0, 5.0F), tolmWaveformClipped);
}

TEST_F(WaveformExports, AdjustingAnotherWaveformReloadsTheActiveOne)
{
    setWave(1, pulse(30.0F));
    setWave(3, pulse(20.0F));
    ASSERT_EQ(tolmSetActiveWaveform(1, 1), tolmSuccess);
    // The newest table is the one sent on making waveform 1 active, kept for comparison with the
    // reload below.
    const auto active = waveTables().back();
    driver->clearRequestLog();
    ASSERT_EQ(tolmAdjustWaveformVoltage(1, 3, 5.0F), tolmSuccess);
    EXPECT_FLOAT_EQ(wave(2).getWaveSeg(0)->volt.value, 25.0F);
    EXPECT_FLOAT_EQ(wave(0).getWaveSeg(0)->volt.value, 30.0F);
    ASSERT_EQ(waveTables().size(), 1u);
    // The change was made to waveform 3, yet the table sent must be the one of waveform 1, word
    // for word.
    EXPECT_EQ(waveTables()[0], active);
    // A delta of 0 changes nothing and still reloads.
    driver->clearRequestLog();
    EXPECT_EQ(tolmAdjustWaveformVoltage(1, 3, 0.0F), tolmSuccess);
    EXPECT_EQ(waveTables().size(), 1u);
}

TEST_F(WaveformExports, AdjustingTheYNormWaveformMovesItsSourceAndReloadsTheActiveOne)
{
    // Waveform 2 of the generated head borrows its knots from waveform 1.
    ASSERT_EQ(wave(1).source(), &wave(0));
    const float before = wave(0).getRefVKnotVolt();
    ASSERT_EQ(tolmAdjustWaveformVoltage(1, 2, 1.0F), tolmSuccess);
    EXPECT_FLOAT_EQ(wave(0).getRefVKnotVolt(), before + 1.0F);
    // The expected table is built from the source after the adjustment, cut to the words in use
    // and then given its serial control marks, since the table the head is sent carries them too.
    std::vector<std::uint32_t> expected(CHead::kWaveBufWords);
    std::int32_t words = 0;
    ASSERT_EQ(head().convert_wave(wave(0), expected.data(), &words), 0);
    expected.resize(static_cast<std::size_t>(words));
    ASSERT_EQ(markSerialControl(expected, 233), 0);
    ASSERT_EQ(waveTables().size(), 1u);
    EXPECT_EQ(waveTables()[0], expected);
}

TEST_F(WaveformExports, TheBorrowingWaveformTakesARecordOfItsOwnLengthWithoutTheTypeMessage)
{
    const std::string typeMessage =
        "NvWave46::setWaveSegCount:4624 : Type (2) is not WaveType Single.  Use setWaveType first.\n";
    const auto count = [](const std::string& text, const std::string& part) {
        int found = 0;
        for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++found;
        return found;
    };
    // The borrowing is what brings out the type message, so it is checked before anything else.
    ASSERT_EQ(wave(1).source(), &wave(0));
    const std::uint32_t knots = wave(0).getWaveSegCount();
    std::vector<Knot> longer = pulse(30.0F);
    // Makes seven knots; the check below makes sure that differs from the borrowed count, since a
    // record of equal length would not bring out the message.
    longer.push_back({15.0F, 0.0F, 1, 0, 0});
    ASSERT_NE(knots, longer.size());

    // Its own record, read and written back whole.
    std::vector<WaveformKnot> record(255);
    // What is read has just as many knots as the source, so writing it back asks for no change of
    // length.
    ASSERT_EQ(tolmGetWaveformV2(1, 2, record.data()), tolmSuccess);
    std::string output = captureStdout([&] { EXPECT_EQ(tolmSetWaveformV2(1, 2, record.data()), tolmSuccess); });
    EXPECT_EQ(count(output, "is not WaveType Single"), 0) << output;

    // A record of another length fills only the borrowed knots: told before and after, as ever.
    output = captureStdout([&] { EXPECT_EQ(tolmSetWaveform(1, 2, recordV1(longer).data()), tolmSuccess); });
    EXPECT_EQ(count(output, typeMessage), 2) << output;
    // The call succeeds, but the source keeps its number of knots.
    EXPECT_EQ(wave(0).getWaveSegCount(), knots);
}

TEST_F(WaveformExports, AdjustmentsThatWouldDivideByZeroOrInvertThePulseChangeNothing)
{
    setWave(3, pulse(20.0F));
    // Refers to the knot in the model itself, so each case below can set its starting voltage
    // directly, without going through an export that might refuse it or send a table.
    NvWaveSegment46& reference = *wave(2).getWaveSeg(0);
    const struct {
        const char* name;
        float vref;
        float delta;
    } cases[] = {
        {"reference at 0 V", 0.0F, 5.0F},
        {"delta not a number", 20.0F, std::numeric_limits<float>::quiet_NaN()},
        {"infinite delta", 20.0F, std::numeric_limits<float>::infinity()},
        {"below 0 V", 20.0F, -25.0F},
        {"down to 0 V", 20.0F, -20.0F},
    };
    // Scaling multiplies by (reference + delta) / reference. A reference of 0 V would divide by
    // zero; 20 V with -25 gives -0.25 and turns the pulse over; 20 V with -20 gives 0 and would
    // leave a reference that cannot be scaled again.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reference.volt.value = c.vref;
        driver->clearRequestLog();
        TolmStatus status = tolmSuccess;
        const std::string out = captureStdout([&] { status = tolmAdjustWaveformVoltage(1, 3, c.delta); });
        EXPECT_EQ(status, tolmFailure);
        EXPECT_NE(out.find("Error adjusting waveform 3"), std::string::npos) << out;
        EXPECT_EQ(reference.volt.value, c.vref);
        // The second knot is scalable and would move with the reference, so it shows that no knot
        // was scaled before the refusal.
        EXPECT_EQ(wave(2).getWaveSeg(1)->volt.value, 20.0F);
        EXPECT_TRUE(waveTables().empty());
    }
}

TEST_F(WaveformExports, LoadReloadsAfterSuccessOnly)
{
    // Holds knots only and no delay section, which is enough for a waveform without norm regions.
    writeFile("w.txt", "WAVE_START\n 2.0 30.0 VPP VPP SCALE REFERENCE NONORM\n 6.0 30.0 VPP VPP SCALE NOTREF NONORM\n"
                       " 8.0 0.0 VPP VPP SCALE NOTREF NONORM\n");
    EXPECT_EQ(tolmLoadWaveform(1, 3, (dir / "w.txt").c_str()), tolmSuccess);
    EXPECT_EQ(waveTables().size(), 1u);
    driver->clearRequestLog();
    // This file was never written, so the load fails on opening it and must not send a table.
    EXPECT_EQ(tolmLoadWaveform(1, 3, (dir / "none.txt").c_str()), tolmFailure);
    EXPECT_TRUE(waveTables().empty());
    EXPECT_EQ(tolmDumpWaveform(1, 3, (dir / "d.txt").c_str()), tolmSuccess);
    EXPECT_NE(readFile("d.txt").find(" 6.00000 30.00000000 VPP VPP SCALE   NOTREF    NONORM\n"), std::string::npos);
}

TEST_F(WaveformExports, SmallExports)
{
    EXPECT_EQ(tolmWaveformMaxKnotCount(1), 255);
    // There is no head 9: the count comes back as -1, and the calibration call at the end fails.
    EXPECT_EQ(tolmWaveformMaxKnotCount(9), -1);
    EXPECT_EQ(tolmGetGrayscaleMode(1, nullptr), tolmSuccess);
    EXPECT_EQ(tolmSetWaveformBias(1, 3.0F), tolmNotApplicable);
    // A refused number must leave the active waveform alone, which is why the index is read before
    // a valid choice is made.
    EXPECT_EQ(tolmSetActiveWaveform(1, 4), tolmFailure);
    EXPECT_EQ(head().getActiveWaveform(), 0);
    ASSERT_EQ(tolmSetActiveWaveform(1, 3), tolmSuccess);
    EXPECT_EQ(head().getActiveWaveform(), 2);

    // Values other than 1 are stored first, so that the two calls below can be told apart: with
    // both flags false the stored factors come back, with the first flag true both come back as 1.
    head().setWaveCalFactors(1.2F, 0.9F);
    float vpp = 0.0F;
    float vss = 0.0F;
    EXPECT_EQ(tolmDoWaveCal(1, false, false, &vpp, &vss), tolmSuccess);
    EXPECT_EQ(vpp, 1.2F);
    EXPECT_EQ(vss, 0.9F);
    EXPECT_EQ(tolmDoWaveCal(1, true, false, &vpp, &vss), tolmSuccess);
    EXPECT_EQ(vpp, 1.0F);
    EXPECT_EQ(vss, 1.0F);
    EXPECT_EQ(tolmDoWaveCal(9, true, false, &vpp, &vss), tolmFailure);
}

TEST_F(WaveformExports, TraceLines)
{
    // The log file is put in place before init(), and the calls whose lines are looked for come
    // after it.
    writeFile("tolmLog.txt", "");
    ASSERT_EQ(init(), tolmSuccess) << initOutput;
    float vpp = 0.0F;
    float vss = 0.0F;
    u32 mode = 9;
    ASSERT_EQ(tolmDoWaveCal(1, true, false, &vpp, &vss), tolmSuccess);
    ASSERT_EQ(tolmGetGrayscaleMode(1, &mode), tolmSuccess);
    ASSERT_EQ(tolmAdjustWaveformVoltage(1, 1, 0.0F), tolmSuccess);
    ASSERT_EQ(tolmGetGrayscaleMode(1, nullptr), tolmSuccess);
    const std::string log = readFile("tolmLog.txt");
    char expected[128];
    // The pointers are printed by the same formatting as in the log, so the expected text holds
    // the real addresses of this run.
    std::snprintf(expected, sizeof expected, "\ntolmDoWaveCal(1, true, false, %p, %p):", static_cast<void*>(&vpp),
                  static_cast<void*>(&vss));
    EXPECT_NE(log.find(expected), std::string::npos) << log;
    // Uses the value mode has after the call, so the trace must show what the call stored there.
    std::snprintf(expected, sizeof expected, "\ntolmGetGrayscaleMode(1, %p{%u}):", static_cast<void*>(&mode), mode);
    EXPECT_NE(log.find(expected), std::string::npos) << log;
    // (nil) is how the GNU C library prints a null pointer; with nowhere to read a mode from, the
    // trace shows -1.
    EXPECT_NE(log.find("\ntolmGetGrayscaleMode(1, (nil){-1}):"), std::string::npos) << log;
    EXPECT_NE(log.find("\ntolmAdjustWaveformVoltage(1, 1, 0.000000):"), std::string::npos) << log;
}

} // namespace
} // namespace tolm::test

namespace tolm::test {
namespace {

TEST_F(WaveformExports, AFileCutShortLoadsWhatItHoldsOrChangesNothing)
{
    const std::string knots = "WAVE_START\n"
                              " 2.0 30.0 VPP VPP SCALE   REFERENCE NONORM\n"
                              " 6.0 30.0 VPP VPP SCALE   NOTREF    0\n"
                              " 8.0  0.0 VPP VPP SCALE   NOTREF    0\n"
                              " 9.0  0.0 VSS VSS NOSCALE NOTREF    NONORM\n"
                              "10.0 20.0 VSS VSS SCALE   NOTREF    1\n"
                              "12.0  0.0 VSS VSS NOSCALE NOTREF    1\n"
                              "13.0  0.0 VSS VSS NOSCALE BREAK     NONORM\n";
    const std::string delays = "\n# one row per norm region\nDELAY_START\n";
    writeFile("full.txt", knots + delays + "60 30000\n120 33000\n");

    // The same knots naming region 0 only.
    std::string oneRegion = knots;
    // The replaced text is 11 characters long: six letters, four spaces and the digit. The new
    // text no longer matches, so searching from the start each time still comes to an end.
    for (std::size_t at = oneRegion.find("NOTREF    1"); at != std::string::npos; at = oneRegion.find("NOTREF    1"))
        oneRegion.replace(at, 11, "NOTREF    NONORM");
    struct Cut {
        const char* after;
        std::string text;
        TolmStatus status;
        const char* delayRows; // as dumped after the load, and no row after them; null: the waveform as it was
        bool active;           // waveform 3 is the one the head is sent after the load
        int regions = 2;       // the norm regions the load reports
    };
    // Knots without a delay section load and keep the delays already there, so the dump stays the
    // same. With one delay row of two, region 1 has none of its own and the load is refused.
    const Cut cuts[] = {
        {"WAVE_START", "WAVE_START\n", tolmFailure, nullptr, true},
        {"the knots", knots, tolmSuccess, nullptr, true},
        // The delay rows were opened: both regions the knots name, their delays not given. Loaded into a waveform
        // the head is not sent (delays of 0 are more than its wave generator can follow).
        {"DELAY_START", knots + delays, tolmSuccess, "DELAY_START\n0 0 \n0 0 \n", false},
        // Knots of one region: one delay row of 0, the old second row gone with its region.
        {"DELAY_START, knots of one region", oneRegion + delays, tolmSuccess, "DELAY_START\n0 0 \n", false, 1},
        {"the first delay row", knots + delays + "60 30000\n", tolmFailure, nullptr, true},
        // 33 ps steps are too short for the wave generator: the head keeps the waveform it can be sent.
        {"inside the last delay number", knots + delays + "60 30000\n120 33", tolmFailure, nullptr, true},
    };
    for (const Cut& cut : cuts) {
        SCOPED_TRACE(std::string("cut after ") + cut.after);
        // Each round starts again from the whole file, so nothing a previous cut changed carries
        // over.
        ASSERT_EQ(tolmLoadWaveform(1, 3, (dir / "full.txt").c_str()), tolmSuccess);
        // A load is judged by whether the head can be sent its active waveform, so the rows with
        // delays of 0 need waveform 1 active while waveform 3 is loaded.
        ASSERT_EQ(tolmSetActiveWaveform(1, cut.active ? 3 : 1), tolmSuccess);
        ASSERT_EQ(tolmDumpWaveform(1, 3, (dir / "before.txt").c_str()), tolmSuccess);
        const std::string before = readFile("before.txt");
        // Makes sure both delay rows are there to be lost; otherwise an unchanged dump would prove
        // little.
        ASSERT_NE(before.find("DELAY_START\n60 30000 \n120 33000 \n"), std::string::npos) << before;

        writeFile("cut.txt", cut.text);
        TolmStatus status = tolmSuccess;
        const std::string output = captureStdout([&] { status = tolmLoadWaveform(1, 3, (dir / "cut.txt").c_str()); });
        EXPECT_EQ(status, cut.status) << cut.text << output;
        ASSERT_EQ(tolmDumpWaveform(1, 3, (dir / "after.txt").c_str()), tolmSuccess);
        const std::string after = readFile("after.txt");
        if (cut.delayRows) {
            EXPECT_NE(output.find("Norm regions (" + std::to_string(cut.regions) + " total) loaded successfully"),
                      std::string::npos)
                << output;
            const std::size_t rows = after.find(cut.delayRows);
            ASSERT_NE(rows, std::string::npos) << after;
            // No digit may follow the expected rows, so a delay row left over from the old
            // waveform would be found here.
            EXPECT_EQ(after.find_first_of("0123456789", rows + std::string(cut.delayRows).size()), std::string::npos)
                << after;
            // The knots must match those of the whole file. With one region they were altered on
            // purpose, so they are not compared.
            if (cut.regions == 2) {
                EXPECT_EQ(after.substr(0, after.find("DELAY_START")), before.substr(0, before.find("DELAY_START")));
            }
        } else {
            EXPECT_EQ(after, before);
            // The waveform that was kept must still be one the head can be sent.
            EXPECT_EQ(tolmSetActiveWaveform(1, 3), tolmSuccess);
        }
    }
}

} // namespace
} // namespace tolm::test

namespace tolm::test {
namespace {

TEST_F(WaveformExports, AFailedLoadOfAnyWaveformLeavesEveryWaveformAsItWas)
{
    const std::string knots = "# Time (us), Voltage, Drive, Connect, Scalable, Reference, NormRegion\n"
                              "WAVE_START\n"
                              " 2.0 30.0 VPP VPP SCALE   REFERENCE NONORM\n"
                              " 6.0 30.0 VPP VPP SCALE   NOTREF    0\n"
                              " 8.0  0.0 VPP VPP SCALE   NOTREF    0\n"
                              " 9.0  0.0 VSS VSS NOSCALE NOTREF    NONORM\n"
                              "10.0 20.0 VSS VSS SCALE   NOTREF    1\n"
                              "12.0  0.0 VSS VSS NOSCALE NOTREF    1\n";
    // The first text ends before WAVE_START and so holds no knots; the last stops in the middle of
    // the 12 us line, after its voltage.
    const std::pair<const char*, std::string> files[] = {
        {"cut after the first line", knots.substr(0, knots.find('\n') + 1)},
        // 33 ps steps are too short for the wave generator.
        {"whole with one bad delay row", knots + "DELAY_START\n60 30000\n120 33\n"},
        {"cut inside a knot", knots.substr(0, knots.rfind("VSS VSS"))},
    };
    // Waveform 2 borrows its knots from waveform 1, so a load into it writes waveform 1's: with waveform 1 active
    // that is the waveform the head is sent after the load.
    ASSERT_EQ(wave(1).source(), &wave(0));
    // The two rows that load waveform 2 differ in which side of the borrowing is active, the
    // lender or the borrower.
    const struct {
        int load;
        int active;
    } targets[] = {{1, 1}, {2, 1}, {2, 2}, {3, 3}};
    for (const auto& [load, active] : targets) {
        for (const auto& [name, text] : files) {
            SCOPED_TRACE("waveform " + std::to_string(load) + " with " + std::to_string(active) + " active, file " +
                         name);
            // The active waveform is chosen before the image is taken, so that this choice is not
            // mistaken for a change made by the load.
            ASSERT_EQ(tolmSetActiveWaveform(1, active), tolmSuccess);
            const std::vector<std::uint8_t> before = head().shadowImage();
            // Two empty images would compare equal and hide a failure.
            ASSERT_FALSE(before.empty());
            writeFile("cut.txt", text);
            TolmStatus status = tolmSuccess;
            const std::string output = captureStdout(
                [&] { status = tolmLoadWaveform(1, load, (dir / "cut.txt").c_str()); });
            EXPECT_EQ(status, tolmFailure) << output;
            // Comparing the whole image covers the other waveforms as well, so a load that wrote
            // to the lender or a neighbour shows too.
            EXPECT_TRUE(head().shadowImage() == before) << output;
            EXPECT_EQ(tolmSetActiveWaveform(1, active), tolmSuccess);
        }
    }
}

} // namespace
} // namespace tolm::test
