// Print scripts (".kvq"): the commands kvqPrint and kvqHelp, the runner that saves the print settings, runs
// the preamble and the file and puts everything back, and the statement executor.

#include "console/ArgDecode.h"
#include "console/ConsoleFlags.h"
#include "console/Corvane.h"
#include "console/KvqKeywordActions.h"
#include "console/KvqScriptText.h"
#include "console/MotionSequences.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>

namespace tolm::console {

namespace {

// Names longer than this did not fit the folder buffer the scripts were written for.
constexpr std::size_t kMaxScriptNameChars = 259;
constexpr int kMaxScriptArgs = 9;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// The decoding messages name the keyword, except these four, which kept older names.
const char* messageName(const KvqKeyword& row)
{
    switch (row.id) {
    case kwSetRepeatStart: return "REPEAT_START";
    case kwSetRepeatStop: return "REPEAT_STOP";
    case kwSetRepeatCount: return "REPEAT_COUNT";
    case kwPackMultiple: return "PRINT_MULTIPLE";
    default: return row.keyword;
    }
}

// Reads one whole line without its line end ("\n" or "\r\n"); false at the end of the file.
bool readLine(std::FILE* file, std::string& line)
{
    line.clear();
    int c = 0;
    while ((c = std::fgetc(file)) != EOF && c != '\n')
        line.push_back(static_cast<char>(c));
    if (c == EOF && line.empty())
        return false;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}

std::string currentDirectory()
{
    std::unique_ptr<char, decltype(&std::free)> path(::getcwd(nullptr, 0), &std::free);
    return path ? std::string(path.get()) : std::string();
}

std::int32_t negated(std::int32_t amount)
{
    return clampToInt32(-static_cast<double>(amount));
}

// Clears the script arguments when the run ends: they point into the command line that started it.
struct ArgsReset {
    std::array<const char*, 10>& args;
    ~ArgsReset() { args.fill(nullptr); }
};

} // namespace

void kvqEcho(const KvqStatement& statement, const char* format, ...)
{
    if (statement.quiet)
        return;
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
}

int Corvane::kvqHelp(char*, int*, char**)
{
    for (const KvqKeyword& row : kKvqKeywords)
        std::printf("%-21s %s  %s\n", row.keyword, row.usage, row.defaults);
    return 0;
}

int Corvane::kvqPrintCmd(char*, int* argc, char** argv)
{
    const char* fileName = *argc >= 1 ? argv[0] : nullptr;
    if (!fileName || !*fileName) {
        std::printf("%s:error.....invalid required param #%d <%s>: Should be a valid string.\n", "Corvane::kvqPrintCmd",
                    1, fileName ? fileName : "(null)");
        return -1;
    }
    settings.unloadOptionsEnabled = 0;
    kvqPrint(fileName, *argc - 1, argv + 1);
    return 0;
}

int Corvane::kvqPrint(const char* fileName, int count, char** args)
{
    if (!fileName)
        return -1;
    KvqSavedSettings& saved = settings.kvqSaved;
    saved.printResDpi = settings.printResDpi;
    saved.imageCropLead = settings.imageCropLead;
    saved.imageCropTrail = settings.imageCropTrail;
    saved.marginCropLead = settings.marginCropLead;
    saved.marginCropTrail = settings.marginCropTrail;
    saved.widthCropLeft = settings.widthCropLeft;
    saved.widthCropRight = settings.widthCropRight;
    saved.printJobHeadResDpi = settings.printJobHeadResDpi;
    saved.printJobImagingResDpi = settings.printJobImagingResDpi;
    saved.xaPosScale = settings.xaPosScale;
    saved.printStartRevUm = settings.printStartRevUm;

    settings.kvqPackMultiple = false;
    settings.kvqText = KvqTextSettings{};

    settings.kvqSavedWorkingDir = currentDirectory();
    if (settings.kvqSavedWorkingDir.empty())
        std::printf("_getcwd() failed...\n");

    ArgsReset argsReset{kvqArgs};
    kvqArgs.fill(nullptr);
    for (int k = 1; k <= kMaxScriptArgs && k <= count; ++k)
        kvqArgs[static_cast<std::size_t>(k)] = args[k - 1];

    std::printf("\n... %s ", fileName);
    std::printf("\n");

    for (const char* line : kKvqPreamble) {
        std::string text = line;
        executeKvqLine(text.data(), true);
    }
    settings.kvqMoveUndo.clear();
    settings.kvqPaperLoaded = false;

    std::unique_ptr<std::FILE, FileCloser> file(std::strlen(fileName) <= kMaxScriptNameChars ? std::fopen(fileName, "r")
                                                                                             : nullptr);
    if (!file) {
        std::printf("Error opening kvq file: %s\n", fileName);
        return -1;
    }

    // Relative names in the script are relative to its own folder. Only '/' separates folders here: '\\' and
    // ':' are ordinary file-name characters.
    if (const char* slash = std::strrchr(fileName, '/')) {
        const std::string folder(fileName, static_cast<std::size_t>(slash - fileName) + 1);
        if (::chdir(folder.c_str()) != 0) {
            // The script's relative names then fail on their own, with their own messages.
        }
    }

    int result = 0;
    std::string line;
    while (result == 0 && readLine(file.get(), line))
        result = executeKvqLine(line.data(), false);
    file.reset();

    undoHeadMoves();

    if (settings.kvqSavedWorkingDir.empty() || ::chdir(settings.kvqSavedWorkingDir.c_str()) != 0)
        std::printf("_chdir() failed...\n");

    stopPrintJobs();
    tolmResetGather();
    tolmClearPackedImages(0);

    settings.printResDpi = saved.printResDpi;
    for (int number = 1; number <= kHeadSlots; ++number)
        if (Head* h = headSlot(number); h->isMapped())
            h->headPrintResDpi = settings.printResDpi;

    settings.imageCropLead = saved.imageCropLead;
    settings.imageCropTrail = saved.imageCropTrail;
    for (int board = 1; board <= settings.numBoards; ++board)
        tolmSetImageCrop(board, settings.imageCropLead, settings.imageCropTrail);
    settings.marginCropLead = saved.marginCropLead;
    settings.marginCropTrail = saved.marginCropTrail;
    for (int board = 1; board <= settings.numBoards; ++board)
        tolmSetMarginCrop(board, settings.marginCropLead, settings.marginCropTrail);
    settings.widthCropLeft = saved.widthCropLeft;
    settings.widthCropRight = saved.widthCropRight;
    for (int n = 1; n <= settings.numBoards; ++n)
        tolmSetWidthCrop(n, settings.widthCropLeft, settings.widthCropRight);

    settings.printJobHeadResDpi = saved.printJobHeadResDpi;
    settings.printJobImagingResDpi = saved.printJobImagingResDpi;
    settings.xaPosScale = saved.xaPosScale;
    configPrintJob(1);
    settings.printStartRevUm = saved.printStartRevUm;
    for (int board = 1; board <= settings.numBoards; ++board)
        tolmIgnoreYdelays(board, 0);

    if (result != 0)
        std::printf("%s: TolmPrintScript failed.........\n", "Corvane::kvqPrint");
    return result;
}

void Corvane::undoHeadMoves()
{
    bool uncapped = false;
    // The moves back run side by side on their heads; the run ends only when the longest has ended, or the next
    // run's first move would overtake it and the heads would drift a little further each run.
    float longestSeconds = -1.0f;
    auto undo = [&](std::pair<std::int32_t, std::int32_t> key, const KvqMoveUndo& moves) {
        if (moves.rollUr == 0 && moves.stitchUm == 0)
            return;
        Head* h = head(key.first, key.second);
        if (!h)
            return;
        if (!uncapped) {
            unCapHead(*this);
            uncapped = true;
        }
        if (moves.rollUr != 0)
            longestSeconds = std::max(longestSeconds, h->adjustRoll(negated(moves.rollUr), true));
        if (moves.stitchUm != 0)
            longestSeconds = std::max(longestSeconds, h->adjustStitch(negated(moves.stitchUm), true));
    };
    auto& sums = settings.kvqMoveUndo;
    auto inFirstRange = [](std::int32_t printBar, std::int32_t headPos) {
        return printBar >= 1 && printBar <= 4 && headPos >= 1 && headPos <= 16;
    };
    // Print bars 1..4 with head positions 1..16 first, as the operators know it; any other head after them.
    for (std::int32_t printBar = 1; printBar <= 4; ++printBar)
        for (std::int32_t headPos = 1; headPos <= 16; ++headPos)
            if (auto it = sums.find({printBar, headPos}); it != sums.end())
                undo(it->first, it->second);
    for (const auto& [key, moves] : sums)
        if (!inFirstRange(key.first, key.second))
            undo(key, moves);
    sums.clear();
    if (longestSeconds >= 0.0f)
        Head::waitForMove(longestSeconds);
}

int Corvane::executeKvqLine(char* text, bool quiet)
{
    clearLineFlags();
    if (!text)
        return 0;
    return splitKvqLine(text, [this, quiet](char* statement) { return executeKvqCmd(statement, quiet); });
}

int Corvane::executeKvqCmd(char* statement, bool quiet)
{
    if (!statement)
        return 0;
    while (*statement == ' ' || *statement == '\t')
        ++statement;
    if (*statement == '\0' || *statement == '#')
        return 0;
    const char* rest = nullptr;
    const KvqKeyword* row = matchKvqKeyword(statement, &rest);
    if (!row) {
        std::printf("unknownKvqCmd: %s\n", statement);
        return -1;
    }
    int argc = 0;
    char* argv[kMaxArgs + 1] = {};
    if (!tokenizeArgs(const_cast<char*>(rest), &argc, argv))
        return -1;
    substituteKvqArgs(argc, argv, kvqArgs.data());
    KvqStatement s{*this, messageName(*row), argc, argv, quiet};
    int result = -1;
    if (!runKvqJobKeyword(row->id, s, result))
        runKvqPrintKeyword(row->id, s, result);
    return result;
}

} // namespace tolm::console
