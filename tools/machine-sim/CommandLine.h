#pragma once
// The simulator's command line: --adapter-link <path> [--control <path>] [--time-scale <factor>] [--log <file>]
// [--card-link <path> [--card-key <file>]].

#include <optional>
#include <string>

namespace machinesim {

struct CommandLine {
    std::string adapterLink;
    std::string control;
    std::string log;
    std::string cardLink;
    std::string cardKeyFile;
    std::optional<double> timeScale;

    // Empty on success, else what is wrong with the arguments.
    std::string parse(int argc, const char* const* argv);
    static const char* usage();
};

} // namespace machinesim
