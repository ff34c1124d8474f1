#pragma once
// Text output shared by items and collections: indentation prefixes, bounded line composition, safe names.

#include <cstdarg>
#include <cstddef>

namespace tolm {

class NvConvert;

inline constexpr int kNvMaxIndent = 24;
inline constexpr std::size_t kNvValueTextSize = 32;
inline constexpr std::size_t kNvLineSize = 128;

// min(indent, 24) blanks (none for a negative indent).
const char* nvPrefix(int indent);

// printf-style text for names that may be null.
inline const char* nvName(const char* name)
{
    return name ? name : "(null)";
}

// One output line composed with bounded formatting (longer text is cut at 127 characters).
class NvLine {
public:
    NvLine() { text_[0] = '\0'; }
    void append(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void appendText(const char* text) { append("%s", text); }
    bool empty() const { return used_ == 0; }
    void clear();
    void flush(); // writes the line to standard output and empties it
    const char* text() const { return text_; }

private:
    char text_[kNvLineSize];
    std::size_t used_ = 0;
};

// Prints one composed line at once.
void nvPrintLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

// "name=value" line of a single item.
void nvPrintItemLine(const char* name, const char* valueText, int indent);

// The bracketed multi-line form of an array item; elements come from the item's toText.
void nvPrintArray(const NvConvert& array, const char* name, std::size_t count, int indent);

} // namespace tolm
