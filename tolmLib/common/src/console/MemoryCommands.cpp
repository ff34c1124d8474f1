// Raw access to board registers and head memory: reads into the accumulator, runs of writes, hexadecimal
// dumps, the register-module dump, and sleepMs. Every range check is made in 64 bits with the count as
// typed, so no count can wrap an address past the end of its space.

#include "console/ArgDecode.h"
#include "console/Corvane.h"

#include "board/CTolmArray.h"
#include "clock/Clock.h"

#include <algorithm>
#include <sched.h>
#include <vector>

namespace tolm::console {

namespace {

constexpr std::uint32_t kRegisterBound = 0x100000;
constexpr std::uint32_t kHeadBound = 0x1000000;
// Words read per request of a dump.
constexpr std::int64_t kDumpChunkWords = 4096;

enum class Space { Registers, Head32, Head16 };

std::uint32_t boundOf(Space space)
{
    return space == Space::Registers ? kRegisterBound : kHeadBound;
}

bool addressInRange(const char* who, std::uint32_t address, std::uint32_t bound)
{
    if (address < bound)
        return true;
    std::printf("%s:error.....address out of range 0x%08X S/B < 0x%08X\n", who, address, bound);
    std::fflush(stdout);
    return false;
}

bool finalAddressInRange(const char* who, std::uint32_t address, std::int64_t count, std::uint32_t bound)
{
    const std::int64_t end = static_cast<std::int64_t>(address) + 4 * count;
    if (end <= static_cast<std::int64_t>(bound))
        return true;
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
    if (kind == Space::Head16 && !addressInRange(who, address, boundOf(kind)))
        return -1;
    if (!validatePbHd(who, printBarNum, headPosition))
        return -1;
    if (kind != Space::Head16 && !addressInRange(who, address, boundOf(kind)))
        return -1;
    Head* h = head(printBarNum, headPosition);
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

int Corvane::dumpHead16(char*, int* argc, char** argv)
{
    const char* who = "Corvane::dumpHead16";
    std::int32_t printBarNum = 0, headPosition = 0, addressArg = 0, sizeWords = -1;
    char* fileName = nullptr;
    if (!decodeArgList(who, *argc, argv, 3,
                       {reqInt(printBarNum), reqInt(headPosition), reqInt(addressArg), optInt(sizeWords),
                        optText(fileName)}))
        return -1;
    if (!validatePbHd(who, printBarNum, headPosition))
        return -1;
    if (sizeWords < 0)
        sizeWords = 1;
    const auto address = static_cast<std::uint32_t>(addressArg);
    if (!addressInRange(who, address, kHeadBound) || !finalAddressInRange(who, address, sizeWords, kHeadBound))
        return -1;
    head(printBarNum, headPosition)->dumpHead16(address, sizeWords, fileName);
    return 0;
}

int Corvane::dumpDebugRegsToFile(char*, int* argc, char** argv)
{
    const char* who = "Corvane::dumpDebugRegsToFile";
    std::int32_t printBarNum = 0, headPosition = 0;
    char* fileName = nullptr;
    if (!decodeArgList(who, *argc, argv, 3, {reqInt(printBarNum), reqInt(headPosition), reqText(fileName)}))
        return -1;
    if (!validatePbHd(who, printBarNum, headPosition))
        return -1;
    tolmDumpDebugRegsToFile(head(printBarNum, headPosition)->tolmNum, fileName);
    return 0;
}

int Corvane::sleepMs(char*, int* argc, char** argv)
{
    std::int32_t ms = 0;
    if (!decodeArgList("Corvane::sleepMs", *argc, argv, 0, {optInt(ms)}))
        return -1;
    // The timer resolution of the original platform needs no raising here: the clock sleeps to the millisecond.
    if (ms > 0)
        wax::Clock::instance().sleepMs(ms);
    else
        sched_yield();
    return 0;
}

void Head::dumpHead16(std::uint32_t address, std::int32_t sizeWords, const char* fileName)
{
    if (!isMapped()) {
        printNotMapped("Head::dumpHead16");
        return;
    }
    std::vector<std::uint32_t> words(static_cast<std::size_t>(std::max<std::int32_t>(sizeWords, 0)));
    for (std::int64_t done = 0; done < sizeWords; done += kDumpChunkWords) {
        const auto count = static_cast<u32>(std::min<std::int64_t>(kDumpChunkWords, sizeWords - done));
        if (tolmReadHead16(tolmNum, address + static_cast<std::uint32_t>(done), words.data() + done, count) !=
            tolmSuccess) {
            std::printf("Head::dumpHead16:error..........tolmReadHead16()\n");
            std::fflush(stdout);
            return;
        }
    }
    printMemoryDump(address, 1, words.data(), sizeWords, fileName);
}

void printMemoryDump(std::uint32_t address, std::uint32_t labelStep, const std::uint32_t* words, std::int32_t count,
                     const char* fileName)
{
    std::FILE* out = stdout;
    if (fileName && *fileName) {
        out = std::fopen(fileName, "a+");
        if (!out) {
            std::printf("Error creating file: %s\n", fileName);
            std::fflush(stdout);
            return;
        }
    }
    for (std::int32_t i = 0; i < count; ++i) {
        if (i % 8 == 0)
            std::fprintf(out, "\n%.04x:", address + static_cast<std::uint32_t>(i) * labelStep);
        std::fprintf(out, " %.08x", words[i]);
    }
    std::fprintf(out, "\n");
    if (out != stdout)
        std::fclose(out);
    else
        std::fflush(stdout);
}

} // namespace tolm::console
