// Line execution: a line is split into commands at ';', aliases are expanded before lookup, and each
// command is echoed and run. Pending texts form a stack of levels: the line, then each alias body that
// still has commands of an enclosing level waiting behind it.

#include "console/ConsoleFlags.h"
#include "console/Corvane.h"
#include "console/DepthGuard.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <string>

namespace tolm::console {
namespace {

struct Level {
    std::string text;         // worked on in place: command ends become string ends
    std::size_t current = 0;  // start of the current command text
    bool hasRemainder = true; // false once the last command of this text has run
};

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Splits the first command off at its ';' (a ';' inside quotes separates as well). Returns the offset of
// the remainder, or npos when only separators follow.
std::size_t splitFirstCommand(std::string& text, std::size_t start)
{
    const std::size_t semicolon = text.find(';', start);
    if (semicolon == std::string::npos)
        return std::string::npos;
    std::size_t at = semicolon;
    while (at < text.size() && (text[at] == ';' || isBlank(text[at])))
        text[at++] = '\0';
    if (at >= text.size() || text[at] == '\0')
        return std::string::npos;
    return at;
}

bool aliasMatches(const Alias& alias, const char* command)
{
    const std::size_t n = alias.name.size();
    if (n == 0 || std::strncmp(command, alias.name.c_str(), n) != 0)
        return false;
    return command[n] == '\0' || command[n] == ' ';
}

} // namespace

void Corvane::executeCmdLine(const char* line, bool echo)
{
    // Only the outermost line starts with clear flags. A line run inside a command (a script line) would
    // otherwise drop an interrupt the operator gave between two lines, and the script would go on; a flag
    // set by a command has already ended every enclosing line before a new inner line can start.
    if (lineDepth_ == 0)
        clearLineFlags();
    if (!line)
        return;
    DepthGuard depth(lineDepth_);
    std::deque<Level> levels;
    levels.push_back(Level{line, 0, true});
    int expansions = 0;

    // Drops finished levels; false when none is left.
    auto advance = [&levels]() {
        while (!levels.empty() && !levels.back().hasRemainder)
            levels.pop_back();
        return !levels.empty();
    };

    while (!levels.empty()) {
        Level& level = levels.back();
        char* text = level.text.data() + level.current;
        while (isBlank(*text))
            ++text;
        if (*text == '\0' || *text == '#') {
            level.hasRemainder = false; // a comment runs to the end of its text, ';'s included
            if (!advance())
                return;
            continue;
        }

        char* command = level.text.data() + level.current;
        std::size_t remainder = std::string::npos;
        const bool aliasDefinition = std::strncmp(text, "alias ", 6) == 0;
        if (!aliasDefinition)
            remainder = splitFirstCommand(level.text, static_cast<std::size_t>(text - level.text.data()));

        if (!aliasDefinition) {
            const Alias* match = nullptr;
            for (const Alias& alias : aliases_)
                if (aliasMatches(alias, text)) {
                    match = &alias;
                    break;
                }
            if (match) {
                const std::string name = match->name;
                std::string body = match->body;
                if (++expansions > kMaxAliasExpansions ||
                    (remainder != std::string::npos && static_cast<int>(levels.size()) >= kMaxAliasLevels)) {
                    std::printf("Corvane::executeCmdLine:error.....alias nesting too deep: %s\n", name.c_str());
                    return;
                }
                removeAliasArgParams(name);
                if (std::strlen(text) > name.size())
                    setAliasArgParams(text + name.size(), name);
                if (remainder != std::string::npos) {
                    level.current = remainder;
                    levels.push_back(Level{std::move(body), 0, true});
                } else {
                    level.text = std::move(body);
                    level.current = 0;
                    level.hasRemainder = true;
                }
                continue;
            }
        }

        const std::string echoText = command;
        int argc = 0;
        char* argv[kMaxArgs + 1] = {};
        const CmdEntry* entry = findCmd(command, &argc, argv);
        if (echo)
            std::printf(">%s\n", echoText.c_str());
        if (entry && entry->handler)
            entry->handler(command, &argc, argv);

        // The handler may have run lines of its own; this level is still ours.
        Level& after = levels.back();
        if (remainder == std::string::npos)
            after.hasRemainder = false;
        else
            after.current = remainder;
        if (!advance())
            return;
        if (lineMustEnd())
            return;
    }
}

} // namespace tolm::console
