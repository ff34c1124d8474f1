/*
 * Turns the words of a card command into calls on the reader board or on the card in one of its
 * channels, and answers with a line starting with "ok" or "error". Verbs are tried in three
 * stages: those for the whole board, those that need a valid channel, and those that need a card
 * in it. The key parser serves both the command and the key file, so both accept the same digits.
 */
#include "CardControl.h"

#include "CommandInterpreter.h"

#include <fstream>
#include <stdexcept>

namespace machinesim {

namespace {
const char* const kUsage =
    "usage: card insert <ch> <type> <nominal> <serial> <date> <rest> | card remove <ch> | "
    "card key <ch|all> <32 hex digits> | card file <ch> 0101|0102 | card refuse <ch> <n> | "
    "card challenge <ch> <n>|off | card bare <ch> on|off | card silent on|off | card garbage on|off | "
    "card count <ch> <instruction> | card lowest <ch> | card drop <n> | card late <n> | card files <ch> all|base|none | card unanswered | "
    "card watch unanswered";

std::string error(const std::string& reason)
{
    return "error " + reason;
}

// The output is written only on success, so a caller's preset value survives a bad word.
bool parseChannel(const std::string& text, int& channel)
{
    long long value = 0;
    if (!parseNumber(text, value) || !CardReaderBoard::validChannel(value))
        return false;
    channel = int(value);
    return true;
}

std::string insert(CardReaderBoard& board, const std::vector<std::string>& words)
{
    int channel = 0;
    long long nominal = 0, date = 0, rest = 0;
    // The word count is tested first because the later tests index up to words[7]. Type and serial
    // may be shorter than 8 and 15 characters but not longer, and the last number must fit 32
    // unsigned bits.
    if (words.size() != 8 || !parseChannel(words[2], channel) || !parseNumber(words[4], nominal) ||
        !parseNumber(words[6], date) || !parseNumber(words[7], rest) || words[3].size() > 8 || words[5].size() > 15 ||
        rest < 0 || rest > 0xFFFFFFFFLL)
        return error("usage: card insert <ch> <type (8)> <nominal> <serial (15)> <date> <rest>");
    CardContent content{words[3], std::int32_t(nominal), words[5], std::int32_t(date), std::uint32_t(rest)};
    board.insert(channel, content);
    return "ok";
}

// Leaves the target untouched for any word other than "on" or "off"; callers can tell by the
// answer.
std::string onOff(const std::string& word, bool& target)
{
    if (word != "on" && word != "off")
        return error(kUsage);
    target = word == "on";
    return "ok";
}
} // namespace

std::optional<ContactlessCard::Key> parseCardKey(const std::string& text)
{
    // The exact length guarantees that each of the 16 pairs below has two characters.
    if (text.size() != 32)
        return std::nullopt;
    ContactlessCard::Key key{};
    for (std::size_t i = 0; i < 16; ++i) {
        const std::string pair = text.substr(2 * i, 2);
        // Checked by hand because std::stoul would accept a pair such as "+5" and throw on one
        // such as "zz".
        if (pair.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            return std::nullopt;
        // The first digit is the high half: "a5" becomes 0xA5.
        key[i] = std::uint8_t(std::stoul(pair, nullptr, 16));
    }
    return key;
}

ContactlessCard::Key readCardKeyFile(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    // An empty file fails here as well, since there is no line to read.
    if (!in || !std::getline(in, line))
        throw std::runtime_error("cannot read the card key file " + path);
    // std::getline removes only the newline, so a carriage return from a Windows-style file would
    // otherwise make the length wrong. Leading spaces are not removed and make the key invalid.
    while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    const auto key = parseCardKey(line);
    if (!key)
        throw std::runtime_error("the card key file " + path + " does not hold 32 hexadecimal digits");
    return *key;
}

// A verb with the wrong number of words matches no branch and falls through to the later stages,
// so its error may concern the channel or the missing card instead of the usage.
std::string executeCardCommand(CardReaderBoard* board, const std::vector<std::string>& words)
{
    if (!board)
        return error("no card reader (start with --card-link)");
    if (words.size() < 2)
        return error(kUsage);
    const std::string& verb = words[1];
    // The board's switch is passed by reference and set inside onOff().
    if (verb == "silent" && words.size() == 3)
        return onOff(words[2], board->silent);
    if (verb == "garbage" && words.size() == 3)
        return onOff(words[2], board->garbage);
    if (verb == "insert")
        return insert(*board, words);
    if (verb == "unanswered" && words.size() == 2)
        return "ok " + std::to_string(board->unanswered());
    if (verb == "drop" && words.size() == 3) {
        long long n = 0;
        if (!parseNumber(words[2], n) || n < 0)
            return error(kUsage);
        board->dropFrame = std::uint64_t(n);
        return "ok";
    }
    if (verb == "late" && words.size() == 3) {
        long long n = 0;
        if (!parseNumber(words[2], n) || n < 0)
            return error(kUsage);
        board->lateFrame = std::uint64_t(n);
        return "ok";
    }
    if (verb == "key" && words.size() == 4) {
        // Stays at -1 for "all"; a named channel replaces it.
        int channel = -1;
        if (words[2] != "all" && !parseChannel(words[2], channel))
            return error(kUsage);
        const auto key = parseCardKey(words[3]);
        if (!key)
            return error("a key is 32 hexadecimal digits");
        board->setKey(channel, *key);
        return "ok";
    }

    // From here on the third word must be a channel, so verbs without one have to be handled
    // above.
    int channel = 0;
    if (words.size() < 3 || !parseChannel(words[2], channel))
        return error(kUsage);
    if (verb == "remove" && words.size() == 3) {
        board->remove(channel);
        return "ok";
    }
    // Handled before the card lookup, so the count can be read while the channel is empty.
    if (verb == "count" && words.size() == 4) {
        long long instruction = 0;
        if (!parseNumber(words[3], instruction) || instruction < 0 || instruction > 255)
            return error(kUsage);
        return "ok " + std::to_string(board->count(channel, std::uint8_t(instruction)));
    }
    // Everything below works on the card itself. With an empty channel even an unknown verb is
    // answered with "no card".
    ContactlessCard* card = board->card(channel);
    if (!card)
        return error("no card in channel " + std::to_string(channel));
    if (verb == "file" && words.size() == 4) {
        // Compared as text, so "101" is not taken for "0101".
        if (words[3] == "0101")
            return "ok " + RequestLog::hex(card->baseInfo().data(), card->baseInfo().size(), ' ');
        if (words[3] == "0102")
            return "ok " + RequestLog::hex(card->weight().data(), card->weight().size(), ' ');
        return error("files: 0101, 0102");
    }
    if (verb == "lowest" && words.size() == 3)
        return "ok " + std::to_string(card->lowestWeight());
    long long n = 0;
    // The number is parsed inside the condition; a bad or negative one ends at the usage error at
    // the bottom.
    if (verb == "refuse" && words.size() == 4 && parseNumber(words[3], n) && n >= 0) {
        card->refuseUpdates(int(n));
        return "ok";
    }
    if (verb == "challenge" && words.size() == 4) {
        if (words[3] == "off") {
            // Off is -1 because 0 is itself an accepted length.
            card->setChallengeAnswerLength(-1);
            return "ok";
        }
        if (!parseNumber(words[3], n) || n < 0 || n > 58)
            return error("challenge lengths: 0 to 58, or off");
        card->setChallengeAnswerLength(int(n));
        return "ok";
    }
    if (verb == "files" && words.size() == 4) {
        const std::string& which = words[3];
        if (which != "all" && which != "base" && which != "none")
            return error(kUsage);
        card->setFiles(which == "all"    ? ContactlessCard::Files::All
                       : which == "base" ? ContactlessCard::Files::BaseOnly
                                         : ContactlessCard::Files::None);
        return "ok";
    }
    if (verb == "bare" && words.size() == 4) {
        bool on = false;
        const std::string answer = onOff(words[3], on);
        // The card is changed only if the word was valid; otherwise the error from onOff() goes
        // back unchanged.
        if (answer == "ok")
            card->setBareAnswers(on);
        return answer;
    }
    return error(kUsage);
}

} // namespace machinesim
