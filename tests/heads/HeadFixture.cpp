/*
 * Starts the simulated chain for the head tests and turns the driver's request log into register
 * accesses that a test can compare. Each test begins with three initialised boards and an empty
 * log. Overrides outlive a test, so they are cleared at its end.
 */
#include "HeadFixture.h"

#include "board/CTolmArray.h"
#include "heads/HeadAccess.h"

#include <ostream>

namespace tolm::test {

std::ostream& operator<<(std::ostream& out, const RegAccess& a)
{
    out << (a.write ? "W 0x" : "R 0x") << std::hex << a.address << " [";
    // At most four words are printed, so six words show four and then the count.
    for (std::size_t i = 0; i < a.data.size() && i < 4; ++i)
        out << (i ? " 0x" : "0x") << a.data[i];
    if (a.data.size() > 4)
        out << " ... (" << std::dec << a.data.size() << " words)";
    return out << "]" << std::dec;
}

void HeadFixture::SetUp()
{
    SimBoardsFixture::SetUp();
    installChain(3);
    ASSERT_EQ(init(), tolmSuccess) << initOutput;
    // Waiting comes before clearing, so that start-up requests do not land in the test's log.
    awaitInterruptThread(0);
    driver->clearRequestLog();
}

void HeadFixture::TearDown()
{
    tolmSetOverrides(false, false, false, false, false);
    SimBoardsFixture::TearDown();
}

CQuarlin& HeadFixture::head(int tolmNum) const
{
    // The reference cast throws if the head is not a CQuarlin.
    return dynamic_cast<CQuarlin&>(*lookupBoard(tolmNum)->headObject());
}

std::vector<RegAccess> HeadFixture::registerAccesses(int boardIndex) const
{
    std::vector<RegAccess> out;
    for (auto& r : driver->requestLog()) {
        if (r.board != boardIndex || (r.kind != sim::RequestKind::ReadRegs && r.kind != sim::RequestKind::WriteRegs))
            continue;
        out.push_back({r.kind == sim::RequestKind::WriteRegs, r.address, r.data});
    }
    return out;
}

std::vector<std::int32_t> maskedJets()
{
    std::vector<std::int32_t> list(880);
    EXPECT_EQ(tolmGetJetMaskList(1, 880, list.data()), tolmSuccess);
    std::vector<std::int32_t> jets;
    for (std::int32_t j = 0; j < 880; ++j)
        if (list[static_cast<std::size_t>(j)])
            jets.push_back(j);
    return jets;
}

} // namespace tolm::test
