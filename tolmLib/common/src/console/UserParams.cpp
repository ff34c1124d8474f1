// User parameters and aliases: named texts that replace "$name" arguments, and named command texts whose
// numbered arguments ("$_1".."$_9", with optional defaults) are passed as user parameters "_<alias>_<k>".

#include "console/ArgDecode.h"
#include "console/Corvane.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace tolm::console {
namespace {

constexpr std::size_t kDefaultChars = 39;
constexpr std::size_t kBodyTailChars = 200;
constexpr int kMaxAliasCallArgs = 200;
// The tenth argument can be reached as well: aliasCmd sees the '1' of "$_10" and carries the '0'
// along, so in alias mv it becomes "$_mv_10".
constexpr int kStoredAliasArgs = 10;

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

} // namespace

// A null value removes the entry, while an empty text is stored as a value. A replaced entry moves
// to the end of the list, and pointers handed out earlier by getUserParam may no longer hold.
void Corvane::setUserParam(const char* name, const char* value)
{
    if (!name)
        return;
    // The value may point into the entry being replaced ("$ a $a"): copy it before anything is removed.
    const std::string newName = name;
    const bool keep = value != nullptr;
    const std::string newValue = keep ? value : "";
    auto found = std::find_if(userParams_.begin(), userParams_.end(),
                              [&](const UserParam& param) { return param.name == newName; });
    if (found != userParams_.end())
        userParams_.erase(found);
    if (keep)
        userParams_.push_back(UserParam{newName, newValue});
}

// Set parameters are searched before alias defaults, so an argument given in the call wins over
// its default. The result points into the stored text and is good only until that store changes.
const char* Corvane::getUserParam(const char* key) const
{
    if (!key)
        return nullptr;
    for (const UserParam& param : userParams_) {
        const std::size_t n = param.name.size();
        // The name has to match up to the end of the key or an '='. Parameter ab does not answer
        // to abc, and the key "_mv_1=5" finds "_mv_1", which lets the default stay in the alias
        // body.
        if (std::strncmp(key, param.name.c_str(), n) == 0 && (key[n] == '\0' || key[n] == '='))
            return param.value.c_str();
    }
    if (key[0] != '_')
        return nullptr;
    // "_<alias>_<d>..." names default d of that alias.
    const char* nameStart = key + 1;
    const char* nameEnd = std::strchr(nameStart, '_');
    if (!nameEnd)
        return nullptr;
    const char d = nameEnd[1];
    if (!std::isdigit(static_cast<unsigned char>(d)))
        return nullptr;
    const std::string aliasName(nameStart, static_cast<std::size_t>(nameEnd - nameStart));
    // A known alias without a default for this digit gives an empty text, not null, so the
    // unfilled argument disappears instead of staying as "$_mv_3".
    for (const Alias& alias : aliases_)
        if (alias.name == aliasName)
            return alias.defaults[static_cast<std::size_t>(d - '0')].c_str();
    return nullptr;
}

// Splits the call text in place and stores the pieces as parameters "_mv_1", "_mv_2" and so on for
// alias mv. Arguments not given set nothing, so getUserParam falls back to the default, unless a
// value from an earlier call is still stored; removeAliasArgParams clears those.
void Corvane::setAliasArgParams(char* text, const std::string& aliasName)
{
    if (!text)
        return;
    char* args[kMaxAliasCallArgs] = {};
    int count = 0;
    char* p = text;
    while (isBlank(*p))
        ++p;
    if (!*p)
        return;
    while (*p && count < kMaxAliasCallArgs) {
        while (isBlank(*p))
            ++p;
        // Text right behind a closing quote starts a new argument here, while tokenizeArgs drops
        // it.
        if (*p == '"' || *p == '\'') {
            const char quote = *p++;
            args[count++] = p;
            char* close = std::strchr(p, quote);
            p = close ? close : p + std::strlen(p);
            if (*p)
                *p++ = '\0';
        } else {
            args[count++] = p;
            while (*p && *p != '\t' && *p != ',' && *p != ' ')
                ++p;
        }
        while (isBlank(*p))
            *p++ = '\0';
        if (*p == ',')
            *p++ = '\0';
    }
    for (int k = 1; k <= count && k <= kStoredAliasArgs; ++k) {
        const char* value = args[k - 1];
        // Resolved at call time, so an alias that passes "$_mv_1" to another one hands over the
        // value and not the name.
        if (value[0] == '$' && value[1] != '\0') {
            if (const char* param = getUserParam(value + 1))
                value = param;
        }
        const std::string copy = value; // the parameter store may move while the name is set
        setUserParam(("_" + aliasName + "_" + std::to_string(k)).c_str(), copy.c_str());
    }
}

