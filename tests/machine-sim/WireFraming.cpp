/*
 * Builds request frames, wraps them for the wire and takes received bytes apart again. encode adds
 * the header pair, escapes, checksum and tail pair; parse undoes this and marks a bad checksum
 * instead of dropping the frame. The integer readers work on unescaped bytes.
 */
#include "WireFraming.h"

#include <cstring>

namespace wiretest {

Frame request(std::uint8_t node, std::initializer_list<std::uint8_t> data)
{
    Frame f{};
    // request(2, {0x70}) gives 0x42 in byte 0, 0x70 in byte 4 and 8 in byte 12. At most 8 data
    // bytes fit before the length.
    f[0] = std::uint8_t(node | 0x40);
    std::size_t i = 4;
    for (std::uint8_t b : data)
        f[i++] = b;
    f[12] = 8;
    return f;
}

Frame requestWithInt32(std::uint8_t node, std::uint8_t command, std::int32_t value)
{
    Frame f = request(node, {command});
    std::uint32_t v;
    std::memcpy(&v, &value, 4);
    for (int i = 0; i < 4; ++i)
        f[8 + i] = std::uint8_t(v >> (8 * i));
    return f;
}

Bytes encode(const Bytes& frameBytes, std::uint8_t checksumError)
{
    Bytes out{0xAA, 0xAA};
    std::uint8_t sum = 0;
    auto put = [&out](std::uint8_t b) {
        if (b == 0xAA || b == 0x55 || b == 0xA5)
            out.push_back(0xA5);
        out.push_back(b);
    };
    for (std::uint8_t b : frameBytes) {
        sum = std::uint8_t(sum + b);
        put(b);
    }
    // The sum covers the unescaped bytes and is itself escaped: 0x55 goes out as 0xA5 0x55. A
    // nonzero checksumError yields a frame that parse marks bad.
    put(std::uint8_t(sum + checksumError));
    out.push_back(0x55);
    out.push_back(0x55);
    return out;
}

Bytes encode(const Frame& frame, std::uint8_t checksumError)
{
    return encode(Bytes(frame.begin(), frame.end()), checksumError);
}

Parsed parse(const Bytes& wire)
{
    Parsed parsed;
    bool inFrame = false;
    Bytes body;
    for (std::size_t i = 0; i < wire.size(); ++i) {
        const std::uint8_t b = wire[i];
        const bool pairFollows = i + 1 < wire.size() && wire[i + 1] == b;
        if (b == 0xAA && pairFollows) {
            if (inFrame && !body.empty())
                ++parsed.restarted;
            inFrame = true;
            body.clear();
            ++i;
            continue;
        }
        if (!inFrame) {
            ++parsed.stray;
            continue;
        }
        if (b == 0x55 && pairFollows) {
            ++i;
            inFrame = false;
            if (body.empty())
                continue;
            const std::uint8_t sum = body.back();
            body.pop_back();
            std::uint8_t computed = 0;
            for (std::uint8_t x : body)
                computed = std::uint8_t(computed + x);
            parsed.frames.push_back({body, computed == sum});
            continue;
        }
        // Taking the escaped byte here keeps it out of the pair checks: in 0xA5 0x55 0x55 0x55 the
        // first 0x55 is data and the last two are the tail.
        if (b == 0xA5 && i + 1 < wire.size()) {
            body.push_back(wire[++i]);
            continue;
        }
        body.push_back(b);
    }
    return parsed;
}

std::int32_t int32At(const Bytes& frame, std::size_t offset)
{
    std::uint32_t v = 0;
    // Bytes 0x78 0x56 0x34 0x12 give 0x12345678; at() throws when the frame is too short, as with
    // the empty result of a failed exchange.
    for (int i = 3; i >= 0; --i)
        v = v << 8 | frame.at(offset + std::size_t(i));
    std::int32_t out;
    std::memcpy(&out, &v, 4);
    return out;
}

std::int16_t int16At(const Bytes& frame, std::size_t offset)
{
    return std::int16_t(std::uint16_t(frame.at(offset) | frame.at(offset + 1) << 8));
}

} // namespace wiretest
