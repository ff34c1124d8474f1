#include "linux/UsbVolumes.h"

#include <QDir>
#include <QStorageInfo>

MountedVolumeSource::MountedVolumeSource(QString mountRoot) : mountRoot_(QDir::cleanPath(std::move(mountRoot)))
{
}

QStringList MountedVolumeSource::roots() const
{
    QStringList result;
    const QString prefix = mountRoot_ + QLatin1Char('/');
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes())
        if (volume.isValid() && volume.isReady() && volume.rootPath().startsWith(prefix))
            result.append(volume.rootPath());
    return result;
}

FolderVolumeSource::FolderVolumeSource(QString folder) : folder_(std::move(folder))
{
}

QStringList FolderVolumeSource::roots() const
{
    QStringList result;
    const QDir dir(folder_);
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        result.append(dir.filePath(name));
    return result;
}

std::unique_ptr<VolumeSource> makeVolumeSource()
{
    const QString folder = qEnvironmentVariable("MERROW_USB_FOLDER");
    if (!folder.isEmpty())
        return std::make_unique<FolderVolumeSource>(folder);
    const QString mountRoot = qEnvironmentVariable("MERROW_USB_MOUNT_ROOT", QStringLiteral("/media"));
    return std::make_unique<MountedVolumeSource>(mountRoot);
}

UsbVolumes::UsbVolumes(std::unique_ptr<VolumeSource> source, QObject* parent)
    : QObject(parent), source_(std::move(source))
{
    connect(&timer_, &QTimer::timeout, this, &UsbVolumes::poll);
}

UsbVolumes& UsbVolumes::instance()
{
    static UsbVolumes volumes(makeVolumeSource());
    return volumes;
}

void UsbVolumes::start(int periodMs)
{
    // A disk that is already in when the watch starts (it often stays in a printer) is offered like one that has
    // just arrived: the pages hear of every disk present, each under a fresh letter.
    letters_.clear();
    poll();
    timer_.start(periodMs);
}

QString UsbVolumes::rootOf(char letter) const
{
    return letters_.value(letter);
}

void UsbVolumes::poll()
{
    const QStringList now = source_->roots();

    for (auto it = letters_.begin(); it != letters_.end();) {
        if (now.contains(it.value())) {
            ++it;
            continue;
        }
        VolumeBroadcast header;
        header.unitmask = 1u << (it.key() - 'A');
        it = letters_.erase(it);
        emit deviceChange(kDeviceChange, kDeviceRemoveComplete, header);
    }
    for (const QString& root : now) {
        if (letters_.key(root, 0) != 0)
            continue;
        char letter = 'D'; // A to C are never removable disks
        while (letter <= 'Z' && letters_.contains(letter))
            ++letter;
        if (letter > 'Z')
            break;
        letters_.insert(letter, root);
        VolumeBroadcast header;
        header.unitmask = 1u << (letter - 'A');
        emit deviceChange(kDeviceChange, kDeviceArrival, header);
    }
}
