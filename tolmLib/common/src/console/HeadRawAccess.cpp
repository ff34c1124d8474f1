// Raw board-register and head-memory access of a head's board: dumps of a run of words, and writes of a run of
// words counting up from a first value.

#include "console/Head.h"

#include "board/BoardAccess.h"
#include "board/CTolmArray.h"

#include <cstdio>
#include <memory>
#include <new>
#include <vector>

namespace tolm::console {
namespace {

// Selects the access call, the name shown in errors and, for dumps, the address labels. It travels
// as a plain int through dumpWords and writeWords.
enum Space { kBoardRegisters, kHeadWords, kHeadWords16 };

constexpr std::size_t kWordsPerLine = 8;

// Lets dumpWords hold a file or standard output in the same unique_ptr: a file is closed on every
// way out, while stdout stays open for the rest of the console.
struct FileCloser {
    void operator()(std::FILE* file) const
    {
        if (file && file != stdout)
            std::fclose(file);
    }
};

} // namespace

void Head::dumpTolm(std::int32_t address, std::int32_t count, const char* fileName)
{
    dumpWords("Head::dumpTolm", kBoardRegisters, address, count, fileName);
}

void Head::dumpHead(std::int32_t address, std::int32_t count, const char* fileName)
{
    dumpWords("Head::dumpHead", kHeadWords, address, count, fileName);
}

void Head::dumpHead16(std::uint32_t address, std::int32_t count, const char* fileName)
{
    // An address of 0x80000000 or more turns negative in this cast, and dumpWords then refuses it
    // as a bad parameter.
    dumpWords("Head::dumpHead16", kHeadWords16, static_cast<std::int32_t>(address), count, fileName);
}

// Reads all the words before opening the output, so a failed read neither creates the file nor
// adds a partial dump to it.
void Head::dumpWords(const char* operation, int space, std::int32_t address, std::int32_t count, const char* fileName)
{
    if (!isMapped()) {
        printNotMapped(operation);
        return;
    }
    if (address < 0 || count < 0) {
        std::printf("%s:error..............bad param\n", operation);
        std::fflush(stdout);
        return;
    }
    const bool boardRegisters = space == kBoardRegisters;
    // Serves both as the caller name handed to the board and as the call named in the error
    // message below.
    const char* caller = boardRegisters ? "tolmReadTolm" : space == kHeadWords ? "tolmReadHead" : "tolmReadHead16";
    std::vector<std::uint32_t> words;
    TolmStatus status = tolmFailure;
    CTolm* board = lookupBoard(tolmNum);
    try {
        // A very large count can fail to allocate here; that is caught and reported like a failed
        // read instead of ending the console.
        words.resize(static_cast<std::size_t>(count));
        // Without a board the status stays at failure, even for a count of 0.
        if (board && count == 0)
            status = tolmSuccess; // nothing to read: the dump is an empty line
        else if (board)
            status = boardRegisters ? board->readRegs(static_cast<std::uint32_t>(address), words.data(), count, caller)
                     : space == kHeadWords
                         ? board->readHead(static_cast<std::uint32_t>(address), words.data(), count, caller)
                         : board->readHead16(static_cast<std::uint32_t>(address), words.data(), count, caller);
    } catch (const std::bad_alloc&) {
        status = tolmMemoryError;
    }
    if (status != tolmSuccess) {
        std::printf("%s:error..........%s()\n", operation, caller);
        std::fflush(stdout);
        return;
    }
    // Append mode keeps earlier dumps in the file, each new one following the last. No name means
    // standard output.
    std::unique_ptr<std::FILE, FileCloser> out(fileName ? std::fopen(fileName, "a+") : stdout);
    if (!out) {
        std::printf("Error creating file: %s\n", fileName);
        std::fflush(stdout);
        return;
    }
    // Board registers are labelled by byte address, head memory by word address.
    const std::uint32_t labelStep = boardRegisters ? 4 : 1;
    for (std::size_t i = 0; i < words.size(); ++i) {
        // The line break comes before each label, not after the words, so a dump opens with a line
        // break and the one after the loop ends the last line.
        if (i % kWordsPerLine == 0)
            std::fprintf(out.get(),
                         "\n%.04x:", static_cast<std::uint32_t>(address) + labelStep * static_cast<std::uint32_t>(i));
        std::fprintf(out.get(), " %.08x", words[i]);
    }
    std::fprintf(out.get(), "\n");
    std::fflush(out.get());
}

void Head::writeTolm(std::int32_t address, std::uint32_t data, std::int32_t numWrites, std::uint32_t dataInc)
{
    writeWords("Head::writeTolm", kBoardRegisters, address, data, numWrites, dataInc);
}

void Head::writeHead(std::int32_t address, std::uint32_t data, std::int32_t numWrites, std::uint32_t dataInc)
{
    writeWords("Head::writeHead", kHeadWords, address, data, numWrites, dataInc);
}

void Head::writeHead16(std::int32_t address, std::uint32_t data, std::int32_t numWrites, std::uint32_t dataInc)
{
    writeWords("Head::writeHead16", kHeadWords16, address, data, numWrites, dataInc);
}

// Builds the whole run in memory and sends it in one call. Data 0x10 with dataInc 2 and three
// writes sends 0x10, 0x12, 0x14. Success prints nothing.
void Head::writeWords(const char* operation, int space, std::int32_t address, std::uint32_t data,
                      std::int32_t numWrites, std::uint32_t dataInc)
{
    if (!isMapped()) {
        printNotMapped(operation);
        return;
    }
    if (address < 0) {
        std::printf("%s:error..............bad addrOffset\n", operation);
        std::fflush(stdout);
        return;
    }
    const char* caller = space == kBoardRegisters ? "tolmWriteTolm"
                         : space == kHeadWords    ? "tolmWriteHead"
                                                  : "tolmWriteHead16";
    TolmStatus status = tolmFailure;
    try {
        // A numWrites of zero or less still writes one word, so the vector is never empty.
        std::vector<std::uint32_t> words(static_cast<std::size_t>(numWrites < 1 ? 1 : numWrites));
        for (std::size_t i = 0; i < words.size(); ++i)
            words[i] = data + static_cast<std::uint32_t>(i) * dataInc; // wraps at 32 bits
        const auto at = static_cast<std::uint32_t>(address);
        const auto n = static_cast<std::int32_t>(words.size());
        CTolm* board = lookupBoard(tolmNum);
        // The 16-bit write goes by board number and does not use the looked-up board; the other
        // two need that pointer, and without it the status stays at failure.
        if (space == kHeadWords16)
            status = tolmWriteHead16(tolmNum, at, words.data(), static_cast<u32>(n));
        else if (board)
            status = space == kBoardRegisters
                         ? board->writeRegs(at, words.data(), n, caller)
                         : board->writeHead(at, words.data(), static_cast<std::uint32_t>(n), caller);
    } catch (const std::bad_alloc&) {
        status = tolmMemoryError;
    }
    if (status != tolmSuccess) {
        std::printf("%s:error..........%s()\n", operation, caller);
        std::fflush(stdout);
    }
}

} // namespace tolm::console
