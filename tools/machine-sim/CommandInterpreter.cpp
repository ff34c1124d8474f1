/*
 * Turns one line of text into one action on the simulator and one line of answer. execute splits
 * the line into words and picks the branch by the first word; the branch checks its arguments
 * completely before it changes anything, so a refused command leaves the state as it was. Most
 * effects are fields of the link's fault settings or calls on the machine, while the card reader,
 * the measuring device and the plug switch are optional and set beforehand. batch feeds its parts
 * back into execute one after another.
 */
#include "CommandInterpreter.h"

#include "CardControl.h"
#include "SimTime.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace machinesim {

namespace {
// Kept by hand beside the branches of execute, so a new verb needs an entry here as well. It holds
// no line break because an answer is a single line.
const char* const kHelp =
    "ok commands: silent [node] on|off, late <ms>|hold|release, lose <k>, wrong on|off|node|command|first, "
    "garbage|broken|badsum|adapter|split on|off, "
    "stuck x|y|z on|off, flicker x|y|z on|off, miss y <counts>, unknown echo|silent, set <name> <value>, get <name>, names, "
    "frames, errors, unanswered, watch unanswered, count <node> <cmd>, last <node> <cmd>, firmware <node>, advance <ms>, "
    "unplug|plug adapter|cards, "
    "card insert|remove|key|file|refuse|challenge|bare|silent|garbage|count|drop|files|unanswered ..., "
    "card watch unanswered, measure ..., batch <command> ; <command> ..., help";

std::string error(const std::string& reason)
{
    return "error " + reason;
}
} // namespace

// Takes the sign and the 0x prefix off itself and leaves only the digits to strtoull: "-0x10"
// becomes negative, base 16, digits "10", so -16. A leading plus is accepted, and value is written
// only on success.
bool parseNumber(const std::string& text, long long& value)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    int base = 10;
    // i is at most text.size() here, a position compare still accepts, so an empty text or a lone
    // sign passes through to the length check below.
    if (text.compare(i, 2, "0x") == 0 || text.compare(i, 2, "0X") == 0) {
        base = 16;
        i += 2;
    }
    if (i >= text.size())
        return false;
    const std::string digits = text.substr(i);
    // strtoull would take a sign or a space of its own, so "--5" or "- 5" has to be stopped here.
    if (digits[0] == '-' || digits[0] == '+' || digits[0] == ' ')
        return false;
    char* end = nullptr;
    // strtoull reports overflow only through errno and does not reset it on success, so an old
    // value would look like a failure.
    errno = 0;
    const unsigned long long magnitude = std::strtoull(digits.c_str(), &end, base);
    // Holding the magnitude to INT64_MAX makes the negation below free of overflow. The price is
    // that the lowest 64-bit value, -9223372036854775808, is refused.
    if (errno != 0 || *end != '\0' || magnitude > (unsigned long long)(INT64_MAX))
        return false;
    value = negative ? -(long long)magnitude : (long long)magnitude;
    return true;
}

// Serves the plain switches: the caller passes the flag to change, and the usage text takes its
// name from the first word. On wrong usage the flag keeps its value.
std::string CommandInterpreter::onOff(const Words& words, bool& target)
{
    if (words.size() != 2 || (words[1] != "on" && words[1] != "off"))
        return error("usage: " + words[0] + " on|off");
    target = words[1] == "on";
    return "ok";
}

std::string CommandInterpreter::silent(const Words& words)
{
    LinkFaults& faults = link_.faults();
    // Two words switch the whole link, three words a single node. The two settings are separate:
    // "silent off" does not take nodes out of silentNodes.
    if (words.size() == 2)
        return onOff(words, faults.silent);
    long long node = 0;
    if (words.size() != 3 || !parseNumber(words[1], node) || node < 0 || node > 255 ||
        (words[2] != "on" && words[2] != "off"))
        return error("usage: silent [node] on|off");
    if (words[2] == "on")
        faults.silentNodes.insert(std::uint32_t(node));
    else
        faults.silentNodes.erase(std::uint32_t(node));
    return "ok";
}

// execute sends only "stuck" and "flicker" here, so whatever is not "stuck" is treated as flicker.
// id has no value until parseId succeeds, and the tests before setStuck and setFlicker ensure
// that.
std::string CommandInterpreter::axisSwitch(const Words& words)
{
    Axes::Id id;
    if (words.size() != 3 || !Axes::parseId(words[1], id) || (words[2] != "on" && words[2] != "off"))
        return error("usage: " + words[0] + " x|y|z on|off");
    const bool on = words[2] == "on";
    if (words[0] == "stuck")
        machine_.axes().setStuck(id, on);
    else
        machine_.axes().setFlicker(id, on);
    return "ok";
}

