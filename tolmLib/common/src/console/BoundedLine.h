#pragma once
// Reading one text line with a budget: a line past the limit is read to its end without being kept, so a file
// without line ends costs no more memory than one line of the limit.

#include <cstddef>
#include <cstdio>
#include <string>

namespace tolm::console {

enum class LineRead {
    End,     // the end of the file, nothing read
    Line,    // a line of at most the limit, without its line end ("\n" or "\r\n")
    TooLong, // a line past the limit, skipped up to and with its line end; `line` holds its first characters
};

LineRead readBoundedLine(std::FILE* file, std::string& line, std::size_t limit);

} // namespace tolm::console
