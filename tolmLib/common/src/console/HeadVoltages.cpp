// The supply-voltage check of a board: each regulated supply against its hardware fault flag and its nominal
// value, and the heater limit against the heater supply.

#include "console/Head.h"

#include <cmath>
#include <cstdio>

namespace tolm::console {
namespace {

// How a channel is judged beyond its fault flag: Relative compares it with its nominal value,
// HardwareOnly adds nothing to the flag, and Drop compares it with the channel read just before
// it.
enum class Check { Relative, HardwareOnly, Drop };

// hwMask picks the channel's bit out of the fault word; 0 means it has none, and no HW verdict is
// printed. nominal and tolerance count for Relative channels only, and tolerance is a fraction:
// 0.05 is 5 %.
struct SupplyChannel {
    const char* name;
    std::uint32_t hwMask;
    float nominal;
    float tolerance;
    Check check;
};

// Read in this order; the channel number is the position.
constexpr SupplyChannel kChannels[] = {
    {"tolmPos12V", 0x8000, 12.0f, 0.05f, Check::Relative},
    {"tolmNeg12V", 0x200, -12.0f, 0.05f, Check::Relative},
    {"tolmPos5V", 0x800, 5.0f, 0.05f, Check::Relative},
    {"tolmPos1.2V", 0x100, 1.2f, 0.05f, Check::Relative},
    {"tolmPos15V", 0x4000, 15.0f, 0.05f, Check::Relative},
    {"tolmNeg15V", 0x400, -15.0f, 0.05f, Check::Relative},
    {"tolmNegWaveV", 0x1000, -50.0f, 0.05f, Check::Relative},
    {"tolmPosWaveV", 0x2000, 50.0f, 0.05f, Check::Relative},
    {"tolmHeaterV", 0x10000, 50.0f, 0.05f, Check::HardwareOnly},
    {"tolmHeaterLmtV", 0, 50.0f, 0.05f, Check::Drop},
};

// Volts the heater limit may lie below the heater supply.
constexpr float kMaxHeaterLimitDrop = 3.0f;

} // namespace

// Board 0 stands for this head's own board. A number still below 1 after that prints nothing and
// returns 0; otherwise the result is -1 if one or more channels failed.
int Head::dumpVoltages(std::int32_t boardNumber)
{
    const std::int32_t board = boardNumber == 0 ? tolmNum : boardNumber;
    if (board < 1)
        return 0;
    if (printBar >= 1)
        std::printf("PrintBar %d Head %d tolmNum %d\n", printBar, headPos, board);
    else
        std::printf("TolmNum %d (NOT mapped)\n", board);
    u32 faults = 0;
    if (tolmCheckRegulatedVoltages(board, &faults) != tolmSuccess)
        faults = 0;
    bool failed = false;
    float volts = 0.0f; // an unreadable channel shows the one before it
    float previous = 0.0f;
    for (std::size_t channel = 0; channel < std::size(kChannels); ++channel) {
        const SupplyChannel& c = kChannels[channel];
        // Saved before volts is overwritten. The Drop channel needs the heater supply here, so
        // tolmHeaterLmtV must stay directly behind tolmHeaterV in the table.
        previous = volts;
        float reading = 0.0f;
        if (tolmReadVoltageValue(board, static_cast<std::int32_t>(channel), &reading) == tolmSuccess)
            volts = reading;
        const bool hwFail = (c.hwMask & faults) != 0;
        failed = failed || hwFail;
        std::printf("%21s = %6.2f volts....%s", c.name, static_cast<double>(volts),
                    c.hwMask == 0 ? ""
                    : hwFail      ? "...HW FAIL"
                                  : "HW PASS");
        switch (c.check) {
        case Check::Relative:
            if (hwFail) {
                std::printf("\n");
                break;
            } else {
                // Magnitudes are compared, so negative supplies work with the same formula. A
                // reading of -12.9 against -12 gives (12.9 - 12) / 12 = 0.075, printed as 7.50%
                // and past the 0.05 limit.
                const float error = (std::fabs(volts) - std::fabs(c.nominal)) / std::fabs(c.nominal);
                const bool exceeds = std::fabs(error) > c.tolerance;
                failed = failed || exceeds;
                std::printf(" %6.2f%% Error:%s", static_cast<double>(error * 100.0f),
                            exceeds ? "  EXCEEDS SW LIMIT\n" : "  OK\n");
            }
            break;
        case Check::HardwareOnly: std::printf("\n"); break;
        case Check::Drop: {
            // One-sided: a limit above the supply is no fault. With a supply of 50, a limit of 46
            // fails because 47 is greater than 46, while 47 itself passes.
            const bool drop = (previous - kMaxHeaterLimitDrop) > volts;
            failed = failed || drop;
            std::printf("%s", drop ? "  DROP EXCEEDS SW LIMIT\n" : "\n");
            break;
        }
        }
    }
    std::fflush(stdout);
    return failed ? -1 : 0;
}

} // namespace tolm::console
