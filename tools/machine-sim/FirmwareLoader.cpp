/*
 * Plays the boards' side of a firmware update as a small state machine per node. registerCommands
 * ties the command bytes to handle, which checks the step against the board's mode, moves the mode
 * on and gathers the image. The variables refuse and wrong are looked at before the state machine,
 * so a step they catch changes neither mode nor image. describe turns the result into one line of
 * text.
 */
#include "FirmwareLoader.h"

#include <cstdio>

namespace machinesim {

namespace {
// The names stand in the order of the Mode values, which index them; a new mode needs its name at
// the same position.
const char* modeName(int mode)
{
    static const char* const names[] = {"running", "update-mode", "receiving", "finished"};
    return names[mode];
}
} // namespace

// Checks data bytes from `from` through 7. A wrong filler only leads to a note in handle; the step
// is still taken.
bool FirmwareLoader::fillerIsFF(const CanFrame& request, int from) const
{
    for (int i = from; i <= 7; ++i)
        if (request.data()[i] != 0xFF)
            return false;
    return true;
}

void FirmwareLoader::handle(std::uint32_t node, const CanFrame& request, CanFrame& answer)
{
    Board& board = boards_[node];
    const std::uint8_t command = request.command();
    // 0 can mean none because handle is registered only for commands 0x02 to 0x05.
    if (board.refuse == command) {
        bus_.note("refused (fw.refuse)");
        bus_.refuse();
        return;
    }
    if (board.wrong == command) {
        bus_.note("answered with another command byte (fw.wrong)");
        // The changed byte tells the reply apart from a proper one: command 0x03 is answered with
        // 0x13.
        answer.data()[0] = static_cast<std::uint8_t>(command + 0x10);
        return;
    }
    switch (command) {
    case 0x02:
        if (!fillerIsFF(request, 1))
            bus_.note("data bytes 1-7 not all 0xFF");
        // Accepted in every mode, even in the middle of an update. The image stays until a start
        // command clears it.
        board.mode = Mode::UpdateMode;
        break;
    case 0x03:
        // A start while already receiving is allowed and begins again with an empty image.
        if (board.mode == Mode::Running || board.mode == Mode::Finished) {
            bus_.note("not in update mode; refused");
            bus_.refuse();
            return;
        }
        if (!fillerIsFF(request, 1))
            bus_.note("data bytes 1-7 not all 0xFF");
        board.mode = Mode::Receiving;
        board.image.clear();
        break;
    case 0x04:
        if (board.mode != Mode::Receiving) {
            bus_.note("data block outside an update; refused");
            bus_.refuse();
            return;
        }
        if (request.data()[7] != 0xFF)
            bus_.note("data byte 7 not 0xFF");
        // Bytes 1 to 6 are the payload; the end pointer is exclusive. Blocks carry no position, so
        // the image is simply their order of arrival.
        board.image.insert(board.image.end(), request.data() + 1, request.data() + 7);
        break;
    case 0x05:
        // Finishing straight from update mode is accepted too; the image is then whatever an
        // earlier update left, or empty.
        if (board.mode != Mode::Receiving && board.mode != Mode::UpdateMode) {
            bus_.note("finish outside an update; refused");
            bus_.refuse();
            return;
        }
        board.mode = Mode::Finished;
        break;
    default: break;
    }
}

void FirmwareLoader::registerCommands()
{
    for (std::uint32_t node = BusDispatcher::kFirstNode; node <= BusDispatcher::kLastNode; ++node) {
        bus_.on(node, 0x01, "bus probe", [](const CanFrame&, CanFrame&) {});
        static const char* const names[] = {"firmware: enter update mode", "firmware: start update",
                                            "firmware: data block", "firmware: finish"};
        for (std::uint8_t command = 0x02; command <= 0x05; ++command)
            bus_.on(node, command, names[command - 2],
                    [this, node](const CanFrame& r, CanFrame& a) { handle(node, r, a); });
    }
}

void FirmwareLoader::registerVariables(VariableTable& table)
{
    // Indexing creates the entry for each node, so describe has a board to show before any command
    // arrives. A std::map keeps its entries in place when others are added.
    for (std::uint32_t node = BusDispatcher::kFirstNode; node <= BusDispatcher::kLastNode; ++node) {
        table.addInt("fw.refuse." + std::to_string(node), boards_[node].refuse, 0, 255,
                     "firmware command byte (2-5) the board leaves unanswered; 0 for none");
        table.addInt(
            "fw.wrong." + std::to_string(node), boards_[node].wrong, 0, 255,
            "firmware command byte (2-5) the board answers with that byte + 0x10 and does not act on; 0 for none");
    }
}

std::string FirmwareLoader::describe(std::uint32_t node) const
{
    // find is used because indexing would create an entry and is not possible in a const method.
    auto it = boards_.find(node);
    if (it == boards_.end())
        return {};
    const Board& board = it->second;
    std::string out = modeName(int(board.mode));
    out += " " + std::to_string(board.image.size());
    if (!board.image.empty())
        out += " ";
    // Two hex digits and the terminating zero.
    char hex[3];
    for (std::uint8_t b : board.image) {
        std::snprintf(hex, sizeof hex, "%02x", b);
        out += hex;
    }
    return out;
}

} // namespace machinesim
