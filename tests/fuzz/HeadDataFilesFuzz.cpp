// Fuzz target headDataFiles: the console's head data file loaders and the head FPGA file check, each reading the
// input as its file on a simulated head. The first byte picks the loader; the rest is the file.

#include "ConsoleFuzzSupport.h"

#include "port/BoardDriverPort.h"
#include "sim/SimBoardDriver.h"
#include "tolmapi.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

using tolm::console::Head;

// Board 1: a Brantor head on a board below version 4.6 (pattern and offset RAM, 14 address bits); board 2: a
// Quarlin head (its FPGA flash is a no-op, so only the file check runs).
struct Machine {
    Head* brantor = nullptr;
    Head* quarlin = nullptr;
    std::string file;
};

Machine& machine()
{
    static Machine m = [] {
        tolm::console::Corvane& console = tolm::console::fuzz::freshConsole();
        const std::string configs = std::string(WAX_SOURCE_DIR) + "/tolmLib/sim/configs/";
        const std::string text = "chain = b q\n[b]\nboardVersion = 0x00040500\nheadType = 0\nheadImage = " + configs +
                                 "brantor-0.hcd\n[q]\nheadType = 1\nheadVersion = 0x00040600\nheadImage = " + configs +
                                 "quarlin-0.hcd\n";
        std::string error;
        auto description = tolm::sim::SimDescription::parse(text, error);
        if (!description)
            std::abort();
        tolm::port::installDriverPort(std::make_shared<tolm::sim::SimBoardDriver>(std::move(*description)));
        console.executeCmdLine("discoverHw", false);
        console.executeCmdLine("mapTolm 1,1,1", false);
        console.executeCmdLine("mapTolm 1,2,2", false);
        Machine made;
        made.brantor = console.head(1, 1);
        made.quarlin = console.head(1, 2);
        if (!made.brantor || !made.quarlin)
            std::abort();
        made.file = "/tmp/fuzz-headDataFiles-" + std::to_string(getpid()) + ".txt";
        return made;
    }();
    return m;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    Machine& m = machine();
    {
        std::ofstream out(m.file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    }
    const char* name = m.file.c_str();
    Head& head = (data[0] & 0x80) ? *m.quarlin : *m.brantor;
    switch (data[0] % 10) {
    case 0: head.loadNorm(1, name, 1); break;
    case 1: head.loadJetDelays(1, name); break;
    case 2: head.loadJetMask(name, data[0] & 0x40 ? 1 : 0); break;
    case 3: head.loadAutofireMask(name); break;
    case 4: head.loadRowSpacing(name); break;
    case 5: head.loadPatternRam(name); break;
    case 6: head.loadNotfPatterns(name); break;
    case 7: head.loadOffsetRam(name); break;
    case 8: m.quarlin->flashHeadFpgaFromFile(name, false); break;
    default: head.loadNorm(2, name, 2); break;
    }
    std::remove(name);
    return 0;
}
