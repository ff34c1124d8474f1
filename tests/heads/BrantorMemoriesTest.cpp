// A Brantor head's norm, Y-norm, pattern and offset memories and its drop sizes, read back from the simulated
// head's memory and compared with what the calibration image asks for.

#include "BrantorFixture.h"
#include "board/CTolmArray.h"
#include "headNv/models/CHeadNv.h"
#include "headNv/sections/NvTBDStructs.h"
#include "heads/ProvisionMask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace tolm::test {
namespace {

using BrantorMemories = BrantorFixture;

// The columns without jets of the two rows (row 1 with two colours, row 2), as the head data describes them.
std::set<std::uint32_t> listL2()
{
    // Both lists leave out 56 columns: here 6 + 7 + 43, in listL3() 44 + 6 + 6. Of 2828 columns
    // each row thus keeps 2772 jets, together the head's 5544.
    std::set<std::uint32_t> columns;
    for (std::uint32_t c = 2; c <= 12; c += 2)
        columns.insert(c);
    for (std::uint32_t c = 2773; c <= 2785; c += 2)
        columns.insert(c);
    for (std::uint32_t c = 2786; c <= 2828; ++c)
        columns.insert(c);
    return columns;
}

std::set<std::uint32_t> listL3()
{
    std::set<std::uint32_t> columns;
    for (std::uint32_t c = 1; c <= 44; ++c)
        columns.insert(c);
    for (std::uint32_t c = 46; c <= 56; c += 2)
        columns.insert(c);
    for (std::uint32_t c = 2817; c <= 2827; c += 2)
        columns.insert(c);
    return columns;
}

// Row (1 or 2) of every jet in the head's numbering: column by column, row 2 first.
std::vector<int> jetRows()
{
    // Column 1 is missing from row 2 only, so jet 0 is in row 1; column 2 is missing from both
    // rows and gives no jet; column 3 gives jet 1, again in row 1. Row 2 first appears at column
    // 45.
    const auto lower = listL2(), upper = listL3();
    std::vector<int> rows;
    for (std::uint32_t c = 1; rows.size() < 5544; ++c) {
        if (!upper.contains(c))
            rows.push_back(2);
        // The size is tested again because row 2's jet in the same column may have been the last
        // one.
        if (!lower.contains(c) && rows.size() < 5544)
            rows.push_back(1);
    }
    return rows;
}

std::uint32_t headWord(sim::SimBoardDriver& driver, std::uint32_t address)
{
    return driver.headWord(0, port::kHeadSpace32, address);
}

std::uint32_t entry(std::uint32_t word, std::size_t j)
{
    // Two 9-bit entries share a word: the even jet has bits 0 to 8, the odd jet bits 9 to 17.
    return j % 2 == 0 ? word & 0x1FF : (word >> 9) & 0x1FF;
}

TEST_F(BrantorMemories, InitialisationLoadsEveryMemoryFromTheImage)
{
    start();
    CBrantor& h = head();
    ASSERT_EQ(h.isGrayscaleMode(), 0);
    std::vector<std::uint8_t> a(5544), b(5544), delays(5544);
    ASSERT_EQ(h.getNormVals(0, 5544, a.data(), 1), tolmSuccess);
    ASSERT_EQ(h.getNormVals(0, 5544, b.data(), 2), tolmSuccess);
    ASSERT_EQ(h.getYdelays(0, 5544, delays.data()), tolmSuccess);
    std::vector<std::int32_t> disabled(5544);
    ASSERT_EQ(h.getHcdJetMaskList(5544, disabled.data()), tolmSuccess);
    auto* tbd = h.model().sectionAs<NvTBDStructs>(NvSectionSlot::Reserved);
    ASSERT_NE(tbd, nullptr);
    const HeadRamRecord& record = tbd->headRamRecord();

    // Mismatches are counted and checked once after the loop, so a wrong layout gives one failure
    // and not thousands.
    int normMismatches = 0, yMismatches = 0, nonZero = 0;
    for (std::size_t j = 0; j < 5544; ++j) {
        // Three bits from the head record sit above the 6-bit norm in each lane. With bits 4 and a
        // norm of 10 the lane holds 4 * 64 + 10 = 266.
        const std::uint32_t x = (record.jetValues[0][j] & 7u) << 6;
        const std::uint32_t expected = ((b[j] & 63u) | x) << 9 | ((a[j] & 63u) | x);
        nonZero += expected != 0;
        // On this head version each jet has two words with the same content, the first norm set in
        // the low lane and the second in the high one: jet 5 is at 0x6000A and 0x6000B.
        normMismatches += headWord(*driver, 0x60000 + 2 * static_cast<std::uint32_t>(j)) != expected;
        normMismatches += headWord(*driver, 0x60000 + 2 * static_cast<std::uint32_t>(j) + 1) != expected;
        // The delays are handed over as unsigned bytes but hold signed values: 0xFE is -2, which
        // gives code 16.
        const int d = static_cast<std::int8_t>(delays[j]);
        // A disabled jet gets 31, which lies outside the 12 to 24 that a delay can produce, so the
        // two cannot be confused.
        const std::uint32_t code = disabled[j] ? 31u : static_cast<std::uint32_t>(std::min(std::max(d + 18, 12), 24));
        yMismatches += entry(headWord(*driver, 0x50000 + static_cast<std::uint32_t>(j / 2)), j) != code;
    }
    EXPECT_GT(nonZero, 1000); // the image's norms are not all zero
    EXPECT_EQ(normMismatches, 0);
    EXPECT_EQ(yMismatches, 0);
    for (std::size_t i = 0; i < record.patternValues(); ++i)
        ASSERT_EQ(driver->headWord(0, port::kHeadSpace16, 0x70000 + static_cast<std::uint32_t>(i)),
                  record.patternRam[i])
            << i;
    // The 64 offsets fill 32 words, the even index in the low lane: word 1 holds offsets 2 and 3.
    for (std::uint32_t k = 0; k < 32; ++k)
        EXPECT_EQ(headWord(*driver, 0x48000 + k),
                  static_cast<std::uint32_t>(record.offsetRam[2 * k + 1]) << 9 | record.offsetRam[2 * k]);
    // Set points of the active waveform and the strobe latency of a binary head on FPGA 4.6.
    float stored = 0;
    ASSERT_EQ(h.getThermalSetpoint(0, 0, &stored), tolmSuccess);
    // The same scale of 512 counts per degree as for a set point given by the caller.
    EXPECT_EQ(headWord(*driver, 0x1004A), static_cast<std::uint32_t>(std::lround(stored * 512.0)));
    EXPECT_EQ(driver->writtenReg(0, 0x20058), 25u);
}

// Binary codes are delay + 18 held within 12 to 24, so -20 ends at 12 and 10 at 24. The grey-scale
// cases fit 2 * delay + 12 with a lower bound of 0: -6 gives 0, 1 gives 14, and 7 would give 26
// but stops at 24.
TEST_F(BrantorMemories, YShiftCodesAreBoundedPerMode)
{
    start();
    struct Case {
        bool grey;
        int delay;
        std::uint32_t code;
    };
    for (const Case c : {Case{false, -20, 12}, Case{false, 10, 24}, Case{false, 0, 18}, Case{true, -6, 0},
                         Case{true, 7, 24}, Case{true, 1, 14}}) {
        std::string out = captureStdout([&] { head().setGrayscaleMode(c.grey ? 1 : 0); });
        // Both waveforms get the delay, so the result does not depend on which of them supplies
        // this jet in grey-scale mode.
        for (int w = 0; w < 2; ++w)
            ASSERT_EQ(head().setJetYdelay(w, 3, c.delay), tolmSuccess);
        // setJetYdelay() counts jets from 1, so jet 3 has index 2: the low entry of word 0x50001.
        EXPECT_EQ(entry(headWord(*driver, 0x50001), 2), c.code) << c.grey << " " << c.delay;
    }
}

TEST_F(BrantorMemories, RefusalsAndTheOffsetCount)
{
    start();
    std::vector<std::uint32_t> values(4097, 7);
    EXPECT_EQ(head().loadPatternRamVals(4097, values.data()), tolmFailure);
    std::vector<std::uint32_t> offsets(64);
    for (std::uint32_t i = 0; i < 64; ++i)
        offsets[i] = 100 + i;
    ASSERT_EQ(head().loadOffsetRamVals(64, offsets.data()), tolmSuccess);
    // All 64 values go out in one request of 32 words.
    EXPECT_EQ(headWrite(0x48000).size(), 32u);
    EXPECT_EQ(headWord(*driver, 0x48000), 101u << 9 | 100u);
    // Only the values counted are read; the others keep theirs.
    const std::uint32_t three[3] = {1, 2, 3};
    // An odd count shares its last word with a value that must survive: 3 goes into the low lane
    // of word 1 while 103 stays in the high lane.
    ASSERT_EQ(head().loadOffsetRamVals(3, three), tolmSuccess);
    EXPECT_EQ(headWord(*driver, 0x48000), 2u << 9 | 1u);
    EXPECT_EQ(headWord(*driver, 0x48001), 103u << 9 | 3u);
    std::vector<std::uint32_t> back(64, 0xEE);
    // A count below 64 answers success but fills nothing, as the 0xEE left in place shows. A
    // caller must ask for all 64 to get values.
    EXPECT_EQ(head().getOffsetRamVals(63, back.data()), tolmSuccess);
    EXPECT_EQ(back[0], 0xEEu);
    EXPECT_EQ(head().getOffsetRamVals(64, back.data()), tolmSuccess);
    EXPECT_EQ(back[5], 105u);
    std::vector<std::uint32_t> sizes(5545, 1);
    std::string out = captureStdout([&] { EXPECT_EQ(head().setJetDropSize(5545, sizes.data()), tolmFailure); });
    EXPECT_EQ(out, "setJetDropSize() called with jet count too large.\n");
}

// All jets start at size 2. Setting the upper array to 1 must change exactly the 2772 jets of row
// 2, which are spread through the numbering and not one block, so jetRows() decides what each
// index should hold.
TEST_F(BrantorMemories, ArrayDropSizesFollowTheJetWalk)
{
    start();
    std::vector<std::uint32_t> sizes(5544);
    ASSERT_EQ(head().getJetDropSize(5544, sizes.data()), tolmSuccess);
    EXPECT_EQ(std::count(sizes.begin(), sizes.end(), 2u), 5544);
    ASSERT_EQ(head().setUpperArrayDropSize(1), tolmSuccess);
    ASSERT_EQ(head().getJetDropSize(5544, sizes.data()), tolmSuccess);
    const std::vector<int> rows = jetRows();
    int wrong = 0;
    for (std::size_t k = 0; k < 5544; ++k)
        wrong += sizes[k] != (rows[k] == 2 ? 1u : 2u);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(std::count(rows.begin(), rows.end(), 2), 2772);
}

TEST_F(BrantorMemories, SkipBitsLeaveTheMemoriesAlone)
{
    start();
    // The mask is shared state outside the fixture, so it is set after start(), which still loads
    // normally, and cleared again below; otherwise later tests would skip their loads too. The
    // checks in between do not leave the test on failure, so the reset is reached.
    provisionMask() = SKIP_NORM_LOAD | SKIP_Y_NORM_LOAD | SKIP_PATTERN_RAM_LOAD | SKIP_OFFSET_RAM_LOAD;
    std::string out = captureStdout([&] {
        EXPECT_EQ(head().loadHcdNormVals(0), tolmSuccess);
        EXPECT_EQ(head().loadHcdYNormVals(0), tolmSuccess);
        EXPECT_EQ(head().loadPatternRamHcd(), tolmSuccess);
        EXPECT_EQ(head().loadOffsetRamHcd(), tolmSuccess);
    });
    provisionMask() = 0;
    EXPECT_EQ(out, "CBrantor::loadNormValues()............skipping operation.\n"
                   "CBrantor::loadHcdYNormVals()............skipping operation.\n"
                   "CBrantor::loadPatternRamHcd()............skipping operation.\n"
                   "CBrantor::loadOffsetRamHcd()............skipping operation.\n");
    EXPECT_TRUE(headRequests(sim::RequestKind::WriteHead).empty());
}

} // namespace
} // namespace tolm::test

