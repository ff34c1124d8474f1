#pragma once
// The console at a terminal: a prompt with line editing and history.

namespace tolm::console {

class Corvane;

void runTerminalShell(Corvane& console, const char* programName);

} // namespace tolm::console