std::string CommandInterpreter::nodeCommand(const Words& words)
{
    long long node = 0;
    long long command = 0;
    // The ranges are checked before the casts below, since a command of 256 would otherwise become
    // byte 0 and name another command.
    if (words.size() != 3 || !parseNumber(words[1], node) || !parseNumber(words[2], command) || node < 0 ||
        node > 255 || command < 0 || command > 255)
        return error("usage: " + words[0] + " <node> <command byte>");
    const BusDispatcher& bus = machine_.bus();
    if (words[0] == "count")
        return "ok " + std::to_string(bus.count(std::uint32_t(node), std::uint8_t(command)));
    auto last = bus.last(std::uint32_t(node), std::uint8_t(command));
    if (!last)
        return error("no such request received");
    return "ok " + RequestLog::hex(last->bytes.data(), last->bytes.size(), ' ');
}

// measure <channel> value <mm> | silent | garbage;  measure requests: how many requests and resets came.
std::string CommandInterpreter::measureCommand(const Words& words)
{
    if (!measure_)
        return error("no measuring device (--measure-link)");
    // Comes before the channel is parsed, because "requests" is not a number and would end in the
    // usage error.
    if (words.size() == 2 && words[1] == "requests")
        return "ok " + std::to_string(measure_->requests().size()) + " " + std::to_string(measure_->resets());
    long long channel = 0;
    if (words.size() < 3 || !parseNumber(words[1], channel) || channel < 1 || channel > 99)
        return error("usage: measure <channel 1..99> value <mm>|silent|garbage, or measure requests");
    if (words[2] == "silent" && words.size() == 3)
        measure_->setSilent(int(channel));
    else if (words[2] == "garbage" && words.size() == 3)
        measure_->setGarbage(int(channel));
    else if (words[2] == "value" && words.size() == 4) {
        char* end = nullptr;
        const double mm = std::strtod(words[3].c_str(), &end);
        // strtod also reads "nan" and "inf", so a text read to its end is not enough. The sign is
        // free: -9999 to 9999 is accepted.
        if (*end != '\0' || !std::isfinite(mm) || std::fabs(mm) > 9999.0)
            return error("a reading is a number of millimetres (at most 9999)");
        measure_->setFixed(int(channel), mm);
    } else
        return error("usage: measure <channel 1..99> value <mm>|silent|garbage, or measure requests");
    return "ok";
}

// Runs the parts strictly in order, and an error in one does not stop the next: "silent on ; bogus
// ; split on" answers "ok ; error unknown command bogus ; ok". An empty part, such as the one
// after a trailing semicolon, answers "error empty command".
std::string CommandInterpreter::batch(const std::string& commands)
{
    std::string answers;
    std::size_t from = 0;
    for (;;) {
        const std::size_t end = commands.find(';', from);
        const std::string command = commands.substr(from, end == std::string::npos ? std::string::npos : end - from);
        if (!answers.empty())
            answers += " ; ";
        // Only the first word is read here, to spot a nested batch; this keeps execute and batch
        // from calling each other more than one level deep.
        std::istringstream in(command);
        std::string verb;
        in >> verb;
        answers += verb == "batch" ? error("a batch holds no batch") : execute(command);
        if (end == std::string::npos)
            return answers;
        from = end + 1;
    }
}

