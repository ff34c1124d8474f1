/*
 * Packs bytes into marked, checksummed frames and recovers them from a serial stream. Both sides
 * sum the plain bytes modulo 256, leaving escapes out. The decoder keeps its state between calls:
 * a header pair opens a frame, store collects the unescaped bytes with their running sum, and a
 * tail pair closes the frame and checks it.
 */
#include "machine/AdapterFraming.h"

namespace {
void appendEscaped(QByteArray& out, std::uint8_t byte, const AdapterMarks& marks)
{
    // With the default marks, a data byte 0x55 goes out as 0xA5 0x55.
    if (byte == marks.escape || byte == marks.header || byte == marks.tail)
        out.append(static_cast<char>(marks.escape));
    out.append(static_cast<char>(byte));
}
} // namespace

QByteArray encodeAdapterFrame(const std::uint8_t* bytes, std::size_t count, const AdapterMarks& marks)
{
    QByteArray out;
    // Worst case: every data byte and the checksum escaped, plus four mark bytes.
    out.reserve(static_cast<int>(2 * count + 6));
    out.append(static_cast<char>(marks.header));
    out.append(static_cast<char>(marks.header));
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < count; ++i) {
        sum = static_cast<std::uint8_t>(sum + bytes[i]);
        appendEscaped(out, bytes[i], marks);
    }
    appendEscaped(out, sum, marks);
    out.append(static_cast<char>(marks.tail));
    out.append(static_cast<char>(marks.tail));
    return out;
}

AdapterFrameDecoder::AdapterFrameDecoder(std::size_t bufferSize, AdapterMarks marks)
    : marks_(marks), buffer_(bufferSize == 0 ? 1 : bufferSize)
{
}

void AdapterFrameDecoder::store(std::uint8_t byte)
{
    // Never beyond the buffer: once full, the next byte restarts the decoder and the frame is dropped.
    if (writePos_ >= buffer_.size())
        return;
    buffer_[writePos_++] = byte;
    sum_ = static_cast<std::uint8_t>(sum_ + byte);
}

bool AdapterFrameDecoder::decodeByte(std::uint8_t byte)
{
    // The buffer must hold the checksum, the first tail byte and one spare place besides the
    // frame, so the default 8194 bytes take frames of up to 8191.
    if ((byte == marks_.header && previous_ == marks_.header) || writePos_ >= buffer_.size()) {
        if (writePos_ >= 1 && writePos_ <= 16)
            ++frameErrors_;
        writePos_ = 0;
        sum_ = 0;
        inFrame_ = true;
        escapePending_ = false;
        previous_ = byte;
        return false;
    }

    if (byte == marks_.tail && previous_ == marks_.tail && inFrame_) {
        // The first tail byte was stored as data, so the frame ends one byte earlier: [frame][checksum][tail].
        inFrame_ = false;
        previous_ = byte;
        const std::uint8_t sum = sum_;
        sum_ = 0;
        // An empty frame still leaves its checksum and the first tail byte, so fewer than two
        // bytes cannot be a frame.
        if (writePos_ < 2) {
            ++frameErrors_;
            return false;
        }
        receivedLength_ = writePos_ - 2;
        const std::uint8_t checksum = buffer_[receivedLength_];
        // The running sum also took in the checksum and the first tail byte. For frame 01 02 the
        // buffer holds 01 02 03 55 and the sum is 0x5B; less 0x03 and 0x55 that leaves 0x03, which
        // matches.
        const auto frameSum = static_cast<std::uint8_t>(sum - checksum - marks_.tail);
        // The frame stays readable until the bytes of the next one overwrite it, so the caller
        // takes it before feeding more.
        if (frameSum == checksum)
            return true;
        ++frameErrors_;
        return false;
    }

    previous_ = byte;
    if (!inFrame_)
        return false;
    if (escapePending_) {
        store(byte);
        escapePending_ = false;
        // An escaped header or tail byte must never pair up with the next byte.
        previous_ = marks_.escape;
    } else if (byte == marks_.escape) {
        escapePending_ = true;
    } else {
        store(byte);
    }
    return false;
}
