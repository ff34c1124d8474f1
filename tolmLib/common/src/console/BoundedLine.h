#pragma once
// Reading one text line with a budget: a line past the limit is read no further than the limit (and the one
// character that shows it is past it), so a file without line ends costs no more time or memory than one line.

#include <cstddef>
#include <cstdio>
#include <string>

namespace tolm::console {

enum class LineRead {
    End,     // the end of the file, nothing read
    Line,    // a line of at most the limit, without its line end ("\n" or "\r\n")
    TooLong, // a line past the limit, read up to one character past it; `line` holds its first characters
};

LineRead readBoundedLine(std::FILE* file, std::string& line, std::size_t limit);

} // namespace tolm::console
