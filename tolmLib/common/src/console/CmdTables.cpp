#include "console/CmdEntry.h"

#include <cstdio>
#include <cstring>

namespace tolm::console {

bool CmdTables::append(const CmdEntry* table, int rows, const char* title)
{
    if (count >= kSlots)
        return false;
    tables[count] = table;
    rowCounts[count] = rows;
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

int notBuiltYet(char* cmdText, int*, char**)
{
    const char* name = cmdText ? cmdText : "";
    while (*name == ' ' || *name == '\t')
        ++name;
    const std::size_t length = std::strcspn(name, " \t");
    std::printf("%.*s: not built yet\n", static_cast<int>(length), name);
    return 0;
}

} // namespace tolm::console
