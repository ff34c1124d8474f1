// The head's per-jet and per-row tables moved between text files and the head: norm values, jet delays, the
// jet mask, the autofire mask, the row spacing, the pattern RAM (as values or as NOTF address patterns) and the
// offset RAM, and the range operations on the jet mask and the autofire mask.

#include "console/HeadDataText.h"
#include "console/Head.h"

#include "heads/HeadAccess.h"
#include "heads/HeadExportFrame.h"

#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace tolm::console {
namespace {

// The word count the dump asks for on every board. It equals the larger of the two sizes
// patternRamWords can answer; the loads use that method instead.
constexpr std::size_t kPatternRamDumpWords = 4096;

// Lets an OutFile hold either an opened file or stdout, so the dump code can release both in the
// same way.
struct FileCloser {
    void operator()(std::FILE* file) const
    {
        // Closing stdout here would end the console's own output after the first dump that has no
        // file name.
        if (file && file != stdout)
            std::fclose(file);
    }
};
using OutFile = std::unique_ptr<std::FILE, FileCloser>;

// `text` brings its own leading dots, so callers choose how the message lines up. The flush makes
// the error appear at once even when stdout is buffered.
void printError(const char* operation, const char* text)
{
    std::printf("%s:error%s\n", operation, text);
    std::fflush(stdout);
}

void printOpenError(const char* operation, const char* fileName)
{
    std::printf("%s:file open error: %s\n", operation, fileName);
    std::fflush(stdout);
}

// The dump's destination: the named file, created or truncated, or standard output.
OutFile openDump(const char* operation, const char* fileName)
{
    // Callers must test the result: it is empty when the file could not be opened, and the message
    // has been printed by then.
    if (!fileName)
        return OutFile(stdout);
    OutFile out(std::fopen(fileName, "w"));
    if (!out)
        printOpenError(operation, fileName);
    return out;
}

// One number a line in a file; on standard output all on one line, each followed by a blank.
template <typename T>
void writeEntries(std::FILE* out, const std::vector<T>& values, const char* format, bool toFile)
{
    // `format` has to suit T, since fprintf cannot check it: "%d" for signed values and "%x" for
    // the unsigned pattern words. The values 3 and 4 become two lines in a file, and "3 4 "
    // followed by a line end on standard output.
    for (const T& v : values) {
        std::fprintf(out, format, v);
        std::fputs(toFile ? "\n" : " ", out);
    }
    if (!toFile)
        std::fputs("\n", out);
    // Standard output is not closed by OutFile, so without this flush the end of a dump could stay
    // in the buffer.
    std::fflush(out);
}

// Widens table bytes for printing with their sign: 0xFB becomes -5, not 251. It undoes lowBytes
// for values from -128 to 127.
std::vector<std::int32_t> signedBytes(const std::vector<std::uint8_t>& bytes)
{
    std::vector<std::int32_t> values(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i)
        values[i] = static_cast<std::int8_t>(bytes[i]);
    return values;
}

// Keeps the low eight bits of each entry, so -5 is stored as 0xFB. Entries outside a byte wrap
// without a message: 300 is stored as 44, and a later dump shows 44.
std::vector<std::uint8_t> lowBytes(const std::vector<std::int32_t>& values)
{
    std::vector<std::uint8_t> bytes(values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(values[i]);
    return bytes;
}

// Head counts are signed. A negative one cast directly would ask for an enormous vector; here it
// gives an empty table.
std::size_t tableSize(std::int32_t count)
{
    return count > 0 ? static_cast<std::size_t>(count) : 0;
}

// Walks first, first + inc, ... up to last; false (with the message) at the first jet outside 1..count, and for an
// increment that would never reach the end.
bool setRange(const char* operation, std::vector<std::int32_t>& list, std::int32_t first, std::int32_t last,
              std::int32_t inc, std::int32_t value)
{
    if (inc < 1) {
        std::printf("%s:error..............bad jetInc: %d S/B >= 1.\n", operation, inc);
        std::fflush(stdout);
        return false;
    }
    // The walk uses 64 bits because `j += inc` could overflow 32: from jet 5000 an increment of
    // 2147483647 simply passes `last` and ends the loop.
    const auto count = static_cast<std::int64_t>(list.size());
    // With first 1, last 10 and inc 4 this sets jets 1, 5 and 9. When first is greater than last
    // nothing is set and the result is still true, so the caller loads the list back unchanged.
    for (std::int64_t j = first; j <= last; j += inc) {
        // Jets before the bad one have already been changed in `list`. That does no harm, because
        // setTableRange drops the list on false and the head keeps its old table.
        if (j < 1 || j > count) {
            std::printf("%s:error..............bad jetNum: %lld S/B 1 to %lld.\n", operation, static_cast<long long>(j),
                        static_cast<long long>(count));
            std::fflush(stdout);
            return false;
        }
        list[static_cast<std::size_t>(j - 1)] = value;
    }
    return true;
}

// The `count` entries of the file a load names; nothing after the open error.
std::optional<std::vector<std::int32_t>> readTableFile(const char* operation, const char* fileName, std::int32_t count,
                                                       bool hexadecimal = false)
{
    // A name that cannot be opened gives nullopt, which the loads take as the sign to leave the
    // head alone.
    std::ifstream in(fileName);
    if (!in) {
        printOpenError(operation, fileName);
        return std::nullopt;
    }
    // Callers pass the entries to the library with `count` beside them, so they depend on a result
    // of exactly that length.
    return readEntryLines(in, tableSize(count), hexadecimal);
}

// Reads a table of `count` entries with `get` and writes it to the dump's destination; byte tables hold signed
// values.
template <typename T, typename Get>
void dumpTable(const char* operation, const char* fileName, std::size_t count, const char* getError, Get get,
               const char* format = "%d")
{
    // The table is read before the destination is opened, so a failed read does not truncate an
    // existing file.
    std::vector<T> values(count);
    if (get(values.data()) != tolmSuccess) {
        printError(operation, getError);
        return;
    }
    OutFile out = openDump(operation, fileName);
    if (!out)
        return;
    // Decided at compile time. Bytes go through signedBytes so that a stored 0xFF prints as -1;
    // wider types print as they were read.
    if constexpr (std::is_same_v<T, std::uint8_t>)
        writeEntries(out.get(), signedBytes(values), format, fileName != nullptr);
    else
        writeEntries(out.get(), values, format, fileName != nullptr);
}

// Reads a per-jet table with `get`, sets the range in it and gives it back with `load`.
template <typename Get, typename Load>
void setTableRange(const char* operation, std::int32_t count, const char* getError, Get get, Load load,
                   std::int32_t first, std::int32_t last, std::int32_t inc, std::int32_t value)
{
    // Read, change, write back: the load replaces the whole table, so jets outside the range must
    // carry the values just read. If the read fails or setRange refuses the range, `load` is not
    // called.
    std::vector<std::int32_t> list(tableSize(count));
    if (get(list.data()) != tolmSuccess) {
        printError(operation, getError);
        return;
    }
    if (setRange(operation, list, first, last, inc, value))
        load(list.data());
}

} // namespace

// The cheap checks come first and the read from the head last. A true answer with needsMiscInfo
// set means miscInfo was refreshed just now, and the table methods take their jet and row counts
// from it.
bool Head::readyForTable(const char* operation, const char* fileName, bool needsName, bool needsMiscInfo)
{
    if (!isMapped()) {
        printNotMapped(operation);
        return false;
    }
    // Only a null name is caught here; a name that does not open is reported when the file is
    // opened.
    if (needsName && !fileName) {
        printError(operation, "..........bad filename");
        return false;
    }
    if (needsMiscInfo && !refreshMiscInfo(operation)) {
        printError(operation, "..............tolmGetHeadMisc reports error.");
        return false;
    }
    return true;
}

// Callers must stop on 0, which is the failure value and not a table size.
std::int32_t Head::patternRamWords(const char* operation)
{
    u32 info[5] = {};
    if (tolmGetVersionInfo(tolmNum, info) != tolmSuccess) {
        std::printf("%s:error..........tolmGetVersionInfo(%d)\n", operation, tolmNum);
        std::fflush(stdout);
        return 0;
    }
    // The major number is the upper 16 bits and the minor number is bits 8 to 15. 0x00040500 is
    // 4.5 and gives 4096 words; 0x00040600 is 4.6 and gives 1024. Any major below 4 gives 4096 and
    // any above 4 gives 1024, whatever its minor number.
    const std::uint32_t major = info[0] >> 16;
    const std::uint32_t minor = (info[0] >> 8) & 0xFF;
    return (major < 4 || (major == 4 && minor < 6)) ? 4096 : 1024;
}

// The file is read completely before the library is called, so an open error leaves the head's
// values as they were. Entries are narrowed by lowBytes, and dumpNorm prints them with their sign
// again.
void Head::loadNorm(std::int32_t waveform, const char* fileName, std::int32_t normSet)
{
    const char* who = "Head::loadNorm";
    if (!readyForTable(who, fileName, true, true))
        return;
    if (const auto entries = readTableFile(who, fileName, miscInfo.jetCount)) {
        std::vector<std::uint8_t> values = lowBytes(*entries);
        tolmLoadNormVals(tolmNum, waveform, miscInfo.jetCount, values.data(), static_cast<u32>(normSet));
    }
}

void Head::dumpNorm(std::int32_t waveform, const char* fileName, std::int32_t normSet)
{
    const char* who = "Head::dumpNorm";
    if (!readyForTable(who, fileName, false, true))
        return;
    dumpTable<std::uint8_t>(who, fileName, tableSize(miscInfo.jetCount), "..........tolmGetNormVals()",
                            [&](std::uint8_t* values) {
                                return tolmGetNormVals(tolmNum, waveform, miscInfo.jetCount, values,
                                                       static_cast<u32>(normSet));
                            });
}

// Works like loadNorm, with one byte per jet, but has no set number. Delays from -128 to 127
// survive a load and a dump unchanged.
void Head::loadJetDelays(std::int32_t waveform, const char* fileName)
{
    const char* who = "Head::loadJetDelays";
    if (!readyForTable(who, fileName, true, true))
        return;
    if (const auto entries = readTableFile(who, fileName, miscInfo.jetCount)) {
        std::vector<std::uint8_t> values = lowBytes(*entries);
        tolmLoadYdelays(tolmNum, waveform, miscInfo.jetCount, values.data());
    }
}

void Head::dumpJetDelays(std::int32_t waveform, const char* fileName)
{
    const char* who = "Head::dumpJetDelays";
    if (!readyForTable(who, fileName, false, true))
        return;
    dumpTable<std::uint8_t>(who, fileName, tableSize(miscInfo.jetCount), "..........tolmGetYdelays()",
                            [&](std::uint8_t* values) {
                                return tolmGetYdelays(tolmNum, waveform, miscInfo.jetCount, values);
                            });
}

// Loads the list, reads it back and compares the two, because a successful load does not prove
// that every jet took its new state: the factory mask can hold a jet masked.
void Head::loadJetMask(const char* fileName, std::int32_t ignoreFactoryMask)
{
    const char* who = "Head::loadJetMask";
    if (!readyForTable(who, fileName, true, true))
        return;
    const std::int32_t count = miscInfo.jetCount;
    const auto entries = readTableFile(who, fileName, count);
    if (!entries)
        return;
    const std::vector<std::int32_t>& loaded = *entries;
    if (tolmLoadJetMaskListEx(tolmNum, count, loaded.data(), ignoreFactoryMask != 0) != tolmSuccess) {
        printError(who, "..............tolmLoadJetMaskList reports error.");
        return;
    }
    // Has the same size as the loaded list, so the comparison below can use one index for both.
    std::vector<std::int32_t> readBack(loaded.size());
    if (tolmGetJetMaskList(tolmNum, count, readBack.data()) != tolmSuccess) {
        printError(who, "..............tolmGetJetMaskList reports error.");
        return;
    }
    // Stops at the first difference, so one message can stand for several jets. The index is from
    // 0 and the printed jet number from 1.
    for (std::size_t j = 0; j < loaded.size(); ++j) {
        if (loaded[j] == readBack[j])
            continue;
        // Separates the two causes. If the file asked for 0 with the factory mask respected and
        // something else came back, the jet is still masked and the factory mask is named. A 1
        // that reads back as 0, or any difference while the factory mask is ignored, is reported
        // as a plain mismatch.
        if (ignoreFactoryMask != 0 || loaded[j] != 0)
            std::printf("%s:error..............tolmLoadJetMaskList / tolmGetJetMaskList mismatch error. Jet %zu\n", who,
                        j + 1);
        else
            std::printf("%s:error..............An attempt to unmask a factory masked jet was made. Jet %zu\n", who,
                        j + 1);
        std::fflush(stdout);
        return;
    }
}

void Head::dumpJetMask(const char* fileName)
{
    const char* who = "Head::dumpJetMask";
    if (!readyForTable(who, fileName, false, true))
        return;
    dumpTable<std::int32_t>(who, fileName, tableSize(miscInfo.jetCount), "..........tolmGetJetMaskList()",
                            [&](std::int32_t* values) {
                                return tolmGetJetMaskList(tolmNum, miscInfo.jetCount, values);
                            });
}

// Corvane::maskJet also uses this, with first and last equal, and relies on miscInfo being
// refreshed here. The load passes false for ignoring the factory mask, and the list is not read
// back, so a caller that needs to know the outcome must check it.
void Head::setJetMaskRange(std::int32_t firstJet, std::int32_t lastJet, std::int32_t jetInc, std::int32_t maskState)
{
    const char* who = "Head::setJetMaskRange";
    if (!readyForTable(who, nullptr, false, true))
        return;
    const std::int32_t count = miscInfo.jetCount;
    setTableRange(
        who, count, "..........tolmGetJetMaskList()",
        [&](std::int32_t* list) { return tolmGetJetMaskList(tolmNum, count, list); },
        [&](const std::int32_t* list) { tolmLoadJetMaskListEx(tolmNum, count, list, false); }, firstJet, lastJet,
        jetInc, maskState);
}

// Mask entries go to the library as 32-bit values; they are not narrowed to bytes as norm values
// and delays are.
void Head::loadAutofireMask(const char* fileName)
{
    const char* who = "Head::loadAutofireMask";
    if (!readyForTable(who, fileName, true, true))
        return;
    if (const auto values = readTableFile(who, fileName, miscInfo.jetCount))
        tolmLoadAutofireMask(tolmNum, miscInfo.jetCount, values->data());
}

void Head::dumpAutofireMask(const char* fileName)
{
    const char* who = "Head::dumpAutofireMask";
    if (!readyForTable(who, fileName, false, true))
        return;
    dumpTable<std::int32_t>(who, fileName, tableSize(miscInfo.jetCount), "..........tolmGetAutofireMask()",
                            [&](std::int32_t* values) {
                                return tolmGetAutofireMask(tolmNum, miscInfo.jetCount, values);
                            });
}

// The same read, change and write back as setJetMaskRange, on the autofire table. patternNum is
// the value stored for each jet in the range, not a jet count.
void Head::setAutofireMaskRange(std::int32_t firstJet, std::int32_t lastJet, std::int32_t jetInc,
                                std::int32_t patternNum)
{
    const char* who = "Head::setAutofireMaskRange";
    if (!readyForTable(who, nullptr, false, true))
        return;
    const std::int32_t count = miscInfo.jetCount;
    setTableRange(
        who, count, "..........tolmGetAutofireMask()",
        [&](std::int32_t* list) { return tolmGetAutofireMask(tolmNum, count, list); },
        [&](const std::int32_t* list) { tolmLoadAutofireMask(tolmNum, count, list); }, firstJet, lastJet, jetInc,
        patternNum);
}

void Head::loadRowSpacing(const char* fileName)
{
    const char* who = "Head::loadRowSpacing";
    if (!readyForTable(who, fileName, true, true))
        return;
    // The head takes exactly as many row offsets as its calibration data has rows.
    if (auto values = readTableFile(who, fileName, miscInfo.rowSpacingCount))
        tolmSetRowSpacing(tolmNum, miscInfo.rowSpacingCount, values->data());
}

// Needs no misc information, because the table size follows from the board's version and not from
// the head's jets.
void Head::loadPatternRam(const char* fileName)
{
    const char* who = "Head::loadPatternRam";
    if (!readyForTable(who, fileName, true, false))
        return;
    const std::int32_t words = patternRamWords(who);
    if (words == 0)
        return;
    // `true` reads the entries as hexadecimal, matching the "%x" that dumpPatternRam writes.
    if (const auto entries = readTableFile(who, fileName, words, true)) {
        const std::vector<std::uint32_t> table(entries->begin(), entries->end());
        tolmLoadPatternRamVals(tolmNum, words, table.data());
    }
}

// Reads through the board's head object instead of an exported function. A board without a head
// object makes the getter answer tolmFailure, so it ends in the same message as a failed read and
// no file is opened.
void Head::dumpPatternRam(const char* fileName)
{
    const char* who = "Head::dumpPatternRam";
    if (!readyForTable(who, fileName, false, false))
        return;
    CHead* head = lookupHead(tolmNum);
    dumpTable<std::uint32_t>(
        who, fileName, kPatternRamDumpWords, "..........tolmGetPatternRamVals()",
        [&](std::uint32_t* values) {
            return head ? head->getPatternRamVals(static_cast<std::int32_t>(kPatternRamDumpWords), values)
                        : tolmFailure;
        },
        "%x");
}

// Builds a complete table in memory from all the lines and loads it once at the end. The head
// therefore gets a whole new pattern RAM, not changes to the one it has.
void Head::loadNotfPatterns(const char* fileName)
{
    const char* who = "Head::loadNotfPatterns";
    if (!readyForTable(who, fileName, true, false))
        return;
    std::ifstream in(fileName);
    if (!in) {
        printOpenError(who, fileName);
        return;
    }
    const std::int32_t words = patternRamWords(who);
    if (words == 0)
        return;
    // The pattern address is two bits wider than a table index in both cases: 4096 words need 12
    // index bits and 1024 need 10. parseNotfLine must get the width that belongs to the size of
    // `table`.
    const int addressBits = words == 4096 ? 14 : 12;
    // Words that no pattern line sets are loaded as 0, and a file without a single usable line
    // still loads a table of zeros.
    std::vector<std::uint32_t> table(tableSize(words), 0);
    std::string line;
    while (std::getline(in, line)) {
        // Lines that do not parse as a pattern are passed over without a message.
        const auto pattern = parseNotfLine(line, addressBits);
        if (!pattern)
            continue;
        std::printf("patternAddress:0x%x patternMask:0x%x offsetNum:%d\n", pattern->value, pattern->mask,
                    pattern->offsetNum);
        // Checked before the pattern is applied. A bad offset number costs only its own line; the
        // remaining lines are still used and the load still happens.
        if (!validNotfOffset(pattern->offsetNum)) {
            std::printf("%s:error..............bad offsetNum: %d S/B 0 to 15.\n", who, pattern->offsetNum);
            continue;
        }
        applyNotfPattern(table, *pattern);
    }
    std::fflush(stdout);
    tolmLoadPatternRamVals(tolmNum, words, table.data());
}

// The file must supply the full set in rows of eight, the layout dumpOffsetRam writes. A short
// file ends with the message and nothing is loaded.
void Head::loadOffsetRam(const char* fileName)
{
    const char* who = "Head::loadOffsetRam";
    if (!readyForTable(who, fileName, true, false))
        return;
    std::ifstream in(fileName);
    if (!in) {
        printOpenError(who, fileName);
        return;
    }
    std::int32_t values[kOffsetRamValues] = {};
    if (!readOffsetRamLines(in, values)) {
        printError(who, "..............need 8 lines of 8 per line");
        return;
    }
    // Offsets may be negative, and the cast keeps their bits: -3 travels as 4294967293, and the
    // cast back in dumpOffsetRam prints -3 again.
    std::uint32_t table[kOffsetRamValues];
    for (std::size_t i = 0; i < kOffsetRamValues; ++i)
        table[i] = static_cast<std::uint32_t>(values[i]);
    // The head object's own load, traced as the export it stands for.
    ExportFrame frame("tolmLoadOffsetRamVals", ExportFrame::Echo::Yes, "%d, %p", tolmNum, static_cast<void*>(table));
    const std::int32_t board = tolmNum;
    frame.run([&]() -> TolmStatus {
        // Looked up inside the traced call, so a board without a head object becomes a tolmFailure
        // handed to the frame.
        CHead* head = lookupHead(board);
        return head ? head->loadOffsetRamVals(static_cast<std::int32_t>(kOffsetRamValues), table) : tolmFailure;
    });
}

void Head::dumpOffsetRam(const char* fileName)
{
    const char* who = "Head::dumpOffsetRam";
    if (!readyForTable(who, fileName, false, false))
        return;
    CHead* head = lookupHead(tolmNum);
    std::uint32_t values[kOffsetRamValues] = {};
    // A missing head object and a failed read share one message, and both end the dump before the
    // output file is created or truncated.
    if (!head || head->getOffsetRamVals(static_cast<std::int32_t>(kOffsetRamValues), values) != tolmSuccess) {
        printError(who, "..........tolmGetOffsetRamVals()");
        return;
    }
    OutFile out = openDump(who, fileName);
    if (!out)
        return;
    // A line ends after indexes 7, 15, 23 and so on, giving rows of eight values. Standard output
    // gets the same rows as a file, unlike the one-line form of writeEntries.
    for (std::size_t i = 0; i < kOffsetRamValues; ++i) {
        std::fprintf(out.get(), "%d ", static_cast<std::int32_t>(values[i]));
        if (i % 8 == 7)
            std::fputs("\n", out.get());
    }
    std::fflush(out.get());
}

} // namespace tolm::console