namespace tolm::test {
namespace {

TEST_F(BrantorMemories, TheColumnTableNumbersTheJetsAsTheHeadDoes)
{
    start();
    std::vector<std::vector<std::uint32_t>> table;
    ASSERT_EQ(head().imagePath().getImgColJetIndexes(table), tolmSuccess);
    ASSERT_EQ(table.size(), 2u);
    const auto lower = listL2(), upper = listL3();
    std::uint32_t k = 0;
    int wrong = 0;
    // Column 1 has no row 2 jet, so table[1][0] must be 5544 or more, the sign of no jet, and
    // table[0][0] must be 0. The next number, 1, is then expected at table[0][2].
    for (std::size_t c = 0; c < table[0].size(); ++c) {
        // Table row 1 is jet row 2 (the upper array), table row 0 jet row 1.
        for (std::size_t r : {1u, 0u}) {
            // The bound on k makes positions after the last jet count as empty, however wide the
            // table is.
            const bool hasJet = !(r == 1 ? upper : lower).contains(static_cast<std::uint32_t>(c + 1)) && k < 5544;
            const std::uint32_t value = table[r][c];
            if (hasJet)
                wrong += value != k++;
            else
                wrong += value < 5544;
        }
    }
    // Without this check a table that ends early would pass, since its missing jets are never
    // compared.
    EXPECT_EQ(k, 5544u);
    EXPECT_EQ(wrong, 0);
}

} // namespace
} // namespace tolm::test

