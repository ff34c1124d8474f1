// Fuzz target for the material-card reader: whatever bytes the reader board sends back, in any order and length,
// go to readCard and writeWeight. The first input byte picks the operation and the channel; the rest is the
// board's answer stream. A read that reports success must leave its record's texts terminated.
#include "machine/card/CardPort.h"
#include "machine/card/CardTrace.h"
#include "machine/card/CpuCard.h"

#include "clock/Clock.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>

namespace {
class ByteStreamPort : public CardPort {
public:
    ByteStreamPort(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    int read(std::uint8_t* buffer, int count) override
    {
        if (pos_ >= size_ || count <= 0)
            return -1;
        const std::size_t n = std::min(std::size_t(count), size_ - pos_);
        std::memcpy(buffer, data_ + pos_, n);
        pos_ += n;
        return int(n);
    }
    int write(const std::uint8_t*, int count) override { return count > 0 ? count : -1; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// The waits pass at once, the trace goes nowhere, and a key file lets the operations reach the card's files.
CpuCard& reader()
{
    static CpuCard* card = [] {
        // Every sleep moves the clock by its own length and returns at once, however many inputs run.
        wax::Clock::instance().setManual(wax::Clock::ManualSleeps::Jump);
        setCardTraceSink([](const std::string&) {});
        static char folder[] = "/tmp/cardreader-fuzz-XXXXXX";
        if (!mkdtemp(folder) || chdir(folder) != 0)
            std::abort();
        std::atexit([] {
            ::unlink((std::string(folder) + "/CardKey").c_str());
            ::rmdir(folder);
        });
        const int fd = ::open("CardKey", O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const char key[] = "00112233445566778899AABBCCDDEEFF\n";
        if (fd < 0 || ::write(fd, key, sizeof key - 1) != ssize_t(sizeof key - 1))
            std::abort();
        ::close(fd);
        return new CpuCard(1);
    }();
    return *card;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    CpuCard& card = reader();
    card.attachPort(std::make_unique<ByteStreamPort>(data + 1, size - 1));
    const int channel = (data[0] >> 1) % 8;
    if (data[0] & 1) {
        card.writeWeight(channel, 0x0B77);
        return 0;
    }
    CardRecord record;
    std::memset(&record, 0xA5, sizeof record);
    if (card.readCard(channel, &record) == 0 && (record.typeCode[8] != 0 || record.serial[15] != 0))
        __builtin_trap();
    return 0;
}

// The serial device is not part of this target: the bytes come from the input.
std::unique_ptr<CardPort> openComPort(const char*, int)
{
    return nullptr;
}
