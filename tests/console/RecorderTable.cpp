/*
 * Provides console commands that log their calls instead of doing work, so tests can check what
 * executeCmdLine dispatches. The handlers append to the one list behind recorded(), and two of
 * them also raise a global flag, which nothing here resets.
 */
#include "RecorderTable.h"

#include "console/CmdEntry.h"
#include "console/ConsoleFlags.h"
#include "console/Corvane.h"

#include <cstring>

namespace tolm::console::test {
namespace {

int record(char* cmdText, int* argc, char** argv)
{
    Recorded entry;
    const char* name = cmdText;
    while (*name == ' ' || *name == '\t')
        ++name;
    entry.name.assign(name, std::strcspn(name, " \t"));
    // A null argument becomes nullopt, which keeps it distinct from an empty string.
    for (int i = 0; i < *argc; ++i)
        entry.argv.push_back(argv[i] ? std::optional<std::string>(argv[i]) : std::nullopt);
    recorded().push_back(entry);
    return 0;
}

int raiseAbort(char* cmdText, int* argc, char** argv)
{
    record(cmdText, argc, argv);
    abortFlag.store(1);
    return 0;
}

int raiseStop(char* cmdText, int* argc, char** argv)
{
    record(cmdText, argc, argv);
    stopFlag.store(1);
    return 0;
}

const CmdEntry recorderTable[] = {
    {"rec", " <anything>", &record, 1},
    {"rec2", " <anything>", &record, 1},
    {"raiseAbort", "", &raiseAbort, 1},
    {"raiseStop", "", &raiseStop, 1},
};

} // namespace

std::vector<Recorded>& recorded()
{
    static std::vector<Recorded> calls;
    return calls;
}

void useRecorder()
{
    // The static initialiser appends the table once per process, however often this is called; the
    // list is cleared every time.
    static const bool registered = cmdTables().append(recorderTable, 4, "Recorder");
    (void)registered;
    recorded().clear();
}

std::vector<Recorded> runRecorded(const std::string& line)
{
    useRecorder();
    corvane()->executeCmdLine(line.c_str(), false);
    return recorded();
}

} // namespace tolm::console::test
