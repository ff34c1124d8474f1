// Console script files: text files of console lines, run with a repeat count and three display switches.

#include "console/ArgDecode.h"
#include "console/BoundedLine.h"
#include "console/ConsoleFlags.h"
#include "console/Corvane.h"
#include "console/DepthGuard.h"

#include "clock/Clock.h"

#include <cstdio>
#include <ctime>
#include <memory>
#include <string>

namespace tolm::console {
namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

std::string timeStampText()
{
    const std::time_t now = static_cast<std::time_t>(wax::Clock::instance().wallSeconds());
    char text[32] = {};
    ctime_r(&now, text);
    return text;
}

} // namespace

int Corvane::executeScriptFile(char*, int* argc, char** argv)
{
    const char* who = "Corvane::executeScriptFile";
    char* fileName = nullptr;
    std::int32_t repeatCount = -1, inhibitCmdEcho = 0, inhibitFilenameDisplay = 0, inhibitTimeStamp = 0;
    if (!decodeArgList(who, *argc, argv, 1,
                       {reqText(fileName), optInt(repeatCount), optInt(inhibitCmdEcho), optInt(inhibitFilenameDisplay),
                        optInt(inhibitTimeStamp)}))
        return -1;
    if (scriptDepth_ >= kMaxScriptDepth) {
        std::printf("%s:error.....script nesting too deep: %s\n", who, fileName);
        abortFlag.store(1); // every enclosing script ends as well, instead of each level running on
        return -1;
    }
    DepthGuard depth(scriptDepth_);
    // The file name points into the calling line, which lives until this command returns.
    const std::string name = fileName;
    if (repeatCount < 1)
        repeatCount = 1;
    const bool echo = inhibitCmdEcho < 1;
    const bool banner = inhibitFilenameDisplay < 1;
    const bool timeStamp = inhibitTimeStamp < 1;

    if (!runningLine())
        clearLineFlags(); // inside a line the flags are clear already, unless the operator interrupted
    for (int k = 1; k <= repeatCount; ++k) {
        const std::string stamp = timeStamp ? timeStampText() : "\n";
        if (repeatCount >= 2 && banner)
            std::printf("........%s(%d/%d)........ %s", name.c_str(), k, repeatCount, stamp.c_str());
        FileHandle file(std::fopen(name.c_str(), "r"));
        if (!file) {
            std::printf("%s:fileOpenError............: %s\n", who, name.c_str());
            return -1;
        }
        std::string line;
        // A line past the limit ends this repetition, as the end of the file does; it is read no further than
        // the limit.
        for (LineRead read; (read = readBoundedLine(file.get(), line, kScriptLineChars)) == LineRead::Line;) {
            executeCmdLine(line.c_str(), echo);
            if (lineMustEnd())
                break;
        }
        file.reset();
        if (lineMustEnd())
            return 0;
    }
    return 0;
}

} // namespace tolm::console
