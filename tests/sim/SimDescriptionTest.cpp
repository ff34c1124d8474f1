// Description files: the shipped machines, and errors that name their line.

#include "SimDriverHarness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

using namespace tolm;
using namespace tolm::sim;
using namespace tolm::sim::test;

namespace {

// Checks how description text becomes a SimDescription, through three routes: shipped files go
// through the harness's load(), inline text through SimDescription::parse, and files written to a
// temporary folder through SimDescription::load. The successful cases compare fields and chain
// topology, the failing ones the message left in the error string. upstreams() serves the topology
// checks by flattening the boards into one vector, so a whole machine compares in one line: each
// entry is the index of the board that drives this one, or -1 for a board that nothing drives.
std::vector<int> upstreams(const SimDescription& d)
{
    std::vector<int> result;
    // A phantom upstream has no index to report, so 99 marks it. No real index can collide with
    // it, because parsing refuses more than 64 boards.
    for (const auto& b : d.boards)
        result.push_back(b.phantomUpstream ? 99 : b.upstream);
    return result;
}

} // namespace

// Pins the topology and head details of the description files that other tests build on, so an
// edit to one of them shows up here first.
TEST(SimDescription, ShippedMachinesHaveTheirTopology)
{
    const SimDescription machine = load("default.sim");
    // This has to be an ASSERT: load() gives an empty description when parsing fails, and
    // boards[2] is indexed further down.
    ASSERT_EQ(machine.boards.size(), 3u);
    EXPECT_EQ(upstreams(machine), (std::vector<int>{-1, 0, 1}));
    for (const auto& b : machine.boards) {
        EXPECT_EQ(b.headTypeCode, 1u);
        EXPECT_NE(b.boardVersion, 0u);
        EXPECT_NE(b.headVersion, 0u);
        EXPECT_FALSE(b.headImageFile.empty()); // generated calibration images
    }
    // The machine built in code and default.sim describe the same chain, so a change to one has to
    // be made in the other too.
    const SimDescription builtIn = SimDescription::defaultMachine();
    EXPECT_EQ(upstreams(builtIn), upstreams(machine));
    EXPECT_EQ(builtIn.boards[2].name, machine.boards[2].name);

    // Board order need not be chain order. Here board 2 has no upstream and drives board 0, which
    // drives board 1.
    EXPECT_EQ(upstreams(load("scrambled.sim")), (std::vector<int>{2, 0, -1}));
    const SimDescription mixed = load("mixed.sim");
    // The chain starts in the middle: board 1 drives board 0, and board 0 drives board 2.
    EXPECT_EQ(upstreams(mixed), (std::vector<int>{1, -1, 0}));
    EXPECT_EQ(mixed.boards[0].headTypeCode, 0x11223344u);
    // The version is packed, with one part from bit 16 up and the next in bits 8 to 15, so these
    // two checks expect 0x0406 above the low byte, which is left unchecked.
    EXPECT_EQ(mixed.boards[0].headVersion >> 16, 4u);
    EXPECT_EQ((mixed.boards[0].headVersion >> 8) & 0xFF, 6u);
    EXPECT_EQ(mixed.boards[1].headTypeCode, 2u);
    const SimDescription brantor = load("brantor.sim");
    EXPECT_EQ(upstreams(brantor), upstreams(machine));
    for (const auto& b : brantor.boards) {
        // Type code 0 does not mean that the head is absent, since these boards still carry a head
        // image.
        EXPECT_EQ(b.headTypeCode, 0u);
        EXPECT_TRUE(b.strictFlash);
        EXPECT_FALSE(b.headImageFile.empty());
    }
    EXPECT_TRUE(load("none.sim").boards.empty());
    EXPECT_EQ(load("seventeen.sim").boards.size(), 17u);
    // Two separate chains in one machine: board 0 drives board 1, and board 2 drives board 3.
    EXPECT_EQ(upstreams(load("two-chains.sim")), (std::vector<int>{-1, 0, -1, 2}));
    // The last board names a phantom upstream, which upstreams() reports as 99.
    EXPECT_EQ(upstreams(load("broken-chain.sim")), (std::vector<int>{-1, 0, 99}));
    EXPECT_EQ(load("unknown-head.sim").boards[0].headTypeCode, 7u);
    // A missing head shows as head version 0, whereas the default machine's heads must all have a
    // nonzero version.
    EXPECT_EQ(load("no-head.sim").boards[0].headVersion, 0u);
    EXPECT_TRUE(load("open-fails.sim").boards[1].openFails);
    const SimDescription paced = load("paced.sim");
    EXPECT_EQ(upstreams(paced), upstreams(machine));
    for (std::size_t i = 0; i < paced.boards.size(); ++i) {
        EXPECT_EQ(paced.boards[i].imageWrites, ImageWriteMode::Firing);
        // The default machine's heads: without their images they would be blank and initialisation would fail.
        EXPECT_EQ(paced.boards[i].headImageFile, machine.boards[i].headImageFile);
        EXPECT_EQ(paced.boards[i].headTypeCode, machine.boards[i].headTypeCode);
        EXPECT_EQ(paced.boards[i].headVersion, machine.boards[i].headVersion);
    }
}

