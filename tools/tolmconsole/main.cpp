// tolmconsole: the board library's console at a terminal or in batch. See ConsoleFrontEnd.h.

#include "ConsoleFrontEnd.h"

int main(int argc, char** argv)
{
    return tolm::console::runConsoleFrontEnd(argc, argv);
}
