/*
 * Measures the free space of the working folder's volume in GiB and derives the limits a print is
 * held to, with environment variables able to replace either. A reading starts from the real
 * volume; a usable setting then replaces its sizes but not its root volume mark. Callers go
 * through the provider, whose function can be exchanged, while the setting is parsed once and kept
 * for the life of the process.
 */
#include "jobs/DiskSpace.h"

#include "core/LogLine.h"

#include <QDir>
#include <QStorageInfo>
#include <QStringList>

#include <cmath>

DiskSpaceReading workingFolderDiskSpace()
{
    DiskSpaceReading reading;
    const QStorageInfo volume(QDir::currentPath());
    // Taken from the real volume before the setting is looked at, so sizes given by hand do not
    // lift the refusal; only the exact value "0" does.
    reading.onRootVolume = volume.isRoot() && qEnvironmentVariable("MERROW_REFUSE_ROOT_VOLUME") != QStringLiteral("0");
    const DiskSpaceSetting setting = diskSpaceSettingOfProcess();
    if (setting.given && setting.error.isEmpty())
        return DiskSpaceReading{true, setting.reading.totalGiB, setting.reading.availableGiB, reading.onRootVolume};
    // The reading goes back with ok false and both sizes 0, which lies below the default limits.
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
    // NaN fails these comparisons too. A minimum of 10 gives the limits 10 and 15; a value that is
    // refused leaves 80 and 120.
    if (ok && minimum >= 0 && minimum < 1e9) {
        limits.refuseBelowGiB = minimum;
        limits.warnBelowGiB = minimum * 1.5;
    }
    return limits;
}

DiskSpaceSetting diskSpaceSetting(const QString& value, bool isSet)
{
    DiskSpaceSetting setting;
    setting.given = isSet;
    if (!isSet)
        return setting;
    const QStringList parts = value.split(QLatin1Char(','));
    QList<double> numbers;
    for (const QString& part : parts) {
        bool ok = false;
        const double number = part.trimmed().toDouble(&ok);
        if (!ok || number < 0 || !std::isfinite(number)) {
            setting.error = QStringLiteral("MERROW_DISK_SPACE_GIB=\"%1\" refused: \"%2\" is no number of GiB; "
                                           "give \"<available>\" or \"<total>,<available>\"")
                                .arg(value, part);
            return setting;
        }
        numbers << number;
    }
    if (numbers.size() > 2) {
        setting.error = QStringLiteral("MERROW_DISK_SPACE_GIB=\"%1\" refused: give \"<available>\" or "
                                       "\"<total>,<available>\"")
                            .arg(value);
        return setting;
    }
    setting.reading.ok = true;
    // With "120" first and last are the same number, so total and available are both 120;
    // "500,120" gives a total of 500 and 120 available.
    setting.reading.availableGiB = numbers.last();
    setting.reading.totalGiB = numbers.first();
    return setting;
}

DiskSpaceSetting diskSpaceSettingOfProcess()
{
    // Runs on the first call only, so a refused value is logged once and later changes of the
    // variable have no effect.
    static const DiskSpaceSetting setting = [] {
        DiskSpaceSetting read = diskSpaceSetting(qEnvironmentVariable("MERROW_DISK_SPACE_GIB"),
                                                 qEnvironmentVariableIsSet("MERROW_DISK_SPACE_GIB"));
        if (!read.error.isEmpty())
            MLOG(read.error + QStringLiteral(", the working folder's volume is read instead"));
        return read;
    }();
    return setting;
}

std::function<DiskSpaceReading()>& diskSpaceProvider()
{
    static std::function<DiskSpaceReading()> provider = workingFolderDiskSpace;
    return provider;
}