namespace tolm::test {
namespace {

// Installs a whole machine from its description file in place of start(), so the heads come up in
// the mode that file gives them, here grey-scale, and not in the binary mode of the other tests.
TEST_F(BrantorMemories, TheShippedBrantorMachineInitialisesAndCalibrates)
{
    std::string error;
    auto description = sim::SimDescription::load(std::string(WAX_SOURCE_DIR) + "/tolmLib/sim/configs/brantor.sim",
                                                 error);
    ASSERT_TRUE(description) << error;
    install(std::move(*description));
    u32 boards = 0;
    ASSERT_EQ(init(&boards), tolmSuccess) << initOutput;
    ASSERT_EQ(boards, 3u);
    for (int tolmNum = 1; tolmNum <= 3; ++tolmNum) {
        auto* h = dynamic_cast<CBrantor*>(headOf(lookupBoard(tolmNum)));
        ASSERT_NE(h, nullptr);
        EXPECT_TRUE(h->isHcdDecoded());
        EXPECT_EQ(h->getNumJets(), 5544);
        EXPECT_EQ(h->isGrayscaleMode(), 1);
        // The grey-scale strobe latency.
        EXPECT_EQ(lookupBoard(tolmNum)->cameraStrobe.strobeLatency, 10u);
    }
    // Every head's wave and bias calibration ran at initialisation and passed.
    EXPECT_EQ(initOutput.find("FAILED"), std::string::npos) << initOutput;
    // The absence of FAILED would also hold if no calibration had run, so each board's own line is
    // looked for. The line end in the pattern keeps a longer board number from matching.
    for (int tolmNum = 1; tolmNum <= 3; ++tolmNum)
        EXPECT_NE(initOutput.find("WaveCal for tolmNum " + std::to_string(tolmNum) + "\n"), std::string::npos);
}

} // namespace
} // namespace tolm::test

