#pragma once
// Small file functions the application shares: removing a folder with its contents, and the free space of a volume.

#include <QString>

// Removes a folder with everything in it, then each parent folder that is left empty, stopping at the first that is
// not (and never at the working folder or above it). Symbolic links are removed as links, never followed; hidden
// entries are left alone, so a folder holding one stays. An empty path is refused; a missing folder counts as
// removed. True when the folder itself is gone.
bool removeDirRecursive(QString path);

// Space free to this user on the volume holding `drive` (a path), in GiB; `totalGiB` and `freeGiB` receive the
// volume's size and its free space. 0 and the outputs unchanged when the volume cannot be queried.
double GetDiskSpace(QString drive, double* totalGiB, double* freeGiB);

// Whether a failed write's errno says the volume (or the user's share of it) is full.
bool isDiskFullError(int error);