void Corvane::removeAliasArgParams(const std::string& aliasName)
{
    // One pass over the list: an alias that calls itself expands thousands of times before it is stopped.
    const std::string prefix = "_" + aliasName + "_";
    std::erase_if(userParams_, [&](const UserParam& param) {
        if (param.name.size() <= prefix.size() || param.name.compare(0, prefix.size(), prefix) != 0)
            return false;
        const std::string number = param.name.substr(prefix.size());
        // Only a plain number from 1 to 20 qualifies: "_mv_7" goes, while "_mv_07", "_mv_7x" and
        // "_mv_25" stay. The size test above rules out an empty number and this one rules out
        // non-digits, so stoi cannot throw.
        if (number.size() > 2 || number[0] == '0' || number.find_first_not_of("0123456789") != std::string::npos)
            return false;
        const int k = std::stoi(number);
        return k >= 1 && k <= 20;
    });
}

// Shows the stored form of the body, in which "$_1" of alias mv reads "$_mv_1".
void Corvane::listAliases() const
{
    for (const Alias& alias : aliases_)
        std::printf("%s %s\n", alias.name.c_str(), alias.body.c_str());
}

void Corvane::removeAlias(const std::string& name)
{
    aliases_.erase(std::remove_if(aliases_.begin(), aliases_.end(),
                                  [&](const Alias& alias) { return alias.name == name; }),
                   aliases_.end());
}

// No argument lists the aliases, a name alone removes that alias, and a name with a body replaces
// it. The body is rewritten so that each numbered argument carries the alias name, which keeps the
// arguments of nested aliases apart.
int Corvane::aliasCmd(char*, int* argc, char** argv)
{
    if (*argc < 1 || !argv[0]) {
        listAliases();
        return 0;
    }
    const std::string name = argv[0];
    if (name.size() > kMaxAliasNameChars) {
        std::printf("Corvane::alias:error.....alias name longer than %zu characters: %s\n", kMaxAliasNameChars,
                    name.c_str());
        return -1;
    }
    removeAlias(name);
    if (*argc < 2 || !argv[1])
        return 0;

    const std::string b = argv[1];
    Alias alias;
    alias.name = name;
    std::size_t start = 0;
    std::size_t search = 0;
    // For alias mv, "go $_1=5 x" first yields "go $_", then "mv", and the tail "_1=5 x" completes
    // "go $_mv_1=5 x", with "5" kept as default 1.
    for (std::size_t p; (p = b.find("$_", search)) != std::string::npos; search = p + 1) {
        alias.body.append(b, start, p + 2 - start);
        const char d = p + 2 < b.size() ? b[p + 2] : '\0';
        // Without a digit from 1 to 9 the "$_" is copied as it stands and no name is inserted.
        if (d < '1' || d > '9') {
            start = p + 2;
            continue;
        }
        alias.body += name;
        if (p + 3 < b.size() && b[p + 3] == '=') {
            std::size_t from = p + 4;
            while (from < b.size() && b[from] == ' ')
                ++from;
            std::size_t to;
            if (from < b.size() && (b[from] == '"' || b[from] == '\'')) {
                const char quote = b[from++];
                to = b.find(quote, from);
                if (to == std::string::npos)
                    to = b.size();
            } else {
                to = b.find_first_of(" ,;", from);
                if (to == std::string::npos)
                    to = b.size();
            }
            // Longer defaults are cut to kDefaultChars without a message. If a number is given two
            // defaults, the later one stays.
            alias.defaults[static_cast<std::size_t>(d - '0')] = b.substr(from, std::min(to - from, kDefaultChars));
        }
        start = p + 1; // the '_' and the number go with the next piece
    }
    // The cut applies only to the piece after the last numbered argument; a body without any is
    // limited to its first kBodyTailChars characters.
    if (start < b.size())
        alias.body.append(b, start, kBodyTailChars);
    aliases_.push_back(std::move(alias));
    return 0;
}

int Corvane::clearAllAlias(char*, int*, char**)
{
    aliases_.clear();
    return 0;
}

// A name without a value passes null on, and setUserParam then removes the parameter.
int Corvane::userParamCmd(char*, int* argc, char** argv)
{
    char* name = nullptr;
    char* value = nullptr;
    if (!decodeArgList("Corvane::userParam", *argc, argv, 0, {optText(name), optText(value)}))
        return -1;
    if (!name) {
        for (const UserParam& param : userParams_)
            std::printf(" %s %s\n", param.name.c_str(), param.value.c_str());
        return 0;
    }
    setUserParam(name, value);
    return 0;
}

// Stored alias arguments go too, since they live in the same list; "$_mv_1" then resolves to its
// default.
int Corvane::clearAllUserParams(char*, int*, char**)
{
    userParams_.clear();
    return 0;
}

} // namespace tolm::console
