// A Brantor head's own registers as its board sees them: table sizes by head FPGA version, strobe latency,
// heaters, pressures, the non-fire insert, latched faults and the flash behind the head-memory window.

#include "BrantorFixture.h"
#include "board/CTolm.h"
#include "board/CTolmArray.h"
#include "clock/Clock.h"

#include <gtest/gtest.h>

namespace tolm::test {
namespace {

using BrantorFamily = BrantorFixture;
using sim::RequestKind;

// Versions read as 0x00MMmm00, so 0x00040300 is 4.3. The cases show that the major number counts
// before the minor one: 3.9 has the higher minor number but still gets the small tables of 2048
// and 1024 words, while 5.0 gets the doubled ones.
TEST_F(BrantorFamily, WaveTablesDoubleFromHeadFpga43)
{
    struct Case {
        std::uint32_t version;
        std::int32_t genWords, ramWords;
    };
    for (const Case c : {Case{0x00040200, 2048, 1024}, Case{0x00040300, 4096, 2048}, Case{0x00050000, 4096, 2048},
                         Case{0x00030900, 2048, 1024}}) {
        // The head version is fixed once start() has installed the board, so each case needs a new
        // fixture. The test framework has already run SetUp() once, and ending the old round
        // before opening the next leaves one open for the framework's own TearDown().
        TearDown();
        SetUp();
        start(c.version);
        EXPECT_EQ(head().waveGenTableWords(), c.genWords) << std::hex << c.version;
        EXPECT_EQ(head().waveRamTableWords(), c.ramWords) << std::hex << c.version;
    }
}

// Mode 0 gives 26 from 4.6 on and 21 at 4.5, while mode 1 gives 10 at both versions.
TEST_F(BrantorFamily, StrobeLatencyFollowsModeAndVersion)
{
    struct Case {
        std::uint32_t version;
        std::int32_t mode;
        std::uint32_t stored;
    };
    for (const Case c : {Case{0x00040600, 0, 26}, Case{0x00040500, 0, 21}, Case{0x00040600, 1, 10},
                         Case{0x00040500, 1, 10}, Case{0x00050000, 0, 26}}) {
        TearDown();
        SetUp();
        start(c.version);
        EXPECT_EQ(head().setStrobeLatency(c.mode), tolmSuccess);
        EXPECT_EQ(lookupBoard(1)->cameraStrobe.strobeLatency, c.stored);
        // The register takes the latency less one while the board record keeps the full value: 26
        // stored is 25 written.
        EXPECT_EQ(driver->writtenReg(0, 0x20058), c.stored - 1) << std::hex << c.version << " mode " << c.mode;
    }
}

TEST_F(BrantorFamily, HeatersWriteAndReadEighteenBitFractionsOfADegree)
{
    start();
    ASSERT_EQ(head().setThermalSetPoint(0, 37.5F), tolmSuccess);
    ASSERT_EQ(head().setThermalSetPoint(1, -2.0009765625F), tolmSuccess); // -1024.5 counts: away from zero
    ASSERT_EQ(head().setThermalSetPoint(5, 60.0F), tolmSuccess);          // any other index is heater 1
    // Set points are counted in 1/512 degree: 37.5 * 512 = 19200.
    EXPECT_EQ(headWrite(0x1004A), std::vector<std::uint32_t>{19200});
    // Heater 1 was written twice, and headWrite() would return the first of those writes, so the
    // memory itself is read for the last one: 60 * 512 = 30720.
    EXPECT_EQ(driver->headWord(0, port::kHeadSpace32, 0x100CA), 30720u);
    const auto writes = headRequests(RequestKind::WriteHead);
    ASSERT_EQ(writes.size(), 3u);
    // A negative set point goes out as a full 32-bit two's complement word; it is not cut to 18
    // bits by the host.
    EXPECT_EQ(writes[1].data, std::vector<std::uint32_t>{static_cast<std::uint32_t>(-1025)});

    // 0x40000 - 0x3FF00 = 256 and 256 / 512 = 0.5, so the read must extend the sign from bit 17.
    // The value is put into the simulated memory directly, without passing through the library's
    // own conversion.
    driver->setHeadWord(0, port::kHeadSpace32, 0x100CA, 0x3FF00); // 18-bit -0.5 degrees
    float s1 = 0;
    EXPECT_EQ(head().getHeaterSetpoint(1, &s1), tolmSuccess);
    EXPECT_FLOAT_EQ(s1, -0.5F);
}

TEST_F(BrantorFamily, TheHeadsHeatersFollowTheirSetPoints)
{
    start();
    // Only the test moves the clock from here on.
    wax::Clock::instance().setManual();
    ASSERT_EQ(head().setThermalSetPoint(0, 100.0F), tolmSuccess);
    ASSERT_EQ(head().setThermalSetPoint(1, 0.0F), tolmSuccess);
    float before = 0, after = 0, t1 = 0;
    ASSERT_EQ(head().getHeaterTemp(0, &before), tolmSuccess);
    // 1 degree per second of clock time towards the set point.
    wax::Clock::instance().advance(std::chrono::seconds(2));
    ASSERT_EQ(head().getHeaterTemp(0, &after), tolmSuccess);
    EXPECT_NEAR(after - before, 2.0F, 0.01F);
    // Heater 1 is off: it goes back to where it started; heater 0 stops at its set point.
    wax::Clock::instance().advance(std::chrono::seconds(200));
    // At one degree per second, 200 seconds are more than either heater needs, so both readings
    // are end values. A set point of 0 means off here: heater 1 ends at 25 degrees and not at 0.
    ASSERT_EQ(head().getHeaterTemp(0, &after), tolmSuccess);
    ASSERT_EQ(head().getHeaterTemp(1, &t1), tolmSuccess);
    EXPECT_FLOAT_EQ(after, 100.0F);
    EXPECT_FLOAT_EQ(t1, 25.0F);
}

// The pressure of -1 also shows that a negative reading keeps its sign on the way to the caller.
TEST_F(BrantorFamily, PressureReadingsKeepTheirMarkerWhereTheReadFailed)
{
    adjustBoard = [](sim::SimBoardDescription& b) { b.headPressures = {-1.0, 1234.0}; };
    start();
    std::int32_t p1 = 0, p2 = 0;
    EXPECT_EQ(head().getPressureReadings(&p1, &p2), tolmSuccess);
    EXPECT_EQ(p1, -1);
    EXPECT_EQ(p2, 1234);

    sim::FaultRule fail;
    fail.kind = RequestKind::ReadHead;
    fail.occurrence = 2; // the second pressure word, retries included
    // A count of -1 keeps the rule active for every later match, so repeating the read cannot get
    // past it.
    fail.count = -1;
    driver->addFault(fail);
    std::string out = captureStdout([&] { EXPECT_NE(head().getPressureReadings(&p1, &p2), tolmSuccess); });
    EXPECT_EQ(p1, -1);
    // p2 held 1234 before this call, so -99999 shows that a failed read replaces the old value,
    // while p1, read before the fault, is still delivered.
    EXPECT_EQ(p2, -99999);
}

// The value is split over two words: 0x00070123 puts 0x0123 into word 8 and 7 into the low bits of
// word 9, where the first argument is bit 16, giving 0x10007.
TEST_F(BrantorFamily, NonFireInsertTakesItsBaseFromTheValueOrTheHead)
{
    start();
    EXPECT_EQ(head().configNonFire(1, 0, 0x00070123), tolmSuccess);
    EXPECT_EQ(driver->headWord(0, port::kHeadSpace32, 8), 0x123u);
    EXPECT_EQ(driver->headWord(0, port::kHeadSpace32, 9), 0x10007u);
    // With the second argument set, the base comes from the head and only bit 16 changes: 0x3ABCD
    // becomes 0x2ABCD, bit 17 stays, and word 8 keeps its 0x123.
    driver->setHeadWord(0, port::kHeadSpace32, 9, 0x3ABCD);
    EXPECT_EQ(head().configNonFire(0, 1, 0), tolmSuccess);
    EXPECT_EQ(driver->headWord(0, port::kHeadSpace32, 9), 0x2ABCDu);
    EXPECT_EQ(driver->headWord(0, port::kHeadSpace32, 8), 0x123u);
}

TEST_F(BrantorFamily, ClearingLatchedFaultsRewritesTheFaultWordAndThePressureReferences)
{
    adjustBoard = [](sim::SimBoardDescription& b) { b.headFaults = 0x5; };
    start();
    driver->setHeadWord(0, port::kHeadSpace32, 0x10062, 111);
    driver->setHeadWord(0, port::kHeadSpace32, 0x10082, 222);
    EXPECT_EQ(head().clearLatchedFaults(), tolmSuccess);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> writes;
    for (const auto& r : headRequests(RequestKind::WriteHead))
        writes.emplace_back(r.address, r.data.at(0));
    // The order is part of the check: the fault word is written back with the bits read from it
    // (5), then each pressure word is copied to its two reference words, 0x10062 to 0x1006C and
    // 0x1006D, and 0x10082 to 0x1008C and 0x1008D.
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> expected{
        {12, 5}, {0x1006C, 111}, {0x1006D, 111}, {0x1008C, 222}, {0x1008D, 222}};
    EXPECT_EQ(writes, expected);

    sim::FaultRule fail;
    fail.kind = RequestKind::WriteHead;
    fail.occurrence = 5; // the last reference word
    driver->addFault(fail);
    std::string out = captureStdout([&] { EXPECT_NE(head().clearLatchedFaults(), tolmSuccess); });
    EXPECT_TRUE(out.ends_with("\nError while clearing head latched faults.\n")) << out;
}

TEST_F(BrantorFamily, AnalogOutputsThermistorsAndInkSenseAreNotApplicable)
{
    start();
    float values[8]{};
    ThermistorTypeRecord thermistor{};
    InkLevelSenseConfig sense{};
    std::uint32_t a = 0, b = 0, c = 0, d = 0;
    EXPECT_EQ(head().setTempAnalogOutputs(values), tolmNotApplicable);
    EXPECT_EQ(head().getTempAnalogOutputs(values), tolmNotApplicable);
    EXPECT_EQ(head().setThermistorType(0, &thermistor), tolmNotApplicable);
    EXPECT_EQ(head().getThermistorType(0, &thermistor), tolmNotApplicable);
    EXPECT_EQ(head().setInkLevelSenseConfig(&sense), tolmNotApplicable);
    EXPECT_EQ(head().getInkLevelSenseConfig(&sense), tolmNotApplicable);
    EXPECT_EQ(head().getInkLevels(&a, &b, &c, &d), tolmNotApplicable);
}

// ---- the flash ----

std::vector<std::uint32_t> erasedSectors(const std::vector<sim::RequestRecord>& writes)
{
    // An erase shows in the log as two neighbouring requests: a 1 written to 0xFFFF, then a single
    // 0xFFFFFFFF written to the sector's address, which is what gets collected.
    std::vector<std::uint32_t> erased;
    // Comparing k + 1 with the size keeps an empty log from wrapping the unsigned count.
    for (std::size_t k = 0; k + 1 < writes.size(); ++k)
        if (writes[k].address == 0xFFFF && writes[k].data == std::vector<std::uint32_t>{1} &&
            writes[k + 1].data == std::vector<std::uint32_t>{0xFFFFFFFF})
            erased.push_back(writes[k + 1].address);
    return erased;
}

TEST_F(BrantorFamily, FlashWritesPackTwoBytesIntoNineBitLanes)
{
    start();
    const std::uint8_t bytes[3] = {0x12, 0x34, 0x56};
    std::string out = captureStdout([&] { EXPECT_EQ(head().writeHeadNvram(bytes, 0x10, 3), tolmSuccess); });
    // The offset counts 16-bit flash words, not bytes. The first byte of a pair goes into the
    // upper lane, and an odd last byte is paired with 0xFF.
    EXPECT_EQ(headWrite(0xC00010), (std::vector<std::uint32_t>{0x12u << 9 | 0x34, 0x56u << 9 | 0xFF}));
    std::uint8_t back[3]{};
    EXPECT_EQ(head().readHeadNvram(back, 0x10, 3), tolmSuccess);
    EXPECT_EQ(std::vector<std::uint8_t>(back, back + 3), std::vector<std::uint8_t>(bytes, bytes + 3));
}

// A sector is 0x8000 words, or 65536 bytes, and is erased when a write reaches its first word.
// Four bytes at 0x7FFF cover words 0x7FFF and 0x8000 and so erase the second sector; the sector a
// write starts in the middle of is left unerased, which keeps the data before the offset.
TEST_F(BrantorFamily, FlashWritesEraseEverySectorTheyEnter)
{
    start();
    struct Case {
        std::uint32_t offset;
        std::int32_t bytes;
        std::vector<std::uint32_t> erased;
    };
    const std::vector<Case> cases{
        {0x8000, 4, {0xC08000}}, // starts a sector
        {0x8010, 4, {}},         // inside one sector
        {0x7FFF, 4, {0xC08000}}, // crosses into the next
        {0x8000, 2 * 3 * 32768, {0xC08000, 0xC10000, 0xC18000}},
        {0x7FF0, 2 * 2 * 32768, {0xC08000, 0xC10000}}, // enters two sectors after its first
        {0x8000, 0, {}},                               // nothing written, nothing erased
    };
    std::vector<std::uint8_t> data(2 * 3 * 32768, 0xA5);
    for (const Case& c : cases) {
        // erasedSectors() scans the whole log, so the erases of the previous case must be gone.
        driver->clearRequestLog();
        std::string out = captureStdout([&] { EXPECT_EQ(head().writeHeadNvram(data.data(), c.offset, c.bytes), 0); });
        EXPECT_EQ(erasedSectors(headRequests(RequestKind::WriteHead)), c.erased) << std::hex << c.offset;
    }
}

TEST_F(BrantorFamily, CalibrationImageMovedUpWithHeadFpga4)
{
    for (std::uint32_t version : {0x00030900u, 0x00040100u}) {
        TearDown();
        SetUp();
        start(version);
        const std::uint8_t bytes[4] = {1, 2, 3, 4};
        std::string out = captureStdout([&] { EXPECT_EQ(head().writeHeadHcd(bytes, 100, 4), tolmSuccess); });
        const std::uint32_t base = version >> 16 < 4 ? 0x60000 : 0xC0000;
        // Here the offset counts bytes, unlike in writeHeadNvram(): byte 100 is word 50, so 3.9
        // writes at 0xC60032 and 4.1 at 0xCC0032.
        EXPECT_EQ(headWrite(0xC00000 + base + 50), (std::vector<std::uint32_t>{1u << 9 | 2, 3u << 9 | 4}));
        std::uint8_t back[4]{};
        EXPECT_EQ(head().readHeadHcd(back, 100, 4), tolmSuccess);
        EXPECT_EQ(std::vector<std::uint8_t>(back, back + 4), std::vector<std::uint8_t>(bytes, bytes + 4));
    }
}

} // namespace
} // namespace tolm::test
