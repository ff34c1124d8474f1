#include "remote/BusPassage.h"

#include <algorithm>
#include <array>

namespace {

struct NodeCommands {
    std::uint32_t node;
    // Unused entries stay 0, which is no command of any node.
    std::array<std::uint8_t, 24> commands;
};

// The requests of the machine's own services, by node: motion and platform (2), wax feeding and heaters (3), door,
// air and heaters (5), head fans and heaters (6).
const std::array<NodeCommands, 4> kApplicationCommands{{
    {2,
     {0x01, 0x60, 0x62, 0x63, 0x65, 0x70, 0x71, 0x72, 0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x8E, 0x8F,
      0x90}},
    {3, {0x01, 0x31, 0x32, 0x33, 0x34, 0x36, 0x37, 0x38, 0x39, 0x3A,
         0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x50, 0xFE, 0xFF}},
    {5, {0x01, 0x32, 0x33, 0x34, 0x35, 0x36, 0x40, 0x41, 0x42, 0x43, 0x44,
         0x45, 0x46, 0x48, 0x57, 0x58, 0x59, 0x6A, 0x70, 0x71, 0x72, 0x73}},
    {6, {0x01, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46}},
}};

} // namespace

bool passesThrough(std::uint32_t node, std::uint8_t command)
{
    for (const NodeCommands& entry : kApplicationCommands)
        if (entry.node == node)
            return command != 0 &&
                   std::find(entry.commands.begin(), entry.commands.end(), command) != entry.commands.end();
    return false;
}

bool movesAxes(std::uint32_t node, std::uint8_t command)
{
    // Node 2: move Y, home Y, home Z, move Z, take Y's position as zero, the X sweep, home X, move X.
    constexpr std::array<std::uint8_t, 8> kMotion{0x60, 0x62, 0x63, 0x65, 0x80, 0x83, 0x85, 0x86};
    return node == 2 && std::find(kMotion.begin(), kMotion.end(), command) != kMotion.end();
}