std::string CommandInterpreter::execute(const std::string& line)
{
    Words words;
    std::istringstream in(line);
    // Splits at any run of white space, so extra blanks do not matter and no argument can contain
    // one.
    for (std::string word; in >> word;)
        words.push_back(word);
    if (words.empty())
        return error("empty command");
    const std::string& verb = words[0];
    LinkFaults& faults = link_.faults();

    if (verb == "help")
        return kHelp;
    // batch needs the raw text, because a semicolon may touch a word. Only white space can stand
    // before the verb, so find hits the verb itself and not a later repetition.
    if (verb == "batch")
        return batch(line.substr(line.find(verb) + verb.size()));
    // cards_ is null until a reader is set and is passed on as it is, so the answer for a missing
    // reader is up to executeCardCommand.
    if (verb == "card")
        return executeCardCommand(cards_, words);
    if (verb == "measure")
        return measureCommand(words);
    if (verb == "unplug" || verb == "plug") {
        if (words.size() != 2 || (words[1] != "adapter" && words[1] != "cards"))
            return error("usage: " + verb + " adapter|cards");
        // Calling an empty std::function would throw, so a missing plug switch gets an error
        // answer instead.
        return plug_ ? plug_(words[1], verb == "plug") : error("nothing to " + verb);
    }
    if (verb == "silent")
        return silent(words);
    if (verb == "garbage")
        return onOff(words, faults.garbage);
    if (verb == "broken")
        return onOff(words, faults.broken);
    if (verb == "badsum")
        return onOff(words, faults.badChecksum);
    if (verb == "adapter")
        return onOff(words, faults.adapterFrames);
    if (verb == "split")
        return onOff(words, faults.split);
    if (verb == "stuck" || verb == "flicker")
        return axisSwitch(words);
    if (verb == "count" || verb == "last")
        return nodeCommand(words);
    if (verb == "miss") {
        long long counts = 0;
        if (words.size() != 3 || words[1] != "y" || !parseNumber(words[2], counts) || counts < -1000000 ||
            counts > 1000000)
            return error("usage: miss y <counts> (-1000000 to 1000000)");
        machine_.axes().setYMiss(counts);
        return "ok";
    }
    // The word forms must be tested before the number form, where "hold" and "release" would fail
    // to parse and give the usage error. Setting a delay in milliseconds does not touch the hold
    // flag.
    if (verb == "late" && words.size() == 2 && words[1] == "hold") {
        faults.hold = true;
        return "ok";
    }
    if (verb == "late" && words.size() == 2 && words[1] == "release")
        return "ok " + std::to_string(link_.releaseHeld());
    if (verb == "late") {
        long long ms = 0;
        if (words.size() != 2 || !parseNumber(words[1], ms) || ms < 0 || ms > 3600000)
            return error("usage: late <ms> (0 to 3600000) | hold | release");
        faults.lateMs = ms;
        return "ok";
    }
    if (verb == "lose") {
        long long every = 0;
        if (words.size() != 2 || !parseNumber(words[1], every) || every < 0 || every > 1000000)
            return error("usage: lose <k> (0 to 1000000)");
        faults.loseEvery = std::uint64_t(every);
        // The running count and the record of losses start afresh with each new value, so nothing
        // counted under the old one carries over.
        faults.loseCounted = 0;
        faults.lostInARow.clear();
        return "ok";
    }
    if (verb == "wrong") {
        using Wrong = LinkFaults::Wrong;
        // A further mode needs a row here and its word in the usage text and in kHelp. The word
        // count is tested in the loop, so "wrong" alone falls through to the usage error.
        static const std::pair<const char*, Wrong> modes[] = {{"on", Wrong::On},
                                                              {"off", Wrong::Off},
                                                              {"node", Wrong::Node},
                                                              {"command", Wrong::Command},
                                                              {"first", Wrong::First}};
        for (const auto& [word, mode] : modes)
            if (words.size() == 2 && words[1] == word) {
                faults.wrong = mode;
                return "ok";
            }
        return error("usage: wrong on|off|node|command|first");
    }
    if (verb == "unknown") {
        if (words.size() != 2 || (words[1] != "echo" && words[1] != "silent"))
            return error("usage: unknown echo|silent");
        machine_.bus().setEchoUnknown(words[1] == "echo");
        return "ok";
    }
    if (verb == "set") {
        long long value = 0;
        if (words.size() != 3 || !parseNumber(words[2], value))
            return error("usage: set <name> <number>");
        // set returns the reason for a refusal, and an empty text means the value was taken.
        const std::string problem = machine_.variables().set(words[1], value);
        return problem.empty() ? "ok" : error(problem);
    }
    if (verb == "get") {
        if (words.size() != 2)
            return error("usage: get <name>");
        auto value = machine_.variables().get(words[1]);
        // The value is tested before it is dereferenced, so an unknown name gives an error rather
        // than a made-up 0.
        return value ? "ok " + std::to_string(*value) : error("unknown name " + words[1]);
    }
    if (verb == "names") {
        std::string out = "ok";
        for (const auto& name : machine_.variables().names())
            out += " " + name;
        return out;
    }
    // The plain queries from here on, like names and help above, look only at the verb and ignore
    // further words.
    if (verb == "frames")
        return "ok " + std::to_string(link_.decoder().framesDecoded());
    if (verb == "errors")
        return "ok " + std::to_string(link_.decoder().frameErrors());
    if (verb == "unanswered")
        return "ok " + std::to_string(link_.unanswered());
    if (verb == "firmware") {
        long long node = 0;
        if (words.size() != 2 || !parseNumber(words[1], node) || node < 0 || node > 255)
            return error("usage: firmware <node>");
        const std::string text = machine_.firmware().describe(std::uint32_t(node));
        return text.empty() ? error("no firmware loader on node " + words[1]) : "ok " + text;
    }
    if (verb == "advance") {
        long long ms = 0;
        // Negative steps are refused, so this command cannot turn the simulated time back. Zero is
        // allowed and still calls timeMoved_.
        if (words.size() != 2 || !parseNumber(words[1], ms) || ms < 0)
            return error("usage: advance <ms>");
        wax::Clock::instance().advance(std::chrono::milliseconds(ms));
        if (timeMoved_)
            timeMoved_();
        return "ok";
    }
    // Reached only when no branch above matched the verb; a known verb with wrong arguments has
    // already returned its usage text.
    return error("unknown command " + verb);
}

} // namespace machinesim
