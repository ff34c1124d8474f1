// The head's thermal side: the temperature report, the thermal self-test and the thermistor tables.

#include "console/Head.h"

#include "heads/HeadExportFrame.h"

#include <cmath>
#include <cstdio>

namespace tolm::console {
namespace {

// Degrees C a heater may be away from its setpoint in the self-test. The comparison is strict, so
// with a setpoint of 45 a reading of 40 passes and one of 39 fails.
constexpr float kHeaterTolerance = 5.0f;
// The wave amplifier is held to a fixed band instead of a setpoint: 30 give or take 20, so 10 and
// 50 still pass and 51 fails.
constexpr float kWaveAmpNominal = 30.0f;
constexpr float kWaveAmpTolerance = 20.0f;

// The heaters of one board and the head model to read them through. head is null when the lookup
// finds nothing, but count is then 0, so a loop over count never touches it.
struct HeaterList {
    std::uint32_t count = 0;
    const char* const* names = nullptr;
    CHead* head = nullptr;
    // A missing name becomes an empty string, so the %s of the reports never gets a null pointer.
    const char* name(std::uint32_t i) const { return names && names[i] ? names[i] : ""; }
};

HeaterList heatersOf(std::int32_t tolmNum)
{
    HeaterList list;
    list.head = lookupHead(tolmNum);
    // A failed query may have left a count behind. Zeroing it makes the loops and the channel
    // check of the callers see no heaters at all.
    if (list.head && list.head->getHcdHeaterNames(&list.count, &list.names) != tolmSuccess)
        list.count = 0;
    return list;
}

struct HeaterReading {
    float temperature = 0.0f;
    float setpoint = 0.0f;
};

// What could not be read shows as 0.
HeaterReading readHeater(CHead* head, std::uint32_t heater)
{
    HeaterReading reading;
    head->getHeaterTemp(static_cast<std::int32_t>(heater), &reading.temperature);
    head->getThermalSetpoint(0, static_cast<std::int32_t>(heater), &reading.setpoint);
    return reading;
}

} // namespace

void Head::showHeadTemp()
{
    if (!isMapped())
        return;
    const HeaterList heaters = heatersOf(tolmNum);
    std::printf("PrintBar %d Head %d tolmNum %d\n", printBar, headPos, tolmNum);
    if (heaters.count == 3) {
        // The supply of the three-heater board: bit 3 of its supply status.
        u32 on = 0;
        if (tolmCheckQuarlinHtrOn(tolmNum, &on) != tolmSuccess)
            std::printf("   Quarlin head heater state is unknown.\n");
        else
            std::printf("   Quarlin heaters are %s\n", on ? "enabled..." : "disabled.");
    }
    for (std::uint32_t i = 0; i < heaters.count; ++i) {
        const HeaterReading r = readHeater(heaters.head, i);
        std::printf("   %-14s = %7.2f degrees C.   Setpoint  = %7.2f degrees C.\n", heaters.name(i),
                    static_cast<double>(r.temperature), static_cast<double>(r.setpoint));
    }
    float waveAmp = 0.0f, limit = 0.0f;
    tolmGetWaveAmpTemp(tolmNum, &waveAmp, &limit);
    std::printf("   WaveAmpTemp    = %7.2f degrees C.   TempLimit = %7.2f degrees C.\n", static_cast<double>(waveAmp),
                static_cast<double>(limit));
    std::fflush(stdout);
}

// Returns -1 when the head is not mapped or when a check fails, else 0. A failed heater does not
// end the loop, so the report still lists the remaining heaters and the wave amplifier.
int Head::doThermalTest()
{
    if (!isMapped())
        return -1;
    const HeaterList heaters = heatersOf(tolmNum);
    std::printf("PrintBar %d Head %d tolmNum %d\n", printBar, headPos, tolmNum);
    bool failed = false;
    for (std::uint32_t i = 0; i < heaters.count; ++i) {
        const HeaterReading r = readHeater(heaters.head, i);
        const bool bad = std::fabs(r.setpoint - r.temperature) > kHeaterTolerance;
        failed = failed || bad;
        std::printf("   %-14s = %7.2f degrees C.  Setpoint  = %7.2f degrees C.  %s\n", heaters.name(i),
                    static_cast<double>(r.temperature), static_cast<double>(r.setpoint), bad ? "FAILED" : "PASSED");
    }
    float waveAmp = 0.0f, limit = 0.0f;
    tolmGetWaveAmpTemp(tolmNum, &waveAmp, &limit);
    const bool waveAmpBad = std::fabs(waveAmp - kWaveAmpNominal) > kWaveAmpTolerance;
    failed = failed || waveAmpBad;
    std::printf("   WaveAmpTemp    = %7.2f degrees C.  TempLimit = %7.2f degrees C.  %s\n",
                static_cast<double>(waveAmp), static_cast<double>(limit), waveAmpBad ? "FAILED" : "PASSED");
    std::fflush(stdout);
    return failed ? -1 : 0;
}

TolmStatus Head::setThermistorRes(std::int32_t channel, float res0C, float res100C, float res200C, float resPullup)
{
    const char* who = "Head::setThermistorRes";
    if (!isMapped()) {
        printNotMapped(who);
        return tolmFailure;
    }
    const HeaterList heaters = heatersOf(tolmNum);
    // Channels count from 1, and the first test turns away 0 and negative numbers before the cast
    // to unsigned. A count of 0, which goes with a head that was not found, refuses every channel,
    // so heaters.head is not null past this point.
    if (channel < 1 || static_cast<std::uint32_t>(channel) > heaters.count) {
        std::printf("%s:error.....invalid channel, must be 1 to %u: %d\n", who, heaters.count, channel);
        std::fflush(stdout);
        return tolmFailure;
    }
    // Written as "not greater than 0" so that NaN is refused along with zero and negative values;
    // a plain "<= 0" would let NaN through.
    if (!(res0C > 0.0f) || !(res100C > 0.0f) || !(res200C > 0.0f) || !(resPullup > 0.0f)) {
        std::printf("%s:error.....invalid resistance, must be > 0 : %g %g %g %g\n", who, static_cast<double>(res0C),
                    static_cast<double>(res100C), static_cast<double>(res200C), static_cast<double>(resPullup));
        std::fflush(stdout);
        return tolmFailure;
    }
    // The present record is fetched first and four values are replaced in it, so that its other
    // fields are written back as they were read.
    ThermistorTypeRecord record{};
    heaters.head->getThermistorType(channel - 1, &record);
    record.resistances[0] = res0C;
    record.resistances[1] = res100C;
    record.resistances[2] = res200C;
    record.pullupResistance = resPullup;
    return tolmSetThermistorType(tolmNum, channel, &record);
}

} // namespace tolm::console
