/*
 * Moves heater set points between three byte layouts: the file image, the tables in memory and the
 * profile record. parseFile and fileBytes walk the tables in the same order, so an accepted file
 * is written back byte for byte if nothing changed in between. parseFile keeps the node and
 * command bytes it finds; forceChannelBytes replaces them from the fixed table, and until it has
 * run node() and fillProfileBuffer pass on what the file said.
 */
#include "service/TempTables.h"

#include <cstring>

const std::array<HeaterChannel, TempTables::kUsedChannels> kHeaterChannels{{
    {3, 0x37, 0x31},
    {3, 0x38, 0x32},
    {3, 0x39, 0x33},
    {3, 0x3A, 0x34},
    {6, 0x44, 0x41},
    {6, 0x45, 0x43},
    {5, 0x40, 0x32},
    {5, 0x72, 0x71},
}};

std::uint32_t heaterEventCode(int channel, int k)
{
    // The channel is not checked here, so callers must keep it within 0 to 7. Channel 0 with k = 1
    // gives 0x33101: node 3, read command 0x31, value 1.
    const HeaterChannel& c = kHeaterChannels[static_cast<std::size_t>(channel)];
    return c.node * 0x10000u + c.readCommand * 0x100u + static_cast<std::uint32_t>(k);
}

namespace {
void setNode(TempTables::Frame& frame, std::uint32_t node)
{
    for (int i = 0; i < 4; ++i)
        frame[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(node >> (8 * i));
}
} // namespace

void TempTables::forceChannelBytes()
{
    // Channels 8 to 11 and the bytes after the command keep their contents. Frame 0 is filled
    // first because frames 1 and 2 copy their node and command from it; only the read frame
    // carries the read command.
    for (int c = 0; c < kUsedChannels; ++c) {
        const HeaterChannel& channel = kHeaterChannels[static_cast<std::size_t>(c)];
        auto& f = frames[static_cast<std::size_t>(c)];
        setNode(f[kReadFrame], channel.node);
        f[kReadFrame][kCommandOffset] = channel.readCommand;
        setNode(f[0], channel.node);
        f[0][kCommandOffset] = channel.setCommand;
        for (int p = 1; p <= 2; ++p) {
            std::memcpy(f[static_cast<std::size_t>(p)].data(), f[0].data(), 4);
            f[static_cast<std::size_t>(p)][kCommandOffset] = f[0][kCommandOffset];
        }
    }
}

std::uint32_t TempTables::node(int channel) const
{
    const Frame& f = frames[static_cast<std::size_t>(channel)][0];
    // Each byte is widened before its shift: left as a promoted int, a top byte of 0x80 or more
    // would shift into the sign bit.
    return std::uint32_t(f[0]) | std::uint32_t(f[1]) << 8 | std::uint32_t(f[2]) << 16 | std::uint32_t(f[3]) << 24;
}

bool TempTables::parseFile(const std::uint8_t* bytes, std::size_t size)
{
    // This comes before any byte is read. The copies below carry no bounds checks and rely on it:
    // 4 + 12 x 4 x 16 + 4 x 9 = 808.
    if (size != kFileBytes)
        return false;
    const std::uint32_t mark = std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
                               std::uint32_t(bytes[3]) << 24;
    if (mark != kFormatMark)
        return false;
    const std::uint8_t* p = bytes + 4;
    for (auto& channel : frames)
        for (Frame& frame : channel) {
            std::memcpy(frame.data(), p, kFrameBytes);
            p += kFrameBytes;
        }
    for (auto& row : headSetpoints) {
        std::memcpy(row.data(), p, kHeadValues);
        p += kHeadValues;
    }
    return true;
}

std::vector<std::uint8_t> TempTables::fileBytes() const
{
    std::vector<std::uint8_t> out;
    out.reserve(kFileBytes);
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(kFormatMark >> (8 * i)));
    for (const auto& channel : frames)
        for (const Frame& frame : channel)
            out.insert(out.end(), frame.begin(), frame.end());
    for (const auto& row : headSetpoints)
        out.insert(out.end(), row.begin(), row.end());
    return out;
}

bool fillProfileBuffer(const TempTables& tables, TempProfileBuffer& buffer)
{
    const int p = buffer.profile();
    // Number 3 passes too: it selects the readings row and the read frame, which share that index.
    if (!readableProfile(p))
        return false;
    std::memcpy(&buffer.bytes[1], tables.headSetpoints[static_cast<std::size_t>(p)].data(), TempTables::kHeadValues);
    for (int c = 0; c < TempTables::kUsedChannels; ++c) {
        const TempTables::Frame& frame = tables.frames[static_cast<std::size_t>(c)][static_cast<std::size_t>(p)];
        const std::size_t at = 20 + 10 * static_cast<std::size_t>(c);
        // The record has one byte for the node, so only its low byte goes in.
        buffer.bytes[at] = static_cast<std::uint8_t>(tables.node(c));
        std::memcpy(&buffer.bytes[at + 1], &frame[TempTables::kCommandOffset], 8);
    }
    return true;
}

bool storeProfileBuffer(TempTables& tables, const TempProfileBuffer& buffer)
{
    const int p = buffer.profile();
    if (!writableProfile(p))
        return false;
    std::memcpy(tables.headSetpoints[static_cast<std::size_t>(p)].data(), &buffer.bytes[1], TempTables::kHeadValues);
    for (int c = 0; c < TempTables::kUsedChannels; ++c) {
        TempTables::Frame& frame = tables.frames[static_cast<std::size_t>(c)][static_cast<std::size_t>(p)];
        // Starts two bytes into the channel's block, past node and command, so a record can change
        // data bytes only. Channel 7 reads bytes 92 to 98.
        const std::size_t at = 22 + 10 * static_cast<std::size_t>(c);
        std::memcpy(&frame[TempTables::kCommandOffset + 1], &buffer.bytes[at], 7);
    }
    return true;
}
