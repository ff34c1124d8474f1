// Fuzz target consoleArgs: the tokenizer and the typed decoding of its arguments. The first byte picks the
// required count and the types of the nine places; the rest is the argument text.

#include "ConsoleFuzzSupport.h"
#include "console/ArgDecode.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tolm::console;
    if (size < 2)
        return 0;
    Corvane& console = fuzz::freshConsole();
    std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    int argc = 0;
    char* argv[kMaxArgs + 1] = {};
    if (!console.tokenizeArgs(text.data(), &argc, argv))
        return 0;
    std::int32_t ints[9] = {};
    float floats[9] = {};
    double doubles[9] = {};
    char* texts[9] = {};
    ArgSlot slots[9];
    for (int i = 0; i < 9; ++i) {
        const int type = (data[1] + i * 7 + (data[0] >> (i % 8))) % 8; // 7 is an unknown type
        slots[i] = ArgSlot{static_cast<ArgType>(type), &ints[i], (i % 2) ? &floats[i] : nullptr,
                           (i % 2) ? nullptr : &doubles[i], &texts[i]};
    }
    decodeArgList("Fuzz::args", argc, argv, data[0] % 11,
                  {slots[0], slots[1], slots[2], slots[3], slots[4], slots[5], slots[6], slots[7], slots[8]});
    for (int i = 0; i < argc; ++i) {
        readInt(argv[i]);
        if (auto value = readFloat(argv[i])) {
            clampToInt32(*value);
            clampToInt64(*value);
        }
    }
    return 0;
}
