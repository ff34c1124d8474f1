/*
 * Reads the program's arguments into the fields of CommandLine and reports the first problem as
 * text. parse goes through the arguments once from left to right, checking each value as it comes,
 * and tests the rules between options only after the loop, since options may come in any order. A
 * repeated option overwrites its earlier value, except --set, whose settings pile up in order.
 */
#include "CommandLine.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace machinesim {

const char* CommandLine::usage()
{
    return "usage: machine-sim --adapter-link <path> [--control <path>] [--time-scale <factor> | --manual-time]"
           " [--log <file> [--log-max-bytes <n>]] [--card-link <path> [--card-key <file>]] [--board-link <file>]"
           " [--dot-link <file>] [--measure-link <path>] [--set <name>=<value>]...\n"
           "       machine-sim --help";
}

std::string CommandLine::parse(int argc, const char* const* argv)
{
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        // Ends the parsing at once, so the required options may be missing. A mistake further left
        // has already been reported by then.
        if (arg == "--help" || arg == "-h") {
            help = true;
            return {};
        }
        // Takes no value and must match exactly: "--manual-time=1" goes on to the option names and
        // ends as unknown.
        if (arg == "--manual-time") {
            manualTime = true;
            continue;
        }
        std::string value;
        std::string_view name = arg;
        // Cuts at the first equals sign only, so "--set=speed=5" gives the name --set and the
        // value "speed=5".
        if (auto eq = arg.find('='); eq != std::string_view::npos && arg.substr(0, 2) == "--") {
            name = arg.substr(0, eq);
            value = std::string(arg.substr(eq + 1));
        } else if (arg.substr(0, 2) == "--") {
            if (i + 1 >= argc)
                return std::string(arg) + " needs a value";
            // The next argument is taken whatever it looks like, even if it starts with dashes.
            value = argv[++i];
        } else {
            return "unexpected argument " + std::string(arg);
        }
        if (name == "--adapter-link") {
            adapterLink = value;
        } else if (name == "--control") {
            control = value;
        } else if (name == "--log") {
            log = value;
        } else if (name == "--card-link") {
            cardLink = value;
        } else if (name == "--measure-link") {
            measureLink = value;
        } else if (name == "--board-link") {
            boardLink = value;
        } else if (name == "--dot-link") {
            dotLink = value;
        } else if (name == "--set") {
            const auto eq = value.find('=');
            if (eq == std::string::npos || eq == 0)
                return "--set needs <name>=<value>, not " + value;
            const std::string number = value.substr(eq + 1);
            char* end = nullptr;
            // Overflow shows only as ERANGE in errno, so an old error must be cleared first. Base
            // 10 means that "0x10" stops at the x and is refused, unlike in the control command.
            errno = 0;
            const long long v = std::strtoll(number.c_str(), &end, 10);
            if (number.empty() || *end != '\0' || errno == ERANGE)
                return "--set " + value.substr(0, eq) + " needs a whole number, not \"" + number + "\"";
            settings.emplace_back(value.substr(0, eq), static_cast<std::int64_t>(v));
        } else if (name == "--card-key") {
            cardKeyFile = value;
        } else if (name == "--log-max-bytes") {
            char* end = nullptr;
            const unsigned long long bytes = std::strtoull(value.c_str(), &end, 10);
            // strtoull accepts a minus sign and wraps around, so "-1" would become a huge limit
            // without the test of the first character.
            if (value.empty() || *end != '\0' || value[0] == '-' || bytes < 1024)
                return "--log-max-bytes needs a whole number of at least 1024, not " + value;
            logMaxBytes = bytes;
        } else if (name == "--time-scale") {
            char* end = nullptr;
            const double scale = std::strtod(value.c_str(), &end);
            // strtod reads "inf" and "nan" as numbers, which isfinite keeps out.
            if (value.empty() || *end != '\0' || !std::isfinite(scale) || scale <= 0)
                return "--time-scale needs a positive number, not " + value;
            timeScale = scale;
        } else {
            return "unknown option " + std::string(name);
        }
        // Catches forms like "--log="; the numeric options and --set have already refused an empty
        // value with their own message.
        if (value.empty())
            return std::string(name) + " needs a non-empty value";
    }
    if (adapterLink.empty())
        return "--adapter-link is required";
    if (!cardKeyFile.empty() && cardLink.empty())
        return "--card-key needs --card-link";
    // timeScale is an optional, so even an explicit factor of 1 counts as given and conflicts.
    if (manualTime && timeScale)
        return "--manual-time and --time-scale exclude each other";
    return {};
}

} // namespace machinesim
