#pragma once
// Helpers of the section codec tests: building stored bytes by hand and capturing what an encoder writes.

#include "TestSupport.h"
#include "headNv/codec/NvByteStream.h"

#include <bit>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace tolm::test {

// Big-endian bytes, built field by field like the stored layouts.
struct Bytes {
    std::vector<std::uint8_t> v;

    Bytes& u8(std::uint8_t x)
    {
        v.push_back(x);
        return *this;
    }
    Bytes& u16(std::uint16_t x) { return u8(static_cast<std::uint8_t>(x >> 8)).u8(static_cast<std::uint8_t>(x)); }
    Bytes& u32(std::uint32_t x) { return u16(static_cast<std::uint16_t>(x >> 16)).u16(static_cast<std::uint16_t>(x)); }
    Bytes& f32(float x) { return u32(std::bit_cast<std::uint32_t>(x)); }
    Bytes& fill(std::size_t n, std::uint8_t x)
    {
        v.insert(v.end(), n, x);
        return *this;
    }
    Bytes& list(std::initializer_list<std::uint8_t> xs)
    {
        v.insert(v.end(), xs);
        return *this;
    }
    Bytes& append(const std::vector<std::uint8_t>& xs)
    {
        v.insert(v.end(), xs.begin(), xs.end());
        return *this;
    }
    std::size_t size() const { return v.size(); }
};

// What an encoder writes, with the size it answered; its standard output goes to printed.
struct Encoded {
    std::vector<std::uint8_t> bytes;
    std::size_t answer = 0;
    std::string printed;
};

template <typename F>
Encoded encodeWith(F&& encoder)
{
    Encoded e;
    std::vector<std::uint8_t> buffer(1 << 17);
    NvStreamWriter out(buffer);
    e.printed = stdoutOf([&] { e.answer = encoder(out); });
    buffer.resize(out.position());
    e.bytes = std::move(buffer);
    return e;
}

} // namespace tolm::test
