#pragma once
// The control channel's language: one text command in, one line out ("ok ..." or "error <reason>"). The commands
// are listed in README.md and by `help`.

#include "AdapterLink.h"
#include "CardReaderBoard.h"
#include "Machine.h"
#include "MeasuringDevice.h"

#include <functional>
#include <string>
#include <vector>

namespace machinesim {

class CommandInterpreter {
public:
    CommandInterpreter(Machine& machine, AdapterLink& link) : machine_(machine), link_(link) {}

    // `line` without its line end. The answer has no line end either.
    std::string execute(const std::string& line);
    // The card reader the "card ..." commands act on (none without --card-link).
    void setCardReader(CardReaderBoard* board) { cards_ = board; }
    // The measuring device the "measure ..." commands act on (none without --measure-link).
    void setMeasuringDevice(MeasuringDevice* device) { measure_ = device; }
    // Pulls out (false) or puts back (true) the adapter ("adapter") or the card reader ("cards"): an answer line.
    using PlugSwitch = std::function<std::string(const std::string& which, bool plugged)>;
    void setPlugSwitch(PlugSwitch plug) { plug_ = std::move(plug); }
    // Called after `advance` moved simulated time, before its answer goes out.
    void setTimeMoved(std::function<void()> moved) { timeMoved_ = std::move(moved); }

private:
    using Words = std::vector<std::string>;
    std::string onOff(const Words& words, bool& target);
    std::string silent(const Words& words);
    std::string axisSwitch(const Words& words);
    std::string nodeCommand(const Words& words);
    // Each command of `commands`, parted by ";", in order; their answers parted by " ; ".
    std::string batch(const std::string& commands);

    Machine& machine_;
    AdapterLink& link_;
    CardReaderBoard* cards_ = nullptr;
    MeasuringDevice* measure_ = nullptr;
    PlugSwitch plug_;
    std::function<void()> timeMoved_;
    std::string measureCommand(const Words& words);
};

// Whole decimal or 0x-prefixed hexadecimal number, optionally negative; false for anything else.
bool parseNumber(const std::string& text, long long& value);

} // namespace machinesim
