#pragma once
// "Simulator test commands": console commands on the simulated boards' hooks, so that console transcripts
// can make the hardware act (interrupts, registers, encoder, faults, time) and show what it was asked.
// Boards are named by their simulator index (description order, from 0).

namespace tolm::console::simtest {

// Appends the table to the console's registry (once).
void registerSimTestCommands();

// Moves the encoder input of a simulated board (index from 0); false (with a message) without that board.
bool advanceSimulatedEncoder(int board, long long counts);

} // namespace tolm::console::simtest
