#pragma once
// A throughput is only worth something beside a baseline measured on the same machine, in the same run, over the
// same bytes: a busy machine then slows both. Benches name their pairs here; the main prints every pair's ratio
// after the table (bytes per second of the run over those of its baseline).

#include <string>

namespace benchratio {

// Registers the pair; returns true so it can initialise a namespace-scope constant beside the BENCHMARK lines.
bool compare(const std::string& run, const std::string& baseline, const std::string& goal = {});

} // namespace benchratio
