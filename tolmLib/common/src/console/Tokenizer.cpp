// The argument tokenizer: splits the text behind a command name in place, then replaces '#' notes,
// the $$ words and $name user parameters argument by argument.

#include "console/ArgDecode.h"
#include "console/Corvane.h"

#include "clock/Clock.h"
#include "tolmapi.h"

#include <cstdio>
#include <cstring>
#include <ctime>

namespace tolm::console {
namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool endsPlainArgument(char c)
{
    return c == '\0' || c == '\t' || c == ',' || c == '=' || c == ' ';
}

// Unlike a plain argument, a value does not end at '=', so a=b=c stays one argument.
bool endsValue(char c)
{
    return c == '\0' || c == '\t' || c == ',' || c == ' ';
}

// Moves past the quoted text that starts behind `p` (whose quote is *p); stops at the string end when the
// quote is not closed.
char* pastClosingQuote(char* p)
{
    const char quote = *p;
    char* close = std::strchr(p + 1, quote);
    return close ? close + 1 : p + std::strlen(p);
}

bool startsWith(const char* text, const char* word)
{
    return std::strncmp(text, word, std::strlen(word)) == 0;
}

} // namespace

// The argv entries point into text, whose separators are overwritten with zeros, so text has to
// outlive them. Substitution starts only after all splitting is done, which keeps a replacement
// containing blanks in one argument. After an error *argc is 0, although text has already been cut
// up.
bool Corvane::tokenizeArgs(char* text, int* argc, char** argv)
{
    *argc = 0;
    if (!text)
        return true;
    int found = 0;
    char* p = text;
    while (*p) {
        while (isBlank(*p))
            ++p;
        char* start = p;
        if (*p == '"' || *p == '\'') {
            const char quote = *p;
            start = p + 1;
            char* close = std::strchr(start, quote);
            if (close) {
                *close = '\0';
                p = close + 1;
            } else {
                p = start + std::strlen(start);
            }
        }
        // Counting goes on when argv is full, so the excess is noticed below without a write past
        // the last slot.
        if (found < kMaxArgs)
            argv[found] = start;
        ++found;
        // After a quoted argument this skips whatever touches the closing quote: "a"bc gives just
        // a.
        while (!endsPlainArgument(*p))
            ++p;
        // A quoted value keeps its quotes, and its blanks do not split it: k="c d" stays one
        // argument, text unchanged.
        if (*p == '=') {
            ++p;
            while (isBlank(*p))
                ++p;
            if (*p == '"' || *p == '\'') {
                p = pastClosingQuote(p);
                while (!endsValue(*p))
                    ++p;
            } else if (*p != ',') {
                while (!endsValue(*p))
                    ++p;
            }
        }
        // The zeros end the argument's text. Only one comma is taken per round, so a,,b gives a,
        // an empty argument and b.
        while (isBlank(*p))
            *p++ = '\0';
        if (*p == ',')
            *p++ = '\0';
    }
    if (found > kMaxArgs) {
        std::printf("Corvane::tokenizeArgs:error.....too many arguments, %d max\n", kMaxArgs);
        return false;
    }

    for (int i = 0; i < found; ++i) {
        // Tested before substitution, so a replacement that begins with '#' is kept. The words of
        // a note have already counted towards kMaxArgs.
        if (argv[i][0] == '#') {
            for (int j = i; j < found; ++j)
                argv[j] = nullptr;
            found = i;
            break;
        }
        substituteArgument(argv[i]);
    }
    *argc = found;
    return true;
}

// Redirects the pointer instead of writing into the line, so a replacement may be longer than the
// word it replaces. A word that cannot be resolved keeps its text.
void Corvane::substituteArgument(char*& arg)
{
    if (startsWith(arg, "$$")) {
        // Words are matched by prefix. $$SERNUM3 asks for slot 3; a bare $$SERNUM, or one with an
        // unreadable number, uses slot 1.
        if (startsWith(arg, "$$SERNUM")) {
            const char* number = arg + std::strlen("$$SERNUM");
            std::int32_t slot = 1;
            if (*number) {
                if (auto value = readInt(number))
                    slot = *value;
            }
            if (Head* head = headSlot(slot))
                head->getSerialNumber(&arg);
        } else if (startsWith(arg, "$$DATE_TIME")) {
            const std::time_t now = static_cast<std::time_t>(wax::Clock::instance().wallSeconds());
            std::tm local{};
            localtime_r(&now, &local);
            if (std::strftime(dateTimeText_, sizeof dateTimeText_, "%c", &local) > 0)
                arg = dateTimeText_;
        } else if (startsWith(arg, "$$PRINTER")) {
            arg = settings.printerName.data();
        } else if (startsWith(arg, "$$FIRE_RATE")) {
            double rateHz = 0.0;
            bool known = false;
            // A positive setting takes precedence over asking the library. A rate of 12500 becomes
            // "12.500 KHz".
            if (settings.kvqFireRate > 0) {
                rateHz = settings.kvqFireRate;
                known = true;
            } else {
                u32 hz = 0;
                known = tolmGetFireRate(1, 1, &hz) == tolmSuccess;
                rateHz = hz;
            }
            if (known) {
                std::snprintf(fireRateText_, sizeof fireRateText_, "%.3f KHz", rateHz / 1000.0);
                arg = fireRateText_;
            }
        }
        // An unknown $$ word ends here and is not looked up as a user parameter.
        return;
    }
    if (arg[0] == '$' && arg[1] != '\0') {
        if (const char* value = getUserParam(arg + 1))
            arg = const_cast<char*>(value);
    }
}

} // namespace tolm::console