namespace tolm::test {
namespace {

// Before head FPGA 4.0 a grey-scale head's norm memory holds one 9-bit entry per jet, two to a word: the merge
// takes row 2's jets from waveform 1 and row 1's from waveform 0, with the enable bits of the jet mask; no
// nibble word follows.
TEST_F(BrantorMemories, GreyScaleNormsBeforeFpgaFourTakeOneEntryPerJet)
{
    start(0x00030900);
    // The mode is switched before the log is cleared, so that the requests examined below come
    // from loadHcdNormVals() alone.
    std::string out = captureStdout([&] { ASSERT_EQ(head().setGrayscaleMode(1), tolmSuccess); });
    std::vector<std::uint8_t> wave0(5544), wave1(5544);
    ASSERT_EQ(head().getNormVals(0, 5544, wave0.data(), 1), tolmSuccess);
    ASSERT_EQ(head().getNormVals(1, 5544, wave1.data(), 1), tolmSuccess);
    std::vector<std::int32_t> disabled(5544);
    ASSERT_EQ(head().getHcdJetMaskList(5544, disabled.data()), tolmSuccess);
    driver->clearRequestLog();
    out = captureStdout([&] { EXPECT_EQ(head().loadHcdNormVals(0), tolmSuccess); });
    EXPECT_EQ(out.find("Error"), std::string::npos) << out;

    const std::vector<int> rows = jetRows();
    std::vector<std::uint32_t> expected(2772, 0);
    for (std::size_t j = 0; j < 5544; ++j) {
        const std::uint32_t value = (rows[j] == 2 ? wave1[j] : wave0[j]) & 63u;
        // An enabled jet has 4 in the three upper bits: a norm of 10 gives 266. A masked jet keeps
        // its norm and loses only the enable bit, leaving 10.
        const std::uint32_t entryBits = (disabled[j] ? 0u : 4u) << 6 | value;
        expected[j / 2] |= j % 2 == 0 ? entryBits : entryBits << 9;
    }
    // Makes sure the image holds enough norms other than zero for the comparison to mean
    // something; it looks at the low entry of each word.
    EXPECT_GT(std::count_if(expected.begin(), expected.end(), [](std::uint32_t w) { return (w & 63u) != 0; }), 100);
    int wrong = 0;
    for (std::uint32_t k = 0; k < 2772; ++k)
        wrong += headWord(*driver, 0x60000 + k) != expected[k];
    EXPECT_EQ(wrong, 0);
    for (const auto& r : headRequests(sim::RequestKind::WriteHead))
        EXPECT_NE(r.address, 7u) << "no nibble word before 4.0";

    // Values handed in directly follow the same layout; an odd last jet would pair with 0.
    std::vector<std::int8_t> values(5544);
    for (std::size_t j = 0; j < 5544; ++j)
        values[j] = static_cast<std::int8_t>(j % 97);
    driver->clearRequestLog();
    ASSERT_EQ(head().loadNormValues(5544, values.data()), tolmSuccess);
    // Adds up the words of all requests to the norm memory, so the check holds however the load is
    // divided: 5544 entries at two to a word are 2772 words.
    std::uint32_t written = 0;
    for (const auto& r : headRequests(sim::RequestKind::WriteHead))
        written += r.address >= 0x60000 && r.address < 0x70000 ? static_cast<std::uint32_t>(r.data.size()) : 0;
    EXPECT_EQ(written, 2772u);
    // Word 1 holds jets 2 and 3, whose values are their own indexes. If both are enabled, the low
    // entry is 256 + 2 = 258 and the high one 256 + 3 = 259.
    EXPECT_EQ(headWord(*driver, 0x60001),
              ((disabled[3] ? 0u : 4u) << 6 | 3u) << 9 | ((disabled[2] ? 0u : 4u) << 6 | 2u));
}

// A head of one jet row (one colour) has no upper and lower array: either setting gives every jet its size.
TEST_F(BrantorMemories, OneRowHeadsGiveEveryJetTheArrayDropSize)
{
    start();
    HeadMiscInfo info{};
    ASSERT_EQ(head().getHcdMiscInfo(&info, "test"), tolmSuccess);
    // The row count is changed in the head's data and read back, so that a setter that ignored it
    // would not go unnoticed.
    info.rowCount = 1;
    ASSERT_EQ(head().setHcdMiscInfo(&info), tolmSuccess);
    ASSERT_EQ(head().getHcdMiscInfo(&info, "test"), tolmSuccess);
    ASSERT_EQ(info.rowCount, 1);
    std::vector<std::uint32_t> sizes(5544);
    // The two sizes differ from each other and from the starting size of 2, so neither pass can
    // succeed on values left from before.
    for (const auto& [upper, size] : {std::pair{true, 3u}, std::pair{false, 1u}}) {
        ASSERT_EQ(upper ? head().setUpperArrayDropSize(static_cast<std::int32_t>(size))
                        : head().setLowerArrayDropSize(static_cast<std::int32_t>(size)),
                  tolmSuccess);
        ASSERT_EQ(head().getJetDropSize(5544, sizes.data()), tolmSuccess);
        EXPECT_EQ(std::count(sizes.begin(), sizes.end(), size), 5544) << "upper " << upper;
    }
}

} // namespace
} // namespace tolm::test
