// Fuzz target consoleScript: the input becomes a script file (line ends, long lines, comments, nested
// lines) and runs through the script command with repeat count 2.

#include "ConsoleFuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (tolm::console::fuzz::reachesOutside(text))
        return 0;
    static const std::string path = "/tmp/consoleScriptFuzz-" + std::to_string(getpid()) + ".tolm";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    tolm::console::fuzz::freshConsole().executeCmdLine(("< " + path + ",2,0,0,1").c_str(), true);
    std::remove(path.c_str());
    return 0;
}
