// Fuzz target consoleLine: console lines (commands, ';' splitting, aliases, user parameters, the
// accumulator), one per input line, run with echo on.

#include "ConsoleFuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (tolm::console::fuzz::reachesOutside(text))
        return 0;
    tolm::console::Corvane& console = tolm::console::fuzz::freshConsole();
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        console.executeCmdLine(line.c_str(), true);
    return 0;
}
