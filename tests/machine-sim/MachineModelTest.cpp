// Parts of the simulated machine whose arithmetic the program tests reach only roughly: an axis whose speed changes
// while it travels, the wrong-answer mapping and the control channel's number syntax.

#include "AdapterLink.h"
#include "Axes.h"
#include "CommandInterpreter.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace machinesim;

namespace {
// Simulated time stands still; the tests move it.
class FrozenClock : public ::testing::Test {
protected:
    void advanceMs(int ms) { clock_.advanceMs(ms); }
    // Built before each test body and destroyed after it, so the clock is held for the whole test.
    wax::ManualClock clock_;
};
} // namespace

TEST_F(FrozenClock, AxisKeepsItsProgressWhenItsSpeedChanges)
{
    Axis axis(1000);
    axis.moveTo(3000, simNow());
    advanceMs(1000);
    // The speed change must bank the 1000 counts already travelled. Applying 2000 counts/s to the
    // whole first second would put the axis at 2000 here.
    axis.setSpeed(2000, simNow());
    EXPECT_NEAR(axis.position(simNow()), 1000, 1);
    advanceMs(500);
    EXPECT_NEAR(axis.position(simNow()), 2000, 1);
    EXPECT_TRUE(axis.busy(simNow()));
    // 600 ms would cover 1200 counts with only 1000 left, so this also checks that the axis stops
    // exactly on its target.
    advanceMs(600);
    EXPECT_EQ(axis.position(simNow()), 3000);
    EXPECT_FALSE(axis.busy(simNow()));

    // Backwards, and a new target while under way.
    axis.moveTo(0, simNow());
    advanceMs(500);
    // The new move starts from where the axis is, 3000 - 1000 = 2000. The 3000 counts to 5000 then
    // take exactly the 1500 ms below.
    axis.moveTo(5000, simNow());
    EXPECT_NEAR(axis.position(simNow()), 2000, 1);
    advanceMs(1500);
    EXPECT_EQ(axis.position(simNow()), 5000);
}

TEST(LinkFaults, WrongAnswerComesFromTheNextNodeWithTheNextCommand)
{
    struct Case {
        std::uint32_t node;
        std::uint8_t command;
        std::uint32_t wrongNode;
        std::uint8_t wrongCommand;
    };
    // Nodes step through 2, 3, 5, 6 and back to 2, so 3 skips 4, and 7 goes to 2 as well. The
    // command wraps within its byte: 0xFF gives 0x00.
    for (const Case c : {Case{2, 0x70, 3, 0x71}, Case{3, 0x50, 5, 0x51}, Case{5, 0x33, 6, 0x34}, Case{6, 0xFF, 2, 0x00},
                         Case{7, 0x02, 2, 0x03}}) {
        CanFrame answer;
        answer.setId(c.node);
        answer.bytes[4] = c.command;
        answer.bytes[8] = 0x5A;
        const CanFrame wrong = AdapterLink::wrongAnswer(answer);
        EXPECT_EQ(wrong.id(), c.wrongNode);
        EXPECT_EQ(wrong.command(), c.wrongCommand);
        EXPECT_EQ(wrong.bytes[8], 0x5A) << "the data stays";
    }
}

TEST(ControlSyntax, NumbersAreDecimalOrHexAndNothingElse)
{
    struct Case {
        const char* text;
        bool ok;
        long long value;
    };
    // A leading zero does not mean octal: "010" is ten. The twenty nines exceed a 64-bit number
    // and must be refused, not clamped or wrapped.
    const Case cases[] = {
        {"0", true, 0},
        {"42", true, 42},
        {"-7", true, -7},
        {"0x1F", true, 31},
        {"-0x10", true, -16},
        {"010", true, 10},
        {"", false, 0},
        {"0x", false, 0},
        {"12a", false, 0},
        {"--1", false, 0},
        {"1.5", false, 0},
        {" 1", false, 0},
        {"99999999999999999999", false, 0},
    };
    for (const Case& c : cases) {
        long long value = 0;
        EXPECT_EQ(parseNumber(c.text, value), c.ok) << c.text;
        // After a refusal the output value is left unchecked, so the zeros in the refused rows
        // promise nothing about it.
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}
