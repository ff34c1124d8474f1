#pragma once
// The frames the per-head commands share: decode "<pBarNum>, <hdPos>, ...", validate the pair, and hand the rest
// to a Head operation.

#include "console/ArgDecode.h"
#include "console/Corvane.h"
#include "console/Head.h"

#include <cstdint>

namespace tolm::console {

// The commands "<pBarNum>, <hdPos>, <filename>" (nameRequired) and "<pBarNum>, <hdPos> [,<filename>]" that hand
// the file to a Head operation.
template <void (Head::*Operation)(const char*)>
int headFileCommand(Corvane& console, const char* who, bool nameRequired, int argc, char** argv)
{
    std::int32_t printBarNum = 0, headPosition = 0;
    char* fileName = nullptr;
    const bool decoded = nameRequired ? decodeArgList(who, argc, argv, 3,
                                                      {reqInt(printBarNum), reqInt(headPosition), reqText(fileName)})
                                      : decodeArgList(who, argc, argv, 2,
                                                      {reqInt(printBarNum), reqInt(headPosition), optText(fileName)});
    if (!decoded || !console.validatePbHd(who, printBarNum, headPosition))
        return -1;
    (console.head(printBarNum, headPosition)->*Operation)(fileName);
    return 0;
}

// The commands "<pBarNum>, <hdPos>, <firstJet>, <lastJet>, <jetInc>, <value>" that set a range of a per-jet table.
template <void (Head::*Operation)(std::int32_t, std::int32_t, std::int32_t, std::int32_t)>
int headRangeCommand(Corvane& console, const char* who, int argc, char** argv)
{
    std::int32_t printBarNum = 0, headPosition = 0, first = 0, last = 0, inc = 0, value = 0;
    if (!decodeArgList(who, argc, argv, 6,
                       {reqInt(printBarNum), reqInt(headPosition), reqInt(first), reqInt(last), reqInt(inc),
                        reqInt(value)}))
        return -1;
    if (!console.validatePbHd(who, printBarNum, headPosition))
        return -1;
    (console.head(printBarNum, headPosition)->*Operation)(first, last, inc, value);
    return 0;
}

// The mapped Head of a validated pair, or null after the operation's not-mapped message.
Head* mappedHead(Head* found, const char* operation);

// The mapped Head of a validated pair with its misc record read and jetNum (from 1) within its jets, or null
// after the operation's message.
Head* mappedHeadWithJet(Head* found, const char* operation, std::int32_t jetNum);

} // namespace tolm::console
