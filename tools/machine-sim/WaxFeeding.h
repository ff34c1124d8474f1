#pragma once
// Node 3, the wax feeding controller: per wax (support, structure) one side that fills its valve island from a
// bottle and the heads from the island. A side is busy while it fills; the island runs low after a number of head
// fillings; the result of the last island filling is kept for the result request.

#include "BusDispatcher.h"
#include "HeadWaxLevels.h"
#include "SimTime.h"
#include "VariableTable.h"

#include <cstdint>

namespace machinesim {

class WaxFeeding {
public:
    WaxFeeding(BusDispatcher& bus, HeadWaxLevels& heads) : bus_(bus), heads_(heads) {}
    void registerCommands();
    void registerVariables(VariableTable& table);

private:
    struct Side {
        SimPoint busyUntil{};
        bool forcedBusy = false;
        bool islandLow = false;
        std::int64_t headFillsLeft = 3;
        // Result byte of the last island filling: 0 filled, 1 failed.
        std::int64_t lastResult = 0;
        // Result the next island filling ends with.
        std::int64_t nextResult = 0;
        std::int64_t feedTime = 0;
        std::int64_t inhaleTime = 0;
        std::int64_t valve = 0;
        std::int64_t islandFills = 0;
        std::int64_t headFills = 0;
        std::int64_t lastBottle = 0;
    };
    enum { Sup, Str };

    bool busy(Side& side, SimPoint now) const { return side.forcedBusy || now < side.busyUntil; }
    // The single data byte in 1..max that is 1, or 0 when the request names none, several or one out of range.
    int selectedIndex(const CanFrame& request, int max) const;
    void fillIsland(Side& side, const CanFrame& request);
    void fillHead(Side& side, HeadWaxLevels::Wax wax, const CanFrame& request);

    BusDispatcher& bus_;
    HeadWaxLevels& heads_;
    Side sides_[2];
    std::int64_t islandFillMs_ = 3000;
    std::int64_t headFillMs_ = 2000;
    std::int64_t islandCapacity_ = 3; // head fillings an island holds
};

} // namespace machinesim
