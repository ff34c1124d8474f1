/*
 * Loads a regular file into memory in 64 KiB pieces, checking the size limit before and during the
 * read.
 */
#include "board/FpgaImageFile.h"

#include <cstdio>
#include <memory>
#include <sys/stat.h>

namespace tolm {

FpgaImageRead readFpgaImageFile(const char* fileName, std::uint64_t limit, std::vector<std::uint8_t>& bytes)
{
    bytes.clear();
    if (!fileName)
        return FpgaImageRead::CannotOpen;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(fileName, "rb"), &std::fclose);
    if (!file)
        return FpgaImageRead::CannotOpen;
    struct stat info {};
    // Checks the opened file itself, not the name again, so the answer is about the very file
    // being read.
    if (fstat(fileno(file.get()), &info) != 0 || !S_ISREG(info.st_mode))
        return FpgaImageRead::CannotOpen;
    if (limit > 0 && static_cast<std::uint64_t>(info.st_size) > limit)
        return FpgaImageRead::TooBig;
    // Read to the end rather than trusting the size: the file may change while it is read.
    std::uint8_t buffer[65536];
    for (;;) {
        const std::size_t got = std::fread(buffer, 1, sizeof buffer, file.get());
        bytes.insert(bytes.end(), buffer, buffer + got);
        // Tested after each piece, so a growing file overshoots the limit by at most one buffer.
        if (limit > 0 && bytes.size() > limit)
            return FpgaImageRead::TooBig;
        // A short read means the end or an error; ferror below tells which.
        if (got < sizeof buffer)
            break;
    }
    if (std::ferror(file.get()))
        return FpgaImageRead::CannotOpen;
    if (limit > 0 && bytes.empty())
        return FpgaImageRead::Empty;
    return FpgaImageRead::Ok;
}

} // namespace tolm
