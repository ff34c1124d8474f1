#pragma once
// IPv4 address texts in the classic dotted forms that operators type: one to four parts, each decimal, octal
// (leading 0) or hexadecimal (leading 0x), the last part filling the remaining bytes ("10.1" is 10.0.0.1), and
// nothing after. The result is in host order; it goes back out only as canonical dotted decimal, so no typed
// text ever reaches a command.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

std::optional<std::uint32_t> parseInetAddress(const QByteArray& text);
QString dottedDecimal(std::uint32_t address);
// A subnet mask whose ones all stand before its zeros; its prefix length is the number of ones.
bool isContiguousMask(std::uint32_t mask);
int maskPrefixLength(std::uint32_t mask);
