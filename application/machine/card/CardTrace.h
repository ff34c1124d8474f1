#pragma once
// The card library's diagnostic trace: plain text lines on the standard output, as the service's console shows
// them. Tests and fuzzing take the text instead.

#include <cstdint>
#include <functional>
#include <string>

void cardTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
// "<label>" and each byte as "%.2X ", then a line feed.
void cardTraceBytes(const char* label, const std::uint8_t* bytes, int count);

// Null: the standard output again.
void setCardTraceSink(std::function<void(const std::string&)> sink);
