#pragma once
// The actions of the print-script keywords, one family per file: print-job settings (KvqJobKeywords.cpp) and
// images, text, paper, printing and utilities (KvqPrintKeywords.cpp). Each decodes its own arguments.

#include <cstdint>

namespace tolm::console {

class Corvane;

// One statement after its keyword: the argument tokens (script arguments already substituted) and whether
// the echo lines are wanted.
struct KvqStatement {
    Corvane& console;
    const char* who; // names the statement in decoding messages
    int argc;
    char** argv;
    bool quiet;
};

// Prints an echo line (or a piece of one) unless the statement is quiet.
void kvqEcho(const KvqStatement& statement, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Runs the keyword with this id when it belongs to the family: true, with the statement's result.
bool runKvqJobKeyword(std::int32_t id, KvqStatement& statement, int& result);
bool runKvqPrintKeyword(std::int32_t id, KvqStatement& statement, int& result);

} // namespace tolm::console
