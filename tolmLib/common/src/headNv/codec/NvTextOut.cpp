// Text output of the head memory items and collections.
#include "NvTextOut.h"

#include "NvConvert.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace tolm {

// Formats indented text for items and collections and sends it to standard output. Text is
// composed in fixed buffers that cut off overlong output, either in one go or piece by piece in an
// NvLine that flush prints and empties for reuse.
const char* nvPrefix(int indent)
{
    static constexpr char kBlanks[kNvMaxIndent + 1] = "                        ";
    // The result points into the tail of one static string, so nothing is allocated: indent 4
    // starts at offset 20 and leaves 4 blanks.
    return kBlanks + (kNvMaxIndent - std::clamp(indent, 0, kNvMaxIndent));
}

void NvLine::append(const char* format, ...)
{
    if (used_ >= kNvLineSize - 1)
        return;
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text_ + used_, kNvLineSize - used_, format, args);
    va_end(args);
    // vsnprintf returns the length the full text would have had, so the sum is capped at the index
    // of the closing NUL; later appends then return early.
    if (n > 0)
        used_ = std::min(used_ + static_cast<std::size_t>(n), kNvLineSize - 1);
}

void NvLine::clear()
{
    used_ = 0;
    text_[0] = '\0';
}

void NvLine::flush()
{
    std::fputs(text_, stdout);
    clear();
}

void nvPrintLine(const char* format, ...)
{
    char text[kNvLineSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::fputs(text, stdout);
}

void nvPrintItemLine(const char* name, const char* valueText, int indent)
{
    if (name)
        nvPrintLine("%s%s=%s\n", nvPrefix(indent), name, valueText);
    else
        nvPrintLine("%s%s\n", nvPrefix(indent), valueText);
}

void nvPrintArray(const NvConvert& array, const char* name, std::size_t count, int indent)
{
    nvPrintLine("%s%s[%d] = %s\n", nvPrefix(indent), nvName(name), static_cast<int>(count), count ? "{" : "{}");
    if (count == 0)
        return;

    char value[kNvValueTextSize];
    array.toText(value, sizeof value, 0, nullptr);
    const std::size_t width = std::strlen(value);
    const char* separator = width <= 3 ? ", " : ",";
    const char* elementPrefix = nvPrefix(indent + 2);
    const std::size_t prefixWidth = std::strlen(elementPrefix);
    // The first element's width stands for all of them. At indent 0 a width of 5 gives 78 / 6 =
    // 13, so 14 elements per line. The prefix is at most 24 blanks, so the subtraction cannot
    // wrap.
    const std::size_t perLine = std::min<std::size_t>((80 - prefixWidth) / (std::strlen(separator) + width), 24);

    // A full line holds perLine + 1 elements: the break comes when the counter has passed perLine.
    NvLine line;
    std::size_t column = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (column > perLine) {
            // This comma stands in for the separator, because the next line starts with the
            // indentation instead.
            line.appendText(",\n");
            line.flush();
            column = 0;
        }
        line.appendText(column == 0 ? elementPrefix : separator);
        array.toText(value, sizeof value, i, nullptr);
        line.appendText(value);
        ++column;
    }
    if (!line.empty()) {
        line.appendText("\n");
        line.flush();
    }
    nvPrintLine("%s} (end %s)\n", nvPrefix(indent), nvName(name));
}

} // namespace tolm
