/*
 * Turns the simulated driver's request log into short text lines, so that a test can compare a
 * whole run of register traffic with a list of strings. The start helpers install boards,
 * initialise them, wait for their interrupt threads and then empty the log, in that order, because
 * a thread still starting up could add requests afterwards. Expected lines and logged lines go
 * through the same formatters, so the two cannot differ in spelling.
 */
#include "RegisterSequenceFixture.h"

#include <cstdio>

namespace tolm::test {

namespace {
// Lower case without leading zeros: 983 becomes 0x3d7. The longest result, ten characters, fits
// the buffer.
std::string hex(std::uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", value);
    return text;
}
} // namespace

void RegisterSequenceFixture::startMachine()
{
    install(sim::SimDescription::defaultMachine());
    // Its heads' memories are blank, so initialisation reports them undecoded; the boards are all there.
    u32 boards = 0;
    init(&boards);
    ASSERT_EQ(boards, 3u);
    for (int i = 0; i < 3; ++i)
        awaitInterruptThread(i);
    driver->clearRequestLog();
}

// Boards are looked up by number from 1, while the log and the helpers here count from 0. The
// reference is to the board numbered 1, index 0.
CTolm& RegisterSequenceFixture::startOne(std::uint32_t headTypeCode)
{
    installChain(1, headTypeCode);
    EXPECT_EQ(init(), tolmSuccess);
    awaitInterruptThread(0);
    driver->clearRequestLog();
    return *lookupBoard(1);
}

std::string RegisterSequenceFixture::write(std::uint32_t address, std::uint32_t value)
{
    return "W " + hex(address) + " = " + hex(value);
}

std::string RegisterSequenceFixture::read(std::uint32_t address, std::uint32_t value)
{
    return "R " + hex(address) + " -> " + hex(value);
}

std::vector<std::string> RegisterSequenceFixture::accesses(int boardIndex) const
{
    std::vector<std::string> out;
    for (const auto& r : driver->requestLog()) {
        if (r.board != boardIndex)
            continue;
        // A single word is shown with its value, a longer transfer just with its word count.
        const bool oneWord = r.data.size() == 1;
        switch (r.kind) {
        case sim::RequestKind::ReadRegs:
            if (r.address != reg::kIrqStatus)
                out.push_back(oneWord ? read(r.address, r.data[0])
                                      : "R " + hex(r.address) + " x" + std::to_string(r.byteCount / 4));
            break;
        case sim::RequestKind::WriteRegs:
            out.push_back(oneWord ? write(r.address, r.data[0])
                                  : "W " + hex(r.address) + " x" + std::to_string(r.data.size()));
            break;
        case sim::RequestKind::WriteHead:
            // Single words in this head space show the address in decimal, unlike the other lines.
            if (oneWord && r.space == 0x8C000)
                out.push_back("H16 " + std::to_string(r.address) + " = " + hex(r.data[0]));
            else if (!r.data.empty())
                out.push_back("H " + hex(r.address) + " x" + std::to_string(r.data.size()));
            break;
        default: break;
        }
    }
    return out;
}

std::vector<std::string> RegisterSequenceFixture::writes(int boardIndex) const
{
    std::vector<std::string> out;
    // Head writes start with H, so this prefix leaves them out along with the reads.
    for (auto& line : accesses(boardIndex))
        if (line.rfind("W ", 0) == 0)
            out.push_back(line);
    return out;
}

void RegisterSequenceFixture::failRegisterWrite(int boardIndex, std::uint32_t address, int count)
{
    sim::FaultRule rule;
    rule.board = boardIndex;
    rule.kind = sim::RequestKind::WriteRegs;
    // Both ends of the range are the same, so the rule covers this one address.
    rule.addressLow = rule.addressHigh = address;
    rule.count = count;
    driver->addFault(rule);
}

} // namespace tolm::test
