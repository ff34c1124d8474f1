#pragma once
// A text file opened for appending while no other writer may hold it: the console's record and log files.
// Other writers are shut out with an open-file-description write lock on the whole file, taken right after
// opening; a second open of the same file (in this process or another) is refused.

#include <cstdio>

namespace tolm::platform {

// The file opened "a+" and locked, or null (errno set) when it cannot be opened or another writer holds it.
std::FILE* openExclusiveAppend(const char* path);

} // namespace tolm::platform
