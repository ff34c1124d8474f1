// The board's regulated-voltage monitors and the heater-supply check. They need the board only.

#include "board/BoardRegisters.h"
#include "board/CTolmArray.h"
#include "board/ExportFrame.h"
#include "board/TraceLog.h"
#include "tolmapi.h"

#include <array>

using namespace tolm;

namespace {
constexpr const char* kRegisterCaller = "tolmReadTolm";
// Bits 8 to 16, one for each of nine supplies.
constexpr std::uint32_t kSupplyStatusBits = 0x1FF00;
constexpr std::uint32_t kQuarlinHeaterSupplyBit = 0x8;
constexpr float kFullScaleCounts = 104167.0F;

// The two ends of a channel's linear scale: minimum is the voltage at zero counts, maximum the
// voltage at kFullScaleCounts.
struct VoltageChannel {
    std::uint32_t address;
    float maximum;
    float minimum;
};

// The position in this table is the channel number callers pass, so reordering or inserting rows
// changes what existing callers read.
constexpr std::array<VoltageChannel, 10> kChannels{{
    {0x48080, 15.675F, 0.0F},
    {0x40028, 3.3F, -16.5F},
    {0x40030, 6.6F, 0.0F},
    {0x40024, 3.3F, 0.0F},
    {0x4003C, 19.6F, 0.0F},
    {0x4002C, 3.3F, -20.955F},
    {0x40034, 3.3F, -64.68F},
    {0x40038, 67.98F, 0.0F},
    {0x480C0, 67.98F, 0.0F},
    {0x482C0, 67.98F, 0.0F},
}};

// Shared by both supply checks, which pick different bits out of the same register word.
TolmStatus readSupplyStatus(int tolmNum, std::uint32_t& word)
{
    CTolm* board = lookupBoard(tolmNum);
    if (!board)
        return tolmFailure;
    return board->readRegs(reg::kAdcControl, &word, 1, kRegisterCaller);
}
} // namespace

extern "C" TOLM_API TolmStatus tolmReadVoltageValue(int tolmNum, int32_t channel, float* volts)
{
    return ExportFrame("tolmReadVoltageValue").run([&]() -> TolmStatus {
        TraceLog::instance().echo("tolmReadVoltageValue", "%d, %d, %p", tolmNum, channel, static_cast<void*>(volts));
        // Cleared before the first check, so a bad channel, an unknown board or a failed read
        // leaves 0.0 with the caller rather than an old value.
        if (volts)
            *volts = 0.0F;
        // Has to come before the table lookup below, which does no range check of its own.
        if (channel < 0 || channel >= static_cast<int32_t>(kChannels.size()))
            return tolmFailure;
        CTolm* board = lookupBoard(tolmNum);
        if (!board)
            return tolmFailure;
        const VoltageChannel& c = kChannels[static_cast<std::size_t>(channel)];
        std::uint32_t raw = 0;
        if (TolmStatus status = board->readRegs(c.address, &raw, 1, kRegisterCaller))
            return status;
        // The count is taken as signed, so a reading just under zero lands slightly below minimum
        // instead of far above maximum. For channel 1 (3.3 to -16.5), 0 counts gives -16.5 V and
        // 104167 counts gives -16.5 + 19.8 = 3.3 V.
        if (volts)
            *volts = (c.maximum - c.minimum) * static_cast<float>(static_cast<std::int32_t>(raw)) / kFullScaleCounts +
                     c.minimum;
        return tolmSuccess;
    });
}

// With status word 0x1FE00 only bit 8 is clear, so faults becomes 0x100; zero means every supply
// is good. When the read fails, faults is left as it was, so the status has to be looked at first.
// A null faults still performs the read and returns its status.
extern "C" TOLM_API TolmStatus tolmCheckRegulatedVoltages(int tolmNum, u32* faults)
{
    return ExportFrame("tolmCheckRegulatedVoltages").run([&]() -> TolmStatus {
        TraceLog::instance().echo("tolmCheckRegulatedVoltages", "%d, %p", tolmNum, static_cast<void*>(faults));
        std::uint32_t word = 0;
        if (TolmStatus status = readSupplyStatus(tolmNum, word))
            return status;
        // A supply is good while its status bit is set; the caller hears about the ones that are clear.
        if (faults)
            *faults = ~word & kSupplyStatusBits;
        return tolmSuccess;
    });
}

extern "C" TOLM_API TolmStatus tolmCheckQuarlinHtrOn(int tolmNum, u32* on)
{
    return ExportFrame("tolmCheckQuarlinHtrOn").run([&]() -> TolmStatus {
        TraceLog::instance().echo("tolmCheckQuarlinHtrOn", "%d, %p", tolmNum, static_cast<void*>(on));
        // Zero is stored before the read, so a failed read leaves the supply reported as off.
        if (on)
            *on = 0;
        std::uint32_t word = 0;
        if (TolmStatus status = readSupplyStatus(tolmNum, word))
            return status;
        if (on)
            *on = (word & kQuarlinHeaterSupplyBit) ? 1 : 0;
        return tolmSuccess;
    });
}
