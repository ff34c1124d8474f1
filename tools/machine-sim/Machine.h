#pragma once
// The whole simulated machine behind the adapter: the bus nodes with their blocks, wired together, and the named
// state the control channel reads and changes.

#include "Axes.h"
#include "BusDispatcher.h"
#include "FirmwareLoader.h"
#include "HeadWaxLevels.h"
#include "Heaters.h"
#include "Peripherals.h"
#include "Pressures.h"
#include "VariableTable.h"
#include "WaxFeeding.h"

namespace machinesim {

class Machine {
public:
    Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    BusDispatcher& bus() { return bus_; }
    VariableTable& variables() { return variables_; }
    Axes& axes() { return axes_; }
    FirmwareLoader& firmware() { return firmware_; }
    HeadWaxLevels& heads() { return heads_; }

private:
    BusDispatcher bus_;
    VariableTable variables_;
    Axes axes_;
    Heaters heaters_;
    Peripherals peripherals_{heaters_};
    Pressures pressures_;
    HeadWaxLevels heads_;
    WaxFeeding feeding_{bus_, heads_};
    FirmwareLoader firmware_{bus_};
};

} // namespace machinesim
