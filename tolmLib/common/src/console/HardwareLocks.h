#pragma once
// The locks between the console thread and the console's background threads (recordings, thermal cycles,
// the jetstack recording, ink dosing).
//
// hardwareLock: shared by a background thread around each look at the boards and the Heads (one sample, one
// poll, one dosing round); held exclusively while boards are closed or opened, Heads re-created or remapped,
// so no thread meets a board or Head being released.
// headModelLock: per board, held around calls into the board's head object by background threads and around
// re-decoding the head's calibration data, so no thread reads a model while it is rebuilt.

#include <mutex>
#include <shared_mutex>

namespace tolm::console {

std::shared_mutex& hardwareLock();
// The lock of board tolmNum (1..16); any other number shares one lock.
std::mutex& headModelLock(int tolmNum);

} // namespace tolm::console
