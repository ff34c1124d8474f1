#pragma once
// The temperature set points of every heater as the file "config/temp.bin" and the remote profile record hold
// them. Plain bytes only: the file and the records come from outside and are decoded here, checked, and nowhere
// else.
//
// File (808 bytes, little-endian): u32 mark 16; 12 channels x 4 frames of 16 bytes (profile 0, 1, 2, read frame);
// the head set points, 4 rows of 9 (rows 0-2 profiles, row 3 the last readings).
// Profile record (100 bytes): [0] profile; [1..9] head row; per controller channel c (0..7) at 20 + 10c: node,
// command, data bytes 1-7, one unused byte.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

struct TempTables {
    static constexpr int kChannels = 12;
    static constexpr int kUsedChannels = 8;
    static constexpr int kFramesPerChannel = 4;
    static constexpr int kReadFrame = 3;
    static constexpr int kReadingsRow = 3;
    static constexpr int kHeadValues = 9;
    static constexpr std::uint32_t kFormatMark = 16;
    static constexpr std::size_t kFrameBytes = 16;
    static constexpr std::size_t kFileBytes = 4 + kChannels * kFramesPerChannel * kFrameBytes + 4 * kHeadValues;
    // In a frame: bytes 0-3 the node (little-endian), byte 4 the command, bytes 5-11 data bytes 1-7.
    static constexpr std::size_t kCommandOffset = 4;

    using Frame = std::array<std::uint8_t, kFrameBytes>;

    std::array<std::array<Frame, kFramesPerChannel>, kChannels> frames{};
    std::array<std::array<std::uint8_t, kHeadValues>, 4> headSetpoints{};

    // Node and command bytes of the eight channels in use, whatever the file said.
    void forceChannelBytes();
    std::uint32_t node(int channel) const;
    std::uint8_t dataByte(int channel, int frame, int k) const { return frames[channel][frame][kCommandOffset + k]; }
    void setDataByte(int channel, int frame, int k, std::uint8_t v) { frames[channel][frame][kCommandOffset + k] = v; }

    // Reads a whole file image; false (and the tables untouched) unless it is 808 bytes with the mark 16.
    bool parseFile(const std::uint8_t* bytes, std::size_t size);
    std::vector<std::uint8_t> fileBytes() const;
};

struct TempProfileBuffer {
    static constexpr std::size_t kSize = 100;
    std::array<std::uint8_t, kSize> bytes{};
    std::uint8_t profile() const { return bytes[0]; }
};

// The channel table of the machine: node, set-point command and read command of channels 0 to 7.
struct HeaterChannel {
    std::uint32_t node;
    std::uint8_t setCommand;
    std::uint8_t readCommand;
};
extern const std::array<HeaterChannel, TempTables::kUsedChannels> kHeaterChannels;

// Event code of value k (1..7) of a channel.
std::uint32_t heaterEventCode(int channel, int k);

// Profile numbers: 0-2 are profiles, 3 the readings; anything above addresses nothing.
constexpr int kReadingsProfile = 3;
inline bool readableProfile(int p)
{
    return p >= 0 && p <= kReadingsProfile;
}
inline bool writableProfile(int p)
{
    return p >= 0 && p < kReadingsProfile;
}

// Fills a record for its own profile number; false (record untouched beyond byte 0) for a number above 3.
bool fillProfileBuffer(const TempTables& tables, TempProfileBuffer& buffer);
// Stores a record's head row and data bytes; false for the readings (3) or a number above.
bool storeProfileBuffer(TempTables& tables, const TempProfileBuffer& buffer);
