// tolmconsole-simtest: the console front end with the simulator test commands, for console transcripts.
// A first argument --plain leaves the simulator commands out (for transcripts of the console's own help).
// With WAX_SIMTEST_CLOCK=jump in the environment the clock stands still and every sleep moves it by its own
// length: a transcript's output then follows from its commands alone, never from how fast this machine runs
// them (a busy poll's time limit, say, cannot pass while the test machine is loaded).

#include "ConsoleFrontEnd.h"
#include "SimTestCommands.h"

#include "clock/Clock.h"

#include <cstdlib>
#include <cstring>

// Found by the test motion library with dlsym: its Y moves turn the encoder of simulated board 0 (board 1),
// so console prints see page-active cycles.
extern "C" __attribute__((visibility("default"))) void corvaneSimTestMoveEncoder(int board, long long counts)
{
    tolm::console::simtest::advanceSimulatedEncoder(board, counts);
}

int main(int argc, char** argv)
{
    if (const char* clock = std::getenv("WAX_SIMTEST_CLOCK"); clock && std::strcmp(clock, "jump") == 0)
        wax::Clock::instance().setManual(wax::Clock::ManualSleeps::Jump);
    if (argc > 1 && std::strcmp(argv[1], "--plain") == 0) {
        argv[1] = argv[0];
        return tolm::console::runConsoleFrontEnd(argc - 1, argv + 1);
    }
    tolm::console::simtest::registerSimTestCommands();
    return tolm::console::runConsoleFrontEnd(argc, argv);
}
