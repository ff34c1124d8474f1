/*
 * Reads the total and available space of the volume holding the current folder, in GiB, and works
 * out the limits for refusing and warning. Environment variables can replace both, and a caller
 * that goes through diskSpaceProvider() gets whichever function is set there.
 */
#include "ui/DiskSpace.h"

#include <QDir>
#include <QStorageInfo>
#include <QStringList>

DiskSpaceReading workingFolderDiskSpace()
{
    DiskSpaceReading reading;
    const QStorageInfo volume(QDir::currentPath());
    // Set before the override below, so a replaced reading still carries the real volume's flag.
    reading.onRootVolume = volume.isRoot() && qEnvironmentVariable("MERROW_REFUSE_ROOT_VOLUME") != QStringLiteral("0");
    const QStringList given = qEnvironmentVariable("MERROW_DISK_SPACE_GIB").split(QLatin1Char(','));
    // An unset variable splits into one empty part and falls through to the real volume. Two parts
    // that are not numbers give ok = false, without falling back.
    if (given.size() == 2) {
        bool totalOk = false;
        bool availableOk = false;
        reading.totalGiB = given.at(0).toDouble(&totalOk);
        reading.availableGiB = given.at(1).toDouble(&availableOk);
        reading.ok = totalOk && availableOk;
        return reading;
    }
    if (!volume.isValid() || !volume.isReady())
        return reading;
    constexpr double kGiB = 1073741824.0;
    reading.ok = true;
    reading.totalGiB = double(volume.bytesTotal()) / kGiB;
    reading.availableGiB = double(volume.bytesAvailable()) / kGiB;
    return reading;
}

DiskSpaceLimits diskSpaceLimits()
{
    DiskSpaceLimits limits;
    bool ok = false;
    const double minimum = qEnvironmentVariable("MERROW_DISK_SPACE_MIN_GIB").toDouble(&ok);
    // A missing, negative or huge value keeps the default limits. A minimum of 10 refuses below 10
    // GiB and warns below 15.
    if (ok && minimum >= 0 && minimum < 1e9) {
        limits.refuseBelowGiB = minimum;
        limits.warnBelowGiB = minimum * 1.5;
    }
    return limits;
}

std::function<DiskSpaceReading()>& diskSpaceProvider()
{
    static std::function<DiskSpaceReading()> provider = workingFolderDiskSpace;
    return provider;
}
