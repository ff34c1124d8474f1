// The accumulator: one integer or float register that commands load, compute on and store into user
// parameters. Integer-mode arithmetic is computed in double and wraps at 32 bits, so integers above 2^24
// keep every bit (a float would round 0x12345678 to 0x12345680).

#include "board/HeadReadings.h"
#include "console/ArgDecode.h"
#include "console/Corvane.h"

#include <cstdio>

namespace tolm::console {
namespace {

constexpr std::int32_t kIntegerMode = 0;
constexpr std::int32_t kFloatMode = 1;

std::uint32_t wrap32(double value)
{
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(clampToInt64(value)));
}

} // namespace

// Publishes the accumulator as text in the user parameter "_acc". Commands that change the
// register or its mode call this last, so the parameter follows it: integer 255 is stored as
// "0xff", float 2.5 as "2.5".
void Corvane::storeAccParam()
{
    char text[32];
    if (accMode == kFloatMode)
        std::snprintf(text, sizeof text, "%g", static_cast<double>(accF));
    else
        std::snprintf(text, sizeof text, "0x%x", accI);
    setUserParam("_acc", text);
}

// Shared body of the store commands: the first argument names the parameter to write. intFormat
// matters only in integer mode; a float accumulator is written with %g whichever command was used.
int Corvane::storeAcc(const char* who, int argc, char** argv, const char* intFormat)
{
    char* name = nullptr;
    // The slot is required text, so after success name points to a non-empty string.
    if (!decodeArgList(who, argc, argv, 1, {reqText(name)}))
        return -1;
    char text[32];
    if (accMode == kFloatMode)
        std::snprintf(text, sizeof text, "%g", static_cast<double>(accF));
    else
        std::snprintf(text, sizeof text, intFormat, accI);
    setUserParam(name, text);
    return 0;
}

int Corvane::storeAccD(char*, int* argc, char** argv)
{
    return storeAcc("Corvane::storeAccD", *argc, argv, "%d");
}

int Corvane::storeAccX(char*, int* argc, char** argv)
{
    return storeAcc("Corvane::storeAccX", *argc, argv, "0x%x");
}

int Corvane::storeAccF(char*, int* argc, char** argv)
{
    return storeAcc("Corvane::storeAccF", *argc, argv, "%d");
}

int Corvane::loadAccI(char*, int* argc, char** argv)
{
    // Without an argument the command loads 0. Only accI and the mode change; accF keeps its old
    // content until it is loaded or converted into.
    std::int32_t value = 0;
    if (!decodeArgList("Corvane::loadAccI", *argc, argv, 0, {optInt(value)}))
        return -1;
    accI = static_cast<std::uint32_t>(value);
    accMode = kIntegerMode;
    storeAccParam();
    return 0;
}

int Corvane::loadAccF(char*, int* argc, char** argv)
{
    float value = 0.0f;
    if (!decodeArgList("Corvane::loadAccF", *argc, argv, 0, {optFloat(value)}))
        return -1;
    accF = value;
    accMode = kFloatMode;
    storeAccParam();
    return 0;
}

int Corvane::convertAccI(char*, int* argc, char** argv)
{
    if (!decodeArgList("Corvane::convertAccI", *argc, argv, 0, {}))
        return -1;
    // Already an integer: converting again would overwrite accI with whatever accF last held.
    if (accMode != kFloatMode)
        return 0;
    // Truncates toward zero and clamps: -2.7 becomes -2, kept as 0xfffffffe, and 3e9 becomes
    // 0x7fffffff.
    accI = static_cast<std::uint32_t>(clampToInt32(accF));
    accMode = kIntegerMode;
    storeAccParam();
    return 0;
}

int Corvane::convertAccF(char*, int* argc, char** argv)
{
    if (!decodeArgList("Corvane::convertAccF", *argc, argv, 0, {}))
        return -1;
    if (accMode != kIntegerMode)
        return 0;
    // The signed step matters: 0xffffffff becomes -1.0, not 4294967295.0.
    accF = static_cast<float>(static_cast<std::int32_t>(accI));
    accMode = kFloatMode;
    storeAccParam();
    return 0;
}

