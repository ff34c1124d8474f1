/*
 * Loads the card key from a file in the working directory, written as two hexadecimal digits per
 * key byte. The file is opened first and then checked through its descriptor for type, permissions
 * and owner before its text is read and decoded into the caller's buffer. Each failure returns
 * false with a reason in the problem string.
 */
#include "machine/card/CardKey.h"

#include <openssl/crypto.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // A copy would close the same descriptor a second time, so copying is ruled out.
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};
} // namespace

const char* cardKeyFileName()
{
    return "CardKey";
}

void wipeCardKey(std::uint8_t (&key)[kCardKeyLength])
{
    OPENSSL_cleanse(key, sizeof key);
}

// problem must point to a string, as each failure writes to it. Failures before the decoding leave
// key untouched.
bool loadCardKey(std::uint8_t (&key)[kCardKeyLength], std::string* problem)
{
    const std::string name = cardKeyFileName();
    // O_NOFOLLOW makes the open fail if the name is a symbolic link, and O_CLOEXEC keeps the
    // descriptor out of programs started later.
    FileDescriptor file(::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0) {
        *problem = "card key file " + name + " cannot be opened: " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    // fstat looks at the opened file, so the checks hold for what is read below even if the name
    // is replaced meanwhile.
    if (fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        *problem = "card key file " + name + " is not a plain file";
        return false;
    }
    // Any group or other bit refuses the file: mode 640 fails, 600 and 400 pass.
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0 || st.st_uid != geteuid()) {
        *problem = "card key file " + name + " may be read by others than its owner (mode 600 needed); not used";
        return false;
    }

    char text[80];
    ssize_t length;
    do {
        length = ::read(file.get(), text, sizeof text);
    } while (length < 0 && errno == EINTR);
    bool wellFormed = length >= 2 * kCardKeyLength;
    std::size_t end = wellFormed ? std::size_t(length) : 0;
    // Trailing white space such as a final newline is cut, but never below the digits needed;
    // other extra characters make the text malformed.
    while (end > 2 * kCardKeyLength && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    wellFormed = wellFormed && end == 2 * kCardKeyLength;
    for (int i = 0; wellFormed && i < kCardKeyLength; ++i) {
        const int high = hexValue(text[2 * i]);
        const int low = hexValue(text[2 * i + 1]);
        wellFormed = high >= 0 && low >= 0;
        // The digits 3 and F give 3 << 4 | 15 = 0x3F. A bad digit stores 0 and ends the loop, and
        // the bytes decoded so far are wiped below.
        key[i] = std::uint8_t(wellFormed ? high << 4 | low : 0);
    }
    OPENSSL_cleanse(text, sizeof text);
    if (!wellFormed) {
        wipeCardKey(key);
        *problem = "card key file " + name + " does not hold 32 hexadecimal digits";
        return false;
    }
    return true;
}
