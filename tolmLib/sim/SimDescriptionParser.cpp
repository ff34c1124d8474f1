// Description files of the simulated machine: parsing with line-numbered errors, and the shipped default.

#include "sim/SimDescriptionParser.h"

#include "sim/SimBoard.h"
#include "sim/SimHeadMemory.h"
#include "sim/SimPeripheryDescription.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <utility>

namespace tolm::sim {
namespace {

// openBoard compares before it appends, so the 64th board is accepted and the 65th header is
// refused.
constexpr std::size_t kMaxBoards = 64;

// Read both ways: a fault line's `kind=` goes from text to value, requestKindName from value to
// text. The array size must equal the number of rows; a larger size would leave trailing rows with
// a null name, which valueIn would then compare with a string.
constexpr std::array<std::pair<RequestKind, const char*>, 15> kKindNames{{
    {RequestKind::Restart, "Restart"},
    {RequestKind::Discover, "Discover"},
    {RequestKind::Open, "Open"},
    {RequestKind::Close, "Close"},
    {RequestKind::ReadRegs, "ReadRegs"},
    {RequestKind::WriteRegs, "WriteRegs"},
    {RequestKind::ReadHead, "ReadHead"},
    {RequestKind::WriteHead, "WriteHead"},
    {RequestKind::IrqNotify, "IrqNotify"},
    {RequestKind::SetIrqMask, "SetIrqMask"},
    {RequestKind::CancelImage, "CancelImage"},
    {RequestKind::GetVersion, "GetVersion"},
    {RequestKind::ImageWrite, "ImageWrite"},
    {RequestKind::CancelIo, "CancelIo"},
    {RequestKind::Unknown, "Unknown"},
}};

constexpr std::array<std::pair<FaultAction, const char*>, 5> kActionNames{{
    {FaultAction::FailAtIssue, "FailAtIssue"},
    {FaultAction::ShortAnswer, "ShortAnswer"},
    {FaultAction::NeverComplete, "NeverComplete"},
    {FaultAction::Delay, "Delay"},
    {FaultAction::FailOpen, "FailOpen"},
}};

// Used only for reading the imageWrites key. The error message in boardKey spells these words out
// by hand, so a new mode has to be added in both places.
constexpr std::array<std::pair<ImageWriteMode, const char*>, 5> kImageWriteNames{{
    {ImageWriteMode::Immediate, "immediate"},
    {ImageWriteMode::Dma, "dma"},
    {ImageWriteMode::Firing, "firing"},
    {ImageWriteMode::Rate, "rate"},
    {ImageWriteMode::Never, "never"},
}};

constexpr std::array<std::pair<port::EnumerateOutcome, const char*>, 6> kOutcomeNames{{
    {port::EnumerateOutcome::Found, "Found"},
    {port::EnumerateOutcome::NoMoreItems, "NoMoreItems"},
    {port::EnumerateOutcome::SizeQueryUnexpected, "SizeQueryUnexpected"},
    {port::EnumerateOutcome::AllocationFailed, "AllocationFailed"},
    {port::EnumerateOutcome::DetailFetchFailed, "DetailFetchFailed"},
    {port::EnumerateOutcome::EnumerationError, "EnumerationError"},
}};

// Linear search by value. A value without a row yields "?", so callers can print the result
// without testing for null.
template <class Table, class Value>
const char* nameIn(const Table& table, Value value)
{
    for (const auto& [v, name] : table)
        if (v == value)
            return name;
    return "?";
}

// The reverse lookup compares whole names, including case. When nothing matches, `value` is left
// as it was.
template <class Table, class Value>
bool valueIn(const Table& table, const std::string& name, Value& value)
{
    for (const auto& [v, n] : table)
        if (name == n) {
            value = v;
            return true;
        }
    return false;
}

// Strips '\r' besides blanks and tabs because std::getline removes only the '\n'; without it,
// files with CRLF line ends would carry a stray '\r' at the end of every value.
std::string trim(const std::string& s)
{
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    const auto last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

// Reads unsigned decimal or 0x hexadecimal and must use up the whole text, so signs, inner blanks
// and trailing characters are refused, as are values past 64 bits. "010" is decimal 10, not octal.
// `value` may already be written when the result is false: "12ab" stores 12 and then fails.
bool parseU64(const std::string& text, std::uint64_t& value)
{
    int base = 10;
    std::string digits = text;
    // The prefix counts only when something follows it: "0x1F" becomes "1F" in base 16, giving 31.
    // A bare "0x" stays decimal, from_chars stops at the 'x', and the text is refused.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits = digits.substr(2);
    }
    if (digits.empty())
        return false;
    const auto* end = digits.data() + digits.size();
    const auto [ptr, ec] = std::from_chars(digits.data(), end, value, base);
    return ec == std::errc() && ptr == end;
}

// Fixed notation only: in "1e3" the reading stops at 'e', short of the end, and the text is
// refused. from_chars also accepts "inf" and "nan", which is why isfinite is tested. It ignores
// the locale, so the decimal separator is a point everywhere.
bool parseDecimal(const std::string& text, double& value)
{
    if (text.empty())
        return false;
    const auto* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
    return ec == std::errc() && ptr == end && std::isfinite(value);
}

// Splits on runs of whitespace, so no empty words arise and a blank text gives an empty list.
std::vector<std::string> words(const std::string& text)
{
    std::vector<std::string> list;
    std::istringstream in(text);
    for (std::string word; in >> word;)
        list.push_back(word);
    return list;
}

// Blanks and '=' have to stay out of names: chain and fault values are split at whitespace, and
// each fault word is split at its first '='.
bool validName(const std::string& name)
{
    if (name.empty())
        return false;
    // The cast matters because std::isalnum is undefined for negative values, which a plain char
    // can hold for bytes above 127.
    for (const char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.'))
            return false;
    return true;
}

// A fault line as read, before its board is looked up. The line number is kept so that an error
// found by resolve still points at the line that caused it.
struct PendingFault {
    FaultRule rule;
    std::string boardName; // resolved once every board is known
    int line = 0;
};

// Board names of one chain line, head first, held as text because the boards are described further
// down.
struct PendingChain {
    std::vector<std::string> names;
    int line = 0;
};

// Works in two passes: parseLine fills the description and records references to boards as text
// with their line, then resolve turns those names into indexes once every board exists. Each step
// returns false on failure, and error_ holds the message that run hands out. The state is never
// reset, so one object serves one run.
class Parser {
public:
    Parser(const std::string& baseDirectory) : base_(baseDirectory) {}

    std::optional<SimDescription> run(const std::string& text, std::string& error)
    {
        std::istringstream in(text);
        std::string raw;
        while (std::getline(in, raw)) {
            // Counted before parsing, so the first line is 1 and blank and comment lines count
            // too.
            ++line_;
            if (!parseLine(trim(raw)))
                break;
        }
        // Skipped after a syntax error: the boards may then be incomplete, and name lookups would
        // fail for reasons unrelated to the real mistake.
        if (error_.empty())
            resolve();
        // The caller's `error` is written on failure only; after success it still holds whatever
        // it held before.
        if (!error_.empty()) {
            error = error_;
            return std::nullopt;
        }
        // The explicit move is needed because a member is not moved implicitly on return; without
        // it the whole description would be copied.
        return std::move(description_);
    }

private:
    // Keeps the first message and ignores later ones. It always returns false, so callers can
    // report and leave with a single `return fail(...)`.
    bool fail(const std::string& message)
    {
        if (error_.empty())
            error_ = "line " + std::to_string(line_) + ": " + message;
        return false;
    }
    // For errors found after reading has ended, when line_ stands at the last line of the text
    // rather than at the entry to blame.
    bool failAt(int line, const std::string& message)
    {
        line_ = line;
        return fail(message);
    }

    // Handles one trimmed line and returns false only when an error has been recorded. '#' marks a
    // comment only as the first character; further right it belongs to the key or value.
    bool parseLine(const std::string& text)
    {
        if (text.empty() || text[0] == '#')
            return true;
        if (text.front() == '[')
            return openBoard(text);
        // Splits at the first '=' only, since fault values contain more of them: "fault = board=a
        // kind=Open" gives the key "fault" and the value "board=a kind=Open".
        const auto equals = text.find('=');
        if (equals == std::string::npos)
            return fail("expected \"key = value\" or \"[board name]\", found \"" + text + "\"");
        const std::string key = trim(text.substr(0, equals));
        const std::string value = trim(text.substr(equals + 1));
        if (key.empty())
            return fail("missing key before '='");
        // chain and fault lines add up, while any other key may appear once per section; openBoard
        // empties seen_ so that the next board can use the same keys again.
        const bool repeatable = key == "chain" || key == "fault";
        const std::string scope = board_ ? "[" + board_->name + "]" : "the machine section";
        if (!repeatable && !seen_.insert(key).second)
            return fail("key '" + key + "' given twice in " + scope);
        // board_ is null until the first header and never becomes null again, so machine keys have
        // to stand before the first board.
        return board_ ? boardKey(key, value) : machineKey(key, value);
    }

    // Starts a new board and makes it the target of the keys that follow. A lone "[" fails the
    // test for the closing bracket, so the text has at least two characters when the name is cut
    // out; "[]" gives an empty name, which validName refuses.
    bool openBoard(const std::string& text)
    {
        if (text.back() != ']')
            return fail("board header \"" + text + "\" lacks its closing ']'");
        const std::string name = trim(text.substr(1, text.size() - 2));
        if (!validName(name))
            return fail("board name \"" + name + "\" must be letters, digits, '_', '-' or '.'");
        // Unique names let boardIndex stop at its first match.
        for (const auto& board : description_.boards)
            if (board.name == name)
                return fail("board '" + name + "' described twice");
        if (description_.boards.size() >= kMaxBoards)
            return fail("more than " + std::to_string(kMaxBoards) + " boards");
        description_.boards.emplace_back();
        // Taken anew for each board, because growing the vector may move its elements and leave
        // the earlier pointer dangling. Nothing else may append to the boards while board_ is in
        // use.
        board_ = &description_.boards.back();
        board_->name = name;
        // upstreamNames_ and imageLines_ grow together with the boards, so entry i of each belongs
        // to board i; resolve indexes all three with the same i.
        upstreamNames_.emplace_back();
        imageLines_.push_back(0);
        seen_.clear();
        return true;
    }

    // Both bounds are inclusive. `out` can be overwritten even when the check fails; a caller that
    // passes a description field directly can accept this because the failure makes run return no
    // description.
    bool number(const std::string& key, const std::string& value, std::uint64_t low, std::uint64_t high,
                std::uint64_t& out)
    {
        if (!parseU64(value, out))
            return fail(key + ": \"" + value + "\" is not a number (decimal or 0x hexadecimal)");
        if (out < low || out > high)
            return fail(key + ": " + value + " is outside " + std::to_string(low) + ".." + std::to_string(high));
        return true;
    }
    // Reads through 64 bits so that 0x100000000 is reported as out of range instead of wrapping to
    // 0.
    bool u32(const std::string& key, const std::string& value, std::uint32_t& out)
    {
        std::uint64_t v = 0;
        if (!number(key, value, 0, 0xFFFFFFFF, v))
            return false;
        out = static_cast<std::uint32_t>(v);
        return true;
    }
    // Two readings of 18-bit head words.
    bool pressures(const std::string& key, const std::string& value, std::array<double, 2>& out)
    {
        std::istringstream words(value);
        std::vector<std::string> given;
        for (std::string w; words >> w;)
            given.push_back(w);
        // The count must match exactly, so a missing or extra value is an error and no default
        // fills the gap.
        if (given.size() != out.size())
            return fail(key + ": give 2 values, found " + std::to_string(given.size()));
        // The bounds are -2^17 and 2^17 - 1, the span of an 18-bit two's-complement number.
        // Fractions are accepted here, unlike in reading18.
        for (std::size_t i = 0; i < out.size(); ++i)
            if (!decimal(key, given[i], -131072.0, 131071.0, out[i]))
                return false;
        return true;
    }
    // A whole number a head register holds as an 18-bit two's-complement reading.
    bool reading18(const std::string& key, const std::string& value, std::int32_t& out)
    {
        double v = 0;
        if (!decimal(key, value, -131072.0, 131071.0, v))
            return false;
        // The range check above keeps the conversion to int32 defined. "12.0" survives the round
        // trip and is accepted; "12.5" becomes 12, differs, and is refused.
        if (v != static_cast<double>(static_cast<std::int32_t>(v)))
            return fail(key + ": " + value + " is not a whole number");
        out = static_cast<std::int32_t>(v);
        return true;
    }
    bool decimal(const std::string& key, const std::string& value, double low, double high, double& out)
    {
        if (!parseDecimal(value, out))
            return fail(key + ": \"" + value + "\" is not a decimal number");
        // The range text goes through a stream because std::to_string would print the bounds with
        // six decimals, such as "0.000000..10.000000" instead of "0..10".
        if (out < low || out > high) {
            std::ostringstream range;
            range << low << ".." << high;
            return fail(key + ": " + value + " is outside " + range.str());
        }
        return true;
    }
    // Exactly `N` numbers (or at least one, the list then taking what is given, for N == 0).
    template <std::size_t N, class Array>
    bool list(const std::string& key, const std::string& value, Array& out, bool decimals)
    {
        const auto items = words(value);
        if (N > 0 && items.size() != N)
            return fail(key + ": give " + std::to_string(N) + " values, found " + std::to_string(items.size()));
        if (items.empty())
            return fail(key + ": give at least one value");
        // `if constexpr` keeps the resize out of the fixed-size instances, since std::array has no
        // such member and would not compile.
        if constexpr (N == 0)
            out.resize(items.size());
        for (std::size_t i = 0; i < items.size(); ++i) {
            // `decimals` selects the syntax as well as the range: fixed-point numbers from -256 to
            // 255, or unsigned 32-bit numbers that may also be written in hexadecimal. Elements
            // before a bad one are already stored when the method fails.
            if (decimals) {
                double d = 0;
                if (!decimal(key, items[i], -256.0, 255.0, d))
                    return false;
                out[i] = static_cast<typename Array::value_type>(d);
            } else {
                std::uint32_t v = 0;
                if (!u32(key, items[i], v))
                    return false;
                out[i] = static_cast<typename Array::value_type>(v);
            }
        }
        return true;
    }
    bool boolean(const std::string& key, const std::string& value, bool& out)
    {
        if (!parseDescriptionBoolean(value, out))
            return fail(key + ": \"" + value + "\" is not true or false");
        return true;
    }
    // A text over the limit is refused rather than cut. The limit counts bytes, and an empty value
    // is allowed.
    bool text(const std::string& key, const std::string& value, std::size_t limit, std::string& out)
    {
        if (value.size() > limit)
            return fail(key + ": \"" + value + "\" is longer than " + std::to_string(limit) + " characters");
        out = value;
        return true;
    }
    // Relative names are taken from base_, or left relative when base_ is empty. The normalising
    // is purely textual and does not touch the disk: with the base "/sim", "../heads/a.bin"
    // becomes "/heads/a.bin". Whether the file exists is not checked here.
    bool path(const std::string& key, const std::string& value, std::string& out)
    {
        if (value.empty())
            return fail(key + ": empty file name");
        std::filesystem::path p(value);
        if (p.is_relative() && !base_.empty())
            p = std::filesystem::path(base_) / p;
        out = p.lexically_normal().string();
        return true;
    }

    // Stores one key of the machine section. A key that is not given leaves the default of its
    // field in place, and an unknown key is an error, so a misspelling cannot pass unnoticed.
    bool machineKey(const std::string& key, const std::string& value)
    {
        auto& d = description_;
        std::uint64_t v = 0;
        if (key == "driverMajor")
            return u32(key, value, d.driverMajor);
        if (key == "driverMinor")
            return u32(key, value, d.driverMinor);
        if (key == "driverDate")
            return text(key, value, 11, d.driverDate);
        if (key == "driverTime")
            return text(key, value, 8, d.driverTime);
        if (key == "driverText")
            return text(key, value, 63, d.driverText);
        if (key == "noDeviceSet")
            return boolean(key, value, d.noDeviceSet);
        if (key == "answerAtIssue")
            return boolean(key, value, d.answerAtIssue);
        if (key == "machineLink")
            return path(key, value, d.machineLink);
        if (key == "dotLink")
            return path(key, value, d.dotLink);
        if (key == "dotGroups") {
            const auto items = words(value);
            if (items.empty() || items.size() > 64)
                return fail("dotGroups: give 1 to 64 groups, found " + std::to_string(items.size()));
            // The list replaces the default groups instead of extending them; order and repeats
            // are kept as written.
            d.dotGroups.clear();
            for (const auto& item : items) {
                if (!number(key, item, 0, SimDropCounter::kGroups - 1, v))
                    return false;
                d.dotGroups.push_back(static_cast<std::uint8_t>(v));
            }
            return true;
        }
        if (key == "dotBits") {
            if (!number(key, value, 1, 2, v))
                return false;
            d.dotBits = static_cast<int>(v);
            return true;
        }
        // No board exists yet at this point, so the name waits with its line number for resolve.
        if (key == "encoderBoard") {
            encoderBoardName_ = {value, line_};
            return true;
        }
        if (key == "logLimit") {
            if (!number(key, value, 1, 100000000, v))
                return false;
            d.logLimit = static_cast<std::size_t>(v);
            return true;
        }
        if (key == "chain")
            return chain(value);
        if (key == "fault")
            return fault(value);
        return fail("unknown key '" + key + "' (board keys belong after a \"[board name]\" line)");
    }

    // Stores one key of the board opened last; parseLine calls it only when board_ is set. Keys
    // may come in any order, so checks that depend on several of them are left to resolve.
    bool boardKey(const std::string& key, const std::string& value)
    {
        auto& b = *board_;
        std::uint64_t v = 0;
        if (key == "boardVersion")
            return u32(key, value, b.boardVersion);
        if (key == "boardBuildDate")
            return u32(key, value, b.boardBuildDate);
        if (key == "headType")
            return u32(key, value, b.headTypeCode);
        if (key == "headVersion")
            return u32(key, value, b.headVersion);
        if (key == "headBuildDate")
            return u32(key, value, b.headBuildDate);
        // Refusing an empty value keeps an empty entry in upstreamNames_ meaning "key not given",
        // which the chain handling in resolve relies on.
        if (key == "upstream") {
            if (value.empty())
                return fail("upstream: give none, phantom or a board name");
            upstreamNames_.back() = {value, line_};
            return true;
        }
        // Only the line is remembered here. The file's size can be judged only once headType,
        // headVersion and headFlashSectors are known, and those may follow later in the section.
        if (key == "headImage") {
            imageLines_.back() = line_;
            return path(key, value, b.headImageFile);
        }
        if (key == "saveHeadImage")
            return boolean(key, value, b.saveHeadImage);
        if (key == "capture")
            return path(key, value, b.captureFile);
        if (key == "passCount")
            return path(key, value, b.passCountFile);
        if (key == "openFails")
            return boolean(key, value, b.openFails);
        if (key == "inUse")
            return boolean(key, value, b.inUse);
        if (key == "strictFlash")
            return boolean(key, value, b.strictFlash);
        // The upper bound is the number of whole sectors in the simulated flash, computed from the
        // memory's own constants so that it follows them if they change.
        if (key == "headFlashSectors") {
            if (!number(key, value, 1, SimHeadMemory::kFlashWords / SimHeadMemory::kSectorWords, v))
                return false;
            b.headFlashSectors = static_cast<std::uint32_t>(v);
            return true;
        }
        if (key == "busyReadsAfterWrite") {
            if (!number(key, value, 0, 1000000, v))
                return false;
            b.busyReadsAfterWrite = static_cast<int>(v);
            return true;
        }
        if (key == "fifoEntryBytes") {
            if (!number(key, value, 1, 0x7FFFFFFF, v))
                return false;
            b.fifoEntryBytes = static_cast<std::uint32_t>(v);
            return true;
        }
        if (key == "imageWrites") {
            if (!valueIn(kImageWriteNames, value, b.imageWrites))
                return fail("imageWrites: \"" + value + "\" is not immediate, dma, firing, rate or never");
            return true;
        }
        if (key == "fifoEntries") {
            if (!number(key, value, 1, 1023, v))
                return false;
            b.fifoEntries = static_cast<std::uint32_t>(v);
            return true;
        }
        if (key == "bytesPerDot") {
            if (!number(key, value, 1, 1000000, v))
                return false;
            b.bytesPerDot = static_cast<std::uint32_t>(v);
            return true;
        }
        // The field takes 64 bits, so number can write it directly; the upper bound would not fit
        // into 32.
        if (key == "imageByteRate")
            return number(key, value, 1, 100000000000ULL, b.imageByteRate);
        if (key == "temperatures")
            return list<3>(key, value, b.temperatures, true);
        if (key == "heatingRate")
            return decimal(key, value, 0.0, 1000.0, b.heatingRate);
        if (key == "inkLevels")
            return list<4>(key, value, b.inkLevels, false);
        if (key == "inkFillRate")
            return decimal(key, value, 0.0, 10000000.0, b.inkFillRate);
        if (key == "jetstackSampleMs") {
            std::uint64_t v = 0;
            if (!number(key, value, 0, 3600000, v))
                return false;
            b.jetstackSampleMs = static_cast<std::uint32_t>(v);
            return true;
        }
        // The only list of free length; a single reading is enough, an empty value is refused.
        if (key == "adc")
            return list<0>(key, value, b.adcReadings, false);
        if (key == "headPressures")
            return pressures(key, value, b.headPressures);
        if (key == "headFaults")
            return u32(key, value, b.headFaults);
        if (key == "measureRefVolts")
            return decimal(key, value, -30.0, 30.0, b.measureRefVolts);
        if (key == "biasGain")
            return decimal(key, value, 0.0, 10.0, b.biasGain);
        if (key == "waveCalStatus")
            return reading18(key, value, b.waveCalStatus);
        if (key == "refDac")
            return reading18(key, value, b.refDac);
        if (key == "driveGainVpp")
            return decimal(key, value, 0.0, 10.0, b.driveGainVpp);
        if (key == "driveGainVss")
            return decimal(key, value, 0.0, 10.0, b.driveGainVss);
        if (key == "adcCountsPerVolt")
            return decimal(key, value, 1.0, 1000000.0, b.adcCountsPerVolt);
        if (key == "supplyStatus")
            return u32(key, value, b.supplyStatus);
        // rfind with position 0 tests for the prefix. The rest of the key is the address:
        // "reg.0x10 = 5" stores 5 at address 16.
        if (key.rfind("reg.", 0) == 0) {
            std::uint32_t address = 0, registerValue = 0;
            if (!u32(key, key.substr(4), address) || !u32(key, value, registerValue))
                return false;
            // An address such as 0x12, which is 18, leaves a remainder of 2 and is refused.
            if (address % 4 != 0)
                return fail(key + ": register addresses are multiples of 4");
            b.powerOnRegisters[address] = registerValue;
            return true;
        }
        // Handled here rather than with the other periphery keys because the name must first be
        // resolved against base_. Unlike headImage, the file is checked at once, since the check
        // needs nothing but its name.
        if (key == "fpgaFlashImage") {
            if (!path(key, value, b.periphery.flash.imageFile))
                return false;
            const std::string problem = flashImageProblem(b.periphery.flash.imageFile);
            return problem.empty() || fail(key + ": " + problem);
        }
        // Keys not matched above are offered to the periphery parser. It supplies only the text of
        // a problem; fail adds the line number. NotMine leaves the switch and ends as an unknown
        // key.
        std::string problem;
        switch (parsePeripheryKey(key, value, b.periphery, problem)) {
        case PeripheryKey::Taken: return true;
        case PeripheryKey::Invalid: return fail(problem);
        case PeripheryKey::NotMine: break;
        }
        return fail("unknown board key '" + key + "'");
    }

    // Collects names only; whether they exist and are used once is checked in resolve. For "chain
    // = a b c", resolve makes a the upstream of b and b the upstream of c.
    bool chain(const std::string& value)
    {
        PendingChain c{{}, line_};
        std::istringstream words(value);
        for (std::string name; words >> name;)
            c.names.push_back(name);
        if (c.names.empty())
            return fail("chain: list the boards from the chain's head downstream");
        chains_.push_back(std::move(c));
        return true;
    }

    // Reads blank-separated name=value words in any order. A field that is not mentioned keeps the
    // default of FaultRule, and when a field is repeated the last one wins.
    bool fault(const std::string& value)
    {
        PendingFault f;
        f.line = line_;
        std::istringstream words(value);
        bool haveTo = false;
        for (std::string word; words >> word;) {
            const auto equals = word.find('=');
            if (equals == std::string::npos)
                return fail("fault: \"" + word + "\" is not name=value");
            const std::string name = word.substr(0, equals);
            const std::string v = word.substr(equals + 1);
            std::uint64_t n = 0;
            // Kept as text because it may be a name or an index; resolve decides. An empty value
            // counts as no board given.
            if (name == "board") {
                f.boardName = v;
            } else if (name == "kind") {
                RequestKind kind{};
                if (!valueIn(kKindNames, v, kind))
                    return fail("fault: unknown request kind '" + v + "'");
                f.rule.kind = kind;
            } else if (name == "action") {
                if (!valueIn(kActionNames, v, f.rule.action))
                    return fail("fault: unknown action '" + v + "'");
            } else if (name == "outcome") {
                if (!valueIn(kOutcomeNames, v, f.rule.enumerateOutcome))
                    return fail("fault: unknown enumeration outcome '" + v + "'");
            } else if (name == "from") {
                if (!u32("fault from", v, f.rule.addressLow))
                    return false;
            } else if (name == "to") {
                if (!u32("fault to", v, f.rule.addressHigh))
                    return false;
                haveTo = true;
            } else if (name == "address") {
                // Short for from and to with the same number: "address=0x40" covers just 0x40.
                if (!u32("fault address", v, f.rule.addressLow))
                    return false;
                f.rule.addressHigh = f.rule.addressLow;
                haveTo = true;
            } else if (name == "occurrence") {
                if (!number("fault occurrence", v, 1, 0x7FFFFFFF, n))
                    return false;
                f.rule.occurrence = static_cast<int>(n);
            } else if (name == "count") {
                // Compared as text first, since number reads no sign and would refuse "-1". Both
                // spellings store -1.
                if (v == "-1" || v == "always") {
                    f.rule.count = -1;
                } else {
                    // The upper bound is the largest 32-bit signed value, so the conversion to int
                    // below cannot overflow.
                    if (!number("fault count", v, 1, 0x7FFFFFFF, n))
                        return false;
                    f.rule.count = static_cast<int>(n);
                }
            } else if (name == "error") {
                if (!u32("fault error", v, f.rule.systemError))
                    return false;
            } else if (name == "delay") {
                if (!number("fault delay", v, 0, 0x7FFFFFFF, n))
                    return false;
                f.rule.delayMs = static_cast<std::int64_t>(n);
            } else {
                return fail("fault: unknown field '" + name + "'");
            }
        }
        // Tested after the loop because `to` may precede `from`. Without `to` or `address` the
        // upper end is the default of the rule, and the range is not checked.
        if (haveTo && f.rule.addressHigh < f.rule.addressLow)
            return fail("fault: address range ends before it starts");
        faults_.push_back(std::move(f));
        return true;
    }

    // Returns the position in the order of description, or -1 when no board has the name. The
    // match is exact, including case.
    int boardIndex(const std::string& name) const
    {
        for (std::size_t i = 0; i < description_.boards.size(); ++i)
            if (description_.boards[i].name == name)
                return static_cast<int>(i);
        return -1;
    }

    // A head image must be there and fit the head, unless the simulator is to create it by saving.
    bool checkImage(const SimBoardDescription& b, int line)
    {
        // A board without an image file has nothing to check, whatever its head type.
        if (b.headImageFile.empty())
            return true;
        // The error_code overloads keep file system failures from throwing. If the file cannot be
        // examined, `exists` is false and it is treated like a missing one.
        std::error_code ec;
        const bool exists = std::filesystem::is_regular_file(b.headImageFile, ec);
        if (!exists)
            return b.saveHeadImage || failAt(line, "headImage: no file " + b.headImageFile);
        const auto size = std::filesystem::file_size(b.headImageFile, ec);
        // Built only to ask how much image this head type, version and sector count can hold; it
        // is dropped at the end of the method.
        const SimHeadMemory memory(headFamilyOf(b.headTypeCode), b.headVersion, false, b.headFlashSectors);
        // Asked before the size comparison so that a flash too small for the image is reported as
        // such, not as a file that is too large.
        if (!memory.holdsImage())
            return failAt(line, "headImage: the calibration image lies past the head's flash of " +
                                    std::to_string(b.headFlashSectors) + " sectors");
        // The limit is an upper bound: a shorter file passes, and so does one of exactly this
        // size.
        const std::uint32_t limit = memory.imageBytes();
        if (ec || size > limit)
            return failAt(line, "headImage: " + b.headImageFile + " has " + std::to_string(size) +
                                    " bytes, more than the " + std::to_string(limit) + " this head holds");
        return true;
    }

    // Runs once after the last line. It stops at the first failure, which run detects through
    // error_ because nothing is returned here. Explicit upstream keys are handled before the
    // chains, and faults come last.
    void resolve()
    {
        auto& boards = description_.boards;
        // Copies the machine-wide settings into each board. linkHead counts from 1, so the first
        // board gets 1 although its index is 0.
        for (std::size_t i = 0; i < boards.size(); ++i) {
            boards[i].machineLink = description_.machineLink;
            boards[i].linkHead = static_cast<int>(i) + 1;
            boards[i].dotGroups = description_.dotGroups;
            boards[i].dotBits = description_.dotBits;
            boards[i].dotLink = description_.dotLink;
        }
        for (std::size_t i = 0; i < boards.size(); ++i)
            if (!checkImage(boards[i], imageLines_[i]))
                return;
        if (!encoderBoardName_.first.empty()) {
            description_.encoderBoard = boardIndex(encoderBoardName_.first);
            if (description_.encoderBoard < 0) {
                failAt(encoderBoardName_.second, "encoderBoard: no board named '" + encoderBoardName_.first + "'");
                return;
            }
            // Checked here rather than on reading the key, so encoderBoard and machineLink may
            // stand in either order.
            if (description_.machineLink.empty()) {
                failAt(encoderBoardName_.second, "encoderBoard: needs machineLink");
                return;
            }
        }
        // Names are looked up only now, so a board may name an upstream that is described below
        // it. "none" and a missing key both leave the default; "phantom" sets a flag instead of an
        // index.
        for (std::size_t i = 0; i < boards.size(); ++i) {
            const auto& [name, line] = upstreamNames_[i];
            if (name.empty() || name == "none")
                continue;
            if (name == "phantom") {
                boards[i].phantomUpstream = true;
                continue;
            }
            const int upstream = boardIndex(name);
            if (upstream < 0) {
                failAt(line, "upstream: no board named '" + name + "'");
                return;
            }
            if (upstream == static_cast<int>(i)) {
                failAt(line, "upstream: board '" + name + "' cannot drive itself");
                return;
            }
            boards[i].upstream = upstream;
        }
        // Shared by all chain lines: a board may occur once in all of them together, so no board
        // gets two upstreams from chains and chain lines alone cannot form a loop.
        std::set<int> chained;
        for (const auto& c : chains_) {
            // Negative marks the head of the chain. The head gets no upstream from the chain and
            // may therefore carry its own upstream key, which hangs the whole chain below another
            // board.
            int previous = -1;
            for (const auto& name : c.names) {
                const int index = boardIndex(name);
                if (index < 0) {
                    failAt(c.line, "chain: no board named '" + name + "'");
                    return;
                }
                if (!chained.insert(index).second) {
                    failAt(c.line, "chain: board '" + name + "' is already in a chain");
                    return;
                }
                if (previous >= 0) {
                    // Any upstream key conflicts with a place further down a chain, even "upstream
                    // = none", because the test is whether the key was written and not what it
                    // says.
                    if (!upstreamNames_[static_cast<std::size_t>(index)].first.empty()) {
                        failAt(c.line, "chain: board '" + name + "' also names its upstream board");
                        return;
                    }
                    boards[static_cast<std::size_t>(index)].upstream = previous;
                }
                previous = index;
            }
        }
        for (auto& f : faults_) {
            if (!f.boardName.empty()) {
                std::uint64_t index = 0;
                // A number below the board count is taken as a zero-based index before names are
                // tried: with three boards, "board=1" means the second one. A larger number, such
                // as 7, falls through to the name lookup.
                if (parseU64(f.boardName, index) && index < boards.size()) {
                    f.rule.board = static_cast<int>(index);
                } else if (const int named = boardIndex(f.boardName); named >= 0) {
                    f.rule.board = named;
                } else {
                    failAt(f.line, "fault: no board '" + f.boardName + "'");
                    return;
                }
            }
            // Rules keep the order of their lines. One without a board keeps the default of its
            // board field.
            description_.faults.push_back(f.rule);
        }
    }

    // Directory that relative file names are resolved against; empty leaves them relative.
    std::string base_;
    SimDescription description_;
    // Points into description_.boards at the section being read; null while in the machine
    // section.
    SimBoardDescription* board_ = nullptr;
    // Keys already met in the current section, chain and fault excepted.
    std::set<std::string> seen_;
    std::vector<std::pair<std::string, int>> upstreamNames_; // per board: upstream as written, its line
    std::pair<std::string, int> encoderBoardName_;           // encoderBoard as written, its line
    std::vector<int> imageLines_;                            // per board: line of its headImage key
    std::vector<PendingChain> chains_;
    std::vector<PendingFault> faults_;
    // Empty means no failure so far; both fail and run rely on this.
    std::string error_;
    int line_ = 0;
};

} // namespace

// Gives code outside the unnamed namespace the same number syntax as the parser, so both accept
// and refuse the same texts.
bool parseDescriptionNumber(const std::string& text, std::uint64_t& value)
{
    return parseU64(text, value);
}

bool parseDescriptionDecimal(const std::string& text, double& value)
{
    return parseDecimal(text, value);
}

// Accepts exactly these six lower-case spellings; "True" or "on" is refused, and `value` then
// stays unchanged.
bool parseDescriptionBoolean(const std::string& text, bool& value)
{
    if (text == "true" || text == "yes" || text == "1")
        value = true;
    else if (text == "false" || text == "no" || text == "0")
        value = false;
    else
        return false;
    return true;
}

// Returns the spelling that a fault line's `kind=` accepts, so a printed name can be copied into a
// description. The pointer refers to a string literal and stays valid.
const char* requestKindName(RequestKind kind)
{
    return nameIn(kKindNames, kind);
}

const char* faultActionName(FaultAction action)
{
    return nameIn(kActionNames, action);
}

// The same words as in a fault line's `outcome=`; an outcome without a row gives "?".
const char* enumerateOutcomeName(port::EnumerateOutcome outcome)
{
    return nameIn(kOutcomeNames, outcome);
}

// Each call builds its own Parser, so no keys, boards or errors carry over from one text to the
// next.
std::optional<SimDescription> SimDescriptionParser::parse(const std::string& text, const std::string& baseDirectory,
                                                          std::string& error)
{
    return Parser(baseDirectory).run(text, error);
}

// Without a base directory, relative file names stay relative and are opened from the working
// directory of the process.
std::optional<SimDescription> SimDescription::parse(const std::string& text, std::string& error)
{
    return SimDescriptionParser::parse(text, {}, error);
}

// Reads the whole file, then parses it with the file's own directory as the base, so a description
// and the images beside it can be moved together. An empty file is valid and gives a machine with
// default settings and no described boards.
std::optional<SimDescription> SimDescription::load(const std::string& path, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot open the description file";
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    // Made absolute first: for a plain "machine.txt" the parent path would be empty, and relative
    // names would then depend on the working directory at the time they are opened.
    const std::string base = std::filesystem::absolute(path).parent_path().string();
    auto description = SimDescriptionParser::parse(text.str(), base, error);
    if (!description)
        error = path + ": " + error;
    return description;
}

// Three boards in a row, set up without any text. The upstream indexes come out as -1, 0 and 1, so
// board0 has none, board1 follows board0 and board2 follows board1. Fields not set here keep their
// member defaults.
SimDescription SimDescription::defaultMachine()
{
    SimDescription machine;
    for (int i = 0; i < 3; ++i) {
        SimBoardDescription board;
        board.name = "board" + std::to_string(i);
        board.upstream = i - 1;
        machine.boards.push_back(board);
    }
    return machine;
}

} // namespace tolm::sim
