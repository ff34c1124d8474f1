/*
 * Wires the blocks together: each puts its commands on the bus and its state in the variable
 * table, apart from the heads, which have variables only.
 */
#include "Machine.h"

namespace machinesim {

Machine::Machine()
{
    axes_.registerCommands(bus_);
    heaters_.registerCommands(bus_);
    peripherals_.registerCommands(bus_);
    pressures_.registerCommands(bus_);
    feeding_.registerCommands();
    firmware_.registerCommands();

    axes_.registerVariables(variables_);
    heaters_.registerVariables(variables_);
    peripherals_.registerVariables(variables_);
    pressures_.registerVariables(variables_);
    heads_.registerVariables(variables_);
    feeding_.registerVariables(variables_);
    firmware_.registerVariables(variables_);

    // Links two blocks that do not know each other.
    axes_.setSweepObserver([this] { heads_.useForSweep(); });
}

} // namespace machinesim
