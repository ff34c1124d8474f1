/*
 * Moves three simulated axes without a timer: an axis keeps a position and the time it was valid,
 * and works out its travel when somebody asks or changes something. Bus handlers and control
 * variables both end up at the same axes, so a value set through one shows in the other. Bus moves
 * are first clamped to the travel limits, then handed to the axis with their miss. The registered
 * handlers keep a pointer to this object, so it must outlive the dispatcher and the table.
 */
#include "Axes.h"

#include <algorithm>
#include <cmath>

namespace machinesim {

// At 20000 counts per second, an axis going from 0 to 30000 stands at 10000 after 0.5 s; a second
// later the 20000 travelled covers the 20000 left, so it stops.
void Axis::settle(SimPoint now)
{
    if (moving_ && !stuck_ && speed_ > 0) {
        const double travelled = speed_ * secondsBetween(start_, now);
        const double left = std::fabs(end_ - position_);
        // Reaching or passing the end snaps to it exactly, so a late call cannot overshoot.
        if (travelled >= left) {
            position_ = end_;
            moving_ = false;
        } else {
            position_ += end_ > position_ ? travelled : -travelled;
        }
    }
    // Runs for a standing or stuck axis too; otherwise the idle time would count as travel once it
    // moves again.
    start_ = now;
}

void Axis::moveTo(double target, SimPoint now, double miss)
{
    // Settling first makes a move given in mid-travel start from where the axis is now, not from
    // where the old move began.
    settle(now);
    target_ = target;
    end_ = target + miss;
    // A move to the place where the axis already stands is over at once and never reports busy.
    moving_ = end_ != position_;
}

void Axis::place(double position, SimPoint now)
{
    settle(now);
    position_ = position;
    target_ = position;
    end_ = position;
    moving_ = false;
}

void Axis::setSpeed(double countsPerSecond, SimPoint now)
{
    // Travel up to now is booked at the old speed; the new one counts from here on.
    settle(now);
    speed_ = countsPerSecond;
}

void Axis::setStuck(bool stuck, SimPoint now)
{
    // Must come before the flag changes: travel made before sticking is kept, and time spent stuck
    // adds none after release. The move itself stays pending and resumes then.
    settle(now);
    stuck_ = stuck;
}

double Axis::position(SimPoint now)
{
    settle(now);
    return position_;
}

bool Axis::busy(SimPoint now)
{
    // The moving flag is cleared by settling, so without this call a finished move would still
    // look busy.
    settle(now);
    return moving_ || stuck_;
}

// The X figure repeats the defaults of the commanded speed and its unit, 400 * 50 = 20000. It is
// spelled out because axes_ is declared before those members and so is initialised first.
Axes::Axes() : axes_{Axis(400.0 * 50), Axis(20000), Axis(10000)}
{
}

bool Axes::parseId(const std::string& text, Id& id)
{
    if (text == "x")
        id = X;
    else if (text == "y")
        id = Y;
    else if (text == "z")
        id = Z;
    else
        return false;
    return true;
}

bool Axes::reportsMoving(Id id, SimPoint now)
{
    // While flickering, the real state is not consulted. The count starts at 0, so the first poll
    // says moving and the second says stopped; switching flicker off and on again continues the
    // count.
    if (flicker_[id])
        return (flickerPolls_[id]++ % 2) == 0;
    return axes_[id].busy(now);
}

void Axes::setXSpeedValue(std::int64_t value, SimPoint now)
{
    // Keeps the value as sent, even a negative one, so that reading it back shows the command;
    // only the speed derived from it is held at zero or more.
    xSpeedValue_ = value;
    // A speed of zero or less leaves the carriage standing; a move then never ends, as on the machine.
    axes_[X].setSpeed(double(std::max<std::int64_t>(value, 0) * xCountsPerUnit_), now);
}

void Axes::registerCommands(BusDispatcher& bus)
{
    // With Y's upper limit at 1000000, a target of 999990 and a miss of 20 would end at 1000010;
    // it is held at 1000000 and noted as 10 counts off. The axis remembers the clamped target, not
    // the one requested.
    auto moveTo = [this, &bus](Id id, double target, std::int64_t miss = 0) {
        const double limited = std::clamp<double>(target, double(min_[id]), double(max_[id]));
        if (limited != target)
            bus.note("target outside the travel, stopped at " + std::to_string(std::lround(limited)));
        // Even a drive that misses stays inside its travel.
        const double end = std::clamp<double>(limited + double(miss), double(min_[id]), double(max_[id]));
        if (end != limited)
            bus.note("lands " + std::to_string(std::lround(end - limited)) + " counts off the target");
        axes_[id].moveTo(limited, simNow(), end - limited);
    };
    auto positionOf = [this](Id id) { return std::int32_t(std::lround(axes_[id].position(simNow()))); };

    bus.on(2, 0x70, "motion status", [this](const CanFrame&, CanFrame& a) {
        // One time for all three axes makes the answer a single snapshot. Y is bit 0 and Z bit 1
        // of byte 1, so Z alone gives 2; X has byte 3 to itself.
        const SimPoint now = simNow();
        const bool y = reportsMoving(Y, now);
        const bool z = reportsMoving(Z, now);
        a.data()[1] = std::uint8_t((y ? 1 : 0) | (z ? 2 : 0));
        a.data()[3] = reportsMoving(X, now) ? 1 : 0;
    });
    // The miss is read when the command arrives, so a later change applies to the next move;
    // homing passes none and lands exactly.
    bus.on(2, 0x60, "move y", [this, moveTo](const CanFrame& r, CanFrame&) { moveTo(Y, r.dataInt32(), yMiss_); });
    bus.on(2, 0x62, "home y", [this, moveTo](const CanFrame&, CanFrame&) { moveTo(Y, double(yHome_)); });
    bus.on(2, 0x63, "home z", [this, moveTo](const CanFrame&, CanFrame&) { moveTo(Z, double(zHome_)); });
    bus.on(2, 0x65, "move z", [moveTo](const CanFrame& r, CanFrame&) { moveTo(Z, r.dataInt32()); });
    // Sent after Y has homed: the drive takes its position as the new zero.
    bus.on(2, 0x80, "zero y", [this](const CanFrame&, CanFrame&) {
        const SimPoint now = simNow();
        // While Y is moving or stuck the position is left as it is, though the request is still
        // answered.
        if (!axes_[Y].busy(now))
            axes_[Y].place(0, now);
    });
    bus.on(2, 0x81, "y position", [positionOf](const CanFrame&, CanFrame& a) { a.setDataInt32(positionOf(Y)); });
    bus.on(2, 0x82, "x position", [positionOf](const CanFrame&, CanFrame& a) { a.setDataInt32(positionOf(X)); });
    bus.on(2, 0x84, "z position", [positionOf](const CanFrame&, CanFrame& a) { a.setDataInt32(positionOf(Z)); });
    // The print sweep: out to the sweep end from the home half, back home from the far half.
    bus.on(2, 0x83, "x sweep", [this, moveTo](const CanFrame&, CanFrame&) {
        const double x = axes_[X].position(simNow());
        // With home at 0 and the sweep end at 30000 the midpoint is 15000: from 14999 the carriage
        // goes out, from 15000 it goes home.
        moveTo(X, x < double(xHome_ + xSweepEnd_) / 2 ? double(xSweepEnd_) : double(xHome_));
        ++sweeps_;
        if (sweepObserver_)
            sweepObserver_();
    });
    bus.on(2, 0x85, "home x", [this, moveTo](const CanFrame&, CanFrame&) { moveTo(X, double(xHome_)); });
    bus.on(2, 0x86, "move x", [moveTo](const CanFrame& r, CanFrame&) { moveTo(X, r.dataInt32()); });
    bus.on(2, 0x8E, "x speed", [this](const CanFrame& r, CanFrame&) { setXSpeedValue(r.dataInt32(), simNow()); });
}

void Axes::registerVariables(VariableTable& table)
{
    static const char* const names[Count] = {"x", "y", "z"};
    for (int i = 0; i < Count; ++i) {
        // Captured by value in the lambdas below, which run long after the loop has ended.
        const Id id = Id(i);
        const std::string n = names[i];
        table.add(
            n, [this, id] { return std::int64_t(std::lround(axes_[id].position(simNow()))); },
            [this, id](std::int64_t v) -> std::string {
                axes_[id].place(double(v), simNow());
                return {};
            },
            "position in counts; set puts the axis there at once, stopped");
        table.add(
            n + ".target", [this, id] { return std::int64_t(std::lround(axes_[id].target())); }, {},
            "target of the last move (read-only)");
        table.add(
            n + ".moving", [this, id] { return std::int64_t(axes_[id].busy(simNow()) ? 1 : 0); }, {},
            "1 while a move is under way or the axis is stuck (read-only)");
        table.addInt(n + ".min", min_[id], INT32_MIN, INT32_MAX, "lower travel limit; targets are clamped");
        table.addInt(n + ".max", max_[id], INT32_MIN, INT32_MAX, "upper travel limit; targets are clamped");
        // X is left out because its speed is registered below in machine units under the same name
        // pattern.
        if (id != X)
            table.add(
                n + ".speed", [this, id] { return std::int64_t(std::lround(axes_[id].speed())); },
                [this, id](std::int64_t v) -> std::string {
                    // Zero is accepted: the axis then stands still, and a move under way stays
                    // busy until the speed is raised.
                    if (v < 0)
                        return "speed must not be negative";
                    axes_[id].setSpeed(double(v), simNow());
                    return {};
                },
                "travel speed in counts per second");
    }
    table.add(
        "x.speed", [this] { return xSpeedValue_; },
        [this](std::int64_t v) -> std::string {
            setXSpeedValue(v, simNow());
            return {};
        },
        "X speed as commanded by 2/0x8E (machine units)");
    table.add(
        "x.speed-unit", [this] { return xCountsPerUnit_; },
        [this](std::int64_t v) -> std::string {
            if (v <= 0)
                return "must be positive";
            xCountsPerUnit_ = v;
            // Applies the speed again so the new unit takes effect at once, even in mid-move: 400
            // at a unit of 100 gives 40000 counts per second.
            setXSpeedValue(xSpeedValue_, simNow());
            return {};
        },
        "counts per second for one unit of X speed");
    table.addInt("x.home", xHome_, INT32_MIN, INT32_MAX, "where X homing (2/0x85) ends");
    table.addInt("x.sweep-end", xSweepEnd_, INT32_MIN, INT32_MAX, "far end of a print sweep (2/0x83)");
    table.addInt("y.home", yHome_, INT32_MIN, INT32_MAX, "where Y homing (2/0x62) ends");
    table.addInt("z.home", zHome_, INT32_MIN, INT32_MAX, "where Z homing (2/0x63) ends");
    table.add(
        "x.sweeps", [this] { return sweeps_; }, {}, "print sweeps started (read-only)");
}

} // namespace machinesim
