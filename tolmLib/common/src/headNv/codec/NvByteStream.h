#pragma once
// Bounded big-endian access to the compacted stream of a head memory image. Counts inside an image come from
// outside (a head or a file), so every read is checked against the end of the stream and every write against the
// room the encoder was given.

#include <cstddef>
#include <cstdint>
#include <span>

namespace tolm {

class NvStreamReader {
public:
    // operation names the decoder in the one message printed when the stream ends too early.
    NvStreamReader(std::span<const std::uint8_t> bytes, const char* operation) : bytes_(bytes), operation_(operation) {}

    // True when n more bytes are there; otherwise reports the short stream once and fails from then on.
    bool need(std::size_t n);

    std::uint8_t u8();
    std::int8_t i8() { return static_cast<std::int8_t>(u8()); }
    std::uint16_t u16();
    std::int16_t i16() { return static_cast<std::int16_t>(u16()); }
    std::uint32_t u32();
    float f32();
    // Copies out.size() bytes (zeros when the stream is short).
    void copy(std::span<std::uint8_t> out);
    // The next n bytes as a view (empty when the stream is short).
    std::span<const std::uint8_t> take(std::size_t n);
    void skip(std::size_t n);

    std::size_t position() const { return pos_; }
    std::size_t remaining() const { return bytes_.size() - pos_; }
    bool failed() const { return failed_; }
    // What a section decoder answers: the bytes it consumed, 0 on failure.
    std::size_t consumed() const { return failed_ ? 0 : pos_; }

private:
    std::span<const std::uint8_t> bytes_;
    const char* operation_;
    std::size_t pos_ = 0;
    bool failed_ = false;
};

class NvStreamWriter {
public:
    // Bytes beyond out.size() are counted but not stored, so the encoder can tell how large the image would
    // have been without ever writing past its buffer.
    explicit NvStreamWriter(std::span<std::uint8_t> out) : out_(out) {}

    void u8(std::uint8_t v);
    void i8(std::int8_t v) { u8(static_cast<std::uint8_t>(v)); }
    void u16(std::uint16_t v);
    void i16(std::int16_t v) { u16(static_cast<std::uint16_t>(v)); }
    void u32(std::uint32_t v);
    void f32(float v);
    void bytes(std::span<const std::uint8_t> v);
    void zeros(std::size_t n);
    // Rewrites a 16-bit field written earlier at stream offset at (a length known only after its body).
    void patchU16(std::size_t at, std::uint16_t v);

    std::size_t position() const { return pos_; }
    bool overflowed() const { return pos_ > out_.size(); }
    std::size_t capacity() const { return out_.size(); }

private:
    void put(std::size_t at, std::uint8_t v)
    {
        if (at < out_.size())
            out_[at] = v;
    }

    std::span<std::uint8_t> out_;
    std::size_t pos_ = 0;
};

} // namespace tolm
