// Raw access to board registers and head memory: reads into the accumulator, runs of writes, hexadecimal
// dumps, the register-module dump, and sleepMs. Every range check is made in 64 bits with the count as
// typed, so no count can wrap an address past the end of its space.

#include "console/ArgDecode.h"
#include "console/ConsoleFlags.h"
#include "console/Corvane.h"

#include "board/CTolmArray.h"
#include "clock/Clock.h"

#include <algorithm>
#include <sched.h>
#include <vector>

namespace tolm::console {

namespace {

// Both bounds are exclusive byte addresses. The last register word sits at 0xFFFFC, because its
// end, 0x100000, may equal the bound but not pass it.
constexpr std::uint32_t kRegisterBound = 0x100000;
constexpr std::uint32_t kHeadBound = 0x1000000;

// The enum is local to this file, so the Corvane helpers take it as a plain int and cast it back.
// A new space needs a case in each of their switches and a bound in boundOf.
enum class Space { Registers, Head32, Head16 };

std::uint32_t boundOf(Space space)
{
    return space == Space::Registers ? kRegisterBound : kHeadBound;
}

// Tests the start address only. Callers cast the typed signed number to unsigned first, so -4
// arrives as 0xFFFFFFFC and is refused here instead of passing as a small value.
bool addressInRange(const char* who, std::uint32_t address, std::uint32_t bound)
{
    if (address < bound)
        return true;
    std::printf("%s:error.....address out of range 0x%08X S/B < 0x%08X\n", who, address, bound);
    std::fflush(stdout);
    return false;
}

// Counts four bytes per word in every space. The end is one past the last byte, so it may equal
// the bound: registers from 0xFFFF8 with count 2 end at 0x100000 and pass, while count 3 ends at
// 0x100004 and fails. A count of zero or less never fails here, which is why callers also check
// the start address.
bool finalAddressInRange(const char* who, std::uint32_t address, std::int64_t count, std::uint32_t bound)
{
    const std::int64_t end = static_cast<std::int64_t>(address) + 4 * count;
    if (end <= static_cast<std::int64_t>(bound))
        return true;
    // The message has room for eight hex digits, so a larger end is shown as 0xFFFFFFFF. Address 0
    // with count 0x7FFFFFFF ends at 0x1FFFFFFFC, for example.
    const auto shown = static_cast<std::uint32_t>(std::min<std::int64_t>(end, 0xFFFFFFFF));
    std::printf("%s:error.....final address out of range 0x%08X S/B < 0x%08X\n", who, shown, bound);
    std::fflush(stdout);
    return false;
}

} // namespace

int Corvane::readMemoryWord(const char* who, int argc, char** argv, int space)
{
    const auto kind = static_cast<Space>(space);
    std::int32_t printBarNum = 0, headPosition = 0, addressArg = 0;
    if (!decodeArgList(who, argc, argv, 3, {reqInt(printBarNum), reqInt(headPosition), reqInt(addressArg)}))
        return -1;
    const auto address = static_cast<std::uint32_t>(addressArg);
    // 16-bit reads check the address before the head, the other two after it. The order only
    // decides which check refuses first when both arguments are wrong.
    if (kind == Space::Head16 && !addressInRange(who, address, boundOf(kind)))
        return -1;
    if (!validatePbHd(who, printBarNum, headPosition))
        return -1;
    if (kind != Space::Head16 && !addressInRange(who, address, boundOf(kind)))
        return -1;
    Head* h = head(printBarNum, headPosition);
    // The board number is used only for a mapped head. An unmapped head and a board that is not
    // found both end in -1 without a message from here.
    CTolm* board = h->isMapped() ? lookupBoard(h->tolmNum) : nullptr;
    if (!board)
        return -1;
    std::uint32_t value = 0;
    TolmStatus status = tolmSuccess;
    switch (kind) {
    case Space::Registers: status = board->readRegs(address, &value, 1, "tolmReadTolm"); break;
    case Space::Head32: status = board->readHead(address, &value, 1, "tolmReadHead"); break;
    case Space::Head16: status = board->readHead16(address, &value, 1, "tolmReadHead16"); break;
    }
    if (status != tolmSuccess)
        return -1;
    // The accumulator is touched only after a successful read, so a failed one leaves the earlier
    // value in place. Value and mode are set before storeAccParam, which takes no arguments.
    accI = value;
    accMode = 0;
    storeAccParam();
    return 0;
}

int Corvane::readTolm(char*, int* argc, char** argv)
{
    return readMemoryWord("Corvane::readTolm", *argc, argv, static_cast<int>(Space::Registers));
}

int Corvane::readHead(char*, int* argc, char** argv)
{
    return readMemoryWord("Corvane::readHead", *argc, argv, static_cast<int>(Space::Head32));
}

int Corvane::readHead16(char*, int* argc, char** argv)
{
    return readMemoryWord("Corvane::readHead16", *argc, argv, static_cast<int>(Space::Head16));
}

int Corvane::writeMemoryRun(const char* who, int argc, char** argv, int space)
{
    const auto kind = static_cast<Space>(space);
    std::int32_t printBarNum = 0, headPosition = 0, addressArg = 0, data = 0, numWrites = 0, dataInc = 0;
    if (!decodeArgList(who, argc, argv, 4,
                       {reqInt(printBarNum), reqInt(headPosition), reqInt(addressArg), reqInt(data), optInt(numWrites),
                        optInt(dataInc)}))
        return -1;
    const auto address = static_cast<std::uint32_t>(addressArg);
    // The count is checked as typed, before it is raised to 1 below. An omitted count is 0 here,
    // so the end equals the start address.
    if (!addressInRange(who, address, boundOf(kind)) || !finalAddressInRange(who, address, numWrites, boundOf(kind)))
        return -1;
    if (!validatePbHd(who, printBarNum, headPosition))
        return -1;
    // An omitted, zero or negative count means a single write.
    if (numWrites < 1)
        numWrites = 1;
    // Must come before the cast to unsigned below, where -1 would turn into a step of 0xFFFFFFFF.
    if (dataInc < 0)
        dataInc = 0;
    Head* h = head(printBarNum, headPosition);
    // The cast keeps the bit pattern, so typing -1 as data writes 0xFFFFFFFF.
    const auto word = static_cast<std::uint32_t>(data);
    const auto step = static_cast<std::uint32_t>(dataInc);
    switch (kind) {
    case Space::Registers: h->writeTolm(addressArg, word, numWrites, step); break;
    case Space::Head32: h->writeHead(addressArg, word, numWrites, step); break;
    case Space::Head16: h->writeHead16(addressArg, word, numWrites, step); break;
    }
    return 0;
}

int Corvane::writeTolm(char*, int* argc, char** argv)
{
    return writeMemoryRun("Corvane::writeTolm", *argc, argv, static_cast<int>(Space::Registers));
}

int Corvane::writeHead(char*, int* argc, char** argv)
{
    return writeMemoryRun("Corvane::writeHead", *argc, argv, static_cast<int>(Space::Head32));
}

int Corvane::writeHead16(char*, int* argc, char** argv)
{
    return writeMemoryRun("Corvane::writeHead16", *argc, argv, static_cast<int>(Space::Head16));
}

int Corvane::dumpMemory(const char* who, int argc, char** argv, int space)
{
    const auto kind = static_cast<Space>(space);
    // The size starts at -1 so that an omitted size can be told from an explicit 0, which head
    // memory treats differently.
    std::int32_t printBarNum = 0, headPosition = 0, addressArg = 0, sizeWords = -1;
    char* fileName = nullptr;
    if (!decodeArgList(who, argc, argv, 3,
                       {reqInt(printBarNum), reqInt(headPosition), reqInt(addressArg), optInt(sizeWords),
                        optText(fileName)}))
        return -1;
    if (!validatePbHd(who, printBarNum, headPosition))
        return -1;
    // Registers: at least one; head memory: an explicit 0 dumps nothing.
    if (kind == Space::Registers ? sizeWords < 1 : sizeWords < 0)
        sizeWords = 1;
    const auto address = static_cast<std::uint32_t>(addressArg);
    // Runs after the size has got its default, so the end counts the words really dumped. Register
    // address 0xFFFFC without a size becomes one word ending at 0x100000, which still fits.
    if (!addressInRange(who, address, boundOf(kind)) || !finalAddressInRange(who, address, sizeWords, boundOf(kind)))
        return -1;
    Head* h = head(printBarNum, headPosition);
    switch (kind) {
    case Space::Registers: h->dumpTolm(addressArg, sizeWords, fileName); break;
    case Space::Head32: h->dumpHead(addressArg, sizeWords, fileName); break;
    case Space::Head16: h->dumpHead16(address, sizeWords, fileName); break;
    }
    return 0;
}

int Corvane::dumpTolm(char*, int* argc, char** argv)
{
    return dumpMemory("Corvane::dumpTolm", *argc, argv, static_cast<int>(Space::Registers));
}

int Corvane::dumpHead(char*, int* argc, char** argv)
{
    return dumpMemory("Corvane::dumpHead", *argc, argv, static_cast<int>(Space::Head32));
}

int Corvane::dumpHead16(char*, int* argc, char** argv)
{
    return dumpMemory("Corvane::dumpHead16", *argc, argv, static_cast<int>(Space::Head16));
}

int Corvane::dumpDebugRegsToFile(char*, int* argc, char** argv)
{
    const char* who = "Corvane::dumpDebugRegsToFile";
    std::int32_t printBarNum = 0, headPosition = 0;
    char* fileName = nullptr;
    // The file name is required here, while the memory dumps take it as optional and pass on null
    // when it is missing.
    if (!decodeArgList(who, *argc, argv, 3, {reqInt(printBarNum), reqInt(headPosition), reqText(fileName)}))
        return -1;
    if (!validatePbHd(who, printBarNum, headPosition))
        return -1;
    tolmDumpDebugRegsToFile(head(printBarNum, headPosition)->tolmNum, fileName);
    return 0;
}

int Corvane::sleepMs(char*, int* argc, char** argv)
{
    // Without an argument the time stays 0, and zero or a negative time only yields the processor
    // once.
    std::int32_t ms = 0;
    if (!decodeArgList("Corvane::sleepMs", *argc, argv, 0, {optInt(ms)}))
        return -1;
    // The timer resolution of the original platform needs no raising here: the clock sleeps to the millisecond.
    if (ms > 0)
        sleepUnlessLineEnds(ms);
    else
        sched_yield();
    return 0;
}

} // namespace tolm::console
