/*
 * Builds the process's single console object, keeps its sixteen Head slots and turns the text of a
 * command line into a table row plus arguments. The first call of corvane() loads the extension
 * libraries and registers the motion table. findCmd then walks the tables that help lists, in
 * registration order, so an earlier row wins over a later one that also matches. Heads are made on
 * the first slot access, and the head lookups and validators all go through headSlot.
 */
#include "console/Corvane.h"

#include "console/ArgDecode.h"
#include "console/ConsoleFlags.h"
#include "console/HardwareLocks.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

namespace tolm::console {

Corvane::Corvane() : dialog_(std::make_unique<StreamDialog>(stdin)), input_(stdin)
{
}

Corvane::~Corvane() = default;

// The static's initializer runs once, even with several threads calling. Nothing it runs may call
// corvane() again, because re-entering the initialization is undefined behaviour.
Corvane* corvane()
{
    // Never destroyed: handlers and threads may reach the console until the process ends.
    static Corvane* const instance = [] {
        auto* console = new Corvane();
        console->loadExtensionDlls();
        if (console->motionLibraryLoaded)
            cmdTables().append(kz4CmdTable, kz4CmdTableRows, kKz4TableTitle);
        console->settings.unloadOptionsEnabled = 1;
        return console;
    }();
    return instance;
}

void Corvane::createHeads()
{
    heads_ = std::make_unique<std::array<std::unique_ptr<Head>, kHeadSlots>>();
    for (auto& slot : *heads_)
        slot = std::make_unique<Head>(settings.printResDpi);
}

// Does nothing before the heads exist. Otherwise every Head is replaced, so a Head pointer
// obtained earlier dangles afterwards.
void Corvane::resetHeads()
{
    if (!heads_)
        return;
    // Each Head's own threads first: they take the hardware lock for every sample.
    for (auto& slot : *heads_)
        if (slot)
            slot->records.stopAll();
    // Held across the whole swap, so code that takes the same lock can't meet a slot that is
    // momentarily empty.
    std::unique_lock lock(hardwareLock());
    for (auto& slot : *heads_) {
        // Destroys the old Head before its successor is constructed; assignment alone would have
        // both alive at once.
        slot.reset();
        slot = std::make_unique<Head>(settings.printResDpi);
    }
}

Head* Corvane::headSlot(int number)
{
    if (number < 1 || number > kHeadSlots)
        return nullptr;
    if (!heads_)
        createHeads();
    // Slot numbers start at 1 and the array at 0, so slot 16 is element 15.
    return (*heads_)[static_cast<std::size_t>(number - 1)].get();
}

// Searches slots 1 to 16 in order; if two heads share a print bar and position, the lower slot is
// returned.
Head* Corvane::head(int printBar, int headPos)
{
    for (int number = 1; number <= kHeadSlots; ++number) {
        Head* candidate = headSlot(number);
        if (candidate && candidate->printBar == printBar && candidate->headPos == headPos)
            return candidate;
    }
    return nullptr;
}

bool Corvane::validatePbHdWfm(const char* who, int printBar, int headPos, int waveform)
{
    if (head(printBar, headPos) && waveform >= 1 && waveform <= 4)
        return true;
    std::printf("%s:error.....pbNum(%d), or hdPos(%d), or wfm(%d) invalid\n", who, printBar, headPos, waveform);
    return false;
}

bool Corvane::validatePbHd(const char* who, int printBar, int headPos)
{
    if (head(printBar, headPos))
        return true;
    std::printf("%s:error.....pbNum(%d) or hdPos(%d) invalid\n", who, printBar, headPos);
    return false;
}

bool Corvane::getValidHead(const char* who, int printBar, int headPos, Head** found)
{
    *found = head(printBar, headPos);
    if (*found)
        return true;
    // Repeats the failed search only to print the message and return false; *found is already
    // null.
    return validatePbHd(who, printBar, headPos);
}

namespace {

const char* skipBlanks(const char* text)
{
    while (*text == ' ' || *text == '\t')
        ++text;
    return text;
}

// A row matches when the text begins with its whole name followed by the end or a blank (not a TAB or a
// comma); a one-character name matches every text that begins with it.
bool rowMatches(const CmdEntry& row, const char* text)
{
    if (!row.name)
        return false;
    const std::size_t n = std::strlen(row.name);
    if (n == 0 || std::strncmp(text, row.name, n) != 0)
        return false;
    // strncmp has matched n characters, so text[n] is at most the terminator. A row "help" takes
    // "help" and "help 2" but not "helpAll"; a row "<" takes "<a.tolm".
    return text[n] == '\0' || text[n] == ' ' || n == 1;
}

const CmdEntry* rowNamed(const char* name)
{
    CmdTables& registry = cmdTables();
    for (int slot = 0; slot < registry.count; ++slot) {
        if (!registry.tables[slot])
            continue;
        for (int row = 0; row < registry.rowCounts[slot]; ++row)
            if (rowMatches(registry.tables[slot][row], name))
                return &registry.tables[slot][row];
    }
    return nullptr;
}

} // namespace

// Null covers an empty line, a # comment, too many arguments and an unknown command; only the last
// prints its message here. The line must be writable, since the arguments are split inside it.
const CmdEntry* Corvane::findCmd(char* line, int* argc, char** argv)
{
    *argc = 0;
    if (!line || !*line)
        return nullptr;
    char* text = const_cast<char*>(skipBlanks(line));
    if (!*text || *text == '#')
        return nullptr;

    CmdTables& registry = cmdTables();
    for (int slot = 0; slot < registry.count; ++slot) {
        if (!registry.tables[slot])
            continue;
        for (int row = 0; row < registry.rowCounts[slot]; ++row) {
            const CmdEntry& entry = registry.tables[slot][row];
            if (!rowMatches(entry, text))
                continue;
            // Only the text after the name is split, so argv holds no command name.
            if (!tokenizeArgs(text + std::strlen(entry.name), argc, argv))
                return nullptr;
            return &entry;
        }
    }

    // A line that names a print-script or script file runs it.
    // A print script needs the motion library; without its row the line is unknown.
    const CmdEntry* fallback = nullptr;
    if (motionLibraryLoaded && std::strstr(line, ".kvq"))
        fallback = rowNamed("kvqPrint");
    else if (std::strstr(line, ".tolm"))
        fallback = rowNamed("<");
    if (fallback) {
        // Here the whole line is split, so for "setup.tolm 5" the file name itself becomes the
        // first argument of the "<" row.
        if (!tokenizeArgs(line, argc, argv))
            return nullptr;
        return fallback;
    }
    std::printf("unknown:%s\n", line);
    return nullptr;
}

int Corvane::help(char*, int* argc, char** argv)
{
    char* substring = nullptr;
    std::int32_t level = 1;
    if (!decodeArgList("Corvane::help", *argc, argv, 0, {optText(substring), optInt(level)}))
        return -1;
    // Levels below 1 count as 1; rows with a higher level than the one asked for stay hidden.
    if (level < 1)
        level = 1;
    std::printf("Valid command list:\n");
    std::string filter;
    if (substring) {
        filter = substring;
        // Both sides are lowered, so the filter ignores case. The unsigned char cast is needed
        // because tolower is undefined for negative values other than EOF.
        for (char& c : filter)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    CmdTables& registry = cmdTables();
    for (int slot = 0; slot < registry.count; ++slot) {
        if (!registry.tables[slot] || registry.rowCounts[slot] < 1)
            continue;
        const char* title = registry.titles[slot] ? registry.titles[slot] : "";
        bool bannerShown = false;
        for (int row = 0; row < registry.rowCounts[slot]; ++row) {
            const CmdEntry& entry = registry.tables[slot][row];
            if (entry.level > level)
                continue;
            if (substring) {
                std::string name = entry.name ? entry.name : "";
                for (char& c : name)
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                if (name.find(filter) == std::string::npos)
                    continue;
            }
            // The banner waits for the first row that passes both filters, so a table with nothing
            // to list shows no title.
            if (*title && !bannerShown) {
                std::printf("#################### %s ####################\n", title);
                bannerShown = true;
            }
            std::printf("%s%s\n", entry.name ? entry.name : "", entry.usage ? entry.usage : "");
        }
    }
    // Aliases appear only in the unfiltered list, and only when some are defined.
    if (substring || aliases_.empty())
        return 0;
    std::printf("#################### %s ####################\n", "aliases");
    listAliases();
    return 0;
}

// Changes input_ alone and leaves the current dialog in place. To get a default dialog on the new
// stream, call setDialog with null afterwards.
void Corvane::setInput(std::FILE* input)
{
    input_ = input ? input : stdin;
}

void Corvane::setDialog(std::unique_ptr<ConsoleDialog> dialog)
{
    dialog_ = dialog ? std::move(dialog) : std::make_unique<StreamDialog>(input_);
}

} // namespace tolm::console
