// Fuzz target measuringReply: whatever the roll/stitch measuring device sends is read as a reading or refused.
// The bytes arrive as the console receives them: up to eight polls of 50 bytes, the text cut at a zero byte.

#include "console/MeasuringReply.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string reply(reinterpret_cast<const char*>(data), size < 400 ? size : 400);
    const std::optional<float> reading = tolm::console::parseMeasuringReply(reply.c_str());
    // A reading is a number the text starts with: the text is not empty.
    if (reading && reply.c_str()[0] == '\0')
        std::abort();
    return 0;
}
