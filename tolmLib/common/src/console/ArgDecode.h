#pragma once
// Typed decoding of command arguments with the console's fixed messages. Every handler turns its argument
// texts into values with one decodeArgList call: up to nine (type, output) pairs; a place without a pair
// has type 0, so a surplus argument is refused with the unknown-type message.

#include <cstdint>
#include <initializer_list>
#include <optional>

namespace tolm::console {

enum ArgType : int {
    argNone = 0,
    argReqInt = 1,
    argReqFloat = 2,
    argReqText = 3,
    argOptInt = 4,
    argOptFloat = 5,
    argOptText = 6,
};

// One place of the argument list: its type and where the decoded value goes. Outputs keep their value
// (the default) when an optional argument is absent or empty.
struct ArgSlot {
    ArgType type = argNone;
    std::int32_t* intOut = nullptr;
    float* floatOut = nullptr;
    double* doubleOut = nullptr; // a float argument read at full precision
    char** textOut = nullptr;
};

inline ArgSlot reqInt(std::int32_t& out)
{
    return {argReqInt, &out};
}
inline ArgSlot optInt(std::int32_t& out)
{
    return {argOptInt, &out};
}
inline ArgSlot reqFloat(float& out)
{
    return {argReqFloat, nullptr, &out};
}
inline ArgSlot optFloat(float& out)
{
    return {argOptFloat, nullptr, &out};
}
inline ArgSlot reqDouble(double& out)
{
    return {argReqFloat, nullptr, nullptr, &out};
}
inline ArgSlot optDouble(double& out)
{
    return {argOptFloat, nullptr, nullptr, &out};
}
inline ArgSlot reqText(char*& out)
{
    return {argReqText, nullptr, nullptr, nullptr, &out};
}
inline ArgSlot optText(char*& out)
{
    return {argOptText, nullptr, nullptr, nullptr, &out};
}

inline constexpr int kMaxDecodedArgs = 9;

// Checks the required count ("Corvane::decodeArgList" heads that message), then decodes arguments 1..9 as
// far as argc reaches; the first failure returns false. Arguments after the ninth are not examined.
bool decodeArgList(const char* who, int argc, char** argv, int requiredCount, std::initializer_list<ArgSlot> slots);

// Decodes one argument; paramNumber counts from 1 and appears in the messages.
bool decodeArg(const char* who, int paramNumber, const char* text, const ArgSlot& slot);

// Reads an integer as "%i" does: decimal, 0x hexadecimal or leading-0 octal, stopping at the first character
// that does not fit. The 32-bit pattern is kept, so 0xffffffff reads as -1. Empty when nothing was read.
std::optional<std::int32_t> readInt(const char* text);
// True when the integer at the start of `text` keeps its value in 32 bits (-2147483648 to 0xffffffff, the upper
// half as its bit pattern); an argument beyond that is refused rather than silently cut.
bool fitsInt32(const char* text);
// Reads a float as "%f" does. Empty when nothing was read.
std::optional<double> readFloat(const char* text);

// Float to int conversions of the console: truncated toward zero, NaN gives 0, out of range is clamped.
std::int32_t clampToInt32(double value);
std::int64_t clampToInt64(double value);

} // namespace tolm::console
