#pragma once
// What the console fuzz targets share: a quiet console with empty stores, and a filter that keeps inputs
// away from the commands whose job is to reach outside (a shell, files and folders, the terminal, time).

#include "clock/Clock.h"
#include "console/Corvane.h"

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace tolm::console::fuzz {

class NoDialog final : public ConsoleDialog {
public:
    DialogAnswer ask(const char*, const char*) override { return DialogAnswer::Cancel; }
};

// The console with output silenced, answers refused, and no parameter or alias left from an earlier input.
inline Corvane& freshConsole()
{
    static Corvane* console = [] {
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, STDOUT_FILENO);
            close(null);
        }
        wax::Clock::instance().setScale(1e6);
        Corvane* c = corvane();
        c->setInput(std::fopen("/dev/null", "r"));
        c->setDialog(std::make_unique<NoDialog>());
        return c;
    }();
    int none = 0;
    console->clearAllAlias(nullptr, &none, nullptr);
    console->clearAllUserParams(nullptr, &none, nullptr);
    return *console;
}

// Command names are never substituted, so an input without these words cannot run them.
inline bool reachesOutside(const std::string& text)
{
    for (const char* word : {"sys", "<", ".tolm", ".kvq", "restart", "scanSn", "exit", "logConsole", "cd", "rwd",
                             "loadImageFile", "gather", "pack", "printMultiPassPos"})
        if (text.find(word) != std::string::npos)
            return true;
    return false;
}

} // namespace tolm::console::fuzz
