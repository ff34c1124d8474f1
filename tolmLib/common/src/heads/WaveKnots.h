#pragma once
// What both wave-generator encoders start from: a waveform's knots as a table with a start and an end entry, the
// norm regions' disconnect times, and the level of one rail between two knots. Each family keeps its own time
// unit (the encoder's arithmetic is tuned to it), so the unit is the caller's.

#include "heads/QuarlinWaveEncoder.h"

#include <array>
#include <vector>

namespace tolm::waveknots {

inline constexpr int kNormSteps = 64;

enum Rail : unsigned { kVpp = 1, kVss = 2 };

struct Entry {
    double time = 0;
    double volts = 0;
    unsigned rails = kVpp | kVss;
    bool connectVpp = false;
    int region = -1;
};

// Disconnect times of one norm region from its start, in the caller's unit.
using NormTable = std::array<double, kNormSteps>;

struct Knots {
    std::vector<Entry> entries; // start entry, n knots, end entry
    int n = 0;
    std::vector<NormTable> norms; // by region, in the order regions are first used
    int missingRegion = -1;       // the first region used without delays, or -1
};

// How a family measures time: seconds times `secondsScale` for knots; `fromNs` for norm delays; `step`, one
// instruction in that unit.
struct TimeUnit {
    double secondsScale;
    double (*fromNs)(double ns);
    double step;
};

// The knot table of at most 255 segments, cut at an end mark (a knot at -999 units).
Knots buildKnots(const WaveShape& shape, const TimeUnit& unit);

// The level on one rail at time t: the line between the rail's knots around segment s. Knots of that rail at
// one time give a step: false, with the earlier knot's level.
bool railLevel(const std::vector<Entry>& e, int s, int n, unsigned rail, double t, double& level);

} // namespace tolm::waveknots
