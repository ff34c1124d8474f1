// tolmconsole-simtest: the console front end with the simulator test commands, for console transcripts.
// A first argument --plain leaves the simulator commands out (for transcripts of the console's own help).

#include "ConsoleFrontEnd.h"
#include "SimTestCommands.h"

#include <cstring>

// Found by the test motion library with dlsym: its Y moves turn the encoder of simulated board 0 (board 1),
// so console prints see page-active cycles.
extern "C" __attribute__((visibility("default"))) void corvaneSimTestMoveEncoder(int board, long long counts)
{
    tolm::console::simtest::advanceSimulatedEncoder(board, counts);
}

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--plain") == 0) {
        argv[1] = argv[0];
        return tolm::console::runConsoleFrontEnd(argc - 1, argv + 1);
    }
    tolm::console::simtest::registerSimTestCommands();
    return tolm::console::runConsoleFrontEnd(argc, argv);
}
