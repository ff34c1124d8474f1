#pragma once
// The console's front end: runs command lines from a terminal (with line editing and history) or from
// standard input in batch, hands each to the console with echo on, and closes the console down at the end.
//
//   <program> [--batch] [-s <script>]    console lines; batch when --batch is given or stdin is no terminal
//   <program> --check                    initialise every board, list what was found, close again

namespace tolm::console {

int runConsoleFrontEnd(int argc, char** argv);

} // namespace tolm::console