// Feeds one text through the parser that uses most value forms: decimal and hexadecimal numbers,
// booleans, names, and lists of fixed or free length. Keys ahead of the first [name] header belong
// to the driver, later ones to the board whose header precedes them.
TEST(SimDescription, KeysAndValues)
{
    std::string error;
    // The two spaces in the driver date must survive parsing. With them the text is exactly 11
    // characters long, the most that driverDate takes.
    const auto d = SimDescription::parse("# machine\n"
                                         "driverMajor = 3\n"
                                         "driverDate = Jan  1 2000\n"
                                         "answerAtIssue = yes\n"
                                         "logLimit = 10\n"
                                         "\n"
                                         "[left]\n"
                                         "headType = 0x2\n"
                                         "upstream = right\n"
                                         "headImage = images/left.hcd\n"
                                         "saveHeadImage = true\n"
                                         "reg.0x40000 = 11\n"
                                         "busyReadsAfterWrite = 0\n"
                                         "[right]\n"
                                         "inUse = true\n"
                                         "imageWrites = firing\n"
                                         "fifoEntries = 16\n"
                                         "bytesPerDot = 220\n"
                                         "imageByteRate = 5000\n"
                                         "temperatures = 20 21.5 -1\n"
                                         "heatingRate = 0.25\n"
                                         "inkLevels = 1 2 0x3 4\n"
                                         "adc = 100 200\n"
                                         "supplyStatus = 0\n"
                                         "measureRefVolts = 7.5\n"
                                         "biasGain = 0\n"
                                         "waveCalStatus = -1\n"
                                         "refDac = 2047\n"
                                         "headPressures = -3 1200\n"
                                         "headFaults = 0x5\n",
                                         error);
    // Stops here on failure, because everything below dereferences d.
    ASSERT_TRUE(d) << error;
    EXPECT_EQ(d->driverMajor, 3u);
    // The text never sets driverMinor, so this checks its default.
    EXPECT_EQ(d->driverMinor, 5u);
    EXPECT_EQ(d->driverDate, "Jan  1 2000");
    EXPECT_TRUE(d->answerAtIssue);
    EXPECT_EQ(d->logLimit, 10u);
    ASSERT_EQ(d->boards.size(), 2u);
    EXPECT_EQ(d->boards[0].headTypeCode, 2u);
    // [left] names [right] before that board has been described, so an upstream name can only be
    // resolved once later headers are known. Board 'right' is second, hence index 1.
    EXPECT_EQ(d->boards[0].upstream, 1);
    // parse() keeps the file name as written; only load() has a folder to resolve it against.
    EXPECT_EQ(d->boards[0].headImageFile, "images/left.hcd");
    // The register address is part of the key itself: reg.0x40000 = 11 puts decimal 11 at address
    // 0x40000.
    EXPECT_EQ(d->boards[0].powerOnRegisters.at(0x40000), 11u);
    EXPECT_EQ(d->boards[0].busyReadsAfterWrite, 0);
    EXPECT_TRUE(d->boards[1].inUse);
    const auto& right = d->boards[1];
    // Only [right] sets imageWrites, so [left] shows the default, and also that one board's keys
    // do not leak into another.
    EXPECT_EQ(d->boards[0].imageWrites, ImageWriteMode::Immediate);
    EXPECT_EQ(right.imageWrites, ImageWriteMode::Firing);
    EXPECT_EQ(right.fifoEntries, 16u);
    EXPECT_EQ(right.bytesPerDot, 220u);
    EXPECT_EQ(right.imageByteRate, 5000u);
    // Comparing doubles exactly is sound here, because 20, 21.5 and -1 have exact binary forms, as
    // do 0.25 and 7.5 below.
    EXPECT_EQ(right.temperatures, (std::array<double, 3>{20.0, 21.5, -1.0}));
    EXPECT_EQ(right.heatingRate, 0.25);
    EXPECT_EQ(right.inkLevels, (std::array<std::uint32_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(right.adcReadings, (std::vector<std::uint32_t>{100, 200}));
    EXPECT_EQ(right.supplyStatus, 0u);
    EXPECT_EQ(right.measureRefVolts, 7.5);
    EXPECT_EQ(right.biasGain, 0.0);
    EXPECT_EQ(right.waveCalStatus, -1);
    EXPECT_EQ(right.refDac, 2047);
    EXPECT_EQ(right.headPressures, (std::array<double, 2>{-3.0, 1200.0}));
    EXPECT_EQ(right.headFaults, 5u);
}

TEST(SimDescription, LoadResolvesFileNamesAgainstTheDescriptionsFolder)
{
    // The process id keeps test processes that run at the same time out of each other's folder.
    const auto dir = std::filesystem::temp_directory_path() / ("simdesc-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "sub");
    {
        // Each ofstream is a temporary that is flushed and closed at the end of its statement, so
        // the files are complete before load() reads them.
        std::ofstream(dir / "sub" / "m.sim") << "[b]\nheadImage = ../head.hcd\ncapture = /tmp/abs.bin\n";
        std::ofstream(dir / "head.hcd") << std::string(32768, '\x2e');
        std::ofstream(dir / "big.sim")
            << "\n[b]\nheadImage = head.hcd\nheadType = 0x11223344\n[c]\nheadImage = head.hcd\n";
    }
    std::string error;
    // Has to run before the extra byte is appended below, since m.sim refers to the same head.hcd
    // while it still has 32768 bytes.
    const auto d = SimDescription::load((dir / "sub" / "m.sim").string(), error);
    // 32769 bytes fit a Brantor head but not a Quarlin one.
    std::ofstream(dir / "head.hcd", std::ios::app) << 'x';
    std::string bigError;
    EXPECT_FALSE(SimDescription::load((dir / "big.sim").string(), bigError));
    EXPECT_EQ(bigError, (dir / "big.sim").string() + ": line 6: headImage: " + (dir / "head.hcd").string() +
                            " has 32769 bytes, more than the 32768 this head holds");
    // Cleans up ahead of the ASSERT, so a failed load leaves no folder behind. The checks that
    // follow need only the strings already held in d.
    std::filesystem::remove_all(dir);
    ASSERT_TRUE(d) << error;
    // m.sim lies in sub and says ../head.hcd, so the result must have the ".." folded away, not
    // merely be joined to the folder.
    EXPECT_EQ(d->boards[0].headImageFile, (dir / "head.hcd").string());
    // An absolute name is left as it is.
    EXPECT_EQ(d->boards[0].captureFile, "/tmp/abs.bin");

    EXPECT_FALSE(SimDescription::load((dir / "gone.sim").string(), error));
    EXPECT_NE(error.find("gone.sim: cannot open"), std::string::npos) << error;
}

TEST(SimDescription, ErrorsNameTheLineAndTheProblem)
{
    // The error member is a prefix, not the full message, so a case may stop early, as the one
    // ending in "must be" does.
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"[b0]\nheadType = seven\n", "line 2: headType: \"seven\" is not a number"},
        {"[b0]\nheadType = 0x100000000\n", "line 2: headType: 0x100000000 is outside 0..4294967295"},
        {"\n\nbogus = 1\n", "line 3: unknown key 'bogus'"},
        {"[b0]\nbogus = 1\n", "line 2: unknown board key 'bogus'"},
        {"[b0]\nheadType\n", "line 2: expected \"key = value\""},
        {"[b0\n", "line 1: board header \"[b0\" lacks its closing ']'"},
        {"[b 0]\n", "line 1: board name \"b 0\" must be"},
        {"[b0]\n[b0]\n", "line 2: board 'b0' described twice"},
        {"[b0]\nheadType = 1\nheadType = 2\n", "line 3: key 'headType' given twice in [b0]"},
        {"[b0]\nopenFails = maybe\n", "line 2: openFails: \"maybe\" is not true or false"},
        {"[b0]\nupstream = b9\n", "line 2: upstream: no board named 'b9'"},
        {"[b0]\nupstream = b0\n", "line 2: upstream: board 'b0' cannot drive itself"},
        {"chain = b0 b1\n[b0]\n", "line 1: chain: no board named 'b1'"},
        {"chain = b0 b1\nchain = b1\n[b0]\n[b1]\n", "line 2: chain: board 'b1' is already in a chain"},
        {"chain = b0 b1\n[b0]\n[b1]\nupstream = phantom\n", "line 1: chain: board 'b1' also names its upstream"},
        {"driverDate = Wednesday 1 January\n", "line 1: driverDate: \"Wednesday 1 January\" is longer than 11"},
        {"[b0]\nreg.0x41 = 1\n", "line 2: reg.0x41: register addresses are multiples of 4"},
        {"[b0]\nbusyReadsAfterWrite = 1000001\n", "line 2: busyReadsAfterWrite: 1000001 is outside 0..1000000"},
        {"fault = kind=Nap\n", "line 1: fault: unknown request kind 'Nap'"},
        {"fault = action=Explode\n", "line 1: fault: unknown action 'Explode'"},
        {"fault = from=9 to=8\n", "line 1: fault: address range ends before it starts"},
        {"fault = board=b7\n[b0]\n", "line 1: fault: no board 'b7'"},
        {"fault = count\n", "line 1: fault: \"count\" is not name=value"},
        {"logLimit = 0\n", "line 1: logLimit: 0 is outside 1..100000000"},
        {"[b0]\nheadImage = /nonexistent/x.hcd\nheadType = 2\n", "line 2: headImage: no file /nonexistent/x.hcd"},
        {"[b0]\nimageWrites = slowly\n",
         "line 2: imageWrites: \"slowly\" is not immediate, dma, firing, rate or never"},
        {"[b0]\nfifoEntries = 1024\n", "line 2: fifoEntries: 1024 is outside 1..1023"},
        {"[b0]\nbytesPerDot = 0\n", "line 2: bytesPerDot: 0 is outside 1..1000000"},
        {"[b0]\ntemperatures = 25 25\n", "line 2: temperatures: give 3 values, found 2"},
        {"[b0]\ntemperatures = 25 warm 25\n", "line 2: temperatures: \"warm\" is not a decimal number"},
        {"[b0]\ntemperatures = 25 300 25\n", "line 2: temperatures: 300 is outside -256..255"},
        {"[b0]\nheatingRate = -1\n", "line 2: heatingRate: -1 is outside 0..1000"},
        {"[b0]\nwaveCalStatus = 0.5\n", "line 2: waveCalStatus: 0.5 is not a whole number"},
        {"[b0]\nheadPressures = 1\n", "line 2: headPressures: give 2 values, found 1"},
        {"[b0]\ninkLevels = 1 2 3\n", "line 2: inkLevels: give 4 values, found 3"},
        {"[b0]\nadc =\n", "line 2: adc: give at least one value"},
        {"[b0]\nadc = 1 x\n", "line 2: adc: \"x\" is not a number"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(SimDescription::parse(c.text, error)) << c.text;
        // rfind with position 0 can match only at the very start, so it returns 0 for a matching
        // prefix and npos otherwise.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << "text: " << c.text << "\nerror: " << error;
    }
}

TEST(SimDescription, MoreThanSixtyFourBoardsIsAnError)
{
    std::string text;
    for (int i = 0; i < 65; ++i)
        text += "[b" + std::to_string(i) + "]\n";
    std::string error;
    EXPECT_FALSE(SimDescription::parse(text, error));
    EXPECT_EQ(error, "line 65: more than 64 boards");
}
