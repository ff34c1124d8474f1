#pragma once
// The space left for layer files where the application works. By default the volume of the working folder
// (QStorageInfo); MERROW_DISK_SPACE_GIB="<available>" or "<total>,<available>" replaces the reading (scripts/run,
// tests). Running from the system's root volume is refused unless MERROW_REFUSE_ROOT_VOLUME is "0".
//
// A print needs 80 GiB free and warns below 120 GiB, as a printer's own disk allows. A simulated printer runs on a
// developer's disk, where that much is seldom free: MERROW_DISK_SPACE_MIN_GIB (a simulation setting, scripts/run)
// gives the refusal limit in its place, the warning staying at one and a half times the limit.

#include <QString>

#include <functional>

struct DiskSpaceReading {
    bool ok = false;
    double totalGiB = 0;
    double availableGiB = 0;
    bool onRootVolume = false; // the working folder lies on the system's root volume and that is refused
};

DiskSpaceReading workingFolderDiskSpace();

// MERROW_DISK_SPACE_GIB read: "<available>" (the total taken as the same) or "<total>,<available>", numbers of
// GiB. Nothing when the variable is not set; an error text naming the problem when it is set but unusable.
struct DiskSpaceSetting {
    bool given = false;
    DiskSpaceReading reading;
    QString error;
};
DiskSpaceSetting diskSpaceSetting(const QString& value, bool isSet);
// The setting of this process; an unusable one is logged at start and refused (the volume is read instead).
DiskSpaceSetting diskSpaceSettingOfProcess();

struct DiskSpaceLimits {
    double warnBelowGiB = 120.0;
    double refuseBelowGiB = 80.0;
};

// The limits in force: the printer's own, or those of MERROW_DISK_SPACE_MIN_GIB when it holds a number of 0 or more.
DiskSpaceLimits diskSpaceLimits();

// The provider a start and an upload ask; tests replace it.
std::function<DiskSpaceReading()>& diskSpaceProvider();
