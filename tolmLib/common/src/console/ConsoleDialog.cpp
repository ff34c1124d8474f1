#include "console/ConsoleDialog.h"

#include <cctype>
#include <string>
#include <unistd.h>

namespace tolm::console {

DialogAnswer StreamDialog::ask(const char* title, const char* text)
{
    std::printf("%s\n%s\n[y]es / [n]o / [c]ancel: ", title, text);
    std::fflush(stdout);
    std::string answer;
    for (int c = std::fgetc(input_); c != EOF && c != '\n'; c = std::fgetc(input_))
        answer.push_back(static_cast<char>(c));
    const bool ended = answer.empty() && std::feof(input_);
    // A terminal has shown the typed answer already; from a file it is shown here, as the console shows
    // the lines it runs.
    std::printf("%s\n", isatty(fileno(input_)) || ended ? "" : answer.c_str());
    if (ended)
        return DialogAnswer::Cancel;
    std::size_t first = answer.find_first_not_of(" \t");
    const int letter = first == std::string::npos ? 0 : std::tolower(static_cast<unsigned char>(answer[first]));
    if (letter == 'y')
        return DialogAnswer::Yes;
    if (letter == 'c')
        return DialogAnswer::Cancel;
    return DialogAnswer::No;
}

} // namespace tolm::console
