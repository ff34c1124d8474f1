/*
 * Builds a simulated board with a Brantor head and gives tests its head and the requests it
 * received. SetUp() puts the shared clock into manual mode before start() installs and initialises
 * the board, and TearDown() sets it running again. start() ends by emptying the request log, so
 * the request queries see only what the test caused.
 */
#include "BrantorFixture.h"

#include "board/CTolmArray.h"
#include "clock/Clock.h"
#include "port/BoardDriverPort.h"

namespace tolm::test {

void BrantorFixture::SetUp()
{
    // Settling waits move the clock themselves and return at once; a wait for the board ends on the board.
    wax::Clock::instance().setManual(wax::Clock::ManualSleeps::Jump);
    SimBoardsFixture::SetUp();
}

void BrantorFixture::TearDown()
{
    SimBoardsFixture::TearDown();
    wax::Clock::instance().setRunning();
}

void BrantorFixture::start(std::uint32_t headVersion)
{
    sim::SimDescription description;
    auto b = board(-1, 0);
    b.headVersion = headVersion;
    if (adjustBoard)
        adjustBoard(b);
    description.boards.push_back(b);
    install(std::move(description));
    ASSERT_EQ(init(), tolmSuccess) << initOutput;
    ASSERT_NE(dynamic_cast<CBrantor*>(headOf(lookupBoard(1))), nullptr);
    driver->clearRequestLog();
}

CBrantor& BrantorFixture::head() const
{
    // Needs a successful start(), which checks this cast.
    return *dynamic_cast<CBrantor*>(headOf(lookupBoard(1)));
}

std::vector<sim::RequestRecord> BrantorFixture::headRequests(sim::RequestKind kind) const
{
    return requests(kind, 0);
}

std::vector<std::uint32_t> BrantorFixture::headWrite(std::uint32_t address) const
{
    // Returns the first matching request; later writes to the same address are not seen here.
    for (const auto& r : headRequests(sim::RequestKind::WriteHead))
        if (r.address == address && r.space == port::kHeadSpace32)
            return r.data;
    return {};
}

} // namespace tolm::test
