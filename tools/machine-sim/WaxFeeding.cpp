/*
 * Plays the wax feeding controller: bus requests start fillings on one of two independent sides,
 * and variables expose the same state to the control channel. No timer runs. A filling takes its
 * whole effect when it starts and only stores the time until which the side counts as busy, which
 * later requests compare with the simulated clock. A good island filling sets the number of head
 * fillings left; each head filling counts it down, and at zero the side refuses more until the
 * island is filled again.
 */
#include "WaxFeeding.h"

#include <string>

namespace machinesim {

int WaxFeeding::selectedIndex(const CanFrame& request, int max) const
{
    int found = 0;
    for (int i = 1; i <= 7; ++i) {
        if (request.data()[i] == 0)
            continue;
        // With max 2, bytes 1 to 7 of 0,1,0,0,0,0,0 give 2. The result is 0 for 1,1,0,0,0,0,0 (two
        // named), for 0,0,1,0,0,0,0 (beyond max) and for a 2 anywhere (not a plain 1).
        if (request.data()[i] != 1 || found != 0 || i > max)
            return 0;
        found = i;
    }
    return found;
}

void WaxFeeding::fillIsland(Side& side, const CanFrame& request)
{
    const SimPoint now = simNow();
    const int bottle = selectedIndex(request, 2);
    // Tested before busy, so a bad selection is recorded as failed even while an earlier filling
    // runs.
    if (bottle == 0) {
        bus_.note("no valid bottle (1 or 2) selected; nothing filled");
        side.lastResult = 1;
        return;
    }
    // An ignored request leaves the result, the bottle and the counter of the running filling
    // alone.
    if (busy(side, now)) {
        bus_.note("side busy; request ignored");
        return;
    }
    side.lastBottle = bottle;
    side.busyUntil = afterMs(now, double(islandFillMs_));
    // Set at the start, so a result request made during the filling already reads it. nextResult
    // is kept and applies to later fillings too.
    side.lastResult = side.nextResult;
    ++side.islandFills;
    // A failed filling still keeps the side busy and is counted, but the island stays as it was. A
    // good one sets the count to full capacity, whatever was left, and a changed capacity takes
    // effect here.
    if (side.nextResult == 0) {
        side.islandLow = false;
        side.headFillsLeft = islandCapacity_;
    }
}

void WaxFeeding::fillHead(Side& side, HeadWaxLevels::Wax wax, const CanFrame& request)
{
    const SimPoint now = simNow();
    const int head = selectedIndex(request, HeadWaxLevels::kHeads);
    if (head == 0) {
        bus_.note("no valid head (1 to 3) selected; nothing filled");
        return;
    }
    if (busy(side, now)) {
        bus_.note("side busy; request ignored");
        return;
    }
    if (side.islandLow) {
        bus_.note("valve island empty; head not filled");
        return;
    }
    side.busyUntil = afterMs(now, double(headFillMs_));
    heads_.fill(head, wax);
    ++side.headFills;
    // With a capacity of 3 the count goes 2, 1, 0; the third filling marks the island low and a
    // fourth is refused. If the low flag is cleared by hand at 0, one more filling passes, the
    // count becomes -1 and the flag is set again.
    if (--side.headFillsLeft <= 0)
        side.islandLow = true;
}

void WaxFeeding::registerCommands()
{
    // The handlers hold this, so the object must stay in place while the bus can call them. In the
    // answer, byte 1 is support and byte 2 structure.
    bus_.on(3, 0x50, "feeding busy", [this](const CanFrame&, CanFrame& a) {
        const SimPoint now = simNow();
        a.data()[1] = busy(sides_[Sup], now) ? 1 : 0;
        a.data()[2] = busy(sides_[Str], now) ? 1 : 0;
    });
    // Busy and low come in pairs: bytes 1 and 2 for support, 3 and 4 for structure.
    bus_.on(3, 0x36, "feeding status", [this](const CanFrame&, CanFrame& a) {
        const SimPoint now = simNow();
        a.data()[1] = busy(sides_[Sup], now) ? 1 : 0;
        a.data()[2] = sides_[Sup].islandLow ? 1 : 0;
        a.data()[3] = busy(sides_[Str], now) ? 1 : 0;
        a.data()[4] = sides_[Str].islandLow ? 1 : 0;
    });
    bus_.on(3, 0xFF, "island filling result", [this](const CanFrame&, CanFrame& a) {
        a.data()[4] = std::uint8_t(sides_[Sup].lastResult);
        a.data()[6] = std::uint8_t(sides_[Str].lastResult);
    });
    bus_.on(3, 0x40, "support island filling", [this](const CanFrame& r, CanFrame&) { fillIsland(sides_[Sup], r); });
    bus_.on(3, 0x41, "structure island filling", [this](const CanFrame& r, CanFrame&) { fillIsland(sides_[Str], r); });
    bus_.on(3, 0x42, "support head filling",
            [this](const CanFrame& r, CanFrame&) { fillHead(sides_[Sup], HeadWaxLevels::Support, r); });
    bus_.on(3, 0x43, "structure head filling",
            [this](const CanFrame& r, CanFrame&) { fillHead(sides_[Str], HeadWaxLevels::Structure, r); });
    // The feeding, valve and inhale values are only stored for reading back; how long a side stays
    // busy depends on islandFillMs_ and headFillMs_.
    bus_.on(3, 0x44, "support feeding time",
            [this](const CanFrame& r, CanFrame&) { sides_[Sup].feedTime = r.data()[1]; });
    bus_.on(3, 0x45, "structure feeding time",
            [this](const CanFrame& r, CanFrame&) { sides_[Str].feedTime = r.data()[1]; });
    bus_.on(3, 0x46, "valve parameters", [this](const CanFrame& r, CanFrame&) {
        sides_[Sup].valve = r.data()[1];
        sides_[Str].valve = r.data()[2];
    });
    bus_.on(3, 0xFE, "valve inhale times", [this](const CanFrame& r, CanFrame&) {
        sides_[Sup].inhaleTime = r.data()[1];
        sides_[Str].inhaleTime = r.data()[2];
    });
}

void WaxFeeding::registerVariables(VariableTable& table)
{
    static const char* const names[2] = {"sup", "str"};
    for (int s = 0; s < 2; ++s) {
        // Refers to an element of sides_, so the lambdas that capture it stay valid after the
        // loop, for as long as this object lives.
        Side& side = sides_[s];
        const std::string n = names[s];
        table.add(
            n + ".busy", [this, &side] { return std::int64_t(busy(side, simNow()) ? 1 : 0); },
            [&side](std::int64_t v) -> std::string {
                if (v != 0 && v != 1)
                    return "value must be 0 or 1";
                // Setting 0 drops the forced state and also ends a filling in progress by clearing
                // its end time. Setting 1 leaves that time alone.
                side.forcedBusy = v == 1;
                if (v == 0)
                    side.busyUntil = {};
                return {};
            },
            "side busy; set 1 keeps it busy until set 0");
        table.addFlag(n + ".low", side.islandLow, "valve island low, asks for an island filling (3/0x36)");
        table.addInt(n + ".result", side.lastResult, 0, 255, "result byte of the last island filling (3/0xFF)");
        table.addInt(n + ".next-result", side.nextResult, 0, 255,
                     "result the next island filling ends with: 0 filled, 1 failed");
        table.addInt(n + ".feed-time", side.feedTime, 0, 255, "feeding time parameter (3/0x44, 3/0x45)");
        table.addInt(n + ".inhale-time", side.inhaleTime, 0, 255, "valve inhale time (3/0xFE)");
        table.addInt(n + ".valve", side.valve, 0, 255, "valve parameter (3/0x46)");
        table.addInt(n + ".island-fills", side.islandFills, 0, INT64_MAX, "island fillings started");
        table.addInt(n + ".head-fills", side.headFills, 0, INT64_MAX, "head fillings started");
        table.addInt(n + ".bottle", side.lastBottle, 0, 2, "bottle of the last island filling");
    }
    // With 0 ms the end time equals the start, and the side is not busy even at that instant.
    table.addInt("feed.island-ms", islandFillMs_, 0, INT32_MAX, "simulated ms an island filling keeps a side busy");
    table.addInt("feed.head-ms", headFillMs_, 0, INT32_MAX, "simulated ms a head filling keeps a side busy");
    table.addInt("feed.island-capacity", islandCapacity_, 1, INT32_MAX, "head fillings a full island holds");
}

} // namespace machinesim
