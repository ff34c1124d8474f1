#pragma once
// The space left for layer files where the application works. By default the volume of the working folder
// (QStorageInfo); MERROW_DISK_SPACE_GIB="<total>,<available>" replaces the reading (scripts/run, tests). Running
// from the system's root volume is refused unless MERROW_REFUSE_ROOT_VOLUME is "0".

#include <functional>

struct DiskSpaceReading {
    bool ok = false;
    double totalGiB = 0;
    double availableGiB = 0;
    bool onRootVolume = false; // the working folder lies on the system's root volume and that is refused
};

DiskSpaceReading workingFolderDiskSpace();

// The provider the home page asks; tests replace it.
std::function<DiskSpaceReading()>& diskSpaceProvider();
