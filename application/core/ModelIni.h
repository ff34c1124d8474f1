#pragma once
// The one reading of a model's ini text (its print parameters), for the printer and for the slicer it starts. Two
// readers that disagree on one model would let the printer check one set of parameters and the slicer slice
// another, so the text is read only when every reader of ini files takes it the same way: key=value lines at the
// top level. Anything an ini reader may take differently (a section other than the top level's "[General]", a
// key given twice, escapes, quotes, lists, inline comments, control characters, a line without "=") makes the whole
// text unreadable, with the line and the reason told. Plain C++: the slicer stand-in links it without Qt.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

enum class ModelIniFault {
    None,
    Section,        // a section other than "[General]": its keys are not top-level keys for every reader
    KeyTwice,       // one reader keeps the first value, another the last
    KeyCharacter,   // a key with a character outside letters, digits and "_" (escapes such as "%43")
    ValueCharacter, // a value with a backslash, quote, comma, semicolon, control character or a leading "@"
    NoEquals,       // a line that is neither a comment nor key=value
};

struct ModelIni {
    std::map<std::string, std::string> values;
    ModelIniFault fault = ModelIniFault::None;
    int faultLine = 0;      // 1-based line of the fault
    std::string faultText;  // that line, trimmed
    int firstLineOfKey = 0; // KeyTwice: where the key was given first

    bool readable() const { return fault == ModelIniFault::None; }
    const std::string* value(const std::string& key) const;
};

ModelIni readModelIni(std::string_view text);

// A number as every reader takes it: optional sign, digits, an optional fraction and exponent; nothing else (no
// spaces inside, no "inf", "nan" or hexadecimal), and finite.
std::optional<double> modelIniNumber(const std::string& text);
// A count: decimal digits only, at most nine of them ("5.5", "1e1", "-3" and "+5" are no counts).
std::optional<std::int32_t> modelIniCount(const std::string& text);
