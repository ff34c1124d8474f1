// Waveform text files on a decoded Quarlin head: what the reader accepts and refuses, what it stores, and the
// exact text the writer makes of it.

#include "HeadFixture.h"
#include "headNv/models/CHeadNv.h"
#include "headNv/sections/NvWave46.h"
#include "headNv/sections/NvWaveSection.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace tolm::test {
namespace {

// Counted from 0. A SINGLE waveform owns its knots, so a loaded file may change their number,
// which the borrowing waveform at index 1 does not allow.
constexpr int kSingleWave = 2; // the generated head's third waveform is a SINGLE one

// Dumps are compared with this text to the character, so spacing and blank lines count. It ends
// with the WAVE_START line, and the knot rows can follow directly.
const std::string kHeader = "# Time (us), Voltage, Drive, Connect, Scalable, Reference, NormRegion\n"
                            "# Only one reference segment is allowed per waveform\n\n"
                            "WAVE_START\n";
// The leading newline makes a blank line between the last knot and the comments, because the knot
// rows already end with a newline of their own.
const std::string kDelayHeader = "\n# Each row contains data for a norm region defined in the above waveform.\n"
                                 "# The number of norm regions must equal the number of rows of delay data.\n"
                                 "# Each row of delay contains 2 numbers that correspond to the hardware\n"
                                 "# delay0 (in nanoseconds) and delay1-63 (in picoseconds) for the disconnects.\n\n"
                                 "DELAY_START\n";

// A valid waveform with one norm region, as the writer sets it out.
const std::string kWorkedKnots = " 2.00000 30.00000000 VPP VPP SCALE   REFERENCE NONORM\n"
                                 " 6.00000 30.00000000 VPP VPP SCALE   NOTREF    NONORM\n"
                                 " 8.00000  0.00000000 VPP VPP SCALE   NOTREF    NONORM\n"
                                 " 9.00000  0.00000000 VSS VSS NOSCALE NOTREF    NONORM\n"
                                 "10.00000 20.00000000 VSS VSS SCALE   NOTREF    0\n"
                                 "12.00000  0.00000000 VSS VSS NOSCALE NOTREF    0\n"
                                 "13.00000  0.00000000 VSS VSS NOSCALE BREAK     NONORM\n";
// The space after 500 belongs to the writer's layout, and the dump comparison fails without it.
// The reader also takes a row without it, as the 0.5 ns case shows.
const std::string kWorkedFile = kHeader + kWorkedKnots + kDelayHeader + "1200 500 \n";

// Two knots on one rail around a reference knot of `volts`.
std::string pulse(const std::string& reference, const std::string& tail = "")
{
    // `reference` is pasted in as it stands, so it must end with its own newline, and it may hold
    // more than one knot, as the region 8 case does. A closing knot of 0 V at 4.0 us follows.
    return "WAVE_START\n" + reference + " 4.0 0.0 VPP VPP SCALE NOTREF NONORM\n" + tail;
}

class WaveformFile : public HeadFixture {
protected:
    NvWave46& wave(int index) const
    {
        // Looked up afresh at each call, since a load may append to the list. The index must be
        // one the model holds, as the pointer is dereferenced straight away.
        return *head().model().sectionAs<NvWaveSection>(NvSectionSlot::Waves)->wave(static_cast<std::size_t>(index));
    }

    TolmStatus load(const std::string& text, std::string* output = nullptr, int index = kSingleWave)
    {
        writeFile("wave.txt", text);
        TolmStatus status = tolmSuccess;
        // captureStdout returns the printed text, so the status comes out through the captured
        // reference. The output is captured even when the caller passes no string for it.
        const std::string out = captureStdout([&] { status = head().loadWaveform(index, (dir / "wave.txt").c_str()); });
        if (output)
            *output = out;
        return status;
    }

