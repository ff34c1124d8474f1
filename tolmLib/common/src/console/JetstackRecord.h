#pragma once
// The console's one jetstack recording: the left and right jetstack values of one head, written whenever the
// head's sample counter moves, for a number of seconds. A new recording stops the running one first.

#include <cstdint>
#include <cstdio>

namespace tolm::console {

// Starts recording board tolmNum for numSeconds into `out` (closed at the end unless it is standard output).
void startJetstackRecord(std::int32_t tolmNum, std::int32_t numSeconds, std::FILE* out);
// Raises the stop flag, waits for the thread in 100 ms steps and joins it; `abandon` also ends a recording that
// has not written a line yet (the end of the session does not wait out the seconds).
void stopJetstackRecord(bool abandon);

bool jetstackRecordRunning();

// The percent of a jetstack level word: the 18-bit two's-complement reading shifted to 0..2^18, of 2^18.
double jetstackPercent(std::uint32_t raw);

} // namespace tolm::console
