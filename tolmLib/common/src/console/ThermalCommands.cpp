// Thermal, wave-calibration, temperature-output and voltage commands: doThermalTest, doWaveCal, setHeadTemp,
// setHeadMaxTemp, showHeadTemp (and thShow), setThermistorRes, setTempOutSetpoint, setTempOutScale,
// dumpVoltages, setWaveformBias. doThermalTest, doWaveCal and dumpVoltages are self-tests: each failure they see
// counts in the test fail count.

#include "console/ArgDecode.h"
#include "console/Corvane.h"

#include "heads/HeadExportFrame.h"

#include <cmath>
#include <cstdio>

namespace tolm::console {
namespace {

// The top of the heaters' set-point conversion; a limit above it would let any set point through.
constexpr float kHighestHeadMaxTemp = 255.9f;

} // namespace

// Wrong arguments return -1 uncounted, but an unknown print bar or head position raises the fail
// count just as a failed test does. Once the test has run the command returns 0 whatever the
// outcome, so a failure shows in settings.testFailCount rather than in the return value.
int Corvane::doThermalTest(char*, int* argc, char** argv)
{
    const char* who = "Corvane::doThermalTest";
    std::int32_t printBarNum = 0, headPosition = 0;
    if (!decodeArgList(who, *argc, argv, 2, {reqInt(printBarNum), reqInt(headPosition)}))
        return -1;
    // Has to come before head(), whose result is dereferenced without a null check.
    if (!validatePbHd(who, printBarNum, headPosition)) {
        ++settings.testFailCount;
        return -1;
    }
    if (head(printBarNum, headPosition)->doThermalTest() != 0)
        ++settings.testFailCount;
    return 0;
}

// An unknown or unmapped head returns -1 and a failed calibration returns 0, yet each adds one to
// the fail count. Wrong arguments return -1 uncounted.
int Corvane::doWaveCal(char*, int* argc, char** argv)
{
    const char* who = "Corvane::doWaveCal";
    std::int32_t printBarNum = 0, headPosition = 0, resetCalData = 0, skipCal = 0;
    if (!decodeArgList(who, *argc, argv, 2,
                       {reqInt(printBarNum), reqInt(headPosition), optInt(resetCalData), optInt(skipCal)}))
        return -1;
    if (!validatePbHd(who, printBarNum, headPosition)) {
        ++settings.testFailCount;
        return -1;
    }
    Head* found = head(printBarNum, headPosition);
    if (!found->isMapped()) {
        printNotMapped("Head::doWaveCal");
        ++settings.testFailCount;
        return -1;
    }
    float vppScale = 0.0f, vssScale = 0.0f;
    // The skip option is inverted on its way to the library. With both options left out, the reset
    // argument is false and the one after it true; a skipCal of 1 or more makes the latter false.
    const TolmStatus status = tolmDoWaveCal(found->tolmNum, resetCalData > 0, skipCal <= 0, &vppScale, &vssScale);
    if (status != tolmSuccess)
        std::printf("%s: waveCal failed\n", "Head::doWaveCal");
    // Printed after a failure too; a scale the library did not write then shows as 0.0000, its
    // starting value.
    std::printf("vppScale: %.4f  vssScale: %.4f\n", static_cast<double>(vppScale), static_cast<double>(vssScale));
    std::fflush(stdout);
    if (status != tolmSuccess)
        ++settings.testFailCount;
    return 0;
}

// Once the head numbers are accepted, the checks run in the order limit, mapping, heater number,
// negative value, and no set point is sent until all four pass. The mapping and negative-value
// refusals return -1 without a message. Because the limit comes first, a temperature that is too
// high is reported as such even for an unmapped head.
int Corvane::setHeadTemp(char*, int* argc, char** argv)
{
    const char* who = "Corvane::setHeadTemp";
    std::int32_t printBarNum = 0, headPosition = 0, heaterNum = 0;
    float tempDegC = 0.0f;
    if (!decodeArgList(who, *argc, argv, 4,
                       {reqInt(printBarNum), reqInt(headPosition), reqInt(heaterNum), reqFloat(tempDegC)}))
        return -1;
    if (!validatePbHd(who, printBarNum, headPosition))
        return -1;
    Head* found = head(printBarNum, headPosition);
    // Stays 0 when the head is unmapped or no head object is found; for a mapped head the range
    // check below then refuses every heater number.
    std::uint32_t heaters = 0;
    if (found->isMapped())
        if (CHead* headObject = lookupHead(found->tolmNum))
            headObject->getHcdHeaterNames(&heaters, nullptr);
    // A set point that is not a number passes no comparison: refused with the others.
    if (!(tempDegC <= settings.headMaxTempDegC)) {
        std::printf("Head::setHeadTemp:error.....temperature exceeds max allowed: %g\n",
                    static_cast<double>(settings.headMaxTempDegC));
        std::fflush(stdout);
        return -1;
    }
    if (!found->isMapped())
        return -1;
    // Heater numbers start at 1. The first test is needed for 0, which the second would let
    // through: with two heaters, 1 and 2 pass while 0 and 3 are refused.
    if (heaterNum < 1 || static_cast<std::uint32_t>(heaterNum) > heaters) {
        std::printf("Head::setHeadTemp:error.....invalid channel, must be 1 to %u: %d\n", heaters, heaterNum);
        std::fflush(stdout);
        return -1;
    }
    // The limit test only bounds from above, so a value such as -5 gets this far.
    if (tempDegC < 0.0f)
        return -1;
    tolmSetThermalSetpoint(found->tolmNum, 1, heaterNum, tempDegC);
    return 0;
}

// Changes only the limit that setHeadTemp compares against; set points already sent are not
// revisited. A negative limit is accepted and makes setHeadTemp refuse everything, since values
// above it fail the limit test and the remaining ones are below zero.
int Corvane::setHeadMaxTemp(char*, int* argc, char** argv)
{
    const char* who = "Corvane::setHeadMaxTemp";
    float maxTemp = 0.0f;
    if (!decodeArgList(who, *argc, argv, 1, {reqFloat(maxTemp)}))
        return -1;
    // NaN compares false with the upper bound, so the finite test is what stops it; minus infinity
    // is stopped the same way.
    if (!std::isfinite(maxTemp) || maxTemp > kHighestHeadMaxTemp) {
        std::printf("%s:error.....invalid maxTempDegC: %g S/B <= %g\n", who, static_cast<double>(maxTemp),
                    static_cast<double>(kHighestHeadMaxTemp));
        return -1;
    }
    settings.headMaxTempDegC = maxTemp;
    return 0;
}

// Visits all kHeadSlots slots, counted from 1, whereas dumpVoltages without arguments goes only as
// far as settings.numBoards.
int Corvane::showHeadTemp(char*, int*, char**)
{
    // Anything after the command name is ignored.
    for (int slot = 1; slot <= kHeadSlots; ++slot)
        headSlot(slot)->showHeadTemp();
    return 0;
}

// All seven arguments are required, so no call sets just some of the resistances. A return of 0
// means the values were handed to the head, not that it accepted them.
int Corvane::setThermistorRes(char*, int* argc, char** argv)
{
    const char* who = "Corvane::setThermistorRes";
    std::int32_t printBarNum = 0, headPosition = 0, heaterNum = 0;
    float res0C = 0.0f, res100C = 0.0f, res200C = 0.0f, resPullup = 0.0f;
    if (!decodeArgList(who, *argc, argv, 7,
                       {reqInt(printBarNum), reqInt(headPosition), reqInt(heaterNum), reqFloat(res0C),
                        reqFloat(res100C), reqFloat(res200C), reqFloat(resPullup)}))
        return -1;
    if (!validatePbHd(who, printBarNum, headPosition))
        return -1;
    head(printBarNum, headPosition)->setThermistorRes(heaterNum, res0C, res100C, res200C, resPullup);
    return 0;
}

// Shared by setTempOutSetpoint and setTempOutScale. The library call takes all six values at once,
// so the current ones are read, one kind is overwritten on all three outputs, and the whole set is
// written back. Without the read, setting a scale would wipe the centres.
int Corvane::setTempOutputs(const char* who, int argc, char** argv, bool centres)
{
    std::int32_t printBarNum = 0, headPosition = 0;
    float value = 0.0f;
    if (!decodeArgList(who, argc, argv, 3, {reqInt(printBarNum), reqInt(headPosition), reqFloat(value)}))
        return -1;
    if (!validatePbHd(who, printBarNum, headPosition))
        return -1;
    const Head* found = head(printBarNum, headPosition);
    // Centre temperature and scale of outputs 1, 2 and 3, in that order.
    float outputs[6] = {};
    if (CHead* headObject = lookupHead(found->tolmNum))
        headObject->getTempAnalogOutputs(outputs);
    // Centres sit at even indexes and scales at odd ones: a centre command writes 0, 2 and 4, a
    // scale command 1, 3 and 5.
    for (int channel = 0; channel < 3; ++channel)
        outputs[2 * channel + (centres ? 0 : 1)] = value;
    tolmSetTempAnalogOutputs(found->tolmNum, outputs);
    return 0;
}

int Corvane::setTempOutSetpoint(char*, int* argc, char** argv)
{
    return setTempOutputs("Corvane::setTempOutSetpoint", *argc, argv, true);
}

int Corvane::setTempOutScale(char*, int* argc, char** argv)
{
    return setTempOutputs("Corvane::setTempOutScale", *argc, argv, false);
}

// One head is dumped only if both numbers are given; if either is missing or -1, all boards up to
// settings.numBoards are dumped. Print bar 2 alone therefore dumps every board.
int Corvane::dumpVoltages(char*, int* argc, char** argv)
{
    const char* who = "Corvane::dumpVoltages";
    std::int32_t printBarNum = -1, headPosition = -1;
    if (!decodeArgList(who, *argc, argv, 0, {optInt(printBarNum), optInt(headPosition)}))
        return -1;
    if (printBarNum != -1 && headPosition != -1) {
        if (!validatePbHd(who, printBarNum, headPosition))
            return -1;
        if (head(printBarNum, headPosition)->dumpVoltages(0) != 0)
            ++settings.testFailCount;
        return 0;
    }
    for (int board = 1; board <= settings.numBoards; ++board) {
        Head* slot = headSlot(board);
        if (!slot) {
            std::printf("error..corvane()->head(%d) failed to return a valid head\n", board);
            ++settings.testFailCount;
            continue;
        }
        // The board number is passed here, where the single-head form passes 0. A failure is
        // counted and the loop moves on, so one run can add one per board and still return 0.
        if (slot->dumpVoltages(board) != 0)
            ++settings.testFailCount;
    }
    return 0;
}

int Corvane::setWaveformBias(char*, int* argc, char** argv)
{
    const char* who = "Corvane::setWaveformBias";
    std::int32_t printBarNum = 0, headPosition = 0;
    float biasVolts = 0.0f;
    if (!decodeArgList(who, *argc, argv, 3, {reqInt(printBarNum), reqInt(headPosition), reqFloat(biasVolts)}))
        return -1;
    if (!validatePbHd(who, printBarNum, headPosition))
        return -1;
    const Head* found = head(printBarNum, headPosition);
    // Refusing an unmapped head here keeps its tolmNum from reaching the library.
    if (!found->isMapped()) {
        printNotMapped("Head::setWaveformBias");
        return -1;
    }
    tolmSetWaveformBias(found->tolmNum, biasVolts);
    return 0;
}

} // namespace tolm::console
