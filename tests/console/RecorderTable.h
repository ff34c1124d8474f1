#pragma once
// A command table for tests: "rec" records its argument vector, "raiseAbort" and "raiseStop" set the
// console's flags the way a failing command or the operator's interrupt would.

#include <optional>
#include <string>
#include <vector>

namespace tolm::console::test {

struct Recorded {
    std::string name;                             // the command text up to its first blank
    std::vector<std::optional<std::string>> argv; // nullopt for a null argument pointer
};

// Appends the table to the console's registry once; clears what was recorded.
void useRecorder();
std::vector<Recorded>& recorded();
// Runs one console line (echo off) and returns the argument vectors recorded by it.
std::vector<Recorded> runRecorded(const std::string& line);

} // namespace tolm::console::test