// Each caller passes a default that leaves the value alone, 0 for add and sub, 1 for mul and div,
// so a command without an argument changes nothing.
int Corvane::accArithmetic(const char* who, int argc, char** argv, double defaultValue, char op)
{
    double value = defaultValue;
    if (!decodeArgList(who, argc, argv, 0, {optDouble(value)}))
        return -1;
    // Tested before the modes part, so both refuse a zero divisor with the accumulator untouched.
    if (op == '/' && value == 0.0) {
        std::printf("%s:error.....divide by zero\n", who);
        return -1;
    }
    if (accMode == kFloatMode) {
        const float operand = static_cast<float>(value);
        switch (op) {
        case '+': accF += operand; break;
        case '-': accF -= operand; break;
        case '*': accF *= operand; break;
        default: accF /= operand; break;
        }
    } else {
        // Read as signed so that negative values multiply and divide properly: 0xfffffff9 is -7,
        // and -7 / 2 = -3.5 is stored as -3, or 0xfffffffd.
        const double acc = static_cast<std::int32_t>(accI);
        switch (op) {
        // Addition and subtraction drop the operand's fraction first and then wrap as unsigned
        // numbers: 10 + 2.9 gives 12. Multiplication and division use the fraction and truncate
        // the result: 10 * 2.5 gives 25.
        case '+': accI += wrap32(value); break;
        case '-': accI -= wrap32(value); break;
        case '*': accI = wrap32(acc * value); break;
        default: accI = wrap32(acc / value); break;
        }
    }
    storeAccParam();
    return 0;
}

int Corvane::add(char*, int* argc, char** argv)
{
    return accArithmetic("Corvane::add", *argc, argv, 0.0, '+');
}

int Corvane::sub(char*, int* argc, char** argv)
{
    return accArithmetic("Corvane::sub", *argc, argv, 0.0, '-');
}

int Corvane::mul(char*, int* argc, char** argv)
{
    return accArithmetic("Corvane::mul", *argc, argv, 1.0, '*');
}

int Corvane::div(char*, int* argc, char** argv)
{
    return accArithmetic("Corvane::div", *argc, argv, 1.0, '/');
}

// The defaults are again neutral: 0 for or and xor, -1 (every bit set) for and.
int Corvane::accLogic(const char* who, int argc, char** argv, std::int32_t defaultValue, char op)
{
    std::int32_t value = defaultValue;
    if (!decodeArgList(who, argc, argv, 0, {optInt(value)}))
        return -1;
    const auto bits = static_cast<std::uint32_t>(value);
    if (op == '&')
        accI &= bits;
    else if (op == '|')
        accI |= bits;
    else
        accI ^= bits;
    storeAccParam();
    return 0;
}

int Corvane::accOr(char*, int* argc, char** argv)
{
    return accLogic("Corvane::or", *argc, argv, 0, '|');
}

int Corvane::accAnd(char*, int* argc, char** argv)
{
    return accLogic("Corvane::and", *argc, argv, -1, '&');
}

int Corvane::accXor(char*, int* argc, char** argv)
{
    return accLogic("Corvane::xor", *argc, argv, 0, '^');
}

int Corvane::accShift(const char* who, int argc, char** argv, bool left)
{
    std::int32_t count = 0;
    if (!decodeArgList(who, argc, argv, 0, {optInt(count)}))
        return -1;
    // A negative count is accepted but shifts nothing, and "_acc" is not rewritten.
    if (count < 0)
        return 0;
    // Only the low five bits count, because shifting a 32-bit value by 32 or more is undefined: 33
    // shifts by 1 and 32 by 0.
    const unsigned shift = static_cast<unsigned>(count) & 31u;
    // A left shift drops the bits that leave the top. A right shift keeps the sign: 0x80000000
    // shifted by 4 gives 0xf8000000.
    if (left)
        accI <<= shift;
    else
        accI = static_cast<std::uint32_t>(static_cast<std::int32_t>(accI) >> shift); // sign bit copied
    storeAccParam();
    return 0;
}

int Corvane::bsl(char*, int* argc, char** argv)
{
    return accShift("Corvane::bsl", *argc, argv, true);
}

int Corvane::bsr(char*, int* argc, char** argv)
{
    return accShift("Corvane::bsr", *argc, argv, false);
}

int Corvane::signX18(char*, int* argc, char** argv)
{
    // The empty slot list makes decodeArgList refuse any argument.
    if (!decodeArgList("Corvane::signX18", *argc, argv, 0, {}))
        return -1;
    accI = static_cast<std::uint32_t>(signExtend18(accI));
    storeAccParam();
    return 0;
}

} // namespace tolm::console
