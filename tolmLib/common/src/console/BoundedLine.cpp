#include "console/BoundedLine.h"

namespace tolm::console {

LineRead readBoundedLine(std::FILE* file, std::string& line, std::size_t limit)
{
    line.clear();
    bool any = false;
    bool tooLong = false;
    int c;
    while ((c = std::fgetc(file)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        // One character more than the limit is kept, for the "\r" of a "\r\n" line end.
        if (line.size() > limit) {
            tooLong = true; // nothing past here is read: the caller stops at a line this long
            break;
        }
        line.push_back(static_cast<char>(c));
    }
    if (!any)
        return LineRead::End;
    if (!tooLong && !line.empty() && line.back() == '\r')
        line.pop_back();
    if (tooLong || line.size() > limit) {
        line.resize(limit);
        return LineRead::TooLong;
    }
    return LineRead::Line;
}

} // namespace tolm::console
