#pragma once
// Which client frames the machine-bus pass-through forwards: only the node and command pairs the application
// itself sends. Never the controllers' firmware-update commands, and nothing to a node the machine does not have.

#include <cstdint>

bool passesThrough(std::uint32_t node, std::uint8_t command);

// Whether the frame sets an axis moving or changes where an axis counts from (moves, homing, the print sweep, the
// Y zero): none of these may reach the machine while a job prints.
bool movesAxes(std::uint32_t node, std::uint8_t command);
