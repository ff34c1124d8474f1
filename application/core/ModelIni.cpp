/*
 * Turns ini text into a map of keys and values, or into a single fault. `readModelIni` goes line
 * by line, trims, skips blanks, comments and "[General]", and stops at the first line it refuses;
 * values stay text. `modelIniNumber` and `modelIniCount` convert such a value separately and
 * accept it only if the whole text fits the form.
 */
#include "core/ModelIni.h"

#include <charconv>
#include <cmath>

namespace {

std::string_view trimmed(std::string_view s)
{
    // The carriage return is included, so lines ending in CR LF read like those ending in LF
    // alone.
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    const auto last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isKeyCharacter(char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// Takes an unsigned char so that UTF-8 bytes from 0x80 up pass; as signed values they would be
// negative and fall below 0x20.
bool isValueCharacter(unsigned char c)
{
    if (c < 0x20 || c == 0x7f)
        return false;
    switch (c) {
    case '\\':
    case '"':
    case ',':
    case ';': return false;
    default: return true;
    }
}

} // namespace

const std::string* ModelIni::value(const std::string& key) const
{
    const auto found = values.find(key);
    return found == values.end() ? nullptr : &found->second;
}

ModelIni readModelIni(std::string_view text)
{
    ModelIni ini;
    std::map<std::string, int> lineOfKey;
    int number = 0;
    const auto fail = [&ini, &number](ModelIniFault fault, std::string_view line) {
        ini.fault = fault;
        ini.faultLine = number;
        ini.faultText = std::string(line);
        // Values gathered from earlier lines are dropped, so a fault in the last line leaves as
        // many values as one in the first: none.
        ini.values.clear();
        return ini;
    };
    while (!text.empty()) {
        ++number;
        const auto end = text.find('\n');
        // Without a further line feed `end` is npos and `substr` takes the rest, so an
        // unterminated last line is still read.
        const std::string_view line = trimmed(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line[0] == '[') {
            if (line == "[General]")
                continue;
            return fail(ModelIniFault::Section, line);
        }
        // The first "=" splits and later ones belong to the value: "a=b=c" gives key "a" and value
        // "b=c".
        const auto equals = line.find('=');
        if (equals == std::string_view::npos)
            return fail(ModelIniFault::NoEquals, line);
        const std::string_view key = trimmed(line.substr(0, equals));
        const std::string_view value = trimmed(line.substr(equals + 1));
        if (key.empty())
            return fail(ModelIniFault::KeyCharacter, line);
        for (char c : key)
            if (!isKeyCharacter(c))
                return fail(ModelIniFault::KeyCharacter, line);
        for (char c : value)
            if (!isValueCharacter(static_cast<unsigned char>(c)))
                return fail(ModelIniFault::ValueCharacter, line);
        if (!value.empty() && value[0] == '@')
            return fail(ModelIniFault::ValueCharacter, line);
        // `emplace` leaves an existing entry alone, so on a repeat `where` still holds the first
        // line number.
        const auto [where, isNew] = lineOfKey.emplace(std::string(key), number);
        if (!isNew) {
            ini.firstLineOfKey = where->second;
            return fail(ModelIniFault::KeyTwice, line);
        }
        ini.values.emplace(std::string(key), std::string(value));
    }
    return ini;
}

std::optional<double> modelIniNumber(const std::string& text)
{
    std::size_t i = 0;
    const auto digits = [&text, &i] {
        const std::size_t from = i;
        while (i < text.size() && isDigit(text[i]))
            ++i;
        return i - from;
    };
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    // Digits on either side of the point will do: ".5" and "5." pass, "." and "-" do not.
    std::size_t mantissa = digits();
    if (i < text.size() && text[i] == '.') {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0)
        return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        if (digits() == 0)
            return std::nullopt;
    }
    if (i != text.size())
        return std::nullopt;
    // Whatever the process's locale: a model's "0.05" is five hundredths everywhere.
    double value = 0;
    // `from_chars` takes no leading plus, so it is skipped. `text[0]` exists because at least one
    // digit was found above.
    const auto [end, error] = std::from_chars(text.data() + (text[0] == '+' ? 1 : 0), text.data() + text.size(), value);
    // A well-formed number can still be out of range: "1e999" gives no value.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<std::int32_t> modelIniCount(const std::string& text)
{
    // Nine digits reach at most 999999999, below the 32-bit limit of 2147483647, so the sum in the
    // loop cannot overflow. "120" builds up as 1, 12, 120.
    constexpr std::size_t kMostDigits = 9;
    if (text.empty() || text.size() > kMostDigits)
        return std::nullopt;
    std::int32_t count = 0;
    for (char c : text) {
        if (!isDigit(c))
            return std::nullopt;
        count = count * 10 + (c - '0');
    }
    return count;
}
