/*
 * Fills parallel arrays, one slot per command table, in a registry built once on first use.
 */
#include "console/CmdEntry.h"

namespace tolm::console {

bool CmdTables::append(const CmdEntry* table, int rows, const char* title)
{
    if (count >= kSlots)
        return false;
    tables[count] = table;
    rowCounts[count] = rows;
    // A null title is stored as empty text, so titles of registered tables are never null.
    titles[count] = title ? title : "";
    ++count;
    return true;
}

CmdTables& cmdTables()
{
    static CmdTables registry = [] {
        CmdTables tables;
        tables.append(mainCmdTable, mainCmdTableRows, "");
        return tables;
    }();
    return registry;
}

} // namespace tolm::console
