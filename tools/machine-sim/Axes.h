#pragma once
// Node 2's motion: the X carriage (print direction, its speed set by the host), Y (stepped between passes) and Z
// (the build platform). Each axis travels at its speed on the simulated clock and stops at its target; an axis can
// be told to stick (it reports moving and does not advance) or to flicker (its status alternates on every poll), and
// Y to land off its target by a number of counts.

#include "BusDispatcher.h"
#include "SimTime.h"
#include "VariableTable.h"

#include <cstdint>
#include <functional>
#include <string>

namespace machinesim {

class Axis {
public:
    explicit Axis(double countsPerSecond) : speed_(countsPerSecond) {}

    // Travels towards `target` and stops `miss` counts past it (a drive that does not land exactly).
    void moveTo(double target, SimPoint now, double miss = 0);
    // Puts the axis at a position at once, stopped.
    void place(double position, SimPoint now);
    void setSpeed(double countsPerSecond, SimPoint now);
    void setStuck(bool stuck, SimPoint now);

    double position(SimPoint now);
    double target() const { return target_; }
    double speed() const { return speed_; }
    bool stuck() const { return stuck_; }
    // Moving as the drive reports it: a move under way, or stuck.
    bool busy(SimPoint now);

private:
    // Brings the anchor (position_ at start_) forward to `now`.
    void settle(SimPoint now);

    double position_ = 0;
    double target_ = 0;
    double end_ = 0; // where the move stops: the target, or off it by the miss
    double speed_;
    bool moving_ = false;
    bool stuck_ = false;
    SimPoint start_{};
};

class Axes {
public:
    enum Id { X, Y, Z, Count };

    Axes();
    void registerCommands(BusDispatcher& bus);
    void registerVariables(VariableTable& table);

    Axis& axis(Id id) { return axes_[id]; }
    // Called after each X print sweep has been started (the heads use wax while X sweeps).
    void setSweepObserver(std::function<void()> observer) { sweepObserver_ = std::move(observer); }
    // Failure switches of the control channel.
    void setStuck(Id id, bool stuck) { axes_[id].setStuck(stuck, simNow()); }
    void setFlicker(Id id, bool flicker) { flicker_[id] = flicker; }
    // Every later Y move (2/0x60) stops this many counts past its target; 0 lands exactly again.
    void setYMiss(std::int64_t counts) { yMiss_ = counts; }
    static bool parseId(const std::string& text, Id& id);

private:
    bool reportsMoving(Id id, SimPoint now);
    void setXSpeedValue(std::int64_t value, SimPoint now);

    Axis axes_[Count];
    bool flicker_[Count] = {false, false, false};
    // Status polls answered per axis while it flickers: odd polls report moving.
    std::uint64_t flickerPolls_[Count] = {0, 0, 0};
    std::int64_t xSpeedValue_ = 400;   // as last commanded by 2/0x8E
    std::int64_t xCountsPerUnit_ = 50; // counts per second per unit of the commanded X speed
    std::int64_t xHome_ = 0;
    std::int64_t xSweepEnd_ = 30000;
    std::int64_t yHome_ = 0;
    std::int64_t yMiss_ = 0;
    std::int64_t zHome_ = 0;
    std::int64_t min_[Count] = {0, 0, 0};
    std::int64_t max_[Count] = {2000000, 1000000, 200000};
    std::int64_t sweeps_ = 0;
    std::function<void()> sweepObserver_;
};

} // namespace machinesim
