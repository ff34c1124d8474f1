// machine-sim: the printer's machine side (USB-CAN adapter and bus nodes) on a pseudo-terminal. See README.md.

#include "CommandLine.h"
#include "Simulator.h"

#include "clock/Clock.h"

#include <cstdio>
#include <exception>

// The clock's scale and manual mode are set before the Simulator is constructed, so its
// constructor already runs under the chosen time. The exit status is 2 for a bad command line, 1
// for an exception from the simulator and 0 otherwise.
int main(int argc, char** argv)
{
    machinesim::CommandLine options;
    if (const std::string problem = options.parse(argc, argv); !problem.empty()) {
        std::fprintf(stderr, "machine-sim: %s\n%s\n", problem.c_str(), machinesim::CommandLine::usage());
        return 2;
    }
    if (options.help) {
        std::printf("%s\n", machinesim::CommandLine::usage());
        return 0;
    }
    if (options.timeScale)
        wax::Clock::instance().setScale(*options.timeScale);
    if (options.manualTime)
        wax::Clock::instance().setManual();
    try {
        machinesim::Simulator simulator(options);
        std::printf("adapter: %s\n", simulator.adapterDevice().c_str());
        if (!simulator.cardDevice().empty())
            std::printf("cards: %s\n", simulator.cardDevice().c_str());
        if (!simulator.measuringDevice().empty())
            std::printf("measuring device: %s\n", simulator.measuringDevice().c_str());
        // Standard output is block-buffered when it goes to a pipe, so without this flush a
        // program waiting for the device names might not see them while run() is working.
        std::fflush(stdout);
        simulator.run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "machine-sim: %s\n", e.what());
        return 1;
    }
    return 0;
}
