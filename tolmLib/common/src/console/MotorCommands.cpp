// Motor, wave-amplifier, override and solenoid commands: adjustStitch, adjustRoll, the motor settings every
// move reads, setWaveAmp, setHeadWaveAmp, ignorePllErrors, setHeadReadyOverride, setSolenoidPwmDuty and
// setSolenoidOnTime. The settings' confirmation lines are not flushed.

#include "console/ArgDecode.h"
#include "console/Corvane.h"

#include <cstdio>

namespace tolm::console {
namespace {

constexpr float kMaxMotorCurrentAmps = 1.3f;
// Both velocity limits are inclusive, and the same numbers are written out in the error text of
// setMotorVelocity, so change them together.
constexpr float kMinMotorVelocity = -2034.5f;
constexpr float kMaxMotorVelocity = 2034.4f;
// Marks a duty that was not typed. It lies outside 0 to 100, so it cannot collide with a valid
// duty.
constexpr std::int32_t kDutyNotGiven = -9876;

double wide(float value)
{
    return static_cast<double>(value);
}

} // namespace

// Both adjust commands share the decoding and head check here and differ in the flag that picks
// the motor. Without dontWait the value stays 0, so the head is asked to wait for the move.
int Corvane::moveHeadMotor(const char* who, bool stitch, int argc, char** argv)
{
    std::int32_t printBarNum = 0, headPosition = 0, distance = 0, dontWait = 0;
    if (!decodeArgList(who, argc, argv, 3,
                       {reqInt(printBarNum), reqInt(headPosition), reqInt(distance), optInt(dontWait)}))
        return -1;
    if (!validatePbHd(who, printBarNum, headPosition))
        return -1;
    Head* found = head(printBarNum, headPosition);
    if (stitch) {
        std::printf("adjustStitch: %d\n", distance);
        found->adjustStitch(distance, dontWait != 0);
    } else {
        found->adjustRoll(distance, dontWait != 0);
    }
    return 0;
}

int Corvane::adjustStitch(char*, int* argc, char** argv)
{
    return moveHeadMotor("Corvane::adjustStitch", true, *argc, argv);
}

int Corvane::adjustRoll(char*, int* argc, char** argv)
{
    return moveHeadMotor("Corvane::adjustRoll", false, *argc, argv);
}

// The member pointer says which setting to store, so one body serves all integer motor settings.
// No range is checked. The two texts frame the number: a value of 40 for stitch backlash prints
// "stitch backlash set to 40 um".
int Corvane::setMotorSetting(const char* who, int argc, char** argv, std::int32_t ConsoleSettings::*setting,
                             const char* before, const char* after)
{
    std::int32_t value = 0;
    if (!decodeArgList(who, argc, argv, 1, {reqInt(value)}))
        return -1;
    settings.*setting = value;
    std::printf("%s%d%s", before, value, after);
    return 0;
}

int Corvane::setStitchBacklash(char*, int* argc, char** argv)
{
    return setMotorSetting("Corvane::setStitchBacklash", *argc, argv, &ConsoleSettings::stitchBacklashUm,
                           "stitch backlash set to ", " um\n");
}

int Corvane::setRollBacklash(char*, int* argc, char** argv)
{
    return setMotorSetting("Corvane::setRollBacklash", *argc, argv, &ConsoleSettings::rollBacklashUrad,
                           "roll backlash set to ", " uRad\n");
}

int Corvane::setStallThreshold(char*, int* argc, char** argv)
{
    return setMotorSetting("Corvane::setStallThreshold", *argc, argv, &ConsoleSettings::motorStallThreshold,
                           "motor stallThreshold set to ", " \n");
}

int Corvane::setMotorCurrent(char*, int* argc, char** argv)
{
    float amps = 0.0f;
    if (!decodeArgList("Corvane::setMotorCurrent", *argc, argv, 1, {reqFloat(amps)}))
        return -1;
    // Written as a negated range so that NaN, which fails every comparison, is refused too. A
    // refused value leaves the earlier current in force.
    if (!(amps >= 0.0f && amps <= kMaxMotorCurrentAmps)) {
        std::printf("error.....invalid motor current: %g S/B 0 to 1.3 amps\n", wide(amps));
        return -1;
    }
    settings.motorCurrentAmps = amps;
    std::printf("motor current set to %g amps\n", wide(amps));
    return 0;
}

int Corvane::setMotorVelocity(char*, int* argc, char** argv)
{
    float velocity = 0.0f;
    if (!decodeArgList("Corvane::setMotorVelocity", *argc, argv, 1, {reqFloat(velocity)}))
        return -1;
    // Zero is not stored but asks for the present velocity. A value out of range, such as 3000,
    // prints the error and then falls through to the same line. Both cases return 0, so a script
    // goes on with the old velocity.
    if (velocity != 0.0f) {
        if (velocity >= kMinMotorVelocity && velocity <= kMaxMotorVelocity) {
            settings.motorVelocitySteps = velocity;
            std::printf("motor velocity set to %g stepsPerSecond\n", wide(velocity));
            return 0;
        }
        std::printf("error.....invalid motor velocity: %g S/B -2034.5 to 2034.4 stepsPerSecond\n", wide(velocity));
    }
    std::printf("leaving velocity  at: %g stepsPerSecond\n", wide(settings.motorVelocitySteps));
    return 0;
}

int Corvane::setMotorScale(const char* who, int argc, char** argv, float ConsoleSettings::*setting, const char* before,
                           const char* after)
{
    float scale = 0.0f;
    if (!decodeArgList(who, argc, argv, 1, {reqFloat(scale)}))
        return -1;
    // Zero keeps the present scale, which makes the command a query. Other values are stored
    // without a range check, negative ones included.
    if (scale != 0.0f)
        settings.*setting = scale;
    // Prints the stored setting, not the typed value, so a typed 0 shows the scale still in force.
    std::printf("%s%g%s", before, wide(settings.*setting), after);
    return 0;
}

int Corvane::setStitchScale(char*, int* argc, char** argv)
{
    return setMotorScale("Corvane::setStitchScale", *argc, argv, &ConsoleSettings::stitchUmPerStep,
                         "stitch scale set to ", " um per step\n");
}

int Corvane::setRollScale(char*, int* argc, char** argv)
{
    return setMotorScale("Corvane::setRollScale", *argc, argv, &ConsoleSettings::rollUradPerStep, "roll scale set to ",
                         " uRad per step\n");
}

int Corvane::setWaveAmp(char*, int* argc, char** argv)
{
    std::int32_t value = 0;
    if (!decodeArgList("Corvane::setWaveAmp", *argc, argv, 1, {reqInt(value)}))
        return -1;
    // The setting is stored once globally and then copied to each mapped head; unmapped heads keep
    // their own value.
    settings.globalWaveAmpPresent = value != 0;
    for (int slot = 1; slot <= kHeadSlots; ++slot) {
        Head* h = headSlot(slot);
        if (h->isMapped())
            h->waveAmpPresent = value != 0 ? 1 : 0;
    }
    return 0;
}

int Corvane::setHeadWaveAmp(char*, int* argc, char** argv)
{
    const char* who = "Corvane::setHeadWaveAmp";
    std::int32_t printBarNum = 0, headPosition = 0, value = 0;
    if (!decodeArgList(who, *argc, argv, 3, {reqInt(printBarNum), reqInt(headPosition), reqInt(value)}))
        return -1;
    if (!validatePbHd(who, printBarNum, headPosition))
        return -1;
    // Changes this one head and leaves the global setting alone. A later setWaveAmp overwrites it
    // again while the head is mapped.
    head(printBarNum, headPosition)->waveAmpPresent = value != 0 ? 1 : 0;
    return 0;
}

// Any non-zero number sets the flag. Unlike the motor settings, these commands print no
// confirmation.
int Corvane::setFlag(const char* who, int argc, char** argv, bool ConsoleSettings::*flag)
{
    std::int32_t value = 0;
    if (!decodeArgList(who, argc, argv, 1, {reqInt(value)}))
        return -1;
    settings.*flag = value != 0;
    return 0;
}

int Corvane::setIgnorePllErrors(char*, int* argc, char** argv)
{
    return setFlag("Corvane::setIgnorePllErrors", *argc, argv, &ConsoleSettings::ignorePllErrors);
}

int Corvane::setHeadReadyOverride(char*, int* argc, char** argv)
{
    return setFlag("Corvane::setHeadReadyOverride", *argc, argv, &ConsoleSettings::headReadyOverride);
}

int Corvane::setSolenoidPwmDuty(char*, int* argc, char** argv)
{
    // The first duty is required; the others start with the marker so the loop below can tell
    // which were left out.
    std::int32_t duty[4] = {0, kDutyNotGiven, kDutyNotGiven, kDutyNotGiven};
    if (!decodeArgList("Corvane::setSolenoidPwmDuty", *argc, argv, 1,
                       {reqInt(duty[0]), optInt(duty[1]), optInt(duty[2]), optInt(duty[3])}))
        return -1;
    bool valid = true;
    for (std::int32_t& d : duty) {
        // A duty left out takes the first one: 30 alone gives {30, 30, 30, 30}, and 30 with 50 as
        // the third gives {30, 30, 50, 30}. Filling in before the check also keeps the marker out
        // of the error text.
        if (d == kDutyNotGiven)
            d = duty[0];
        // The cast turns -1 into 4294967295, so one comparison covers both ends of the range.
        valid = valid && static_cast<std::uint32_t>(d) <= 100; // negatives are out of range too
    }
    // All four duties are stored or none, so one bad value leaves the earlier set complete.
    if (valid) {
        for (std::size_t i = 0; i < 4; ++i)
            settings.solenoidPwmDutyPercent[i] = duty[i];
    } else {
        std::printf("error.....invalid pwmDuty: {%d, %d, %d, %d} S/B 0 to 100 %%\n", duty[0], duty[1], duty[2],
                    duty[3]);
    }
    const auto& d = settings.solenoidPwmDutyPercent;
    // Printed in both cases from the settings, so after an error it shows the duties still in
    // force.
    std::printf("solenoid pwmDuty: {%d, %d, %d, %d}\n", d[0], d[1], d[2], d[3]);
    return 0;
}

int Corvane::setSolenoidOnTime(char*, int* argc, char** argv)
{
    const char* who = "Corvane::setSolenoidOnTime";
    std::int32_t printBarNum = 0, headPosition = 0, solenoid = 0;
    float seconds = 0.0f;
    if (!decodeArgList(who, *argc, argv, 4,
                       {reqInt(printBarNum), reqInt(headPosition), reqInt(solenoid), reqFloat(seconds)}))
        return -1;
    if (!validatePbHd(who, printBarNum, headPosition))
        return -1;
    // Only the bar and head are checked here; the solenoid number and the seconds go to the head
    // as typed.
    head(printBarNum, headPosition)->setSolenoidOnTime(solenoid, seconds);
    return 0;
}

} // namespace tolm::console
