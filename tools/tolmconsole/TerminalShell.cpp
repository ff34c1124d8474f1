/*
 * Reads lines through libedit and runs each on the caller's console until input ends or a read
 * fails. Lines that are not blank enter an in-memory history before they run. Ctrl-C returns here
 * as EINTR because the front end installed its SIGINT handler without restart beforehand.
 */
#include "TerminalShell.h"

#include "console/ConsoleFlags.h"
#include "console/Corvane.h"

#include <cerrno>
#include <cstdio>
#include <histedit.h>
#include <memory>
#include <string>

namespace tolm::console {
namespace {

constexpr int kHistorySize = 500;

const char* prompt(EditLine*)
{
    return "tolm> ";
}

struct EditLineDeleter {
    void operator()(EditLine* editor) const { el_end(editor); }
};
struct HistoryDeleter {
    void operator()(History* history) const { history_end(history); }
};

} // namespace

void runTerminalShell(Corvane& console, const char* programName)
{
    std::unique_ptr<History, HistoryDeleter> lines(history_init());
    HistEvent event;
    ::history(lines.get(), &event, H_SETSIZE, kHistorySize);
    // Declared after the history it uses, so it is destroyed first and el_end runs while that
    // history still exists.
    std::unique_ptr<EditLine, EditLineDeleter> editor(el_init(programName, stdin, stdout, stderr));
    el_set(editor.get(), EL_PROMPT, &prompt);
    el_set(editor.get(), EL_EDITOR, "emacs");
    el_set(editor.get(), EL_HIST, ::history, lines.get());

    for (;;) {
        int count = 0;
        // Cleared so that an EINTR left over from the previous command cannot pass for an
        // interrupted read.
        errno = 0;
        const char* read = el_gets(editor.get(), &count);
        // A count of 0 means end of input, -1 a failed read; only a failure with EINTR prompts
        // again.
        if (!read) {
            if (count < 0 && errno == EINTR) {
                // Ctrl-C at the prompt: drop the half-typed line and ask again.
                std::printf("\n");
                continue;
            }
            break;
        }
        std::string line = read;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        // Blank lines stay out of the history but still reach the console below.
        if (line.find_first_not_of(" \t") != std::string::npos)
            ::history(lines.get(), &event, H_ENTER, line.c_str());
        console.executeCmdLine(line.c_str(), true);
        std::fflush(stdout);
    }
    std::printf("\n");
}

} // namespace tolm::console
