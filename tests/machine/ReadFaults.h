#pragma once
// Reads that would have blocked, made on purpose: the test program's own read() stands in front of the C
// library's, so the serial port's library meets EAGAIN exactly as a busy computer makes it meet it (data was
// announced, then none could be read). Only the file opened on the given device is touched, only while armed.

#include <string>

namespace ReadFaults {
// The next `count` reads of the descriptor open on `devicePath` fail with EAGAIN, leaving the bytes in place.
void failReadsWithEagain(const std::string& devicePath, int count);
// Reads still to fail.
int pendingFailures();
} // namespace ReadFaults
