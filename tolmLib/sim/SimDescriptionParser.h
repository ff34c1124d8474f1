#pragma once
// Reads a simulated-machine description: "key = value" lines, a "[name]" line opening each board in
// discovery order, whole-line comments starting with '#'. The keys are listed in README.md.

#include "sim/SimBoardDriver.h"

#include <optional>
#include <string>

namespace tolm::sim {

class SimDescriptionParser {
public:
    // `baseDirectory` resolves relative file names; empty leaves them as written.
    static std::optional<SimDescription> parse(const std::string& text, const std::string& baseDirectory,
                                               std::string& error);
};

// Names used in descriptions, fault rules and the README, shared with tests' messages.
const char* requestKindName(RequestKind kind);
const char* faultActionName(FaultAction action);
const char* enumerateOutcomeName(port::EnumerateOutcome outcome);

// Value forms of description files: decimal or 0x hexadecimal numbers, fixed-point decimals, true/false.
bool parseDescriptionNumber(const std::string& text, std::uint64_t& value);
bool parseDescriptionDecimal(const std::string& text, double& value);
bool parseDescriptionBoolean(const std::string& text, bool& value);

} // namespace tolm::sim
