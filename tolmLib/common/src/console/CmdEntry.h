#pragma once
// One row of a console command table. The layout is plain C because extension libraries hand their own
// tables over in this form.

#include "console/CorvaneExtension.h"

#include <cstdint>

namespace tolm::console {

using CmdHandler = ::CmdHandler;
using CmdEntry = ::CmdEntry;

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

} // namespace tolm::console
