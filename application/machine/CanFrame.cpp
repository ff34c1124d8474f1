/*
 * Converts a CanFrame to the adapter's 16 wire bytes and back, and renders bytes as log text.
 * toBytes and fromBytes share one layout, so a change to either must be matched in the other.
 */
#include "machine/CanFrame.h"

#include <QByteArray>

std::array<std::uint8_t, CanFrame::kSize> CanFrame::toBytes() const
{
    std::array<std::uint8_t, kSize> bytes{};
    // Low byte first: node 0x0102 becomes 02 01 00 00.
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<std::uint8_t>(nodeId >> (8 * i));
    for (std::size_t i = 0; i < data.size(); ++i)
        bytes[4 + i] = data[i];
    bytes[12] = length;
    bytes[13] = flag;
    bytes[14] = byte14;
    bytes[15] = byte15;
    return bytes;
}

CanFrame CanFrame::fromBytes(const std::uint8_t* bytes)
{
    CanFrame frame;
    // The casts come before the shifts: a plain byte is promoted to signed int, where a top byte
    // of 0x80 or more would reach the sign bit.
    frame.nodeId = std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
                   std::uint32_t(bytes[3]) << 24;
    for (std::size_t i = 0; i < frame.data.size(); ++i)
        frame.data[i] = bytes[4 + i];
    frame.length = bytes[12];
    frame.flag = bytes[13];
    frame.byte14 = bytes[14];
    frame.byte15 = bytes[15];
    return frame;
}

QString canHexText(const std::uint8_t* bytes, std::size_t count)
{
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes), static_cast<int>(count)).toHex('-'));
}

QString exchangeLogText(const CanFrame& sent, const CanFrame& answer)
{
    const auto request = sent.toBytes();
    return canHexText(request.data(), 12) + QLatin1Char(' ') + canHexText(answer.data.data(), answer.data.size());
}
