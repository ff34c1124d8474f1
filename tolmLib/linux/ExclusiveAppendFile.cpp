/*
 * Opens a file for appending and takes a whole-file write lock without waiting for it, handing
 * back the stream only when both succeed.
 */
#include "ExclusiveAppendFile.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace tolm::platform {

std::FILE* openExclusiveAppend(const char* path)
{
    if (!path || !*path) {
        errno = ENOENT;
        return nullptr;
    }
    std::FILE* file = std::fopen(path, "a+");
    if (!file)
        return nullptr;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0; // the whole file, also what is appended later
    if (fcntl(fileno(file), F_OFD_SETLK, &lock) != 0) {
        // fclose may change errno, so the lock's own error is put back for the caller.
        const int error = errno;
        std::fclose(file);
        errno = error;
        return nullptr;
    }
    return file;
}

} // namespace tolm::platform
