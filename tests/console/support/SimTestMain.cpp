// tolmconsole-simtest: the console front end with the simulator test commands, for console transcripts.
// A first argument --plain leaves the simulator commands out (for transcripts of the console's own help).

#include "ConsoleFrontEnd.h"
#include "SimTestCommands.h"

#include <cstring>

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--plain") == 0) {
        argv[1] = argv[0];
        return tolm::console::runConsoleFrontEnd(argc - 1, argv + 1);
    }
    tolm::console::simtest::registerSimTestCommands();
    return tolm::console::runConsoleFrontEnd(argc, argv);
}
