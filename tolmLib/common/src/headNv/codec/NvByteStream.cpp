// Bounded big-endian stream access for the head memory codecs.
#include "NvByteStream.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

namespace tolm {

// Moves big-endian values in and out of byte buffers without leaving their bounds. Each read goes
// through need, whose first shortfall prints one message and sets a lasting failure; later reads
// give zeros or empty views and the position stays put, so a decoder can read on and test the
// outcome once at the end. The writer instead keeps advancing past the end and drops what does not
// fit.
bool NvStreamReader::need(std::size_t n)
{
    if (failed_)
        return false;
    if (n <= remaining())
        return true;
    // With 10 bytes in the stream and the position at 8, a 4-byte read reports 2 more bytes
    // needed.
    std::printf("%s - image stream ends %d bytes after the section start, %d more bytes needed\n", operation_,
                static_cast<int>(bytes_.size()), static_cast<int>(n - remaining()));
    failed_ = true;
    return false;
}

std::uint8_t NvStreamReader::u8()
{
    if (!need(1))
        return 0;
    return bytes_[pos_++];
}

std::uint16_t NvStreamReader::u16()
{
    if (!need(2))
        return 0;
    const std::uint16_t v = static_cast<std::uint16_t>((bytes_[pos_] << 8) | bytes_[pos_ + 1]);
    pos_ += 2;
    return v;
}

std::uint32_t NvStreamReader::u32()
{
    if (!need(4))
        return 0;
    const std::uint32_t v = (std::uint32_t{bytes_[pos_]} << 24) | (std::uint32_t{bytes_[pos_ + 1]} << 16) |
                            (std::uint32_t{bytes_[pos_ + 2]} << 8) | std::uint32_t{bytes_[pos_ + 3]};
    pos_ += 4;
    return v;
}

float NvStreamReader::f32()
{
    return std::bit_cast<float>(u32());
}

void NvStreamReader::copy(std::span<std::uint8_t> out)
{
    const auto in = take(out.size());
    // Comparing sizes tells a short stream from a request for zero bytes, where both spans are
    // empty and nothing needs copying.
    if (in.size() == out.size() && !in.empty())
        std::memcpy(out.data(), in.data(), in.size());
    else if (in.size() != out.size())
        std::fill(out.begin(), out.end(), std::uint8_t{0});
}

std::span<const std::uint8_t> NvStreamReader::take(std::size_t n)
{
    if (!need(n))
        return {};
    const auto view = bytes_.subspan(pos_, n);
    pos_ += n;
    return view;
}

void NvStreamReader::skip(std::size_t n)
{
    if (need(n))
        pos_ += n;
}

void NvStreamWriter::u8(std::uint8_t v)
{
    put(pos_++, v);
}

void NvStreamWriter::u16(std::uint16_t v)
{
    u8(static_cast<std::uint8_t>(v >> 8));
    u8(static_cast<std::uint8_t>(v));
}

void NvStreamWriter::u32(std::uint32_t v)
{
    u16(static_cast<std::uint16_t>(v >> 16));
    u16(static_cast<std::uint16_t>(v));
}

void NvStreamWriter::f32(float v)
{
    u32(std::bit_cast<std::uint32_t>(v));
}

void NvStreamWriter::bytes(std::span<const std::uint8_t> v)
{
    // The position may already lie past the end, so it is tested before the subtraction, which
    // would otherwise wrap. Writing 6 bytes at position 5 of 8 stores 3 and moves on to 11.
    if (!v.empty() && pos_ < out_.size()) {
        const std::size_t fit = std::min(v.size(), out_.size() - pos_);
        std::memcpy(out_.data() + pos_, v.data(), fit);
    }
    pos_ += v.size();
}

void NvStreamWriter::zeros(std::size_t n)
{
    if (pos_ < out_.size())
        std::memset(out_.data() + pos_, 0, std::min(n, out_.size() - pos_));
    pos_ += n;
}

void NvStreamWriter::patchU16(std::size_t at, std::uint16_t v)
{
    // The write position is left alone, so output continues after the body.
    put(at, static_cast<std::uint8_t>(v >> 8));
    put(at + 1, static_cast<std::uint8_t>(v));
}

} // namespace tolm
