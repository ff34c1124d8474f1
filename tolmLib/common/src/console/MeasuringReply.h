#pragma once
// What the roll/stitch rig's measuring device answers to a read request: text starting with a number of
// millimetres. Shared by the console and its tests.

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

} // namespace tolm::console
