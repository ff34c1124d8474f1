#pragma once
// The console's one dialog: the question of pauseContinueAbort. The default asks on the console itself
// (title and text on standard output, the answer as a line from standard input); tests put their own in.

#include <cstdio>
#include <memory>

namespace tolm::console {

enum class DialogAnswer { Yes, No, Cancel };

class ConsoleDialog {
public:
    virtual ~ConsoleDialog() = default;
    virtual DialogAnswer ask(const char* title, const char* text) = 0;
};

// Reads y, n or c (any case; the first letter counts) from `input`. The end of the input is Cancel, so a
// script fed from a file cannot wait for ever.
class StreamDialog final : public ConsoleDialog {
public:
    explicit StreamDialog(std::FILE* input) : input_(input) {}
    DialogAnswer ask(const char* title, const char* text) override;

private:
    std::FILE* input_;
};

} // namespace tolm::console
