/*
 * Converts between frame bytes and the adapter's serial form. encode() builds a whole frame in one
 * go, while AdapterDecoder takes the stream byte by byte and keeps its state between calls. push()
 * tracks header, escapes and tail and collects the unescaped body; at the tail pair finishFrame()
 * checks it and publishes the frame. Every dropped frame goes through fail(), which leaves the
 * decoder waiting for the next header pair.
 */
#include "AdapterFraming.h"

namespace machinesim {

namespace framing {

bool needsEscape(std::uint8_t byte)
{
    return byte == kEscape || byte == kHeader || byte == kTail;
}

std::uint8_t checksum(const std::uint8_t* bytes, std::size_t count)
{
    // Wraps at 256: 0xFF and 0x02 give 0x01.
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < count; ++i)
        sum = std::uint8_t(sum + bytes[i]);
    return sum;
}

std::vector<std::uint8_t> encode(const std::uint8_t* bytes, std::size_t count, std::uint8_t checksumError)
{
    std::vector<std::uint8_t> out;
    // Worst case: each byte escaped, plus two each for header, checksum and tail; 38 for 16 bytes.
    out.reserve(2 * count + 6);
    auto put = [&out](std::uint8_t b) {
        if (needsEscape(b))
            out.push_back(kEscape);
        out.push_back(b);
    };
    out.push_back(kHeader);
    out.push_back(kHeader);
    for (std::size_t i = 0; i < count; ++i)
        put(bytes[i]);
    put(std::uint8_t(checksum(bytes, count) + checksumError));
    out.push_back(kTail);
    out.push_back(kTail);
    return out;
}

} // namespace framing

AdapterDecoder::Result AdapterDecoder::fail(std::string reason)
{
    ++frameErrors_;
    error_ = std::move(reason);
    // Saved before the body is cleared, since errorBytes() reports it.
    errorBytes_ = body_;
    body_.clear();
    inFrame_ = false;
    escapePending_ = false;
    unescapedSpecials_ = 0;
    return Result::Error;
}

AdapterDecoder::Result AdapterDecoder::push(std::uint8_t byte)
{
    using namespace framing;
    const std::uint8_t previous = previous_;
    previous_ = byte;

    // Must come before the pair checks, so that an escaped byte is data whatever its value: A5 55
    // 55 55 is one data byte 0x55 and then the tail.
    if (escapePending_) {
        escapePending_ = false;
        previous_ = kEscape;
        body_.push_back(byte);
        if (body_.size() > kMaxBody)
            return fail("frame too long");
        return Result::None;
    }
    if (byte == kHeader && previous == kHeader) {
        // A header pair always starts a new frame; whatever was under way broke off.
        Result result = Result::None;
        // With nothing collected yet, as after a third header byte in a row, the frame restarts
        // without an error. fail() clears inFrame_, so it is set again afterwards.
        if (inFrame_ && !body_.empty())
            result = fail("broken off by a new header");
        inFrame_ = true;
        body_.clear();
        unescapedSpecials_ = 0;
        return result;
    }
    if (!inFrame_) {
        ++strayBytes_;
        return Result::None;
    }
    if (byte == kTail && previous == kTail) {
        // The body cannot be empty here: an unescaped tail byte just before, inside the frame, was
        // stored and counted below.
        body_.pop_back(); // the first tail byte
        --unescapedSpecials_;
        previous_ = 0;
        return finishFrame();
    }
    if (byte == kEscape) {
        escapePending_ = true;
        return Result::None;
    }
    // A header or tail byte is legal unescaped only as half of a pair; the one tail byte that ends up stored is
    // taken off again when the frame ends.
    if (byte == kHeader || byte == kTail)
        ++unescapedSpecials_;
    body_.push_back(byte);
    if (body_.size() > kMaxBody)
        return fail("frame too long");
    return Result::None;
}

AdapterDecoder::Result AdapterDecoder::finishFrame()
{
    inFrame_ = false;
    if (body_.empty())
        return fail("empty frame");
    const std::uint8_t sum = body_.back();
    body_.pop_back();
    // Checked before the length, so a frame with missing bytes usually shows up as a bad checksum.
    if (framing::checksum(body_.data(), body_.size()) != sum)
        return fail("bad checksum");
    if (body_.size() != CanFrame::kSize)
        return fail("length " + std::to_string(body_.size()) + " instead of 16");
    if (unescapedSpecials_ != 0)
        return fail("unescaped special byte");
    // The length check above guarantees that the bytes fit; frame_ keeps the last good frame until
    // then.
    std::copy(body_.begin(), body_.end(), frame_.bytes.begin());
    body_.clear();
    ++framesDecoded_;
    return Result::Frame;
}

} // namespace machinesim