    std::string dump(int index = kSingleWave)
    {
        const std::string path = (dir / "dump.txt").string();
        // EXPECT rather than ASSERT: GoogleTest's fatal macros return without a value and do not
        // compile in a function that returns a string.
        EXPECT_EQ(head().dumpWaveform(index, path.c_str()), tolmSuccess);
        return readFile("dump.txt");
    }
};

TEST_F(WaveformFile, EdgeCasesOfTheReader)
{
    struct Case {
        const char* name;
        std::string text;
        TolmStatus status;
        const char* message; // printed by the load
        // Run after the load, on the waveform at kSingleWave; null where status and message say
        // enough.
        std::function<void(NvWave46&)> check;
    };
    // Some rows stand in pairs around a limit: 60.0 V is refused and 59.99 V taken, region 9 is
    // refused and region 8 taken. In the differential case 35 V on VPP and 30 V on VSS add up to
    // 65 V.
    const Case cases[] = {
        {"knots out of time order are sorted and the reference mark follows its knot",
         "WAVE_START\n 6.0 30.0 VPP VPP SCALE NOTREF NONORM\n 2.0 30.0 VPP VPP SCALE REFERENCE NONORM\n"
         " 8.0 0.0 VPP VPP SCALE NOTREF NONORM\n",
         tolmSuccess, "CHead::loadWaveform: waveform loaded successfully\n",
         [](NvWave46& w) {
             ASSERT_EQ(w.getWaveSegCount(), 3u);
             // Files give times in microseconds and the model holds seconds, so 2.0 becomes 2e-6.
             EXPECT_FLOAT_EQ(w.getWaveSeg(0)->time.value, 2e-6F);
             EXPECT_FLOAT_EQ(w.getWaveSeg(1)->time.value, 6e-6F);
             EXPECT_FLOAT_EQ(w.getWaveSeg(2)->time.value, 8e-6F);
             // The mark stood on the file's second row, index 1. Sorting by time moves that knot
             // to index 0, and the stored index must move with it.
             EXPECT_EQ(w.refVKnot.value, 0);
         }},
        {"two norm regions with one delay row",
         "WAVE_START\n 2.0 30.0 VPP VPP SCALE REFERENCE NONORM\n 3.0 20.0 VPP VPP SCALE NOTREF 0\n"
         " 4.0 0.0 VPP VPP SCALE NOTREF 0\n 5.0 20.0 VPP VPP SCALE NOTREF 1\n 6.0 0.0 VPP VPP SCALE NOTREF 1\n"
         " 7.0 0.0 VPP VPP SCALE NOTREF NONORM\nDELAY_START\n1200 500\n",
         tolmFailure,
         "CHead::loadWaveform: Norm Regions did not match waveform description\n"
         "CHead::loadWaveform: waveform NOT loaded\n",
         nullptr},
        {"a region without delay rows leaves the norm segments alone",
         "WAVE_START\n 2.0 30.0 VPP VPP SCALE REFERENCE NONORM\n 3.0 20.0 VPP VPP SCALE NOTREF 0\n"
         " 4.0 0.0 VPP VPP SCALE NOTREF 0\n 7.0 0.0 VPP VPP SCALE NOTREF NONORM\n",
         tolmSuccess, "waveform loaded successfully\n", [](NvWave46& w) { EXPECT_EQ(w.getWaveSegCount(), 4u); }},
        {"60.0 volts", pulse(" 2.0 60.0 VPP VPP SCALE REFERENCE NONORM\n"), tolmFailure,
         "CHead::wave_check: ERROR - Voltage in seg[0] is out of range: 60.000000 volts\n", nullptr},
        {"59.99 volts", pulse(" 2.0 59.99 VPP VPP SCALE REFERENCE NONORM\n"), tolmSuccess, "loaded successfully",
         nullptr},
        {"35 V VPP then 30 V VSS",
         "WAVE_START\n 2.0 35.0 VPP VPP SCALE REFERENCE NONORM\n 3.0 30.0 VSS VPP SCALE NOTREF NONORM\n"
         " 4.0 0.0 VPP VPP SCALE NOTREF NONORM\n",
         tolmFailure, "ERROR - Excessive VPP to VSS differential voltage at seg[1]: 65.000000 volts\n", nullptr},
        {"region 9", pulse(" 2.0 30.0 VPP VPP SCALE REFERENCE 9\n"), tolmFailure,
         "CHead::wave_check: ERROR - Bad normRegion value (9)\n", nullptr},
        {"region 8", pulse(" 2.0 30.0 VPP VPP SCALE REFERENCE NONORM\n 3.0 0.0 VPP VPP SCALE NOTREF 8\n"), tolmSuccess,
         "loaded successfully", nullptr},
        {"a five-character drive word", pulse(" 2.0 30.0 VPPPP VPP SCALE REFERENCE NONORM\n"), tolmFailure,
         "CHead::loadWaveform: File has an invalid knot entry or count ( 2.0 30.0 VPPPP VPP SCALE REFERENCE "
         "NONORM)\nCHead::loadWaveform: waveform NOT loaded\n",
         nullptr},
        {"a sixteen-character word", pulse(" 2.0 30.0 VPP VPP SCALESCALESCALE1 REFERENCE NONORM\n"), tolmFailure,
         "invalid knot entry or count", nullptr},
        {"a time that is not a number", pulse(" nan 30.0 VPP VPP SCALE REFERENCE NONORM\n"), tolmFailure,
         "ERROR - time or voltage of seg[", nullptr},
        {"an unknown drive word", pulse(" 2.0 30.0 VPX VPP SCALE REFERENCE NONORM\n"), tolmFailure,
         "CHead::wave_check: ERROR - Unknown drive value (3)\n", nullptr},
        {"no knots", "WAVE_START\n", tolmFailure, "CHead::wave_check: ERROR - No REFERENCE segment provided!\n",
         nullptr},
        {"\"1200 500\" gives 0.5 ns steps", kHeader + kWorkedKnots + "DELAY_START\n1200 500\n", tolmSuccess,
         "CHead::loadWaveform: Norm regions (1 total) loaded successfully\n",
         [](NvWave46& w) {
             ASSERT_EQ(w.getNormSegCount(), 1);
             // delay0 stays in nanoseconds as given. The second number is in picoseconds, so 500 /
             // 1000 = 0.5 ns goes to the other 63 delays.
             EXPECT_EQ(w.getNormSeg(0)->delay0.value, 1200);
             for (std::size_t k = 0; k < 63; ++k)
                 EXPECT_FLOAT_EQ(w.getNormSeg(0)->delay.at(k), 0.5F);
             // Region 0 is marked on the knots at 10.00 and 12.00 us, the fifth and sixth rows, so
             // the segment runs from index 4 to index 5.
             EXPECT_EQ(w.getNormSeg(0)->beginSeg.value, 4);
             EXPECT_EQ(w.getNormSeg(0)->endSeg.value, 5);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Read before each load because the cases share one head: what stands here is what the
        // last accepted case left, so reordering the table changes the starting point.
        const std::uint32_t knotsBefore = wave(kSingleWave).getWaveSegCount();
        const float firstVoltsBefore = wave(kSingleWave).getWaveSeg(0)->volt.value;
        std::string output;
        EXPECT_EQ(load(c.text, &output), c.status);
        EXPECT_NE(output.find(c.message), std::string::npos) << output;
        // A refused file must leave the old waveform in place. When the 60.0 V file comes, four
        // knots starting at 30 V are loaded; its own two knots starting at 60 V would show up in
        // both comparisons.
        if (c.status != tolmSuccess) {
            EXPECT_EQ(wave(kSingleWave).getWaveSegCount(), knotsBefore);
            EXPECT_EQ(wave(kSingleWave).getWaveSeg(0)->volt.value, firstVoltsBefore);
        }
        if (c.check)
            c.check(wave(kSingleWave));
    }
}

TEST_F(WaveformFile, WorkedFileDumpsToItsOwnTextAndRoundTrips)
{
    ASSERT_EQ(load(kWorkedFile), tolmSuccess);
    EXPECT_EQ(dump(), kWorkedFile);
    // Should the comparison above fail, the test goes on, and this pass still shows whether the
    // writer's own text survives a load unchanged.
    const std::string first = dump();
    ASSERT_EQ(load(first), tolmSuccess);
    EXPECT_EQ(dump(), first);
    // Standard output takes the same text.
    EXPECT_EQ(captureStdout([&] { EXPECT_EQ(head().dumpWaveform(kSingleWave, nullptr), tolmSuccess); }), first);
}

TEST_F(WaveformFile, SixtyFourNumberRowsMakeTheWaveformVersion2AndRoundTrip)
{
    std::string rows = "DELAY_START_64\n100";
    // The values run from 1 to 7 over and over, so a delay stored one place off is noticed. With
    // the leading 100 the row has 64 numbers.
    for (int k = 0; k < 63; ++k)
        rows += " " + std::to_string(k % 7 + 1);
    ASSERT_EQ(load(kHeader + kWorkedKnots + rows + "\n"), tolmSuccess);
    EXPECT_EQ(wave(kSingleWave).waveType.value, static_cast<std::uint8_t>(NvWaveType::SINGLE_V2));
    // The last delay, 62 % 7 + 1 = 7, is kept as written: these rows are not divided by 1000 as
    // the two-number rows are.
    EXPECT_FLOAT_EQ(wave(kSingleWave).getNormSeg(0)->delay.at(62), 62 % 7 + 1);
    const std::string first = dump();
    EXPECT_NE(first.find("DELAY_START_64\n100 1 2 3 4 5 6 7 1 "), std::string::npos) << first;
    ASSERT_EQ(load(first), tolmSuccess);
    EXPECT_EQ(dump(), first);
}

TEST_F(WaveformFile, TheBorrowingWaveformTakesAFileOfItsOwnLengthWithoutTheTypeMessage)
{
    constexpr const char* kTypeMessage =
        "NvWave46::setWaveSegCount:4624 : Type (2) is not WaveType Single.  Use setWaveType first.\n";
    // Waveform 2 of the generated head borrows its knots, and their count, from waveform 1.
    ASSERT_EQ(wave(1).source(), &wave(0));
    const std::uint32_t count = wave(0).getWaveSegCount();
    // Guards the last part of the test, which needs a file whose length differs from the borrowed
    // count.
    ASSERT_NE(count, 7u); // the worked file's length

    const std::string own = dump(1);
    std::string output;
    ASSERT_EQ(load(own, &output, 1), tolmSuccess);
    // Searches for the middle of the message, so that it is found whatever type number is printed.
    EXPECT_EQ(output.find("is not WaveType Single"), std::string::npos) << output;
    EXPECT_NE(output.find("CHead::loadWaveform: waveform loaded successfully\n"), std::string::npos) << output;
    EXPECT_EQ(dump(1), own);

    // A file of another length cannot change the borrowed count: the type's message tells it.
    ASSERT_EQ(load(kWorkedFile, &output, 1), tolmSuccess);
    EXPECT_NE(output.find(kTypeMessage), std::string::npos) << output;
    // Read from the lending waveform, where a count written through the borrower would show.
    EXPECT_EQ(wave(0).getWaveSegCount(), count);
}

TEST_F(WaveformFile, IndexesOutsideTheHeadAndMissingFiles)
{
    // Indexes count from 0 but the message counts from 1, so index 7 is reported as 8.
    std::string out = captureStdout([&] { EXPECT_EQ(head().dumpWaveform(7, nullptr), tolmFailure); });
    EXPECT_EQ(out, "Error ... invalid waveform: 8\n");
    out = captureStdout([&] { EXPECT_EQ(head().loadWaveform(2, (dir / "absent.txt").c_str()), tolmFailure); });
    EXPECT_EQ(out, "File " + (dir / "absent.txt").string() + " not found\n");
    // Index 0 exists, so the missing directory alone makes this call fail.
    out = captureStdout([&] { EXPECT_EQ(head().dumpWaveform(0, (dir / "no/such/dir.txt").c_str()), tolmFailure); });
    EXPECT_EQ(out, "Error creating file: " + (dir / "no/such/dir.txt").string() + "\n");
}

TEST_F(WaveformFile, LoadingOnePastTheLastAppendsACopyOfTheFirstThatAFailedLoadKeeps)
{
    // With three waveforms in the head, index 3 is the one past the last.
    ASSERT_EQ(head().model().header().waveCnt.value, 3);
    // 70 V is beyond the limit seen in the case table, so the file is refused, yet the new
    // waveform stays in the list.
    EXPECT_EQ(load(pulse(" 2.0 70.0 VPP VPP SCALE REFERENCE NONORM\n"), nullptr, 3), tolmFailure);
    ASSERT_EQ(head().model().header().waveCnt.value, 4);
    EXPECT_EQ(wave(3).getWaveSegCount(), wave(0).getWaveSegCount());
    EXPECT_EQ(wave(3).getWaveSeg(1)->volt.value, wave(0).getWaveSeg(1)->volt.value);
    // The failed load raised the count to 4, so the next free index is 4; index 3 would load over
    // the copy instead of appending.
    ASSERT_EQ(load(kWorkedFile, nullptr, 4), tolmSuccess);
    EXPECT_EQ(head().model().header().waveCnt.value, 5);
    EXPECT_EQ(dump(4), kWorkedFile);
    // The model stores the grown list.
    const std::uint8_t* image = nullptr;
    std::uint32_t size = 0;
    EXPECT_EQ(head().encodeShadowHcd(&image, &size), tolmSuccess);
}

} // namespace
} // namespace tolm::test
