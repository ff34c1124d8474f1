#pragma once
// The adapter's byte framing: header pair, frame bytes with escapes, escaped 8-bit checksum, tail pair.
//
// The decoder is fed one byte at a time by the serial reader; a frame is handed on only when its checksum is
// good. A header pair anywhere (unescaped) starts a new frame, so garbage and broken frames cost one frame.

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <vector>

struct AdapterMarks {
    std::uint8_t header = 0xAA;
    std::uint8_t tail = 0x55;
    std::uint8_t escape = 0xA5;
};

// The serial bytes of one frame.
QByteArray encodeAdapterFrame(const std::uint8_t* bytes, std::size_t count, const AdapterMarks& marks = {});

class AdapterFrameDecoder {
public:
    static constexpr std::size_t kDefaultBufferSize = 8194;

    explicit AdapterFrameDecoder(std::size_t bufferSize = kDefaultBufferSize, AdapterMarks marks = {});

    // True when this byte completed a frame with a good checksum; the frame is then frame()/frameLength().
    bool decodeByte(std::uint8_t byte);

    const std::uint8_t* frame() const { return buffer_.data(); }
    std::size_t frameLength() const { return receivedLength_; }
    // Frames broken off by a new header and frames with a bad checksum.
    std::uint64_t frameErrors() const { return frameErrors_; }

private:
    void store(std::uint8_t byte);

    AdapterMarks marks_;
    std::vector<std::uint8_t> buffer_;
    std::size_t writePos_ = 0;
    std::size_t receivedLength_ = 0;
    std::uint64_t frameErrors_ = 0;
    std::uint8_t previous_ = 0;
    std::uint8_t sum_ = 0;
    bool inFrame_ = false;
    bool escapePending_ = false;
};
