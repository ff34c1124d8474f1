#pragma once
// What the roll/stitch rig's measuring device answers to a read request: text starting with a number of
// millimetres. Shared by the console and its tests.

#include <chrono>
#include <cstddef>
#include <optional>

namespace tolm::console {

// A failed reading.
inline constexpr float kFailedReading = -999.999f;
// A reply is complete with this many bytes.
inline constexpr std::size_t kCompleteReplyBytes = 12;

// The number a reply text starts with (read as "%f" reads it: leading blanks, sign, decimals, exponent), or
// none when it does not start with one.
std::optional<float> parseMeasuringReply(const char* text);

// While the console tries to read a channel: when that try gives up waiting for the reply, on the shared clock.
// Set before the request is written and kept until the try ends. Under a manual clock the wait for a reply ends
// only with the reply or with the clock at this point, so a device that decides not to answer has the clock moved
// here.
std::optional<std::chrono::steady_clock::time_point> measuringReplyDeadline();

} // namespace tolm::console
