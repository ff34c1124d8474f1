#pragma once
// One row of a console command table. The layout is plain C because extension libraries hand their own
// tables over in this form.

#include <cstdint>

namespace tolm::console {

// Command text, address of the argument count, argument vector; the result is not read by anyone.
using CmdHandler = int (*)(char* cmdText, int* argc, char** argv);

struct CmdEntry {
    const char* name;
    const char* usage;   // printed right behind the name by help; carries its own leading blank
    CmdHandler handler;
    std::int32_t level;  // help hides rows above the requested level; built-in rows are 1
};

// The registry of command tables, in registration order (also the order of lookup and of help).
struct CmdTables {
    static constexpr int kSlots = 20;
    int count = 0;
    const CmdEntry* tables[kSlots] = {};
    int rowCounts[kSlots] = {};
    const char* titles[kSlots] = {};

    // Appends a table; false when every slot is taken (never in practice: at most five are registered).
    bool append(const CmdEntry* table, int rows, const char* title);
};

// Slot 0 holds the main table from the first use on.
CmdTables& cmdTables();

extern const CmdEntry mainCmdTable[];
extern const int mainCmdTableRows;
extern const CmdEntry kz4CmdTable[];
extern const int kz4CmdTableRows;
inline constexpr const char* kKz4TableTitle = "Kz4 Printer commands";

// Handler of the rows whose command family is not built yet: prints "<name>: not built yet".
int notBuiltYet(char* cmdText, int* argc, char** argv);

} // namespace tolm::console
