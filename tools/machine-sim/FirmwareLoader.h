#pragma once
// The controllers' firmware loader (nodes 2 to 8) and their bus probe. A board enters update mode (0x02), starts
// an update (0x03), takes six image bytes per data block (0x04) and finishes (0x05). The received image is kept
// per node for the control channel. A board can be told to refuse one step (it leaves that request unanswered)
// or to answer one step with another command byte (the step is then not taken).

#include "BusDispatcher.h"
#include "VariableTable.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace machinesim {

class FirmwareLoader {
public:
    explicit FirmwareLoader(BusDispatcher& bus) : bus_(bus) {}
    void registerCommands();
    void registerVariables(VariableTable& table);

    // "<state> <byte count> <hex bytes>" of a node's last image, or empty for a node out of range.
    std::string describe(std::uint32_t node) const;

private:
    enum class Mode { Running, UpdateMode, Receiving, Finished };
    struct Board {
        Mode mode = Mode::Running;
        std::vector<std::uint8_t> image;
        std::int64_t refuse = 0; // command byte this board leaves unanswered, 0 for none
        std::int64_t wrong = 0;  // command byte this board answers with another byte, 0 for none
    };

    void handle(std::uint32_t node, const CanFrame& request, CanFrame& answer);
    bool fillerIsFF(const CanFrame& request, int from) const;

    BusDispatcher& bus_;
    std::map<std::uint32_t, Board> boards_;
};

} // namespace machinesim
