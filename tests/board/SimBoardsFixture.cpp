/*
 * Gives each test its own scratch directory with generated head images, simulated boards that load
 * them, and a way to initialise the library and look at the outcome. SetUp writes the images, a
 * test then describes and installs its boards, and init runs the library on them. The driver is
 * shared between the fixture and the library's port, which lets a test read the request log or add
 * faults while the boards are running. TearDown closes the boards before it takes the driver away.
 */
#include "SimBoardsFixture.h"

#include "HeadImageGenerator.h"
#include "clock/Clock.h"

#include <chrono>
#include <fstream>
#include <thread>
#include <sstream>
#include <unistd.h>

namespace tolm::test {

std::vector<std::uint8_t> validHeadImage(int pages)
{
    // The header is written into the first page, so at least one page is needed. The count goes in
    // high byte first: 4 pages are stored as 0 and 4.
    std::vector<std::uint8_t> image(static_cast<std::size_t>(pages) * 16, 0x5A);
    image[0] = 46;
    image[1] = static_cast<std::uint8_t>(pages >> 8);
    image[2] = static_cast<std::uint8_t>(pages);
    return image;
}

namespace {
// The family's generated head with its active waveform free of norm regions, so that it converts whatever
// delays the generator picks.
gen::HeadImageRecipe convertibleRecipe(gen::HeadImageRecipe recipe)
{
    recipe.waves[0].normSegments = 0;
    return recipe;
}

void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    // The stream is a temporary, so the file is closed and complete when the statement ends.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
} // namespace

gen::HeadImageRecipe generatedQuarlinRecipe()
{
    return convertibleRecipe(gen::quarlinRecipe("Q00000000100"));
}

std::vector<std::uint8_t> generatedHeadMemory()
{
    return gen::makeHeadMemory(generatedQuarlinRecipe());
}

void SimBoardsFixture::SetUp()
{
    previousDir_ = std::filesystem::current_path();
    char pattern[] = "/tmp/tolm-board-XXXXXX";
    // Replaces the X characters in place, which is why the pattern is a writable array. If it
    // fails, the test stops before the working directory changes.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    std::filesystem::current_path(dir);

    // The heads hold a generated calibration, so initialisation decodes and loads it.
    imagePath = (dir / "head.hcd").string();
    writeBytes(imagePath, generatedHeadMemory());
    veldenImagePath_ = (dir / "velden.hcd").string();
    writeBytes(veldenImagePath_, gen::makeHeadMemory(convertibleRecipe(gen::veldenRecipe("V00000000100"))));
    brantorImagePath_ = (dir / "brantor.hcd").string();
    writeBytes(brantorImagePath_, gen::makeHeadMemory(gen::brantorRecipe("B000000000000100")));
    // 64 zero bytes do not carry the format number 46 that a head image starts with.
    std::vector<std::uint8_t> bad(64, 0);
    badImagePath = (dir / "blank.hcd").string();
    std::ofstream(badImagePath, std::ios::binary)
        .write(reinterpret_cast<const char*>(bad.data()), static_cast<std::streamsize>(bad.size()));
}

void SimBoardsFixture::TearDown()
{
    // Closing comes first, while the driver and any held clock still exist for it to use.
    captureStdout([] { tolmCloseAllBoards(); });
    port::installDriverPort(nullptr);
    driver.reset();
    heldClock_.reset();
    // Leaves the scratch directory before deleting it. A deletion error is ignored rather than
    // thrown.
    std::filesystem::current_path(previousDir_);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

sim::SimBoardDescription SimBoardsFixture::board(int upstream, std::uint32_t headTypeCode)
{
    sim::SimBoardDescription b;
    // The 100 keeps the name free of a minus sign for a board without an upstream: -1 gives
    // board99. install() replaces these names by position.
    b.name = "board" + std::to_string(upstream + 100);
    b.headTypeCode = headTypeCode;
    b.upstream = upstream;
    b.headImageFile = headTypeCode == 2 ? veldenImagePath_ : headTypeCode == 1 ? imagePath : brantorImagePath_;
    return b;
}

sim::SimBoardDriver& SimBoardsFixture::install(sim::SimDescription description)
{
    for (std::size_t i = 0; i < description.boards.size(); ++i)
        description.boards[i].name = "board" + std::to_string(i);
    driver = std::make_shared<sim::SimBoardDriver>(std::move(description));
    port::installDriverPort(driver);
    return *driver;
}

sim::SimBoardDriver& SimBoardsFixture::installChain(int count, std::uint32_t headTypeCode)
{
    sim::SimDescription description;
    // The first board gets upstream -1 and heads the chain, and each later one follows the board
    // before it.
    for (int i = 0; i < count; ++i)
        description.boards.push_back(board(i - 1, headTypeCode));
    return install(std::move(description));
}

void SimBoardsFixture::holdClock()
{
    // A second call keeps the clock already held.
    if (!heldClock_)
        heldClock_ = std::make_unique<wax::ManualClock>(wax::Clock::ManualSleeps::Jump);
}

TolmStatus SimBoardsFixture::init(u32* numBoards)
{
    // Start at the top of a clock second, so that traced elapsed seconds count whole seconds from here (exact
    // while the clock is held).
    auto& clock = wax::Clock::instance();
    auto intoSecond = clock.wallNow().time_since_epoch() % std::chrono::seconds(1);
    // From 0.3 seconds into a second this moves on 0.7. Exactly on a second it moves on a whole
    // one.
    clock.advance(std::chrono::seconds(1) - intoSecond);
    u32 found = 0;
    TolmStatus status = tolmSuccess;
    initOutput = captureStdout([&] { status = tolmInitAllBoards(&found, true); });
    if (numBoards)
        *numBoards = found;
    return status;
}

void SimBoardsFixture::awaitInterruptThread(int boardIndex)
{
    // There is no time limit: if the thread never posts its request, the test hangs here.
    while (driver->pendingRequests(boardIndex) == 0)
        std::this_thread::yield();
}

std::vector<sim::RequestRecord> SimBoardsFixture::requests(sim::RequestKind kind, int boardIndex) const
{
    std::vector<sim::RequestRecord> out;
    // A negative index takes the requests of every board.
    for (auto& record : driver->requestLog())
        if (record.kind == kind && (boardIndex < 0 || record.board == boardIndex))
            out.push_back(record);
    return out;
}

std::string SimBoardsFixture::readFile(const std::string& name) const
{
    std::ifstream in(dir / name, std::ios::binary);
    std::stringstream text;
    // A file that is not there reads as an empty string, so compare the content or check that it
    // exists.
    text << in.rdbuf();
    return text.str();
}

void SimBoardsFixture::writeFile(const std::string& name, const std::string& text) const
{
    std::ofstream(dir / name, std::ios::binary) << text;
}

} // namespace tolm::test
