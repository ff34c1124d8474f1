/*
 * Turns argument texts into typed values and prints a message for each refusal. decodeArgList
 * walks the arguments and hands each one with its slot to decodeArg, which branches on the slot
 * type to the integer, float or text handling. Outputs are written as soon as their argument
 * passes, so a failure at the third leaves the first two stored; callers decode into locals and
 * stop on false. The clamp functions stand apart and serve conversions after decoding.
 */
#include "console/ArgDecode.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace tolm::console {

std::optional<std::int32_t> readInt(const char* text)
{
    if (!text)
        return std::nullopt;
    char* end = nullptr;
    errno = 0;
    // Base 0 takes the radix from the prefix: "010" reads as 8, "0x10" as 16, and "12abc" as 12.
    const long long value = std::strtoll(text, &end, 0);
    // strtoll leaves end at the start when it finds no number, which tells "abc" from a real 0.
    if (end == text)
        return std::nullopt;
    // Keep the low 32 bits: masks and addresses above 0x7fffffff are written in hexadecimal.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<unsigned long long>(value)));
}

// Text without a number yields 0 and passes here, so decodeInt calls readInt first.
bool fitsInt32(const char* text)
{
    if (!text)
        return false;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
    // refuse a good number.
    errno = 0;
    const long long value = std::strtoll(text, &end, 0);
    // Hexadecimal masks and addresses up to 0xffffffff keep their bit pattern; anything wider would be cut.
    return errno != ERANGE && value >= std::numeric_limits<std::int32_t>::min() &&
           value <= static_cast<long long>(std::numeric_limits<std::uint32_t>::max());
}

std::optional<double> readFloat(const char* text)
{
    if (!text)
        return std::nullopt;
    char* end = nullptr;
    // strtod also accepts "inf" and "nan", so non-finite values can reach the clamp functions.
    const double value = std::strtod(text, &end);
    if (end == text)
        return std::nullopt;
    return value;
}

std::int32_t clampToInt32(double value)
{
    // NaN fails both comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.0)
        return std::numeric_limits<std::int32_t>::max();
    if (value <= -2147483648.0)
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

std::int64_t clampToInt64(double value)
{
    if (std::isnan(value))
        return 0;
    // As a double this literal rounds up to 2^63, the first value that no longer fits, so the test
    // must include equality.
    if (value >= 9223372036854775807.0)
        return std::numeric_limits<std::int64_t>::max();
    if (value <= -9223372036854775808.0)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

namespace {

bool isAbsentOrEmpty(const char* text)
{
    return !text || !*text;
}

// optFloat and reqFloat set only floatOut, optDouble and reqDouble only doubleOut; the null tests
// pick the target.
void storeFloat(const ArgSlot& slot, double value)
{
    if (slot.floatOut)
        *slot.floatOut = static_cast<float>(value);
    if (slot.doubleOut)
        *slot.doubleOut = value;
}

bool decodeInt(const char* who, int n, const char* text, const ArgSlot& slot, const char* kind)
{
    std::optional<std::int32_t> value = isAbsentOrEmpty(text) ? std::nullopt : readInt(text);
    if (!value) {
        std::printf("%s:error.....invalid %s param #%d <%s>: Should be a valid integer.\n", who, kind, n,
                    text ? text : "(null)");
        return false;
    }
    // Checked after readInt, which would quietly cut the number: 4294967296 would read as 0.
    // 4294967295 still passes and is stored as -1.
    if (!fitsInt32(text)) {
        std::printf("%s:error.....invalid %s param #%d <%s>: Too large for a 32-bit integer.\n", who, kind, n, text);
        return false;
    }
    if (slot.intOut)
        *slot.intOut = *value;
    return true;
}

bool decodeFloat(const char* who, int n, const char* text, const ArgSlot& slot, const char* kind)
{
    std::optional<double> value = isAbsentOrEmpty(text) ? std::nullopt : readFloat(text);
    if (!value) {
        std::printf("%s:error.....invalid %s param #%d <%s>: Should be a valid float.\n", who, kind, n,
                    text ? text : "(null)");
        return false;
    }
    storeFloat(slot, *value);
    return true;
}

} // namespace

bool decodeArg(const char* who, int n, const char* text, const ArgSlot& slot)
{
    switch (slot.type) {
    case argReqInt: return decodeInt(who, n, text, slot, "required");
    case argReqFloat: return decodeFloat(who, n, text, slot, "required");
    case argReqText:
        if (isAbsentOrEmpty(text)) {
            std::printf("%s:error.....invalid required param #%d <%s>: Should be a valid string.\n", who, n,
                        text ? text : "(null)");
            return false;
        }
        // Hands out the argument text itself, not a copy, so the pointer is valid only as long as
        // argv's strings.
        if (slot.textOut)
            *slot.textOut = const_cast<char*>(text);
        return true;
    // An absent or empty optional argument succeeds without touching the output, but a malformed
    // one is refused.
    case argOptInt: return isAbsentOrEmpty(text) || decodeInt(who, n, text, slot, "optional");
    case argOptFloat: return isAbsentOrEmpty(text) || decodeFloat(who, n, text, slot, "optional");
    case argOptText:
        if (!isAbsentOrEmpty(text) && slot.textOut)
            *slot.textOut = const_cast<char*>(text);
        return true;
    // argNone ends here, which is how a surplus argument is refused.
    default:
        std::printf("%s:error.....unknown param type for param #%d: %d?\n", who, n, static_cast<int>(slot.type));
        return false;
    }
}

bool decodeArgList(const char* who, int argc, char** argv, int requiredCount, std::initializer_list<ArgSlot> slots)
{
    if (argc < requiredCount) {
        std::printf("%s:error.....invalid required param count: %d SB %d.\n", "Corvane::decodeArgList", argc,
                    requiredCount);
        return false;
    }
    const ArgSlot none{};
    // argv[0] is already the first argument, not a command name. With two slots and three
    // arguments, n = 3 gets the empty slot and fails; slots beyond argc are not visited and keep
    // their defaults.
    for (int n = 1; n <= kMaxDecodedArgs && n <= argc; ++n) {
        const ArgSlot& slot = n <= static_cast<int>(slots.size()) ? slots.begin()[n - 1] : none;
        if (!decodeArg(who, n, argv[n - 1], slot))
            return false;
    }
    return true;
}

} // namespace tolm::console
