#pragma once
// The simulator's command line: --adapter-link <path> [--control <path>] [--time-scale <factor> | --manual-time]
// [--log <file> [--log-max-bytes <n>]] [--card-link <path> [--card-key <file>]] [--board-link <file>] [--dot-link
// <file>] [--measure-link <path>] [--set <name>=<value>]..., or --help.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace machinesim {

struct CommandLine {
    std::string adapterLink;
    std::string control;
    std::string log;
    std::uint64_t logMaxBytes = 16 * 1024 * 1024; // the log moves to "<file>.1" when it holds this much
    std::string cardLink;
    std::string cardKeyFile;
    std::string boardLink;
    std::string dotLink;     // the head boards' drops, which the heads' wax then follows
    std::string measureLink; // the roll/stitch measuring device's serial line

    // State values set before the machine starts, in the order given (as the control command "set" would).
    std::vector<std::pair<std::string, std::int64_t>> settings;

    std::optional<double> timeScale;
    bool manualTime = false; // simulated time moves only by the control channel's advance
    bool help = false;

    // Empty on success (with help set, nothing else is read), else what is wrong with the arguments.
    std::string parse(int argc, const char* const* argv);
    static const char* usage();
};

} // namespace machinesim
