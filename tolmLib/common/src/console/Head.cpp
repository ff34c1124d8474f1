#include "console/Head.h"

#include "heads/HeadExportFrame.h"

#include <cstdio>

namespace tolm::console {

void printNotMapped(const char* operation)
{
    std::printf("%s:error..............tolm not mapped for this head\n", operation);
}

bool Head::refreshMiscInfo(const char* caller)
{
    CHead* head = lookupHead(tolmNum);
    if (!head)
        return false;
    return head->getHcdMiscInfo(&miscInfo, caller) == tolmSuccess;
}

void Head::getSerialNumber(char** text)
{
    if (!isMapped()) {
        printNotMapped("Head::getSerialNumber");
        return;
    }
    refreshMiscInfo("Head::getSerialNumber");   // a failed refresh keeps the cached number
    *text = miscInfo.serial;
}

} // namespace tolm::console
