/*
 * Sends fan settings to the head fan node and the cabinet node, and derives them from reported
 * temperatures. adjustFans reads the temperatures, fanRpmByTemp picks a step of each fan's curve,
 * and setFanStatus or setTopFan sends the result. The top fan's request is kept between calls,
 * under topFanMutex.
 */
#include "machine/FanControl.h"

#include "core/LogLine.h"
#include "machine/MachineHooks.h"
#include "machine/MachineRequest.h"

#include <cmath>
#include <mutex>

namespace {
// The top-fan bytes last sent; callers from several threads share them.
std::mutex topFanMutex;
CanFrame topFanRequest = machineRequest(kCabinetNode, 0x41);
} // namespace

// All four values go out as given; unlike in setTopFan, a 0 is sent as 0.
bool setFanStatus(std::uint8_t f1, std::uint8_t f2, std::uint8_t f3, std::uint8_t f4)
{
    const MachineExchange fans = commandMachine(kHeadFanNode, 0x46, {{2, f1}, {3, f2}, {4, f3}, {5, f4}});
    if (!fans.answered())
        MLOG(QStringLiteral("can request msg error=%1").arg(fans.result));
    return fans.answered();
}

bool setTopFan(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d, std::uint8_t e)
{
    CanFrame request;
    {
        // The lock covers the merge and the copy only, so a slow exchange does not hold up other
        // callers.
        std::lock_guard<std::mutex> lock(topFanMutex);
        const std::uint8_t values[] = {a, b, c, d, e};
        for (int i = 0; i < 5; ++i)
            if (values[i] != 0)
                topFanRequest.data[static_cast<std::size_t>(2 + i)] = values[i];
        request = topFanRequest;
    }
    const MachineExchange fan = commandMachine(request);
    if (!fan.answered())
        MLOG(QStringLiteral("can request msg error=%1").arg(fan.result));
    return fan.answered();
}

std::uint8_t fanRpmByTemp(const QString& fan, std::uint8_t temperature)
{
    const double t = temperature;
    auto number = [&fan](const char* member) { return fanCurveNumber(fan + QLatin1Char(',') + QLatin1String(member)); };
    double rpm;
    // The hottest step is tested first and the first threshold reached wins, so the order matters.
    // With thresholds 60, 50, 40 and 30, a reading of 50 gives top1Rpm and 29 gives low2Rpm.
    if (t >= number("top2Temp"))
        rpm = number("top2Rpm");
    else if (t >= number("top1Temp"))
        rpm = number("top1Rpm");
    else if (t >= number("norTemp"))
        rpm = number("norRpm");
    else if (t >= number("low1Temp"))
        rpm = number("low1Rpm");
    else
        rpm = number("low2Rpm");
    // Must precede the cast: converting NaN or a value outside 32 bits to an integer is undefined.
    if (!std::isfinite(rpm) || std::fabs(rpm) >= 2147483648.0)
        return 0;
    // The fraction is cut and the low eight bits are kept: 99.9 gives 99.
    return static_cast<std::uint8_t>(static_cast<std::int32_t>(rpm) & 0xFF);
}

void adjustFans()
{
    const MachineExchange heads = readMachine(kHeadFanNode, 0x42);
    // Without an answer the data bytes are zero, so the fans take their coldest setting.
    const std::uint8_t t1 = heads.answered() ? heads.answer.data[2] : 0;
    const std::uint8_t t2 = heads.answered() ? heads.answer.data[3] : 0;
    const std::uint8_t t3 = heads.answered() ? heads.answer.data[4] : 0;
    const std::uint8_t fan1 = fanRpmByTemp(QStringLiteral("Nozzle1Fan"), t1);
    // The fourth value repeats fan 1's, which is why that one is worked out beforehand.
    setFanStatus(fan1, fanRpmByTemp(QStringLiteral("Nozzle2Fan"), t2), fanRpmByTemp(QStringLiteral("Nozzle3Fan"), t3),
                 fan1);

    const MachineExchange top = readMachine(kCabinetNode, 0x32);
    // Without an answer the top fan keeps its last setting, unlike the head fans above.
    if (top.answered())
        setTopFan(fanRpmByTemp(QStringLiteral("TopFan"), top.answer.data[5]), 0xAA, 0xAA, 0xFF, 0xFF);
}
