/*
 * Turns the text of a drawing into parameters, rows of characters and a table that maps each layer
 * to its drawing, and then answers lookups on them. parse() goes line by line and remembers
 * whether a layer line has opened a drawing, since only then do rows of cells count as such. It
 * adds to the members without clearing them, so one object serves one text. cell() relies on a
 * parse that succeeded.
 */
#include "ModelDrawing.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace {

std::string trimmed(const std::string& s)
{
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

// Accepts 1 to 100000 and leaves value untouched otherwise. The test of *end refuses trailing
// characters such as "8px", and a number too large for long comes back from strtol as its limit,
// which the range refuses.
bool positiveInt(const std::string& text, int& value)
{
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || v < 1 || v > 100000)
        return false;
    value = static_cast<int>(v);
    return true;
}

bool drawnRow(const std::string& line)
{
    return !line.empty() && line.find_first_not_of(".#s ") == std::string::npos;
}

} // namespace

bool ModelDrawing::parse(const std::string& text, std::string& error)
{
    std::istringstream in(text);
    std::string raw;
    int lineNumber = 0;
    auto fail = [&](const std::string& why) {
        error = "line " + std::to_string(lineNumber) + ": " + why;
        return false;
    };
    bool inDrawing = false;
    while (std::getline(in, raw)) {
        ++lineNumber;
        if (!raw.empty() && raw.back() == '\r')
            raw.pop_back();
        const std::string line = trimmed(raw);
        // A line that starts with '#' is a comment unless it consists wholly of drawing
        // characters, so "##ss" is a row. Comments leave a drawing open, while a blank line ends
        // it; an empty row inside a drawing therefore needs dots, not spaces.
        if (line.empty() || (line[0] == '#' && !drawnRow(line))) {
            if (line.empty())
                inDrawing = false;
            continue;
        }
        // The untrimmed row is tested and stored, because leading spaces are empty cells that hold
        // the later characters in their columns.
        if (inDrawing && drawnRow(raw)) {
            drawings_.back().push_back(raw);
            columns_ = std::max(columns_, static_cast<int>(raw.size()));
            continue;
        }
        inDrawing = false;
        if (line.rfind("layer", 0) == 0 && line.find('=') == std::string::npos) {
            std::istringstream words(line);
            std::string word, range;
            words >> word >> range;
            int first = 0, last = 0;
            const auto dash = range.find('-');
            // Without a dash, substr takes the whole range for both numbers, so "layer 4" gives
            // first = last = 4. A missing range is an empty string, which positiveInt refuses.
            if ((word != "layer" && word != "layers") || !positiveInt(range.substr(0, dash), first) ||
                !positiveInt(dash == std::string::npos ? range.substr(0, dash) : range.substr(dash + 1), last) ||
                last < first)
                return fail("expected \"layer <k>\" or \"layers <first>-<last>\"");
            if (first != layerCount() + 1)
                return fail("layer " + std::to_string(first) + " follows layer " + std::to_string(layerCount()));
            drawings_.emplace_back();
            // All layers of a range share one drawing: after "layers 1-3" and "layer 4", layerOf_
            // holds 0, 0, 0, 1.
            layerOf_.insert(layerOf_.end(), last - first + 1, static_cast<int>(drawings_.size()) - 1);
            inDrawing = true;
            continue;
        }
        const auto equals = line.find('=');
        if (equals == std::string::npos || equals == 0)
            return fail("expected key=value, a layer line or a drawn row");
        const std::string key = trimmed(line.substr(0, equals));
        const std::string value = trimmed(line.substr(equals + 1));
        if (key == "cell") {
            const auto x = value.find('x');
            if (x == std::string::npos || !positiveInt(value.substr(0, x), cellWidth_) ||
                !positiveInt(value.substr(x + 1), cellHeight_))
                return fail("expected cell=<width>x<height> in pixels");
            continue;
        }
        parameters_.emplace_back(key, value);
    }
    if (layerOf_.empty()) {
        error = "no layer is drawn";
        return false;
    }
    for (const auto& drawing : drawings_)
        rows_ = std::max(rows_, static_cast<int>(drawing.size()));
    if (rows_ == 0 || columns_ == 0) {
        error = "the layers are empty";
        return false;
    }
    return true;
}

double ModelDrawing::number(const std::string& key, double fallback) const
{
    // Searched from the back, so the last of several equal keys decides, even when its value is no
    // number and the fallback is returned.
    for (auto it = parameters_.rbegin(); it != parameters_.rend(); ++it)
        if (it->first == key) {
            char* end = nullptr;
            const double value = std::strtod(it->second.c_str(), &end);
            return !it->second.empty() && *end == '\0' ? value : fallback;
        }
    return fallback;
}

// k must lie in 1 to layerCount() and c and r must not be negative, as none of this is checked.
// Cells past a row's end or below a shorter drawing read as empty.
ModelDrawing::Cell ModelDrawing::cell(int k, int c, int r) const
{
    const auto& drawing = drawings_[static_cast<std::size_t>(layerOf_[static_cast<std::size_t>(k - 1)])];
    if (r >= static_cast<int>(drawing.size()) || c >= static_cast<int>(drawing[std::size_t(r)].size()))
        return Cell::Empty;
    const char ch = drawing[std::size_t(r)][std::size_t(c)];
    return ch == '#' ? Cell::Structure : ch == 's' ? Cell::Support : Cell::Empty;
}
