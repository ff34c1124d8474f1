// Fuzz target kvqScript: the input's first line gives up to nine script arguments (comma-separated), the rest
// is a print script. Each line goes through the statement splitter; each statement is matched, tokenized and
// has its script arguments substituted. Statements of keywords that only set values (decoding included) are
// executed on a console without boards; those that reach files, folders, time, motion or large buffers are
// only recorded.

#include "ConsoleFuzzSupport.h"
#include "console/KvqScriptText.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace tolm::console;

bool onlyRecorded(std::int32_t id)
{
    switch (id) {
    case kwSetWd:
    case kwLoadImageFile:
    case kwSaveTiffFile:
    case kwPack:
    case kwSleepMs:
    case kwPrint:
    case kwPrintDropMass:
    case kwPrintIwm:
    case kwPrintIwmPost:
    case kwLoadPaper:
    case kwCreateImage:
    case kwNumPasses:
    case kwPackImage: return true;
    default: return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    Corvane& console = fuzz::freshConsole();
    const std::size_t firstLineEnd = input.find('\n');
    std::string argLine = input.substr(0, firstLineEnd);
    const std::string script = firstLineEnd == std::string::npos ? std::string() : input.substr(firstLineEnd + 1);

    std::vector<std::string> args;
    std::size_t start = 0;
    while (args.size() < 9 && start <= argLine.size()) {
        const std::size_t comma = argLine.find(',', start);
        args.push_back(argLine.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    console.kvqArgs.fill(nullptr);
    for (std::size_t k = 0; k < args.size(); ++k)
        console.kvqArgs[k + 1] = args[k].c_str();

    std::vector<std::string> recorded;
    std::size_t lineStart = 0;
    while (lineStart < script.size()) {
        std::size_t lineEnd = script.find('\n', lineStart);
        if (lineEnd == std::string::npos)
            lineEnd = script.size();
        std::string line = script.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        splitKvqLine(line.data(), [&](char* statement) {
            const char* rest = nullptr;
            const KvqKeyword* row = matchKvqKeyword(statement, &rest);
            if (!row)
                return 0;
            if (!onlyRecorded(row->id))
                return console.executeKvqCmd(statement, true);
            std::string copy = rest;
            int argc = 0;
            char* argv[kMaxArgs + 1] = {};
            if (console.tokenizeArgs(copy.data(), &argc, argv))
                substituteKvqArgs(argc, argv, console.kvqArgs.data());
            recorded.emplace_back(row->keyword);
            return 0;
        });
    }
    console.kvqArgs.fill(nullptr);
    return 0;
}
