#pragma once
// Which client frames the machine-bus pass-through forwards: only the node and command pairs the application
// itself sends. Never the controllers' firmware-update commands, and nothing to a node the machine does not have.

#include <cstdint>

bool passesThrough(std::uint32_t node, std::uint8_t command);
