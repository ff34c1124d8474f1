/*
 * Turns typed IPv4 texts into host-order numbers and back, and checks subnet masks.
 * parseInetAddress splits at the dots, parsePart reads each part in the base its prefix names, and
 * one bad part rejects the whole text.
 */
#include "linux/InetAddress.h"

#include <QList>

namespace {

std::optional<std::uint64_t> parsePart(const QByteArray& part)
{
    if (part.isEmpty())
        return std::nullopt;
    int base = 10;
    int start = 0;
    if (part.size() > 1 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
        base = 16;
        start = 2;
        if (part.size() == 2)
            return std::nullopt;
    } else if (part[0] == '0') {
        // A lone "0" also comes here and gives 0.
        base = 8;
    }
    std::uint64_t value = 0;
    for (int i = start; i < part.size(); ++i) {
        const char c = part[i];
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0 || digit >= base)
            return std::nullopt;
        value = value * std::uint64_t(base) + std::uint64_t(digit);
        // Checked after each digit, so a long text is refused before the 64-bit value can wrap.
        if (value > 0xFFFFFFFFull)
            return std::nullopt;
    }
    return value;
}

} // namespace

std::optional<std::uint32_t> parseInetAddress(const QByteArray& text)
{
    const QList<QByteArray> parts = text.split('.');
    if (parts.size() > 4)
        return std::nullopt;
    std::uint64_t address = 0;
    for (int i = 0; i < parts.size(); ++i) {
        const std::optional<std::uint64_t> value = parsePart(parts[i]);
        if (!value)
            return std::nullopt;
        const bool last = i == parts.size() - 1;
        // Leading parts are one byte each; the last one fills the bytes that are left.
        const int bitsLeft = 32 - 8 * i;
        // In "10.1.300" the last part has 16 bits left, so its limit is 65535, and the result is
        // 10.1.1.44. Shifting 1 by 32 is avoided for a single part.
        const std::uint64_t limit = last ? (bitsLeft == 32 ? 0xFFFFFFFFull : (1ull << bitsLeft) - 1) : 0xFFull;
        if (*value > limit)
            return std::nullopt;
        address |= last ? *value : (*value << (24 - 8 * i));
    }
    return std::uint32_t(address);
}

QString dottedDecimal(std::uint32_t address)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(address >> 24)
        .arg((address >> 16) & 0xFF)
        .arg((address >> 8) & 0xFF)
        .arg(address & 0xFF);
}

bool isContiguousMask(std::uint32_t mask)
{
    const std::uint32_t zeros = ~mask;
    return (zeros & (zeros + 1)) == 0;
}

int maskPrefixLength(std::uint32_t mask)
{
    int ones = 0;
    for (std::uint32_t bit = 0x80000000u; bit && (mask & bit); bit >>= 1)
        ++ones;
    return ones;
}
