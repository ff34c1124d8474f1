#pragma once
// The adapter's serial framing seen from the adapter: header 0xAA 0xAA, frame bytes and checksum each escaped with
// 0xA5 when they equal 0xA5, 0xAA or 0x55, tail 0x55 0x55. The checksum is the 8-bit sum of the unescaped frame bytes.

#include "CanFrame.h"

#include <cstdint>
#include <string>
#include <vector>

namespace machinesim {

namespace framing {
constexpr std::uint8_t kHeader = 0xAA;
constexpr std::uint8_t kTail = 0x55;
constexpr std::uint8_t kEscape = 0xA5;

bool needsEscape(std::uint8_t byte);
std::uint8_t checksum(const std::uint8_t* bytes, std::size_t count);
// Serial form of `count` frame bytes. `checksumError` is added to the checksum, so a nonzero value sends a frame
// that a correct receiver must drop.
std::vector<std::uint8_t> encode(const std::uint8_t* bytes, std::size_t count, std::uint8_t checksumError = 0);
inline std::vector<std::uint8_t> encode(const CanFrame& frame, std::uint8_t checksumError = 0)
{
    return encode(frame.bytes.data(), frame.bytes.size(), checksumError);
}
} // namespace framing

// Turns the byte stream from the host into frames. Strict on purpose: a frame that a host sent with a special byte
// unescaped, a wrong checksum or a length other than 16 is reported as an error, so that the request log shows
// the host's framing faults instead of quietly repairing them.
class AdapterDecoder {
public:
    enum class Result { None, Frame, Error };

    Result push(std::uint8_t byte);

    // Valid after Result::Frame.
    const CanFrame& frame() const { return frame_; }
    // Valid after Result::Error: why the frame was dropped, and its unescaped bytes so far.
    const std::string& error() const { return error_; }
    const std::vector<std::uint8_t>& errorBytes() const { return errorBytes_; }

    std::uint64_t framesDecoded() const { return framesDecoded_; }
    std::uint64_t frameErrors() const { return frameErrors_; }
    // Bytes that arrived outside any frame.
    std::uint64_t strayBytes() const { return strayBytes_; }

private:
    // Longest frame body kept (16 frame bytes, checksum, first tail byte, with room to spare); longer runs are
    // broken frames.
    static constexpr std::size_t kMaxBody = 64;

    Result fail(std::string reason);
    Result finishFrame();

    bool inFrame_ = false;
    bool escapePending_ = false;
    int unescapedSpecials_ = 0;
    // The previous byte as a framing symbol: an escaped byte leaves the escape here, so it can never pair up.
    std::uint8_t previous_ = 0;
    std::vector<std::uint8_t> body_;
    CanFrame frame_;
    std::string error_;
    std::vector<std::uint8_t> errorBytes_;
    std::uint64_t framesDecoded_ = 0;
    std::uint64_t frameErrors_ = 0;
    std::uint64_t strayBytes_ = 0;
};

} // namespace machinesim
